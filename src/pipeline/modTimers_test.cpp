#include <QMap>
#include <QTimer>

#include "junk/IRulesEngine.h"
#include "testing/PipelineFixture.h"
#include "pipeline/clsFolderMonitor.h"
#include "pipeline/clsMessageAnalyser.h"
#include "pipeline/clsMonitoredFolder.h"
#include "pipeline/clsQueue.h"
#include "pipeline/clsStatistics.h"
#include "pipeline/modPipelineGlobals.h"
#include "pipeline/modTimers.h"
#include "platform/outlook/Items.h"

namespace {

using Outlook::MAPIFolderPtr;

const QString kFiled = QStringLiteral("\\\\Personal Folders\\Filed");

// An engine as the pipeline sees it, with a rules database of its own and the folder cache it is
// handed.
class TestEngine : public IRulesEngine
{
public:
    explicit TestEngine(clsFolderCache* folders) : m_folders(folders) {}
    bool enabled() const override { return m_enabled; }
    classRulesDatabase* RulesDatabase() const override { return &m_db; }
    clsSpamFilter* SpamFilter() const override { return nullptr; }
    clsFolderCache* ostFolderCache() const override { return m_folders; }
    void setEnabled(bool on) { m_enabled = on; }

private:
    bool m_enabled = false;
    mutable classRulesDatabase m_db;
    clsFolderCache* m_folders;
};

// The program-wide pipeline as the engine's start-up leaves it, with an engine whose rules
// database is the fixture's, and a timer of the test's own standing in for the options window's.
class MailTimerTest : public PipelineTest
{
protected:
    void SetUp() override
    {
        PipelineTest::SetUp();
        engine = std::make_unique<TestEngine>(folders.get());
        ASSERT_TRUE(engine->RulesDatabase()->OpenDatabase(home.path(QStringLiteral("Engine.mdb")), true));
        engine->setEnabled(true);
        pipelineHooks->engine = engine.get();

        analyser.Initialise(&db);
        queue.Initialise(&db);
        queue.setStatistics(&stats);
        monitor.setQueue(&queue);
        monitor.setMessageAnalyser(&analyser);
        monitor.setStatistics(&stats);

        profile.folder(kFiled);
        rebuildCache();
        addRule({.actions = {{.target = kFiled}}});
        monitor.AddFolder(profile.inbox(), 5);
        Err::Clear();
    }

    void TearDown() override
    {
        gFolderMonitor.reset();
        gQueue.reset();
        gMessageAnalyser.reset();
        gStatistics.reset();
        pipelineHooks->engine = nullptr;
        engine.reset();
        gMailTimer = nullptr;
        gArchiveTimer = nullptr;
        gCurrentArchive = nullptr;
        gMailTimerBusy = false;
        gShuttingDown = false;
        PipelineTest::TearDown();
    }

    // One tick, 500 ms after the previous one.
    void tick()
    {
        ticks += 500;
        ProcessMailTimer();
    }

    void handOverTimer() { gMailTimer = &timer; }

    QStringList errorLines(const QString& source) const { return linesWith(source + QStringLiteral(": ")).filter("("); }

    // The program-wide objects, made here and released by TearDown.
    template <class T>
    static T& made(std::unique_ptr<T>& global)
    {
        global = std::make_unique<T>();
        return *global;
    }
    std::unique_ptr<TestEngine> engine;
    clsStatistics& stats = made(gStatistics);
    clsMessageAnalyser& analyser = made(gMessageAnalyser);
    clsQueue& queue = made(gQueue);
    clsFolderMonitor& monitor = made(gFolderMonitor);
    QTimer timer;
};

TEST_F(MailTimerTest, StartingBeforeTheWindowHandsOverItsTimerLogsAnErrorAndLeavesTheLoopStopped)
{
    StartIncomingMailTimer();
    EXPECT_EQ(errorLines(QStringLiteral("Timers->StartIncomingMailTimer")).size(), 1);
    EXPECT_FALSE(timer.isActive());

    handOverTimer();
    StartIncomingMailTimer();
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), 500);
    EXPECT_EQ(linesWith(QStringLiteral("Timers->StartIncomingMailTimer: mail timer started")).size(), 1);
}

TEST_F(MailTimerTest, TicksFindNewMailAndFileItOnALaterTick)
{
    handOverTimer();
    StartIncomingMailTimer();
    tick();  // the Inbox's first pulse records its count
    profile.addMail(profile.inbox(), QStringLiteral("hello"));
    for (int i = 0; i < 30; ++i)
        tick();
    EXPECT_EQ(TestProfile::subjects(profile.folder(kFiled)), QStringList({"hello"}));
    EXPECT_EQ(stats.EmailsAnalysedCount(), 1);
    EXPECT_EQ(stats.EmailsProcessedCount(), 1);
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), 500);
    EXPECT_FALSE(gMailTimerBusy);
}

