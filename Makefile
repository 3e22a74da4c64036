# make test   set up (packages, configure, build) and run every test
# make demo   set up, build and run the mail client stand-in filing the sample mail
# make bench  build and run the benchmarks
# make test-asan  the sanitizer pass alone: build in $(BUILD)-asan and run every test there
# make fuzz   build the fuzz targets with clang and run each for FUZZ_SECONDS (not part of CI)
BUILD ?= build
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
# ON builds the tests and the benchmarks (so that a change which breaks a benchmark fails the build;
# they are not run) and installs what only they need; make demo sets it OFF.
TESTS ?= ON
# The first report fails the test: a memory fault, undefined behaviour, or memory still unreachable
# when the test program ends.
SANITIZER_ENV = ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

.PHONY: all setup configure build test test-plain test-asan demo bench fuzz clean

all: build

setup:
	./scripts/setup-deps $(if $(filter ON,$(TESTS)),--tests)

configure: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_TESTS=$(TESTS) -DOSTREL_BENCH=$(TESTS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Every test twice: the normal build, then the build with AddressSanitizer and UndefinedBehaviorSanitizer.
test: test-plain
	$(MAKE) test-asan

test-plain: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

test-asan: setup
	cmake -S . -B $(BUILD)-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_SANITIZE=ON -DOSTREL_TESTS=ON
	cmake --build $(BUILD)-asan -j $(JOBS)
	cd $(BUILD)-asan && $(SANITIZER_ENV) QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The demo configures and builds only what it runs (the client, its add-in and their libraries; no
# tests, and none of the packages only the tests need), with the build's output in
# $(BUILD)/demo-build.log, shown only when the build fails; while it builds, a line every 15 seconds
# says how far it is. What it prints after that is the demo's own result.
demo:
	@mkdir -p $(BUILD)
	@echo "== Setting up and building the mail client and its add-in (output in $(BUILD)/demo-build.log)"
	@{ $(MAKE) --no-print-directory configure TESTS=OFF && cmake --build $(BUILD) -j $(JOBS) --target mailhost; } \
	  > $(BUILD)/demo-build.log 2>&1 & build=$$!; \
	while kill -0 $$build 2>/dev/null; do \
	  sleep 15; \
	  step=$$(grep -o '^\[[0-9]*/[0-9]*\]' $(BUILD)/demo-build.log | tail -1); \
	  if kill -0 $$build 2>/dev/null; then echo "   still building $${step:-(setting up)}"; fi; \
	done; \
	wait $$build || { tail -40 $(BUILD)/demo-build.log; exit 1; }
	@./scripts/demo $(BUILD)

bench: setup
	cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DOSTREL_BENCH=ON -DOSTREL_TESTS=OFF
	cmake --build $(BUILD)-bench -j $(JOBS)
	for b in $(BUILD)-bench/bench/*_bench; do [ -x "$$b" ] && "$$b"; done

fuzz:
	./scripts/setup-deps clang libclang-rt-dev
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_FUZZ=ON -DOSTREL_TESTS=OFF
	cmake --build $(BUILD)-fuzz -j $(JOBS) --target fuzzers
	./scripts/fuzz $(BUILD)-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-asan $(BUILD)-fuzz
