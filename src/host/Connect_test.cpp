/*
 * Drives a real Connect through the client's events and checks the order of the service calls, the
 * global state, the splash texts and the log lines. The fixture hands Connect a fake
 * ConnectServices whose functions append to one list, calls, so a case can compare a whole
 * sequence. A case that needs other behaviour changes the functions and wires them before it makes
 * the add-in object, because services() copies the wired set. The logs land under a temporary
 * home, first in the application's folder and after log-on in the profile's.
 */
#include "host/Connect.h"

#include "core/Hooks.h"
#include "core/clsLogFile.h"
#include "core/modGlobals.h"
#include "core/modStartupGlobals.h"
#include "core/modWindowHelpers.h"
#include "host/ConnectServices.h"
#include "platform/err/Err.h"
#include "platform/outlook/ui/CommandBars.h"
#include "platform/outlook/ui/Explorer.h"
#include "platform/outlook/NameSpace.h"
#include "platform/registry/Registry.h"
#include "testing/DialogAnswerer.h"
#include "testing/FakeCoreHooks.h"
#include "testing/QtPrinters.h"
#include "testing/ScopedHooks.h"
#include "testing/TempHome.h"
#include "testing/TestProfile.h"

#include <QDir>
#include <functional>
#include <QFile>
#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// The tallies are static because the windows are made through the hook and the cases hold no
// pointer to them. They outlive a case, so SetUp clears them.
class CountingSplash : public QWidget, public ISplashWindow
{
public:
    static inline int made = 0;
    static inline QStringList statuses;
    CountingSplash() { ++made; }
    QWidget* Window() override { return this; }
    void ShowStatus(const QString& status) override { statuses << status; }
    QLabel* StatusLabel() override { return nullptr; }
};

// Lines of a log file without their time stamps.
QStringList logLines(const QString& file)
{
    QFile f(file);
    // A file that cannot be opened reads as an empty list, just like an empty file. A caller that
    // takes last() therefore needs a log with at least one line.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QString& line : QString::fromLocal8Bit(f.readAll()).split(QRegularExpression("\r?\n"), Qt::SkipEmptyParts))
        lines << line.mid(22);
    return lines;
}

class ConnectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Level-4 lines too.
        Registry::WriteString(Registry::HKEY_CURRENT_USER, "Software\\Norvale\\Ostrel\\Logging", "Level", "5");
        CountingSplash::made = 0;
        CountingSplash::statuses.clear();
        core->CreateSplashFn = [] { return static_cast<ISplashWindow*>(new CountingSplash); };
        // These globals outlive a case, and the cases change them, so each one starts from the
        // same values.
        gShuttingDown = false;
        gDataPath.clear();
        gHelperAvailable = true;
        // The default set. A case may wire another one, as long as it does so before it calls
        // services().
        wire(fakes());
    }
    void TearDown() override
    {
        HideSplash();
        // The client object belongs to profile, which is destroyed after TearDown, so the global
        // pointer is dropped first.
        gOutlook = nullptr;
    }

    // The add-in object's reach, one function a member; an empty one does what the unwired
    // member does.
    struct Env
    {
        std::function<bool()> ProbeHelper;
        std::function<QString()> AddinFolder;
        std::function<bool(const QString& tool, const QStringList& arguments)> RunTool;
        std::function<void()> CreateArchive;
        std::function<void()> CancelArchive;
        std::function<void()> CreateOutlookIcons;
        std::function<void()> CreateEngine;
        std::function<bool()> EngineExists;
        std::function<void(clsLogFile* log)> StartEngine;
        std::function<void()> QuitEngine;
        std::function<void()> ShowOptions;
        std::function<void()> StopMailTimer;
        std::function<void(const Outlook::ExplorerPtr& explorer)> SetToolbarExplorer;
        std::function<QString(const Outlook::NameSpacePtr& session)> SessionProfileName;
    };
    struct FakeConnectServices : ConnectServices
    {
        // Takes its own copy of the functions. Those made in fakes() capture the fixture, so the
        // add-in object that owns this fake must end before the fixture does; here it is a local
        // of the test body.
        explicit FakeConnectServices(Env env) : e(std::move(env)) {}
        bool ProbeHelper() override { return e.ProbeHelper ? e.ProbeHelper() : ConnectServices::ProbeHelper(); }
        QString AddinFolder() override { return e.AddinFolder ? e.AddinFolder() : QString(); }
        bool RunTool(const QString& tool, const QStringList& arguments) override
        {
            return e.RunTool ? e.RunTool(tool, arguments) : ConnectServices::RunTool(tool, arguments);
        }
        void CreateArchive() override { call(e.CreateArchive); }
        void CancelArchive() override { call(e.CancelArchive); }
        void CreateOutlookIcons() override { call(e.CreateOutlookIcons); }
        void CreateEngine() override { call(e.CreateEngine); }
        // Without a function the answer is false, as in the base. The test before the call
        // matters, because calling an empty std::function throws.
        bool EngineExists() override { return e.EngineExists && e.EngineExists(); }
        void StartEngine(clsLogFile* log) override
        {
            if (e.StartEngine)
                e.StartEngine(log);
        }
        void QuitEngine() override { call(e.QuitEngine); }
        void ShowOptions() override { call(e.ShowOptions); }
        void StopMailTimer() override { call(e.StopMailTimer); }
        void SetToolbarExplorer(const Outlook::ExplorerPtr& explorer) override
        {
            if (e.SetToolbarExplorer)
                e.SetToolbarExplorer(explorer);
        }
        QString SessionProfileName(const Outlook::NameSpacePtr& session) override
        {
            return e.SessionProfileName ? e.SessionProfileName(session) : QString();
        }
        // Skips an unset function, which would throw when called. Doing nothing matches the empty
        // bodies of the base.
        static void call(const std::function<void()>& f)
        {
            if (f)
                f();
        }
        Env e;
    };
    // The fakes the add-in objects made from now on are handed.
    void wire(Env env) { wired = std::move(env); }
    // Each call puts a copy of wired into a new fake, so wiring again later leaves add-in objects
    // already made as they were.
    std::unique_ptr<ConnectServices> services() const { return std::make_unique<FakeConnectServices>(wired); }

    // Records the actions by name and keeps engine in step with CreateEngine and QuitEngine. The
    // plain queries (AddinFolder, EngineExists, SessionProfileName) leave no entry, so a compared
    // sequence does not depend on how often Connect asks them.
    Env fakes()
    {
        Env e;
        e.ProbeHelper = [this] {
            calls << "ProbeHelper";
            // Answers are taken from the front, and an empty list means success. With probes
            // {false, true} the first probe fails and the one after the registration succeeds.
            return probes.isEmpty() ? true : probes.takeFirst();
        };
        e.AddinFolder = [this] { return home.path("addin"); };
        e.RunTool = [this](const QString& tool, const QStringList& args) {
            // The tool is recorded by file name only, its arguments in full: "RunTool
            // ostrel-regsvr" followed by the helper's path.
            calls << "RunTool " + QFileInfo(tool).fileName() + " " + args.join(' ');
            // The tool itself succeeds in every case; a failed registration is played by a second
            // probe that answers false.
            return true;
        };
        e.CreateArchive = [this] { calls << "CreateArchive"; };
        e.CancelArchive = [this] { calls << "CancelArchive"; };
        e.CreateOutlookIcons = [this] { calls << "CreateOutlookIcons"; };
        e.CreateEngine = [this] {
            calls << "CreateEngine";
            engine = true;
        };
        e.EngineExists = [this] { return engine; };
        e.StartEngine = [this](clsLogFile* log) {
            // Shows 1 when the engine is handed the same log that gLog points to. The data path is
            // read at this moment, so the entry also proves that it was set before the engine
            // started.
            calls << QString("StartEngine log=%1 data=%2").arg(log == gLog).arg(gDataPath);
        };
        e.QuitEngine = [this] {
            calls << "QuitEngine";
            engine = false;
        };
        e.ShowOptions = [this] { calls << "ShowOptions"; };
        e.StopMailTimer = [this] { calls << "StopMailTimer"; };
        e.SetToolbarExplorer = [this](const Outlook::ExplorerPtr& explorer) {
            calls << QString("SetToolbarExplorer %1").arg(explorer != nullptr);
        };
        // Null and empty differ here: null asks the session, while an empty string is returned as
        // it is and plays a profile name that cannot be read.
        e.SessionProfileName = [this](const Outlook::NameSpacePtr& ns) { return profileName.isNull() ? ns->CurrentProfileName() : profileName; };
        return e;
    }

    // Logging begins in this file and moves to the profile's own at log-on, so a case reads the
    // one that matches how far the start got.
    QString appLog() const { return home.dataHome() + "/Ostrel/Ostrel.log"; }
    QString profileLog() const { return home.dataHome() + "/Ostrel/Test/Ostrel.log"; }

    // Members are built in this order and destroyed in reverse, so the temporary home is there
    // before the profile and the hooks, and outlasts them.
    TempHome home;
    TestProfile profile;  // profile "Test"
    WiredFake<FakeCoreHooks> core;
    QStringList calls;
    QList<bool> probes;
    bool engine = false;
    QString profileName;  // null: the session's own
    QString toolPath;  // where a case puts the registration tool, beside the add-in library
    Env wired;
};

