// Start-up and shut-down of the engine.
#include <QFile>
#include <QFileInfo>

#include "core/modRegistrySettings.h"
#include "engine/EngineTestSupport_test.h"
#include "junk/clsSpamFilter.h"
#include "platform/jet/Connection.h"
#include "platform/win/TickCount.h"
#include "store/clsFolderCache.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/store/Store.h"
#include "testing/DialogAnswerer.h"
#include "testing/FileSizeLimit.h"
#include "pipeline/clsFolderMonitor.h"
#include "pipeline/clsMessageAnalyser.h"
#include "pipeline/clsQueue.h"
#include "pipeline/clsStatistics.h"
#include "pipeline/modPipelineGlobals.h"
#include "pipeline/modTimers.h"
#include "store/modStoreGlobals.h"

#include <span>
#include <vector>

// The engine's table of start steps, for the test of its order.
struct EngineStartTestAccess
{
    using Step = classOstrel::StartStep;
    using Ready = classOstrel::Ready;
    static std::span<const Step> Steps() { return classOstrel::StartSteps(); }
};

namespace {

const QString kInit = QStringLiteral("Ostrel->InitialiseEngine: ");

QStringList EngineLines(const QStringList& lines)
{
    QStringList found;
    for (const QString& line : lines)
        if (line.startsWith(QLatin1String("Ostrel->InitialiseEngine")) || line.startsWith(QLatin1String("Ostrel->Quit")))
            found.append(line);
    return found;
}

class EngineLifeTest : public ::testing::Test
{
protected:
    EngineLifeTest() : env(false) {}
    void SetUp() override
    {
        gSplash = &splash;
        env.hooks->CreateOptionsWindowFn = [this] {
            return std::make_unique<FakeOptionsWindow>(&optionCalls, optionsVisible);
        };
    }
    void TearDown() override
    {
        env.Stop();
        gSplash = nullptr;
    }

