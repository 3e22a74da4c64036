// Covers Connect.cpp and Wiring.cpp with the real engine and windows.
// The add-in object with the program's own objects: the real engine, the options window, the
// splash, the MAPI helper, on a private home.
#include "host/Connect.h"

#include "controls/clsOutlookIcons.h"
#include "core/clsLogFile.h"
#include "core/modGlobals.h"
#include "core/modStartupGlobals.h"
#include "core/modWindowHelpers.h"
#include "core/CoreHooks.h"
#include "core/Hooks.h"
#include "engine/EngineHooks.h"
#include "engine/classOstrel.h"
#include "engine/modEngineGlobals.h"
#include "outlookui/OutlookUIHooks.h"
#include "host/HostServer.h"
#include "host/Wiring.h"
#include "host/OptionsWindow.h"
#include "host/dlgInitSplash.h"
#include "host/frmAbout.h"
#include "host/frmControl.h"
#include "host/frmInfo.h"
#include "pipeline/clsMessageAnalyser.h"
#include "pipeline/frmRunRules.h"
#include "pipeline/modPipelineGlobals.h"
#include "pipeline/modTimers.h"
#include "rules/ActionHooks.h"
#include "rulesui/dlgManageRulesOutlookStyle.h"
#include "rulesui/frmManageRuleGroups.h"
#include "platform/err/Err.h"
#include "platform/registry/Registry.h"
#include "pipeline/PipelineHooks.h"
#include "store/StoreHooks.h"
#include "store/classRulesDatabase.h"
#include "store/clsFolderCache.h"
#include "testing/DialogAnswerer.h"
#include "testing/QtPrinters.h"
#include "testing/Screenshot.h"
#include "testing/TempHome.h"
#include "testing/TestProfile.h"
#include "testing/UserInput.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The host's own core hooks, but for a splash that remembers every text it showed.
class RecordingCoreHooks : public CoreHooks
{
public:
    // Takes ownership of the hooks that were wired before it. The option calls below go straight
    // on to them, so options are read and stored as in the program and only the splash differs.
    explicit RecordingCoreHooks(std::unique_ptr<CoreHooks> wired) : m_wired(std::move(wired)) {}
    // Defined further down, because it needs the complete RecordingSplash.
    ISplashWindow* CreateSplash() override;
    QString ReadOption(const QString& s, const QString& n, const QString& d) override { return m_wired->ReadOption(s, n, d); }
    void SaveOption(const QString& s, const QString& n, const QString& v) override { m_wired->SaveOption(s, n, v); }
    bool ReadBooleanOption(const QString& s, const QString& n, bool d) override
    {
        return m_wired->ReadBooleanOption(s, n, d);
    }
    void SaveOptionBoolean(const QString& s, const QString& n, bool v) override { m_wired->SaveOptionBoolean(s, n, v); }

private:
    // Must be set, as each option call dereferences it without a check.
    std::unique_ptr<CoreHooks> m_wired;
};

// The real splash, remembering every text it showed.
class RecordingSplash : public dlgInitSplash
{
public:
    // Static, because the code under test makes and destroys the splash objects itself: the texts
    // must outlive them to be checked after the start. SetUp empties both records.
    static inline QStringList statuses;
    static inline int made = 0;
    RecordingSplash() { ++made; }
    void ShowStatus(const QString& status) override
    {
        // Recorded before the real splash shows the text, so that the list keeps the order of the
        // calls.
        statuses << status;
        dlgInitSplash::ShowStatus(status);
    }
};

ISplashWindow* RecordingCoreHooks::CreateSplash() { return new RecordingSplash; }

// Returns the log's lines without their first 22 characters, so that tests compare the text alone.
// Blank lines are dropped, and a file that can't be opened gives an empty list.
QStringList logLines(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    // Accepts both line endings; with "\n" alone, a line written with "\r\n" would keep its "\r"
    // and match no expected text.
    for (const QString& line : QString::fromLocal8Bit(f.readAll()).split(QRegularExpression("\r?\n"), Qt::SkipEmptyParts))
        lines << line.mid(22);
    return lines;
}