TEST_F(ConnectTest, StartsAndStopsInOrderWithItsLogLines)
{
    // The start is expected to hand the toolbar a non-null explorer, so the client needs a window.
    profile.app()->AddExplorer();
    QVariantList custom;
    auto addin = std::make_unique<Connect>(services());
    EXPECT_EQ(gProfileName, "Unknown");
    addin->OnConnection(profile.application(), Com::ext_cm_Startup, nullptr, custom);
    EXPECT_EQ(gOutlook, profile.application());
    profile.app()->RaiseStartup();
    // The name is known after the client's Startup event, before OnStartupComplete has been
    // called.
    EXPECT_EQ(gProfileName, "Test");
    addin->OnStartupComplete(custom);
    EXPECT_TRUE(addin->IsInitialised());
    profile.app()->RaiseMAPILogonComplete();  // already done: nothing more

    const QString dataPath = home.dataHome() + "/Ostrel/Test";
    EXPECT_EQ(gDataPath, dataPath);
    EXPECT_TRUE(QDir(dataPath).exists());
    // The engine is made with the other objects but started only once the profile has given the
    // data path. Comparing the full list also proves that the repeated log-on event added no
    // calls.
    EXPECT_EQ(calls, (QStringList{"ProbeHelper", "CreateArchive", "CreateOutlookIcons", "CreateEngine",
                                  "StartEngine log=1 data=" + dataPath, "SetToolbarExplorer 1"}));
    EXPECT_EQ(CountingSplash::made, 2) << "once around the engines, once around the log-on";
    EXPECT_EQ(CountingSplash::statuses, (QStringList{"Checking helper library...", "Initialising Archive function...",
                                                     "Initialising main engine..."}));
    EXPECT_FALSE(gSplashShown);
    ASSERT_NE(addin->myOlInboxItems(), nullptr);
    ASSERT_NE(addin->myOlSentItems(), nullptr);
    // The three published properties, read and set by name as a late-bound client does.
    EXPECT_EQ(addin->property("oOL").value<Outlook::Application*>(), gOutlook);
    EXPECT_EQ(addin->property("myOlInboxItems").value<Outlook::ItemsPtr>(), addin->myOlInboxItems());
    const auto sent = addin->property("myOlSentItems").value<Outlook::ItemsPtr>();
    EXPECT_EQ(sent, addin->myOlSentItems());
    // Setting the property by name must reach the same member the getter reads. The collection
    // kept in sent is put back afterwards, so the shutdown part begins from the normal state.
    EXPECT_TRUE(addin->setProperty("myOlSentItems", QVariant::fromValue(addin->myOlInboxItems())));
    EXPECT_EQ(addin->myOlSentItems(), addin->myOlInboxItems());
    EXPECT_TRUE(addin->setProperty("myOlSentItems", QVariant::fromValue(sent)));

    calls.clear();
    addin->OnBeginShutdown(custom);
    EXPECT_TRUE(gShuttingDown);
    profile.app()->RaiseQuit();
    addin->OnDisconnection(Com::ext_dm_HostShutdown, custom);
    // The item collections are let go at disconnection, while the add-in object itself still
    // exists.
    EXPECT_EQ(addin->myOlInboxItems(), nullptr);
    addin.reset();
    EXPECT_EQ(gLog, nullptr);
    // The shutdown steps overlap: the archive is cancelled four times and the timer stopped three
    // times, so both calls must bear repeating. The engine is quit once only.
    EXPECT_EQ(calls, (QStringList{"CancelArchive", "StopMailTimer", "CancelArchive", "StopMailTimer", "QuitEngine",
                                  "CancelArchive", "StopMailTimer", "CancelArchive"}));

    // Read after the object is gone, because its end writes the closing line. The application's
    // log stops at the line that names the new path, and everything later is in the profile's log.
    EXPECT_EQ(logLines(appLog()), (QStringList{"Connect->Initialise: version 1.9.0", "Connect->OnConnection: global hook set",
                                               "Outlook Ostrel v1.9.0 starting up",
                                               "Connect->MAPILogonComplete: Outlook Profile = Test",
                                               "Changing log path to: " + dataPath}));
    EXPECT_EQ(logLines(profileLog()), (QStringList{"Connect->MAPILogonComplete: initialisation finished",
                                                   "OnBeginShutdown received",
                                                   "Ostrel completed disconnection from Outlook.", "Ostrel terminated."}));
}