    EngineFixture env;
    RecordingSplash splash;
    QStringList optionCalls;
    bool optionsVisible = false;
};

TEST_F(EngineLifeTest, StartsAndStopsInOrderWithTheLogLinesAndSplashTexts)
{
    env.Start();
    const QString location = env.dataPath;
    QStringList expected = {
        kInit + "engine initialising (1.9.0)",
        kInit + "checking profile",
        kInit + "data file location = " + location,
        kInit + "opening database",
        kInit + "Initialise spam engine",
        kInit + "reading settings",
        kInit + "initialise Options form",
        kInit + "loading rules",
        kInit + "Initialise folderCache object",
        kInit + "open FolderCache database",
        kInit + "build folder cache",
        kInit + "check whether to rebuild folder cache",
        kInit + "Initialise autoreplies",
    };
    for (const QString& line : PipelineStartLines())
        expected.append(line);
    EXPECT_EQ(EngineLines(env.log.lines()), expected);
    EXPECT_TRUE(QFileInfo::exists(env.databaseFile()));
    EXPECT_TRUE(env.engine().RulesDatabase()->IsOpen());
    ASSERT_NE(gFolderCache, nullptr);
    EXPECT_GT(env.engine().ostFolderCache()->CachedFolderCount(), 0);
    ASSERT_NE(env.engine().SpamFilter(), nullptr);
    EXPECT_EQ(env.engine().SpamFilter()->LogClass(), &env.log.log());

    // The splash shows the engine's steps in order, the spam filter's among them.
    QStringList shown;
    for (const QString& text : splash.lines)
        if (QStringList{"Checking profile...", "Opening database...", "Initialising spam engine...",
                        "Spam engine initialised.", "Loading rules..."}
                .contains(text))
            shown.append(text);
    EXPECT_EQ(shown, (QStringList{"Checking profile...", "Opening database...", "Initialising spam engine...",
                                  "Spam engine initialised.", "Loading rules..."}));

    // The options window learns the engine before it loads, and stays hidden.
    EXPECT_EQ(optionCalls, (QStringList{"SetOstrel", "Visible"}));
    ASSERT_NE(env.engine().OptionsWindow(), nullptr);

    env.log.log().setLogDetailLevel(5);
    env.engine().Quit();
    env.engine().Quit();  // the release's Quit does nothing
    env.Stop();
    const QStringList stopped = LinesStartingWith(env.log.lines(), "Ostrel->Quit");
    EXPECT_EQ(stopped, QStringList{"Ostrel->Quit: Ostrel engine stopped."});
    EXPECT_EQ(gFolderCache, nullptr);
    EXPECT_EQ(Jet::Connection::OpenConnectionCount(env.databaseFile()), 0);
    EXPECT_TRUE(ErrorLines(env.log.lines()).isEmpty()) << ErrorLines(env.log.lines()).join('\n').toStdString();
}

TEST_F(EngineLifeTest, LevelsOfTheStartUpLines)
{
    // Level 0 lets through only the first line; level 4 adds the level-4 lines.
    for (const auto& [level, count] : {std::pair<int16_t, int>{0, 1}, {4, 4}}) {
        env.log.log().setLogDetailLevel(level);
        env.Start();
        const QStringList lines = LinesStartingWith(env.log.lines(), kInit);
        env.Stop();
        QFile::remove(env.log.log().FullFilename());
        EXPECT_EQ(lines.size(), count + PipelineStartLinesAtLevel(level))
            << "level " << level << ":\n" << lines.join('\n').toStdString();
        EXPECT_EQ(lines.value(0), kInit + "engine initialising (1.9.0)");
    }
}

TEST_F(EngineLifeTest, ThePipelineIsWiredAndTheMailTimerStartsLast)
{
    env.Start();
    ASSERT_TRUE(gStatistics && gMessageAnalyser && gQueue && gFolderMonitor);
    classRulesDatabase* db = env.engine().RulesDatabase();
    EXPECT_EQ(gQueue->RulesDatabase(), db);
    EXPECT_EQ(gQueue->Statistics(), gStatistics.get());
    EXPECT_EQ(gMessageAnalyser->SpamEngine(), env.engine().SpamFilter());
    EXPECT_EQ(gFolderMonitor->Queue(), gQueue.get());
    EXPECT_EQ(gFolderMonitor->MessageAnalyser(), gMessageAnalyser.get());
    EXPECT_EQ(gFolderMonitor->Statistics(), gStatistics.get());
    // No saved list: the Inbox and Sent Items.
    EXPECT_EQ(gFolderMonitor->FolderPaths(), (QStringList{env.profile.inbox()->FolderPath(),
                                                          env.profile.sentItems()->FolderPath()}));
    // The mail timer is armed, and last.
    EXPECT_TRUE(env.mailTimerArmed);
    const QStringList lines = env.log.lines();
    const int watched = lines.indexOf(kInit + "initialising watched folders");
    const int timer = lines.indexOf("Timers->StartIncomingMailTimer: mail timer started");
    ASSERT_GE(watched, 0);
    EXPECT_GT(timer, watched);
    for (int i = timer + 1; i < lines.size(); ++i)
        EXPECT_FALSE(lines[i].startsWith(kInit)) << lines[i].toStdString();

    // New mail is filed by the timer's ticks, with no one asking.
    env.profile.folder("Inbox\\Filed");
    env.engine().ostFolderCache()->BuildFolderCache(env.profile.ns());
    AddTestRule(*db, {.from = "ann@example.com", .actions = {{.target = "\\\\Personal Folders\\Inbox\\Filed"}}});
    // Each tick comes ten seconds after the last, so every watched folder is due. The first one
    // finds where the folders stand; the mail arrives after it.
    uint32_t now = Win::GetTickCount();
    Win::SetTickCountSource([&now] { return now; });
    ProcessMailTimer();
    env.profile.addMail(env.profile.inbox(), "From Ann", "Ann <ann@example.com>");
    for (int tick = 0; tick < 5 && TestProfile::subjects(env.profile.folder("Inbox\\Filed")).isEmpty(); ++tick) {
        now += 10000;
        ProcessMailTimer();
    }
    Win::ResetTickCountSource();
    EXPECT_EQ(TestProfile::subjects(env.profile.folder("Inbox\\Filed")), QStringList{"From Ann"});

    // The watched list is saved at shut-down and loaded at the next start.
    gFolderMonitor->RemoveFolder(env.profile.sentItems());
    env.Stop();
    QFile::remove(env.log.log().FullFilename());
    env.Start();
    EXPECT_EQ(gFolderMonitor->FolderPaths(), QStringList{env.profile.inbox()->FolderPath()});
    EXPECT_TRUE(LinesStartingWith(env.log.lines(), kInit + "initialising watched folders").isEmpty());
    env.Stop();
    EXPECT_EQ(gQueue, nullptr);  // released with the engine
    EXPECT_EQ(gFolderMonitor, nullptr);
}

TEST_F(EngineLifeTest, AVisibleOptionsWindowIsHidden)
{
    optionsVisible = true;
    env.Start();
    EXPECT_EQ(optionCalls, (QStringList{"SetOstrel", "Visible", "Hide"}));
}

TEST_F(EngineLifeTest, OptionsWindowFailuresAreLoggedAndStartUpGoesOn)
{
    // The window cannot be made: its failure is written under the start-up's source.
    env.hooks->CreateOptionsWindowFn = [] {
        Err::Raise(Err::OutOfMemory, QStringLiteral("No window"));
        return std::unique_ptr<IOptionsWindow>();
    };
    env.Start();
    EXPECT_EQ(ErrorLines(env.log.lines()), QStringList{"Ostrel->InitialiseEngine: No window(7)"});
    EXPECT_EQ(env.engine().OptionsWindow(), nullptr);
    EXPECT_FALSE(LinesStartingWith(env.log.lines(), kInit + "Initialise autoreplies").isEmpty());
    env.Stop();

    // Its visibility cannot be read: the failure is written and the window is hidden.
    struct UnreadableWindow : FakeOptionsWindow
    {
        using FakeOptionsWindow::FakeOptionsWindow;
        bool Visible() override
        {
            FakeOptionsWindow::Visible();
            Err::Raise(Err::ObjectRequired, QStringLiteral("Not loaded"));
            return false;
        }
    };
    env.hooks->CreateOptionsWindowFn = [this] { return std::make_unique<UnreadableWindow>(&optionCalls); };
    QFile::remove(env.log.log().FullFilename());
    env.Start();
    EXPECT_EQ(optionCalls, (QStringList{"SetOstrel", "Visible", "Hide"}));
    EXPECT_EQ(ErrorLines(env.log.lines()), QStringList{"Ostrel->InitialiseEngine: Not loaded(424)"});
}

TEST_F(EngineLifeTest, DataFileLocation)
{
    // Profile support on and a per-profile folder known: that folder, made when missing.
    env.Start();
    EXPECT_EQ(env.engine().RulesLocation(), env.dataPath);
    EXPECT_TRUE(QFileInfo::exists(env.dataPath + "/Rules.mdb"));
    env.Stop();

    // No per-profile folder: the registry's location, by default the installation folder.
    gDataPath.clear();
    env.Start();
    EXPECT_EQ(env.engine().RulesLocation(), env.installPath);
    EXPECT_TRUE(QFileInfo::exists(env.installPath + "/Rules.mdb"));
    env.Stop();

    // Profile support off: the registry's location even with a per-profile folder.
    gDataPath = env.dataPath;
    const QString chosen = env.home.path("chosen");
    QDir().mkpath(chosen);
    WriteSetting("Rules", "Data File Location", chosen);
    WriteSettingBool("Rules", "Profile Support", false);
    env.Start();
    EXPECT_EQ(env.engine().RulesLocation(), chosen);
    EXPECT_TRUE(QFileInfo::exists(chosen + "/Rules.mdb"));
}

TEST_F(EngineLifeTest, FolderCacheBuildsFollowTheAssumeValidOption)
{
    auto builds = [this] {
        return LinesStartingWith(env.log.lines(), kInit + "build folder cache").size()
               + LinesStartingWith(env.log.lines(), kInit + "rebuild folder cache").size();
    };
    env.Start();
    EXPECT_EQ(builds(), 1);
    env.engine().RulesDatabase()->SaveOptionBoolean("Folder Cache", "Assume Valid", true);
    env.Stop();

    // Trusted and holding folders: no build.
    QFile::remove(env.log.log().FullFilename());
    env.Start();
    EXPECT_EQ(builds(), 0);
    // Trusted but empty: one build.
    env.engine().RulesDatabase()->RunCommand("DELETE FROM FolderCache");
    env.Stop();
    QFile::remove(env.log.log().FullFilename());
    env.Start();
    EXPECT_EQ(LinesStartingWith(env.log.lines(), kInit + "rebuild folder cache").size(), 1);
    EXPECT_EQ(builds(), 1);
    EXPECT_GT(env.engine().ostFolderCache()->CachedFolderCount(), 0);
}

TEST_F(EngineLifeTest, OutlookVersionFromTheClient)
{
    env.Start();
    EXPECT_EQ(env.engine().OutlookVersion(), 12);
    env.Stop();
    gOutlook = nullptr;
    classOstrel orphan;  // no client: the version stays unknown
    EXPECT_EQ(orphan.OutlookVersion(), 0);
    gOutlook = env.profile.application();
}

TEST_F(EngineLifeTest, ADatabaseThatCannotBeOpenedStopsTheStartAndChangesNothing)
{
    // The data file is not a database: the user is told which file and why, the start stops
    // there, the direct path matches nothing, and shut-down still runs once.
    QDir().mkpath(env.dataPath);
    QFile junk(env.dataPath + "/Rules.mdb");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    DialogAnswerer boxes;
    boxes.messageBox(vbOK).titled("Ostrel cannot start").containing(env.dataPath + "/Rules.mdb cannot be opened: ");
    env.Start();
    EXPECT_TRUE(env.engine().StartFailed());
    EXPECT_FALSE(env.engine().RulesDatabase()->IsOpen());
    EXPECT_TRUE(LinesStartingWith(env.log.lines(), kInit + "Initialise autoreplies").isEmpty());
    Outlook::ItemPtr mail = env.profile.addMail(env.profile.inbox(), "Anything");
    EXPECT_FALSE(env.engine().ProcessIncomingItem(mail, true));
    EXPECT_EQ(TestProfile::subjects(env.profile.inbox()), QStringList{"Anything"});
    EXPECT_FALSE(env.engine().IsJunkSender("sender@example.com"));
    env.Stop();
    EXPECT_EQ(LinesStartingWith(env.log.lines(), "Ostrel->Quit").size(), 1);
    // The file that was there is left as it was.
    QFile again(env.dataPath + "/Rules.mdb");
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray(4096, 'x'));
}