// Mail arriving as often as the folder is looked at: every pulse finds something new, and each
// message must still be filed while the next ones come.
TEST_F(MailTimerTest, MailArrivingEveryCheckIntervalIsFiledAsItComes)
{
    handOverTimer();
    StartIncomingMailTimer();
    tick();  // the Inbox's first pulse records its count
    const MAPIFolderPtr filed = profile.folder(kFiled);
    const uint32_t interval = 5000;  // the Inbox's check interval
    const int ticksPerInterval = int(interval) / kMailTimerInterval;
    QMap<QString, uint32_t> arrivedAt;
    QMap<QString, uint32_t> filedAt;
    // Ten intervals of arrivals, then two more in which the last message may be filed.
    for (int i = 0; i < 12 * ticksPerInterval; ++i) {
        if (i % ticksPerInterval == 0 && arrivedAt.size() < 10) {
            const QString subject = QStringLiteral("steady %1").arg(arrivedAt.size() + 1);
            profile.addMail(profile.inbox(), subject);
            arrivedAt.insert(subject, ticks);
        }
        tick();
        for (const QString& subject : TestProfile::subjects(filed))
            if (!filedAt.contains(subject))
                filedAt.insert(subject, ticks);
    }
    ASSERT_EQ(filedAt.keys(), arrivedAt.keys());
    for (auto it = arrivedAt.cbegin(); it != arrivedAt.cend(); ++it)
        EXPECT_LE(filedAt.value(it.key()) - it.value(), 2 * interval) << it.key().toStdString() << " filed late";
}

TEST_F(MailTimerTest, ADisabledEngineOrABusyTickLeavesEverythingAlone)
{
    handOverTimer();
    StartIncomingMailTimer();
    tick();
    profile.addMail(profile.inbox(), QStringLiteral("hello"));

    engine->setEnabled(false);
    for (int i = 0; i < 30; ++i)
        tick();
    EXPECT_EQ(stats.EmailsAnalysedCount(), 0);
    EXPECT_TRUE(timer.isActive()) << "the timer runs on, so the next tick tests again";

    // A tick arriving while one is at work touches neither the pipeline nor the timer.
    engine->setEnabled(true);
    timer.stop();
    timer.setInterval(1234);
    gMailTimerBusy = true;
    for (int i = 0; i < 30; ++i)
        tick();
    EXPECT_EQ(stats.EmailsAnalysedCount(), 0);
    EXPECT_FALSE(timer.isActive());
    EXPECT_EQ(timer.interval(), 1234);

    gMailTimerBusy = false;
    tick();
    EXPECT_EQ(stats.EmailsAnalysedCount(), 1);
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), 500);
}

TEST_F(MailTimerTest, FailuresNeitherStopThePulsesNorTheTimer)
{
    handOverTimer();
    StartIncomingMailTimer();
    tick();

    // A queued message the user deletes before its turn: the queue fails on it, and the folders
    // are pulsed in the same tick all the same.
    const Outlook::ItemPtr doomed = profile.addMail(profile.inbox(), QStringLiteral("doomed"));
    ticks += 5000;
    tick();
    ASSERT_EQ(queue.ItemCount(), 1);
    doomed->Delete();
    profile.addMail(profile.inbox(), QStringLiteral("next"));
    const int analysed = stats.EmailsAnalysedCount();
    ticks += 5000;
    tick();
    EXPECT_EQ(errorLines(QStringLiteral("Queue->Process")).size(), 1);
    EXPECT_GT(stats.EmailsAnalysedCount(), analysed) << "the folder was pulsed in the failing tick";
    EXPECT_TRUE(timer.isActive());

    // No folder monitor: every tick says so, and the timer is re-armed each time.
    gFolderMonitor.reset();
    tick();
    tick();
    EXPECT_EQ(errorLines(QStringLiteral("Timers->ProcessMailTimer")).size(), 2);
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), 500);
    EXPECT_FALSE(gMailTimerBusy);
}

TEST_F(MailTimerTest, ShuttingDownLeavesTheTimerOff)
{
    handOverTimer();
    StartIncomingMailTimer();
    tick();
    profile.addMail(profile.inbox(), QStringLiteral("hello"));
    gShuttingDown = true;
    ticks += 5000;
    tick();
    EXPECT_EQ(stats.EmailsAnalysedCount(), 1) << "the tick's work still runs";
    EXPECT_FALSE(timer.isActive());
    tick();
    EXPECT_FALSE(timer.isActive());
}

TEST_F(MailTimerTest, WithTheBackgroundCheckOnQuietPulsesWalkTheWholeFolder)
{
    for (int i = 1; i <= 4; ++i)
        profile.addMail(profile.inbox(), QStringLiteral("old %1").arg(i));
    engine->RulesDatabase()->SaveOptionBoolean(QStringLiteral("Rules Engine"), QStringLiteral("Enable background check"),
                                                true);
    handOverTimer();
    StartIncomingMailTimer();
    tick();  // nothing new: the walk takes the mail already there, from the last item down
    EXPECT_EQ(stats.EmailsAnalysedCount(), 4);
    EXPECT_EQ(monitor.FolderByEntryID(profile.inbox()->EntryID())->CurrentIndex(), 0);
    EXPECT_FALSE(queue.IsSuspended(profile.inbox()->EntryID())) << "the walk never suspends";
    for (int i = 0; i < 10; ++i)
        tick();
    EXPECT_EQ(TestProfile::subjects(profile.folder(kFiled)).size(), 4);
    EXPECT_EQ(profile.inbox()->Items()->Count(), 0);
}

TEST_F(MailTimerTest, TheArchiveTickRunsTheCurrentArchivesNextSlice)
{
    struct Archive : IArchiveRun
    {
        int slices = 0;
        void ArchiveTimerSub() override
        {
            ++slices;
            Err::Raise(Err::PathNotFound);  // a failure is skipped, not logged
        }
    } archive;

    ArchiveTimerTick();  // no archive running
    gCurrentArchive = &archive;
    ArchiveTimerTick();
    ArchiveTimerTick();
    EXPECT_EQ(archive.slices, 2);
    EXPECT_FALSE(Err::Failed());
}

}  // namespace