TEST_F(ConnectTest, LogOnBeforeStartupCompleteWaitsForIt)
{
    QVariantList custom;
    Connect addin(services());
    addin.OnConnection(profile.application(), Com::ext_cm_Startup, nullptr, custom);
    profile.app()->RaiseMAPILogonComplete();  // no engine yet
    EXPECT_FALSE(addin.IsInitialised());
    // Not even the helper has been probed yet: in this mode OnConnection and the early event leave
    // the recorded services alone until OnStartupComplete.
    EXPECT_TRUE(calls.isEmpty());
    // No second log-on event follows, so OnStartupComplete must itself do the step that the early
    // event could not.
    addin.OnStartupComplete(custom);
    EXPECT_TRUE(addin.IsInitialised());
    EXPECT_EQ(calls.filter("StartEngine").size(), 1);
}

TEST_F(ConnectTest, ALogOnEventDuringTheLogOnStepDoesNotStartTheEngineTwice)
{
    // The engine's start shows its progress on the splash, which lets the client's events run.
    Env e = fakes();
    // Raises the log-on event from inside the step that answers it. Without a guard against
    // re-entry, StartEngine would raise the event, which would call StartEngine again, without
    // end.
    e.StartEngine = [this](clsLogFile*) {
        calls << "StartEngine";
        profile.app()->RaiseMAPILogonComplete();
    };
    // Has to come before services(), which copies what is wired at that moment.
    wire(e);
    QVariantList custom;
    Connect addin(services());
    addin.OnConnection(profile.application(), Com::ext_cm_Startup, nullptr, custom);
    addin.OnStartupComplete(custom);
    EXPECT_TRUE(addin.IsInitialised());
    EXPECT_EQ(calls.filter("StartEngine").size(), 1);
    // The nested event must not run the rest of the step either, or the toolbar would be given its
    // explorer twice.
    EXPECT_EQ(calls.filter("SetToolbarExplorer").size(), 1);
}

TEST_F(ConnectTest, ConnectedLaterStartsAtOnce)
{
    QVariantList custom;
    Connect addin(services());
    // In this mode the client is already running, so OnConnection alone must carry the start
    // through to the end. Later cases use it to start with a single call.
    addin.OnConnection(profile.application(), Com::ext_cm_AfterStartup, nullptr, custom);
    EXPECT_TRUE(addin.IsInitialised());
    EXPECT_EQ(calls.filter("StartEngine").size(), 1);
    addin.options();
    EXPECT_EQ(calls.last(), "ShowOptions");
}

TEST_F(ConnectTest, DisconnectionAloneStopsTheTimerButNotTheEngine)
{
    QVariantList custom;
    Connect addin(services());
    addin.OnConnection(profile.application(), Com::ext_cm_AfterStartup, nullptr, custom);
    calls.clear();
    addin.OnDisconnection(Com::ext_dm_UserClosed, custom);
    EXPECT_TRUE(gShuttingDown);
    EXPECT_EQ(calls, (QStringList{"CancelArchive", "StopMailTimer"}));
    // The flag is cleared by QuitEngine alone, so it shows that disconnection without the client's
    // Quit event leaves the engine running.
    EXPECT_TRUE(engine);
}

