/*
 * Gives a benchmark a private home, an open profile and, when asked, a running engine, then runs
 * it without a display. Construction goes from the inside out: the home redirects the environment,
 * the profile opens in it, and the engine starts on that. Destruction goes the other way. The
 * globals set here are shared by the whole process, so only one engine can be live at a time.
 */
#include "BenchSupport.h"

#include <QApplication>
#include <QDir>
#include <benchmark/benchmark.h>
#include <ctime>

#include "core/Hooks.h"
#include "core/modGlobals.h"
#include "engine/EngineHooks.h"
#include "engine/classOstrel.h"
#include "engine/modEngineGlobals.h"

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

BenchHome::BenchHome()
{
    // Each variable gets a subfolder of its own name, which is why BenchEngine finds its data
    // under XDG_DATA_HOME.
    for (const char* var : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "TMPDIR"})
        qputenv(var, dir.filePath(QString::fromLatin1(var)).toUtf8());
}

BenchProfile::BenchProfile()
{
    gOutlook = app.get();
}

BenchProfile::~BenchProfile()
{
    // Leaves the global alone if another profile has been published since.
    if (gOutlook == app.get())
        gOutlook = nullptr;
}

BenchEngine::BenchEngine()
{
    const QDir home(profile.home.dir.path());
    gDataPath = home.filePath(QStringLiteral("XDG_DATA_HOME/Ostrel/Bench"));
    struct Install : EngineHooks
    {
        explicit Install(QString f) : folder(std::move(f)) {}
        QString InstallationFolder() override { return folder; }
        QString folder;
    };
    home.mkpath(QStringLiteral("install"));
    WireHooks<EngineHooks>(std::make_unique<Install>(home.filePath(QStringLiteral("install"))));
    gEngine = std::make_unique<classOstrel>();
    engine = gEngine.get();
    engine->SetLogFile(nullptr);
    engine->InitialiseEngine();
}

BenchEngine::~BenchEngine()
{
    // The profile member outlives this body, so gOutlook and the hooks are still there while the
    // engine quits.
    engine->Quit();
    gEngine.reset();
    WireHooks<EngineHooks>(nullptr);
}

int RunBenchmarks(int argc, char** argv, const std::function<void()>& beforeExit)
{
    // Must precede the QApplication, which picks its platform plugin when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (beforeExit)
        beforeExit();
    return 0;
}
