// The log's cost a line: one line per filed message, written at once or held for the tick that
// files them (64 messages a tick here), into a real file.
#include <benchmark/benchmark.h>

#include <limits>

#include "BenchSupport.h"
#include "core/clsLogFile.h"

namespace {

void LogLines(benchmark::State& state)
{
    const bool held = state.range(0) != 0;
    BenchHome home;  // the log's settings are kept in the home's registry
    clsLogFile log;
    log.setPath(home.dir.path());
    log.setFileName(QStringLiteral("Ostrel"));
    log.setLoggingEnabled(true);
    log.setLogDetailLevel(0);
    log.setMaxFileSize(std::numeric_limits<int32_t>::max());
    const QString line = QStringLiteral("Queue->ApplyActionv1: Successfully moved item to \\\\Personal Folders\\Inbox\\Sorted");
    for (auto _ : state) {
        const clsLogHold tick(held ? &log : nullptr);
        for (int i = 0; i < 64; ++i)
            log.AddLog(line, 0);
    }
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(LogLines)->ArgName("held")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv);
}
