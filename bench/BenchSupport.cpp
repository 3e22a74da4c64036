#include "BenchSupport.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include "core/modGlobals.h"

BenchHome::BenchHome()
{
    for (const char* var : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "TMPDIR"})
        qputenv(var, dir.filePath(QString::fromLatin1(var)).toUtf8());
}

BenchProfile::BenchProfile()
{
    gOutlook = app.get();
}

BenchProfile::~BenchProfile()
{
    if (gOutlook == app.get())
        gOutlook = nullptr;
}

int RunBenchmarks(int argc, char** argv, const std::function<void()>& beforeExit)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (beforeExit)
        beforeExit();
    return 0;
}