TEST_F(ConnectTest, UnknownProfileLeavesTheEngineStoppedAndTheLogWhereItWas)
{
    // Empty but not null, so the fake returns it instead of asking the session.
    profileName = "";
    QVariantList custom;
    {
        Connect addin(services());
        addin.OnConnection(profile.application(), Com::ext_cm_Startup, nullptr, custom);
        addin.OnStartupComplete(custom);
        EXPECT_FALSE(addin.IsInitialised());
        EXPECT_TRUE(calls.filter("StartEngine").isEmpty());
        EXPECT_TRUE(CountingSplash::statuses.contains("Critical error - no Outlook profile"));
        // A later log-on event with a readable profile finishes the step.
        profileName = QString();
        profile.app()->RaiseMAPILogonComplete();
        EXPECT_TRUE(addin.IsInitialised());
    }
    // The lines about the unknown profile were written before any move of the log, so they are in
    // the application's file even though the later log-on succeeded.
    const QStringList lines = logLines(appLog());
    EXPECT_TRUE(lines.contains("Connect->MAPILogonComplete: Outlook Profile = Unknown"));
    EXPECT_TRUE(lines.contains("Connect->MAPILogonComplete: couldn't determine Outlook profile"));
}

TEST_F(ConnectTest, ProfileNameBecomesASafeFolderName)
{
    // Two dots together, a slash, a backslash and a control character each become one underscore:
    // "../../etc" has two pairs of dots and two slashes, which gives "____etc". A lone dot as the
    // whole name and an empty name also become an underscore, while a single dot inside a longer
    // name stays.
    const QList<QPair<QString, QString>> cases{
        {"Outlook", "Outlook"}, {"Work Mail", "Work Mail"}, {"../../etc", "____etc"}, {"a/b\\c", "a_b_c"},
        {"..", "_"},           {".", "_"},                 {"x\x01y\ny", "x_y_y"},    {"", "_"},
        {"Ann's .pst", "Ann's .pst"}};
    for (const auto& [name, folder] : cases)
        EXPECT_EQ(Connect::SafeFolderName(name), folder) << qPrintable(name);

    profileName = "../../escape";
    QVariantList custom;
    Connect addin(services());
    addin.OnConnection(profile.application(), Com::ext_cm_AfterStartup, nullptr, custom);
    // The start itself must use the cleaned name, not just the static function: the profile's
    // folder is a direct child of the application's folder.
    EXPECT_EQ(gDataPath, home.dataHome() + "/Ostrel/____escape");
    EXPECT_TRUE(QDir(gDataPath).exists());
    EXPECT_FALSE(QDir(home.dataHome() + "/escape").exists());
}

// The helper check's outcomes.
struct HelperCase
{
    const char* name;
    QList<bool> probes;  // first and second probe
    bool tool;           // the registration tool is there
    bool helperFile;     // the helper library is in the add-in's folder
    int answer;          // the message box's answer, 0 for none
    bool available;      // gHelperAvailable afterwards
    bool goesOn;         // the start goes on
    QString box;         // part of the message asked
};

