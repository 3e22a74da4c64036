#pragma once
#include <QDir>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "core/modGlobals.h"
#include "engine/classOstrel.h"
#include "engine/modEngineGlobals.h"
#include "pipeline/modTimers.h"
#include "platform/err/Err.h"
#include "testing/FakeActionHooks.h"
#include "testing/FakeEngineHooks.h"
#include "testing/FakePipelineHooks.h"
#include "testing/LogCapture.h"
#include "testing/ScopedHooks.h"
#include "testing/TempHome.h"
#include "testing/TestProfile.h"

// The program as the engine sees it, for tests of the engine and of everything that runs on it:
// a private home, a test mail profile as gOutlook, a log at the finest level as gLog, a per-profile
// data folder as gDataPath, and an engine in gEngine started on a fresh rules database there.
// Everything is put back when the fixture ends (the engine quits and is released, the program-wide
// objects it made are released, the hooks are unwired). Header only: the tests that use it link
// the engine anyway.
//
//   class MyTest : public ::testing::Test { protected: EngineFixture env; };
//   TEST_F(MyTest, Files) { env.profile.addMail(env.profile.inbox(), "Hello"); env.engine().... }
//
// The fixture wires fakes of the engine's, the actions' and the pipeline's hooks (hooks,
// actionHooks, pipelineHooks), unset but for the installation folder and the pipeline's engine; a test sets the members it needs. Pass start = false to set hooks,
// gDataPath or the registry before Start().
//
// The fixture holds the mail timer in place of the options window (gMailTimer). Start-up arms it;
// the fixture stops it again, so that no tick runs in the middle of a test: a test that wants
// ticks calls ProcessMailTimer() itself.
class EngineFixture
{
public:
    explicit EngineFixture(bool start = true, int16_t logLevel = 5) : log(logLevel)
    {
        Err::Clear();
        gShuttingDown = false;
        gOutlook = profile.application();
        dataPath = home.path(QStringLiteral("data/Test"));
        gDataPath = dataPath;
        installPath = home.path(QStringLiteral("install"));
        QDir().mkpath(installPath);
        hooks->InstallationFolderFn = [folder = installPath] { return folder; };
        gMailTimer = &mailTimer;
        if (start)
            Start();
    }

    ~EngineFixture()
    {
        Stop();
        for (auto it = cleanups.rbegin(); it != cleanups.rend(); ++it)
            (*it)();
        if (gMailTimer == &mailTimer)
            gMailTimer = nullptr;
        gDataPath.clear();
        gOutlook = nullptr;
        gShuttingDown = false;
        Err::Clear();
    }

    EngineFixture(const EngineFixture&) = delete;
    EngineFixture& operator=(const EngineFixture&) = delete;

    // Creates the engine, gives it the log and starts it, as the host does.
    void Start()
    {
        Stop();
        gEngine = std::make_unique<classOstrel>();
        gEngine->SetLogFile(&log.log());
        pipelineHooks->engine = gEngine.get();
        gEngine->InitialiseEngine();
        mailTimerArmed = mailTimer.isActive();
        mailTimer.stop();
        Err::Clear();
    }

    // Quits and releases the engine, as the host does when the client quits.
    void Stop()
    {
        if (!gEngine)
            return;
        gShuttingDown = true;
        gEngine->Quit();
        gEngine.reset();
        pipelineHooks->engine = nullptr;
        gShuttingDown = false;
        Err::Clear();
    }

    void Restart()
    {
        Stop();
        Start();
    }

    classOstrel& engine() { return *gEngine; }
    bool running() const { return gEngine != nullptr; }
    QString databaseFile() const { return QDir(dataPath).filePath(QStringLiteral("Rules.mdb")); }

    // Declared in this order: the home first, so that everything else lives in it.
    TempHome home;
    LogCapture log;
    TestProfile profile;
    QString dataPath;
    QString installPath;
    QTimer mailTimer;
    bool mailTimerArmed = false;  // start-up armed the mail timer
    WiredFake<FakeEngineHooks> hooks;
    WiredFake<FakeActionHooks> actionHooks;
    WiredFake<FakePipelineHooks> pipelineHooks;  // its engine is gEngine while one runs
    // Run (last added first) when the fixture ends, before the hooks are unwired: tests that wire
    // windows or objects of higher folders release them here.
    std::vector<std::function<void()>> cleanups;
};