// The lines of wanted that are missing from lines, or out of their order there.
QStringList notInOrder(const QStringList& lines, const QStringList& wanted)
{
    QStringList missing;
    // Where the next search begins. For lines A, B, C and wanted A, C, B: A is found at 0, C at 2,
    // then B is sought from 3 on and reported missing, though it stands earlier.
    qsizetype at = 0;
    for (const QString& w : wanted) {
        const qsizetype found = lines.indexOf(w, at);
        // A miss leaves the position alone, so one absent line does not make the later ones count
        // as missing too. A hit moves past the line found, so a text wanted twice must be there
        // twice.
        if (found < 0)
            missing << w;
        else
            at = found + 1;
    }
    return missing;
}

// Runs the add-in against a test mail client, with the program's hooks wired. The tests drive it
// through start and quit, which make the client's calls in the client's order, and then look at
// the program-wide objects and the log files.
class ConnectEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Written before a test makes its Connect, because the add-in object sets up its log on
        // creation.
        Registry::WriteString(Registry::HKEY_CURRENT_USER, "Software\\Norvale\\Ostrel\\Logging", "Level", "5");
        // OnBeginShutdown sets this program-wide flag, and it outlives the fixture, so each test
        // puts it back before it starts.
        gShuttingDown = false;
        gDataPath.clear();
        RecordingSplash::statuses.clear();
        RecordingSplash::made = 0;
        WireAllHooks();
        // The inner call runs first: it takes the wired core hooks out and hands them to the
        // recorder, which is then wired in their place. This has to follow WireAllHooks, or there
        // would be nothing to wrap.
        WireHooks<CoreHooks>(std::make_unique<RecordingCoreHooks>(WireHooks<CoreHooks>(nullptr)));
        profile.app()->AddExplorer();
    }
    void TearDown() override
    {
        HideSplash();
        UnwireAllHooks();
        // The profile member is destroyed after TearDown, so the global lets go of the client's
        // application first.
        gOutlook = nullptr;
        gDataPath.clear();
        // The current error is program-wide as well; one left behind would show up in the next
        // test's Err::Failed checks.
        Err::Clear();
    }

    // The client's start: connect, start-up, start-up complete, log-on.
    void start(Connect& addin)
    {
        // The interface takes the list by non-const reference, so a named variable is needed; both
        // calls share it.
        QVariantList custom;
        // Comes first, since it hands the add-in the application whose events are raised next.
        addin.OnConnection(profile.application(), Com::ext_cm_Startup, nullptr, custom);
        profile.app()->RaiseStartup();
        addin.OnStartupComplete(custom);
        // The last step of the start: once it returns, the tests expect either a running engine
        // or, after a failure, IsFatal.
        profile.app()->RaiseMAPILogonComplete();
    }
    // The program's own objects, but the helper library is not registered in the test process; its
    // check is the other tests'.
    static std::unique_ptr<ConnectServices> services()
    {
        // Replaces the probe alone; the other services stay those of ProgramServices, including
        // the one that makes the real engine.
        struct HelperUsable : ProgramServices
        {
            bool ProbeHelper() override { return true; }
        };
        return std::make_unique<HelperUsable>();
    }
    // The client's quit, in its order.
    void quit(std::unique_ptr<Connect>& addin)
    {
        QVariantList custom;
        addin->OnBeginShutdown(custom);
        profile.app()->RaiseQuit();
        addin->OnDisconnection(Com::ext_dm_HostShutdown, custom);
        // Destroying the object writes the last log line, which is why the pointer comes in by
        // reference: the caller's own is null afterwards.
        addin.reset();
    }

    // Null without an engine, when the engine's window is not an OptionsWindow, and while the
    // window is not loaded. The form belongs to that window, so callers must not delete it.
    frmControl* optionsForm() const
    {
        auto* window = gEngine ? dynamic_cast<OptionsWindow*>(gEngine->OptionsWindow()) : nullptr;
        return window && window->IsLoaded() ? &window->form() : nullptr;
    }

    // The log used until the profile is known; after the log-on, lines go to the Ostrel.log in
    // dataPath().
    QString appLog() const { return home.dataHome() + "/Ostrel/Ostrel.log"; }
    QString dataPath() const { return home.dataHome() + "/Ostrel/Test"; }

    // Declared before the profile, so the private home is there before the profile is made and
    // goes after it.
    TempHome home;
    TestProfile profile;  // profile "Test"
};