// The disk fills while the queue files new mail. What could not be filed stays below the saved
// scan position, also when the position is saved after room was made again, so that the next
// start files every message, once.
TEST(EngineFullDisk, MailNotFiledForWantOfRoomIsFiledAtTheNextStart)
{
    EngineFixture env(false);
    const QString filed = QStringLiteral("\\\\Personal Folders\\Inbox\\Filed");
    env.profile.folder(filed);
    env.Start();
    AddTestRule(*env.engine().RulesDatabase(), {.from = "ann@example.com", .actions = {{.target = filed}}});
    uint32_t now = Win::GetTickCount();
    Win::SetTickCountSource([&now] { return now; });
    // Each tick comes ten seconds after the last, so every watched folder is due.
    auto ticks = [&now](int count) {
        for (int i = 0; i < count; ++i) {
            now += 10000;
            ProcessMailTimer();
        }
    };
    ticks(1);  // where the folders stand; the mail arrives after it
    QStringList subjects;
    auto deliver = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            subjects << QStringLiteral("Message %1").arg(i, 3, 10, QLatin1Char('0'));
            env.profile.addMail(env.profile.inbox(), subjects.last(), "Ann <ann@example.com>");
        }
    };
    auto filedCount = [&] { return TestProfile::subjects(env.profile.folder(filed)).size(); };

    deliver(0, 100);
    ticks(3);
    ASSERT_EQ(filedCount(), 100);
    deliver(100, 200);
    {
        FileSizeLimit diskFull(4096);
        ticks(3);
    }
    ASSERT_EQ(filedCount(), 100) << "the mail store still had room";

    env.Restart();  // the quit saves the scan position with room again
    ticks(5);
    Win::ResetTickCountSource();
    QStringList after = TestProfile::subjects(env.profile.folder(filed));
    after.sort();
    EXPECT_EQ(after.size(), 200);
    EXPECT_TRUE(after == subjects) << "some message is missing or filed twice";
    EXPECT_TRUE(TestProfile::subjects(env.profile.inbox()).isEmpty());
}

