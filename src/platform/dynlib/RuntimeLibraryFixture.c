/* A library for the loader's tests, built with a soname major of its own (see src/CMakeLists.txt). */
int ost_fixture_answer(void) { return 42; }
int ost_fixture_add(int a, int b) { return a + b; }