TEST_F(ConnectEngineTest, StartsAndStopsTheEngineInOrder)
{
    auto addin = std::make_unique<Connect>(services());
    start(*addin);
    ASSERT_TRUE(addin->IsInitialised());
    ASSERT_NE(gEngine, nullptr);
    EXPECT_EQ(gEngine->RulesLocation(), dataPath());
    EXPECT_TRUE(QFile::exists(dataPath() + "/Rules.mdb"));
    EXPECT_EQ(gEngine->OutlookVersion(), 12);

    // The options window was made and loaded by the engine's start, and stays hidden.
    QPointer<frmControl> form = optionsForm();
    // A QPointer turns null when the form is deleted, which lets the end of the test prove that
    // the window went with the engine.
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->Ostrel(), gEngine.get());
    EXPECT_EQ(gMailTimer, form->timerIncomingMail) << "the window owns the mail timer";
    EXPECT_EQ(gArchiveTimer, form->timerArchive);
    // The folder icons are read when a folder tree first asks for them, not by the start.
    EXPECT_EQ(gOutlookIcons, nullptr);

    // The splash came up twice and showed the texts of the start, then went.
    EXPECT_EQ(RecordingSplash::made, 2);
    // Only the presence and order of these texts count; others may stand between them.
    EXPECT_TRUE(notInOrder(RecordingSplash::statuses,
                           {"Checking helper library...", "Initialising Archive function...",
                            "Initialising main engine...", "Checking profile...", "Opening database...",
                            "Loading rules..."})
                    .isEmpty())
        << RecordingSplash::statuses.join(" | ").toStdString();
    EXPECT_FALSE(gSplashShown);

    // The window helpers keep their options in the engine's rules database.
    auto* probe = new QWidget;
    // The object name becomes part of the option's section: "frmProbe" is stored under
    // "View-frmProbe".
    probe->setObjectName("frmProbe");
    probe->setGeometry(30, 40, 300, 200);
    SaveWindowPlacement(probe);
    delete probe;
    // The width is stored at 15 units a pixel: 300 * 15 = 4500.
    EXPECT_EQ(gEngine->RulesDatabase()->ReadOption("View-frmProbe", "Width", ""), "4500");

    QVariantList custom;
    // Called here to look at the state between the start of the shut-down and the quit. The quit
    // below calls it again, so a second call has to be harmless.
    addin->OnBeginShutdown(custom);
    EXPECT_FALSE(gMailTimer->isActive()) << "no tick after the shut-down began";
    EXPECT_TRUE(gShuttingDown);
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->isVisible());
    quit(addin);
    EXPECT_EQ(gEngine, nullptr);
    EXPECT_TRUE(form.isNull()) << "the options window goes with the engine";
    EXPECT_TRUE(gMailTimer.isNull());
    EXPECT_EQ(gLog, nullptr);

    // Compared whole: the first log holds exactly these five lines, and the last one tells where
    // logging goes on.
    EXPECT_EQ(logLines(appLog()), (QStringList{"Connect->Initialise: version 1.9.0",
                                               "Connect->OnConnection: global hook set",
                                               "Outlook Ostrel v1.9.0 starting up",
                                               "Connect->MAPILogonComplete: Outlook Profile = Test",
                                               "Changing log path to: " + dataPath()}));
    const QStringList lines = logLines(dataPath() + "/Ostrel.log");
    // Checked for order only, as the engine and the windows log further lines in between.
    EXPECT_EQ(notInOrder(lines, {"Ostrel->InitialiseEngine: engine initialising (1.9.0)",
                                 "Control->Load: initialising Options form", "Control->Load: set timer references",
                                 "Connect->MAPILogonComplete: initialisation finished", "OnBeginShutdown received",
                                 "Ostrel->Quit: Ostrel engine stopped.",
                                 "Ostrel completed disconnection from Outlook.", "Ostrel terminated."}),
              QStringList())
        << lines.join("\n").toStdString();
    EXPECT_EQ(lines.last(), "Ostrel terminated.");
}