TEST_F(ConnectTest, HelperCheckOutcomes)
{
    // A second probe is listed where the registration runs, which takes both the tool and the
    // helper file. A question comes when the tool is missing or the registration did not help: Yes
    // goes on with gHelperAvailable false, No makes the object fatal. A missing helper file is
    // fatal without a question.
    const QList<HelperCase> cases{
        {"usable", {true}, true, true, 0, true, true, {}},
        {"no tool, go on", {false}, false, true, vbYes, false, true, "Microsoft .Net Framework 2.0 not found."},
        {"no tool, stop", {false}, false, true, vbNo, true, false, "Continue anyway?"},
        {"no helper file", {false}, true, false, 0, true, false, {}},
        {"registered", {false, true}, true, true, 0, true, true, {}},
        {"registration failed, go on", {false, false}, true, true, vbYes, false, true, "Registration of .Net helper failed."},
        {"registration failed, stop", {false, false}, true, true, vbNo, true, false, "Registration of .Net helper failed."},
    };
    QDir().mkpath(home.path("addin"));
    for (const HelperCase& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole loop, so each row clears what it depends on.
        // gHelperAvailable is left alone: "no tool, stop" expects true right after a row that
        // ended with false, so a new start must set it again.
        calls.clear();
        engine = false;
        probes = c.probes;
        toolPath = home.path("addin/ostrel-regsvr");
        QFile::remove(toolPath);
        QFile::remove(home.path("addin/libosthelper.so"));
        // Opening for writing creates the file, and the temporary object closes it at once. Empty
        // is enough, because the fake never runs it.
        if (c.tool)
            QFile(toolPath).open(QIODevice::WriteOnly);
        if (c.helperFile)
            QFile(home.path("addin/libosthelper.so")).open(QIODevice::WriteOnly);
        DialogAnswerer boxes;
        // A row with answer 0 prepares no reply, as it expects no box.
        if (c.answer)
            boxes.messageBox(VbMsgBoxResult(c.answer)).titled("Ostrel Error").containing(c.box).withButtons(vbYesNo);
        QVariantList custom;
        {
            Connect addin(services());
            addin.OnConnection(profile.application(), Com::ext_cm_AfterStartup, nullptr, custom);
            EXPECT_EQ(gHelperAvailable, c.available);
            EXPECT_EQ(addin.IsFatal(), !c.goesOn);
            EXPECT_EQ(engine, c.goesOn);
            EXPECT_FALSE(gSplashShown);
            // These rows had to register between the two probes, and the tool must be given the
            // helper's full path.
            if (c.probes.size() == 2 && c.tool && c.helperFile) {
                EXPECT_TRUE(calls.contains("RunTool ostrel-regsvr " + home.path("addin/libosthelper.so")));
            }
            addin.options();  // with no engine it does nothing
            EXPECT_EQ(calls.contains("ShowOptions"), c.goesOn);
        }
        // A start that goes on has moved its log to the profile's folder. A stopped one never gets
        // to the log-on, so its closing line, with the fatal wording, is in the application's log.
        EXPECT_EQ(logLines(c.goesOn ? home.dataHome() + "/Ostrel/Test/Ostrel.log" : appLog()).last(),
                  c.goesOn ? "Ostrel terminated." : "Ostrel terminated with fatal error condition.");
        // Both logs are removed, so the next row cannot find its last line in what this row wrote.
        QFile::remove(appLog());
        QFile::remove(profileLog());
    }
}

TEST_F(ConnectTest, RegistrationShowsItsStepsAndLogsTheToolItRan)
{
    QDir().mkpath(home.path("addin"));
    toolPath = home.path("addin/ostrel-regsvr");
    QFile(toolPath).open(QIODevice::WriteOnly);
    const QString helper = home.path("addin/libosthelper.so");
    QVariantList custom;
    {
        // Registered at the first try.
        QFile(helper).open(QIODevice::WriteOnly);
        probes = {false, true};
        Connect addin(services());
        addin.OnConnection(profile.application(), Com::ext_cm_Startup, nullptr, custom);
        addin.OnStartupComplete(custom);
        // Only the first four texts are compared; they run from the helper check to the first step
        // after it.
        EXPECT_EQ(CountingSplash::statuses.mid(0, 4),
                  (QStringList{"Checking helper library...", "Checking for Microsoft .NET 2.0",
                               "Registering .Net assembly...", "Initialising Archive function..."}));
        const QStringList lines = logLines(appLog());
        // The constructor has already logged lines of its own, so the place is looked up. The next
        // two lines must follow directly, and value() gives an empty string past the end, so a
        // short log fails the check without stopping the program.
        const qsizetype attempt = lines.indexOf("Attempting to register OstHelper");
        ASSERT_GE(attempt, 0) << qPrintable(lines.join('\n'));
        EXPECT_EQ(lines.value(attempt + 1), "Processing: " + toolPath + " " + helper);
        EXPECT_EQ(lines.value(attempt + 2), "Outlook Ostrel v1.9.0 starting up");
    }
    {
        // The helper library is not beside the add-in: a log line, no box, and the start stops.
        QFile::remove(appLog());
        // The registration tool stays from the first part, so the missing library is the one thing
        // that can stop this start.
        QFile::remove(helper);
        probes = {false};
        calls.clear();
        Connect addin(services());
        addin.OnConnection(profile.application(), Com::ext_cm_Startup, nullptr, custom);
        addin.OnStartupComplete(custom);
        EXPECT_TRUE(addin.IsFatal());
        EXPECT_TRUE(calls.filter("RunTool").isEmpty());
        const QStringList lines = logLines(appLog());
        EXPECT_TRUE(lines.contains("OstHelper.dll not found in " + home.path("addin"))) << qPrintable(lines.join('\n'));
        // The first part's start wrote this very line, so the check holds only because that log
        // was deleted.
        EXPECT_FALSE(lines.contains("Outlook Ostrel v1.9.0 starting up"));
    }
}