// The steps that run before something they need was made, and those that make again what an
// earlier step made.
QStringList StartOrderProblems(std::span<const EngineStartTestAccess::Step> steps)
{
    QStringList problems;
    uint32_t ready = 0;
    for (const auto& step : steps) {
        if (step.needs & ~ready)
            problems << QStringLiteral("%1 runs before what it needs").arg(step.name);
        if (step.provides & ready)
            problems << QStringLiteral("%1 makes again what an earlier step made").arg(step.name);
        ready |= step.provides;
    }
    return problems;
}

TEST(EngineStartSteps, EachStepRunsAfterTheStepsThatMakeWhatItNeeds)
{
    const std::span<const EngineStartTestAccess::Step> steps = EngineStartTestAccess::Steps();
    EXPECT_EQ(StartOrderProblems(steps), QStringList{});
    QStringList names;
    for (const auto& step : steps) {
        EXPECT_NE(step.provides, 0u) << step.name << " makes nothing a later step could need";
        EXPECT_FALSE(names.contains(QString::fromLatin1(step.name))) << step.name;
        names << QString::fromLatin1(step.name);
    }
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back().provides, uint32_t{EngineStartTestAccess::Ready::Pipeline}) << "the mail timer starts last";

    // The check sees a step moved before one it needs: the rules database before its folder, the
    // auto-replies before the folder list they look their folder up in.
    const auto index = [&](const char* name) {
        return std::find_if(steps.begin(), steps.end(), [&](const auto& s) { return QLatin1String(s.name) == QLatin1String(name); })
               - steps.begin();
    };
    for (const auto& [earlier, later] : {std::pair{"data folder", "rules database"}, {"folder list", "auto-replies"}}) {
        std::vector<EngineStartTestAccess::Step> moved(steps.begin(), steps.end());
        ASSERT_LT(index(earlier), index(later));
        std::swap(moved[index(earlier)], moved[index(later)]);
        EXPECT_TRUE(StartOrderProblems(moved).contains(QStringLiteral("%1 runs before what it needs").arg(later)))
            << earlier << " / " << later;
    }
}

}  // namespace