TEST_F(ConnectEngineTest, TheRuleManagersOpenOneAtATime)
{
    auto addin = std::make_unique<Connect>(services());
    addin->ManageRules();  // no engine yet: nothing happens
    start(*addin);
    // The argument is a null pointer that serves only to name the window class. Hidden windows are
    // passed over, so a closed one that still awaits deletion does not count as open.
    auto find = [](auto* none) {
        using Window = std::remove_pointer_t<decltype(none)>;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<Window*>(w); found && found->isVisible())
                return found;
        return static_cast<Window*>(nullptr);
    };
    addin->ManageRules();
    ASSERT_NE(find(static_cast<dlgManageRulesOutlookStyle*>(nullptr)), nullptr);
    DialogAnswerer boxes;
    // Set up before the second manager is opened, because the question comes up inside that call.
    // Yes closes the rules window and lets the groups window open.
    boxes.messageBox(vbYes).titled("Confirm").containing("Close Manage Rules window?");
    addin->ManageRuleGroups();
    // No event loop runs here, so deletions put off with deleteLater have to be carried out by
    // hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(find(static_cast<dlgManageRulesOutlookStyle*>(nullptr)), nullptr);
    frmManageRuleGroups* groups = find(static_cast<frmManageRuleGroups*>(nullptr));
    ASSERT_NE(groups, nullptr);
    groups->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    quit(addin);
}

TEST_F(ConnectEngineTest, OptionsOpensTheWindowModallyOnItsMainPage)
{
    auto addin = std::make_unique<Connect>(services());
    addin->options();  // no engine yet: nothing happens
    start(*addin);
    frmControl* form = optionsForm();
    ASSERT_TRUE(form);
    // Moves the window off its main page first; otherwise the check for page 0 could pass merely
    // because the window had never left it.
    form->ShowOptions(4, true);

    DialogAnswerer boxes;
    // Runs inside options(), which is modal and returns only when the window is closed. The click
    // on cmdClose is therefore what lets the test go on.
    boxes.dialog<frmControl>([&](frmControl& shown) {
        EXPECT_EQ(&shown, form) << "the one window of the engine";
        EXPECT_EQ(shown.TabStrip1->currentIndex(), 0);
        EXPECT_EQ(shown.txtRulesLocation->text(), dataPath());
        SaveScreenshot(&shown, "frmControlWithEngine");
        UserInput::Click(shown.cmdClose);
    });
    addin->options();
    boxes.verify();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(optionsForm(), form) << "closing only hides it";
    quit(addin);
}

TEST_F(ConnectEngineTest, TheMenusHooksOpenTheWindowsOnTheProgramsObjects)
{
    auto addin = std::make_unique<Connect>(services());
    start(*addin);
    OutlookUIHooks& menu = hooks<OutlookUIHooks>();
    DialogAnswerer boxes;
    boxes.dialog<frmRunRules>([](frmRunRules& w) {
        // The window's analyser must share the engine's own junk filter and not work with a second
        // one.
        EXPECT_EQ(w.Analyser()->SpamEngine(), gEngine->SpamFilter());
        EXPECT_EQ(w.lstFolders->count(), 0);
        UserInput::Click(w.cmdExit);
    });
    boxes.dialog<frmInfo>([](frmInfo& w) {
        EXPECT_EQ(w.lstStatValue->count(), 9);
        UserInput::Click(w.cmdClose);
    });
    boxes.dialog<frmAbout>([](frmAbout& w) { UserInput::Click(w.cmdOK); });
    // Opened by a direct call, while the next two windows go through the wired hooks. Each is
    // modal and is closed by its answer above.
    frmRunRules::RunRules(*gEngine);  // as the menu opens it
    menu.ShowStatistics(*gEngine);
    menu.ShowAbout();
    boxes.verify();
    quit(addin);
}