TEST_F(ConnectTest, ALogFolderThatCannotBeMadeStopsTheStart)
{
    // The application-data folder's place is taken by a file.
    QDir().mkpath(home.dataHome());
    QFile(home.dataHome() + "/Ostrel").open(QIODevice::WriteOnly);
    QVariantList custom;
    DialogAnswerer boxes;
    // The box comes up in Connect's constructor, so the reply has to be ready before the object is
    // made.
    boxes.messageBox(vbOK).titled("Fatal Error initialising log-file").containing("cannot be made").withButtons(vbOKOnly);
    Connect addin(services());
    EXPECT_TRUE(addin.IsFatal());
    EXPECT_TRUE(boxes.asked().value(0).style & vbExclamation);
    addin.OnConnection(profile.application(), Com::ext_cm_AfterStartup, nullptr, custom);
    // The helper is still probed in an object that is already fatal; the steps after it are held
    // back.
    EXPECT_EQ(calls, QStringList{"ProbeHelper"}) << "nothing is created";
    EXPECT_FALSE(addin.IsInitialised());
    EXPECT_FALSE(gSplashShown);
    addin.options();
    EXPECT_FALSE(calls.contains("ShowOptions"));
}

TEST_F(ConnectTest, AHelperRegisteredAtStartUpDoesNotLiftAStopTheLogAskedFor)
{
    QDir().mkpath(home.dataHome());
    QFile(home.dataHome() + "/Ostrel").open(QIODevice::WriteOnly);
    QDir().mkpath(home.path("addin"));
    toolPath = home.path("addin/ostrel-regsvr");
    QFile(toolPath).open(QIODevice::WriteOnly);
    QFile(home.path("addin/libosthelper.so")).open(QIODevice::WriteOnly);
    probes = {false, true};  // registered on the way
    QVariantList custom;
    DialogAnswerer boxes;
    boxes.messageBox(vbOK).titled("Fatal Error initialising log-file");
    Connect addin(services());
    addin.OnConnection(profile.application(), Com::ext_cm_AfterStartup, nullptr, custom);
    // The log failure marked the object fatal in its constructor, and a helper check that succeeds
    // later must not clear that mark.
    EXPECT_TRUE(addin.IsFatal());
    EXPECT_FALSE(engine);
    // This flag speaks for the helper alone, so it is true although no engine was made.
    EXPECT_TRUE(gHelperAvailable);
}

TEST_F(ConnectTest, FailuresOfConnectionAndOfMakingTheEnginesAreLoggedAndTheStepsGoOn)
{
    Env e = fakes();
    e.CreateArchive = [this] {
        calls << "CreateArchive";
        // The number of this error is the 53 expected in brackets after the message in the log.
        Err::Raise(Err::FileNotFound, "no archive here");
    };
    wire(e);
    QVariantList custom;
    {
        Connect addin(services());
        // An object that is not the client's application: taking it fails, and gOutlook and oOL
        // stay null while the start goes on.
        QObject notTheClient;
        addin.OnConnection(&notTheClient, Com::ext_cm_AfterStartup, nullptr, custom);
        EXPECT_EQ(gOutlook, nullptr);
        EXPECT_EQ(addin.oOL(), nullptr);
        EXPECT_TRUE(calls.contains("CreateEngine")) << "a failing archive does not stop the engine";
        // Errors handled on the way must be cleared before control returns to the client.
        EXPECT_FALSE(Err::Failed());
    }
    const QStringList lines = logLines(appLog());
    // Only the form is fixed, some text and then a number in brackets, and there must be exactly
    // one such line.
    EXPECT_EQ(lines.filter(QRegularExpression("^Connect->OnConnection: .+\\(\\d+\\)$")).size(), 1)
        << qPrintable(lines.join('\n'));
    EXPECT_TRUE(lines.contains("Connect->InitialiseEngines: no archive here(53)")) << qPrintable(lines.join('\n'));
    EXPECT_FALSE(lines.contains("Connect->OnConnection: global hook set"));
}