TEST_F(ConnectEngineTest, TheEngineStopsWithTheAddinWhenTheClientNeverQuits)
{
    auto addin = std::make_unique<Connect>(services());
    start(*addin);
    ASSERT_NE(gEngine, nullptr);
    // No shut-down call and no quit event came before, so the destructor alone has to stop the
    // engine and end the log.
    addin.reset();
    EXPECT_EQ(gEngine, nullptr);
    const QStringList lines = logLines(dataPath() + "/Ostrel.log");
    EXPECT_TRUE(notInOrder(lines, {"Ostrel->Quit: Ostrel engine stopped.", "Ostrel terminated."}).isEmpty())
        << lines.join("\n").toStdString();
}

TEST_F(ConnectEngineTest, StartUpWiresTheHooksOfTheLowerLayers)
{
    // What the engine, the rules database and the folder cache reach above them.
    EXPECT_TRUE(HooksWired<CoreHooks>());
    EXPECT_TRUE(HooksWired<StoreHooks>());
    EXPECT_TRUE(HooksWired<ActionHooks>());
    EXPECT_TRUE(HooksWired<EngineHooks>());
    EXPECT_TRUE(HooksWired<PipelineHooks>());
    // Needs no Connect, as SetUp has wired the hooks. The window made here is a temporary that is
    // gone at the end of the statement; only its type is checked.
    EXPECT_NE(dynamic_cast<OptionsWindow*>(hooks<EngineHooks>().CreateOptionsWindow().get()), nullptr);
}

TEST_F(ConnectEngineTest, TheProfileNameComesThroughTheMapiHelper)
{
    Outlook::NameSpacePtr session = profile.app()->GetNamespace("MAPI");
    // Used directly, without an add-in or an engine, so that the real profile lookup is tested
    // alone.
    ProgramServices wired;
    EXPECT_EQ(wired.SessionProfileName(session), "Test");
    EXPECT_FALSE(Err::Failed());
    // A null session gives an empty name and also sets the current error, so a caller can tell it
    // from a name that is merely empty.
    EXPECT_EQ(wired.SessionProfileName(nullptr), QString());
    EXPECT_TRUE(Err::Failed()) << "no session: the helper says so";
    Err::Clear();
}

TEST_F(ConnectEngineTest, ADamagedDatabaseOrAnUnopenableDataFolderStopsTheStartWithABoxAndChangesNothing)
{
    struct Case
    {
        const char* what;
        QString path;        // what is put in place
        QByteArray bytes;    // its content
        const char* named;   // what the box names
    };
    // The first case puts a file with unusable content where the database belongs; the second puts
    // a plain file where the data folder itself belongs.
    const QList<Case> cases = {
        {"a damaged rules database", dataPath() + "/Rules.mdb", QByteArray("SQLite format 3") + QByteArray(4096, '\x7f'),
         "Rules.mdb cannot be opened"},
        {"a data folder that is a file", dataPath(), "not a folder", "data folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The path may hold a folder or a file from the round before, and each of these two calls
        // removes just one kind. The second case needs the name free of the first one's folder.
        QDir(dataPath()).removeRecursively();
        QFile::remove(dataPath());
        // Makes the folder that will hold the file: the data folder in the first case, the one
        // above it in the second.
        QDir().mkpath(QFileInfo(c.path).path());
        {
            // The inner block closes the file, so its bytes are on disk before the add-in starts.
            QFile f(c.path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        DialogAnswerer boxes;
        boxes.messageBox(vbOK).titled("Ostrel cannot start").containing(c.path).containing(c.named);
        auto addin = std::make_unique<Connect>(services());
        start(*addin);
        EXPECT_TRUE(addin->IsFatal()) << "the client learns that the add-in could not start";
        EXPECT_FALSE(addin->IsInitialised());
        // One failure must give one box, not another from each later step.
        EXPECT_EQ(boxes.asked().size(), 1);
        quit(addin);
        // Checked after the quit, so that neither the failed start nor the shut-down may have
        // touched the file.
        EXPECT_EQ(FileBytes(c.path), c.bytes) << "left as it was";
    }
}

}  // namespace