TEST_F(ConnectTest, ContextMenuEntryCountsTheDisplaysTo101ThenStartsAgain)
{
    QVariantList custom;
    Connect addin(services());
    // Connecting is enough here; the menu entry works before any engine exists.
    addin.OnConnection(profile.application(), Com::ext_cm_Startup, nullptr, custom);
    auto one = std::make_shared<Outlook::Selection>(QList<Outlook::ItemPtr>{profile.addMail(profile.inbox(), "a")});
    auto two = std::make_shared<Outlook::Selection>(
        QList<Outlook::ItemPtr>{profile.addMail(profile.inbox(), "b"), profile.addMail(profile.inbox(), "c")});
    // Each display is on a fresh menu that already holds the client's own entry.
    auto display = [&](const Outlook::SelectionPtr& selection) {
        Outlook::CommandBarPtr menu = Outlook::CommandBar::MakePopup("Context Menu");
        menu->Controls()->AddButton()->SetCaption("&Open");
        profile.app()->RaiseItemContextMenuDisplay(menu, selection);
        return menu;
    };
    for (int expected : {1, 2, 3}) {
        Outlook::CommandBarPtr menu = display(one);
        // The client's own entry comes first, so the added one is second.
        ASSERT_EQ(menu->Controls()->Count(), 2);
        Outlook::CommandBarControlPtr entry = menu->Controls()->Item(2);
        EXPECT_EQ(entry->Type(), Outlook::msoControlButton);
        EXPECT_EQ(entry->Caption(), QString("Displayed %1 times").arg(expected));
        EXPECT_FALSE(entry->Enabled());
        EXPECT_TRUE(entry->BeginGroup());
    }
    EXPECT_EQ(display(two)->Controls()->Count(), 1) << "no entry for two selected items";
    // A menu shown for two items gets no entry and is not counted either.
    EXPECT_EQ(addin.ContextMenuCounter(), 3);
    // The counter is at 3, and 97 more displays bring it to 100. The next one shows 101, and the
    // one after it starts again at 1.
    for (int i = 0; i < 97; ++i)
        display(one);
    EXPECT_EQ(display(one)->Controls()->Item(2)->Caption(), "Displayed 101 times");
    EXPECT_EQ(display(one)->Controls()->Item(2)->Caption(), "Displayed 1 times");
}

TEST_F(ConnectTest, AContextMenuThatCannotTakeTheEntryIsReported)
{
    QVariantList custom;
    Connect addin(services());
    addin.OnConnection(profile.application(), Com::ext_cm_Startup, nullptr, custom);
    auto one = std::make_shared<Outlook::Selection>(QList<Outlook::ItemPtr>{profile.addMail(profile.inbox(), "a")});
    Outlook::CommandBarPtr menu = Outlook::CommandBar::MakePopup("Context Menu");
    Outlook::CommandBarPopupPtr popup = menu->Controls()->AddPopup();
    // This pointer keeps the bar object alive after its control is deleted, so the event passes a
    // real object whose Controls call fails.
    Outlook::CommandBarPtr gone = popup->CommandBar();
    popup->Delete();  // its menu can take no more controls
    DialogAnswerer answers;
    answers.messageBox(vbOK).titled("Application_ItemContextMenuDisplay").containing(" - Method 'Controls'");
    profile.app()->RaiseItemContextMenuDisplay(gone, one);
    // Once the box has reported the error, it must not stay current.
    EXPECT_FALSE(Err::Failed());
}

}  // namespace
