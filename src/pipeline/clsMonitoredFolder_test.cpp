#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "junk/IRulesEngine.h"
#include "testing/PipelineFixture.h"
#include "platform/win/Clock.h"
#include "pipeline/clsMessageAnalyser.h"
#include "pipeline/clsMonitoredFolder.h"
#include "pipeline/clsQueue.h"
#include "pipeline/clsStatistics.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/NameSpace.h"

namespace {

using Outlook::ItemPtr;
using Outlook::MAPIFolderPtr;

const QString kFiled = QStringLiteral("\\\\Personal Folders\\Filed");

// A watched folder wired to a real analyser, queue and statistics on the fixture's database.
// Every mail item analysed costs msPerItem on the test's tick count, so slices end after a known
// number of items.
class MonitoredFolderTest : public PipelineTest
{
protected:
    void SetUp() override
    {
        PipelineTest::SetUp();
        Win::SetTickCountSource([this] { return ticks + msPerItem * uint32_t(stats.EmailsAnalysedCount()); });
        analyser.Initialise(&db);
        queue.Initialise(&db);
        queue.setStatistics(&stats);
        filed = profile.folder(kFiled);
        rebuildCache();
        Err::Clear();
    }

    void TearDown() override
    {
        watched.reset();
        PipelineTest::TearDown();
    }

    // A rule that files every message whose subject holds "mail" (the old mail of the tests does
    // not).
    void addFilingRule() { addRule({.subject = QStringLiteral("mail"), .actions = {{.target = kFiled}}}); }

    clsMonitoredFolder& watch(const MAPIFolderPtr& folder, int16_t interval = 5)
    {
        watched = std::make_unique<clsMonitoredFolder>();
        watched->setFolder(folder);
        watched->setMessageAnalyser(&analyser);
        watched->setStatistics(&stats);
        watched->setCheckInterval(interval);
        watched->setQueue(&queue);
        return *watched;
    }

    void addMails(const MAPIFolderPtr& folder, int n, const QString& prefix = QStringLiteral("mail"))
    {
        for (int i = 1; i <= n; ++i)
            profile.addMail(folder, prefix + QString::number(i));
    }

    // Moves the clock on so that the folder is due, and pulses it.
    void pulse(clsMonitoredFolder& f)
    {
        ticks += 60'000;
        f.TimerPulse();
    }

    bool suspended(const clsMonitoredFolder& f) const { return queue.IsSuspended(f.FolderEntryID()); }

    // The next start: the watched folder let go, a new queue on the same database, and the folder
    // loaded from its saved line and pulsed twice, a minute apart.
    void restart(const QString& line)
    {
        watched.reset();
        restartedQueue = std::make_unique<clsQueue>();
        restartedQueue->Initialise(&db);
        watched = std::make_unique<clsMonitoredFolder>();
        ASSERT_TRUE(watched->Unserialize(line));
        watched->setMessageAnalyser(&analyser);
        watched->setQueue(restartedQueue.get());
        watched->setStatistics(&stats);
        watched->TimerPulse();
        ticks += 60'000;
        watched->TimerPulse();
    }

    uint32_t msPerItem = 0;
    clsStatistics stats;
    clsMessageAnalyser analyser;
    clsQueue queue;
    MAPIFolderPtr filed;
    std::unique_ptr<clsQueue> restartedQueue;  // the queue after restart()
    std::unique_ptr<clsMonitoredFolder> watched;
};

TEST_F(MonitoredFolderTest, FirstPulseRecordsTheCountThenNewMailIsScannedFromTheLastPosition)
{
    const MAPIFolderPtr inbox = profile.inbox();
    addMails(inbox, 40, QStringLiteral("old"));
    clsMonitoredFolder& f = watch(inbox);
    EXPECT_TRUE(f.IsDue());

    f.TimerPulse();
    EXPECT_EQ(f.NewItemIndex(), 40);
    EXPECT_EQ(stats.EmailsAnalysedCount(), 0) << "mail already there is not new";
    EXPECT_FALSE(suspended(f));

    addMails(inbox, 2, QStringLiteral("new"));
    pulse(f);
    // Items 40, 41 and 42: the last one looked at before, then the two new ones.
    EXPECT_EQ(stats.EmailsAnalysedCount(), 3);
    EXPECT_EQ(f.NewItemIndex(), 43);
    EXPECT_FALSE(suspended(f)) << "a scan that reached the count leaves the queue free";
    EXPECT_TRUE(f.TimingText().startsWith(QStringLiteral("Get item count=0; Analyse item=")));
    EXPECT_EQ(linesWith("MonitoredFolder->CheckNew: " + f.TimingText()).size(), 1);

    pulse(f);
    EXPECT_EQ(f.NewItemIndex(), 42);
    EXPECT_FALSE(suspended(f));
    EXPECT_EQ(stats.EmailsAnalysedCount(), 3);

    // Below the level of the lines that show them, the timings are not kept.
    log.log().setLogDetailLevel(3);
    addMails(inbox, 1, QStringLiteral("later"));
    pulse(f);
    EXPECT_EQ(stats.EmailsAnalysedCount(), 5);
    EXPECT_EQ(f.TimingText(), QString());
}

// The rules are read once a slice for whether another program changed them: a rule that program
// switches off between two slices selects nothing in the next.
TEST_F(MonitoredFolderTest, ARuleAnotherProgramSwitchesOffBetweenSlicesIsNotSelectedInTheNext)
{
    addFilingRule();
    const MAPIFolderPtr inbox = profile.inbox();
    clsMonitoredFolder& f = watch(inbox);
    f.TimerPulse();
    addMails(inbox, 1);
    pulse(f);
    ASSERT_EQ(queue.ItemCount(), 1);

    ASSERT_TRUE(commitAsAnotherProgram("UPDATE Rules SET Enabled=0"));
    addMails(inbox, 1, QStringLiteral("more mail"));
    pulse(f);
    pulse(f);
    EXPECT_EQ(queue.ItemCount(), 1) << "the switched-off rule queued the new message";
}

TEST_F(MonitoredFolderTest, ThePulseIsDueAfterItsIntervalCountedFromTheEndOfTheWork)
{
    const MAPIFolderPtr inbox = profile.inbox();
    addMails(inbox, 3);
    clsMonitoredFolder& f = watch(inbox, 7);
    f.TimerPulse();
    EXPECT_EQ(f.NextCheckTicks(), ticks + 7000);

    addMails(inbox, 1);
    ticks += 6999;
    EXPECT_FALSE(f.IsDue());
    f.TimerPulse();
    EXPECT_EQ(stats.EmailsAnalysedCount(), 0) << "not due yet";

    ticks += 1;
    msPerItem = 40;  // the work of this pulse takes 80 ms
    f.TimerPulse();
    EXPECT_EQ(stats.EmailsAnalysedCount(), 2);
    EXPECT_EQ(f.NextCheckTicks(), ticks + 80 + 7000);

    // Interval 0: due at every tick.
    f.setCheckInterval(0);
    ticks += 7000;
    f.TimerPulse();
    EXPECT_TRUE(f.IsDue());
}

TEST_F(MonitoredFolderTest, DueTimesSurviveTheWrapOfTheTickCounter)
{
    const MAPIFolderPtr inbox = profile.inbox();
    clsMonitoredFolder& f = watch(inbox, 5);
    ticks = 0xFFFFF000u;  // 4096 ms before the counter wraps
    f.TimerPulse();
    ticks += 4000;
    EXPECT_FALSE(f.IsDue());
    ticks += 2000;  // past the wrap
    EXPECT_LT(ticks, 0x1000u);
    EXPECT_TRUE(f.IsDue());
}

TEST_F(MonitoredFolderTest, ALongBacklogIsWorkedOffInSlicesThatResumeWhereTheyStopped)
{
    addRule({.actions = {{.target = kFiled}}});
    const MAPIFolderPtr inbox = profile.inbox();
    addMails(inbox, 1, QStringLiteral("old"));
    clsMonitoredFolder& f = watch(inbox);
    f.TimerPulse();
    addMails(inbox, 11);  // items 2 to 12

    msPerItem = 30;  // a slice of 100 ms takes four items
    pulse(f);
    EXPECT_EQ(stats.EmailsAnalysedCount(), 4);
    EXPECT_EQ(f.NewItemIndex(), 5);
    EXPECT_TRUE(suspended(f));

    pulse(f);
    EXPECT_EQ(stats.EmailsAnalysedCount(), 8);
    EXPECT_EQ(f.NewItemIndex(), 9) << "the second slice began at item 5, where the first stopped";

    // The queue leaves the suspended folder's items alone meanwhile.
    queue.Process(200);
    EXPECT_EQ(TestProfile::subjects(filed).size(), 0);

    // Items 9, 10 and 11 fill the slice; the last item of the folder is still taken with them.
    pulse(f);
    EXPECT_EQ(stats.EmailsAnalysedCount(), 12);
    EXPECT_EQ(f.NewItemIndex(), 13);
    EXPECT_FALSE(suspended(f)) << "the scan has reached the count";

    pulse(f);
    EXPECT_FALSE(suspended(f));
    EXPECT_EQ(f.NewItemIndex(), 12);
    EXPECT_EQ(queue.ItemCount(), 12);

    msPerItem = 0;
    while (queue.ItemCount() > 0)
        queue.Process(200);
    EXPECT_EQ(TestProfile::subjects(filed).size(), 12);
    EXPECT_EQ(TestProfile::subjects(inbox).size(), 0);
}

TEST_F(MonitoredFolderTest, ItemsOtherThanMailAreSkippedButCountInThePositions)
{
    const MAPIFolderPtr inbox = profile.inbox();
    addMails(inbox, 2);
    clsMonitoredFolder& f = watch(inbox);
    f.TimerPulse();

    TestProfile::Mail report;
    report.subject = QStringLiteral("Undeliverable");
    report.messageClass = QStringLiteral("REPORT.IPM.Note.NDR");
    profile.addMail(inbox, report);
    TestProfile::Mail meeting;
    meeting.subject = QStringLiteral("Meeting");
    meeting.messageClass = QStringLiteral("IPM.Schedule.Meeting.Request");
    profile.addMail(inbox, meeting);
    profile.addMail(inbox, QStringLiteral("after them"));

    pulse(f);
    EXPECT_EQ(stats.EmailsAnalysedCount(), 2) << "item 2 and the mail after the two others";
    EXPECT_EQ(f.NewItemIndex(), 6);
}

TEST_F(MonitoredFolderTest, AFolderThatShrankOrIsEmptyLiftsTheSuspensionAndScansNothing)
{
    const MAPIFolderPtr inbox = profile.inbox();
    addMails(inbox, 5);
    clsMonitoredFolder& f = watch(inbox);
    f.TimerPulse();
    addMails(inbox, 1, QStringLiteral("new"));
    pulse(f);
    ASSERT_EQ(f.NewItemIndex(), 7);
    queue.Suspend(f.FolderEntryID());  // as a scan still walking a backlog leaves it

    // The user deletes three messages for good.
    for (int i = 0; i < 3; ++i)
        inbox->Items()->Remove(1);
    const int analysed = stats.EmailsAnalysedCount();
    pulse(f);
    EXPECT_FALSE(suspended(f));
    EXPECT_EQ(f.NewItemIndex(), 3);
    EXPECT_EQ(stats.EmailsAnalysedCount(), analysed);

    queue.Suspend(f.FolderEntryID());
    while (inbox->Items()->Count() > 0)
        inbox->Items()->Remove(1);
    pulse(f);
    EXPECT_FALSE(suspended(f));
    EXPECT_EQ(stats.EmailsAnalysedCount(), analysed);
}

TEST_F(MonitoredFolderTest, MailArrivingWhileTheQueueFilesEarlierMailIsNotPassedOver)
{
    addFilingRule();
    const MAPIFolderPtr inbox = profile.inbox();
    addMails(inbox, 3, QStringLiteral("old"));
    clsMonitoredFolder& f = watch(inbox);
    f.TimerPulse();

    addMails(inbox, 3, QStringLiteral("first mail "));
    pulse(f);  // scans old3 (the last item seen) and the three, suspends
    pulse(f);  // quiet: releases the folder
    ASSERT_FALSE(suspended(f));
    ASSERT_EQ(stats.EmailsAnalysedCount(), 4);
    // The queue files them while two more arrive, so the folder holds fewer items than it did.
    while (queue.ItemCount() > 0)
        queue.Process(200);
    addMails(inbox, 2, QStringLiteral("second mail "));
    ASSERT_EQ(inbox->Items()->Count(), 5);

    pulse(f);
    EXPECT_EQ(stats.EmailsAnalysedCount(), 6) << "the two new messages, and no old one again";
    EXPECT_EQ(queue.ItemCount(), 2);
    pulse(f);
    while (queue.ItemCount() > 0)
        queue.Process(200);
    EXPECT_EQ(TestProfile::subjects(inbox), QStringList({"old1", "old2", "old3"}));
    EXPECT_EQ(TestProfile::subjects(filed).size(), 5);
}

TEST_F(MonitoredFolderTest, OneMessageArrivingRightAfterAScanIsFoundByTheNextPulse)
{
    const MAPIFolderPtr inbox = profile.inbox();
    addMails(inbox, 3, QStringLiteral("old"));
    clsMonitoredFolder& f = watch(inbox);
    f.TimerPulse();
    addMails(inbox, 1);
    pulse(f);
    ASSERT_EQ(stats.EmailsAnalysedCount(), 2);
    ASSERT_EQ(f.NewItemIndex(), 5);

    // It lands where the scan stopped: one past the count it saw.
    addMails(inbox, 1, QStringLiteral("late"));
    pulse(f);
    EXPECT_EQ(stats.EmailsAnalysedCount(), 3);
    EXPECT_EQ(f.NewItemIndex(), 6);
}

TEST_F(MonitoredFolderTest, MailArrivingInAFolderThatWasEmptyIsNew)
{
    const MAPIFolderPtr inbox = profile.inbox();
    clsMonitoredFolder& f = watch(inbox);
    f.TimerPulse();
    addMails(inbox, 1);
    pulse(f);
    EXPECT_EQ(stats.EmailsAnalysedCount(), 1);
}

TEST_F(MonitoredFolderTest, ItemsRemovedBetweenSlicesNeitherStopTheScanNorMakeItSkipMail)
{
    addFilingRule();
    const MAPIFolderPtr inbox = profile.inbox();
    addMails(inbox, 4, QStringLiteral("old"));
    clsMonitoredFolder& f = watch(inbox);
    f.TimerPulse();
    addMails(inbox, 8, QStringLiteral("new mail "));  // items 5 to 12

    msPerItem = 30;
    pulse(f);  // items 4 to 7
    ASSERT_EQ(f.NewItemIndex(), 8);

    // The user deletes an old message and moves one not yet scanned away.
    ItemPtr newSix = inbox->Items()->Item(10);
    ASSERT_EQ(newSix->Subject(), QStringLiteral("new mail 6"));
    inbox->Items()->Item(1)->Delete();
    newSix->Move(profile.folder(QStringLiteral("Inbox\\Elsewhere")));
    Err::Clear();

    pulse(f);
    pulse(f);
    pulse(f);
    EXPECT_FALSE(suspended(f));
    msPerItem = 0;
    while (queue.ItemCount() > 0)
        queue.Process(200);
    EXPECT_EQ(TestProfile::subjects(inbox), QStringList({"old2", "old3", "old4"}));
    QStringList filedSubjects = TestProfile::subjects(filed);
    filedSubjects.sort();
    EXPECT_EQ(filedSubjects, QStringList({"new mail 1", "new mail 2", "new mail 3", "new mail 4", "new mail 5",
                                          "new mail 7", "new mail 8"}));
}

TEST_F(MonitoredFolderTest, BadItemsAreSkippedAndTheScanGoesOn)
{
    addRule({.actions = {{.target = kFiled}}});
    const MAPIFolderPtr inbox = profile.inbox();
    clsMonitoredFolder& f = watch(inbox);
    f.TimerPulse();

    // A message without sender, recipients, subject or body, and one with a broken header block.
    TestProfile::Mail bare;
    bare.from.clear();
    bare.to.clear();
    profile.addMail(inbox, bare);
    TestProfile::Mail garbled;
    garbled.subject = QStringLiteral("garbled");
    garbled.headers = QByteArray("\xff\xfe: \x01\r\nFrom <<<\r\n\r\n");
    profile.addMail(inbox, garbled);
    profile.addMail(inbox, QStringLiteral("plain"));

    pulse(f);
    pulse(f);
    while (queue.ItemCount() > 0)
        queue.Process(200);
    EXPECT_EQ(TestProfile::subjects(filed).size(), 3);
    EXPECT_EQ(TestProfile::subjects(inbox).size(), 0);
}

TEST_F(MonitoredFolderTest, AWatchedFolderDeletedInTheClientIsReportedOnceAndReleased)
{
    const MAPIFolderPtr projects = profile.folder(QStringLiteral("Inbox\\Projects"));
    addMails(projects, 2);
    clsMonitoredFolder& f = watch(projects, 5);
    f.TimerPulse();
    addMails(projects, 1, QStringLiteral("new"));
    pulse(f);
    queue.Suspend(f.FolderEntryID());  // as a scan still walking a backlog leaves it

    projects->Delete();  // into Deleted Items: the same folder still, now elsewhere
    Err::Clear();
    pulse(f);
    EXPECT_FALSE(suspended(f));

    profile.deletedItems()->Folders()->Item(QStringLiteral("Projects"))->Delete();  // for good
    Err::Clear();
    queue.Suspend(f.FolderEntryID());
    pulse(f);
    pulse(f);
    EXPECT_FALSE(suspended(f));
    EXPECT_EQ(linesWith(QStringLiteral("MonitoredFolder->TimerPulse: watched folder no longer exists: "
                                       "\\\\Personal Folders\\Inbox\\Projects"))
                  .size(),
              1);
    // It is looked at again only at its interval, not at every tick.
    EXPECT_FALSE(f.IsDue());
}

TEST_F(MonitoredFolderTest, TheBackgroundWalkNeedsItsOptionAndGoesDownOneSliceAPulse)
{
    // Without an engine the option cannot be read and counts as off.
    const MAPIFolderPtr inbox = profile.inbox();
    addMails(inbox, 6);
    clsMonitoredFolder& f = watch(inbox);
    f.TimerPulse();
    pulse(f);
    EXPECT_EQ(stats.EmailsAnalysedCount(), 0);
    EXPECT_EQ(f.CurrentIndex(), 0);

    // Driven directly, the walk needs no option.
    msPerItem = 40;  // three items a slice
    f.CheckFolder(false);
    EXPECT_EQ(f.CurrentIndex(), 3) << "items 6, 5 and 4";
    EXPECT_FALSE(suspended(f)) << "the walk never suspends";
    f.CheckFolder(false);
    EXPECT_EQ(f.CurrentIndex(), 0);
    EXPECT_EQ(stats.EmailsAnalysedCount(), 6);
    EXPECT_TRUE(f.TimingText().startsWith(QStringLiteral("Get item count=0; Get next item=0; Analyse item=40; Item analysed=40; Analyse item=80"))) << f.TimingText().toStdString();
    EXPECT_TRUE(f.TimingText().endsWith(QStringLiteral("; Item analysed=120; Finish=120"))) << f.TimingText().toStdString();
    // Then over again from the last item.
    f.CheckFolder(false);
    EXPECT_EQ(f.CurrentIndex(), 3);
}

TEST_F(MonitoredFolderTest, MailYoungerThanTheProcessDelayWaitsForALaterPulse)
{
    // The engine as the pipeline sees it, with a delay of ten minutes.
    struct DelayEngine : IRulesEngine
    {
        bool enabled() const override { return true; }
        classRulesDatabase* RulesDatabase() const override { return nullptr; }
        clsSpamFilter* SpamFilter() const override { return nullptr; }
        clsFolderCache* ostFolderCache() const override { return folders; }
        int16_t ProcessDelay() const override { return 10; }
        clsFolderCache* folders = nullptr;
    } engine;
    engine.folders = folders.get();
    pipelineHooks->engine = &engine;
    const QDateTime t0(QDate(2024, 3, 1), QTime(9, 0));
    QDateTime now = t0;
    Win::SetClockSource([&] { return now; });

    const MAPIFolderPtr inbox = profile.inbox();
    auto arrive = [&](const QString& subject, const QDateTime& received) {
        TestProfile::Mail mail;
        mail.subject = subject;
        mail.received = received;
        profile.addMail(inbox, mail);
    };
    arrive("old1", t0.addDays(-1));
    arrive("old2", t0.addDays(-1));
    clsMonitoredFolder& f = watch(inbox);
    f.TimerPulse();
    arrive("mail1", t0);
    arrive("mail2", t0.addSecs(4 * 60));

    const struct
    {
        int minutes;
        int32_t analysed;
        int32_t next;
    } pulses[] = {
        {5, 1, 3},   // only the old mail looked at again; mail1 waits
        {12, 2, 4},  // mail1 is ten minutes old; mail2 waits
        {15, 3, 5},
    };
    for (const auto& p : pulses) {
        now = t0.addSecs(p.minutes * 60);
        pulse(f);
        EXPECT_EQ(stats.EmailsAnalysedCount(), p.analysed) << p.minutes;
        EXPECT_EQ(f.NewItemIndex(), p.next) << p.minutes;
        if (p.minutes < 15) {
            EXPECT_FALSE(suspended(f)) << "the queue may act on the mail before the waiting one";
        }
    }
    Win::ResetClockSource();
    pipelineHooks->engine = &cacheEngine;
}

TEST_F(MonitoredFolderTest, TheManualRunShowsItsProgressAndStopsWhenCancelled)
{
    addFilingRule();
    const MAPIFolderPtr inbox = profile.inbox();
    addMails(inbox, 10);
    clsMonitoredFolder& f = watch(inbox);

    QProgressBar bar;
    QLineEdit checked;
    QLineEdit matched;
    QPushButton cancel;
    msPerItem = 30;  // four items a slice
    f.ProcessAllMessages(&bar, &checked, &matched, &cancel);
    EXPECT_EQ(bar.maximum(), 10);
    EXPECT_EQ(bar.value(), 10);
    EXPECT_EQ(checked.text(), QStringLiteral("10/10"));
    EXPECT_EQ(matched.text(), QStringLiteral("10"));
    EXPECT_EQ(f.CurrentIndex(), 0);

    // A cancel mark stops the run after the slice in progress.
    cancel.setProperty("Tag", QStringLiteral("Cancelled"));
    f.ProcessAllMessages(&bar, &checked, nullptr, &cancel);
    EXPECT_EQ(checked.text(), QStringLiteral("4/10"));
    EXPECT_EQ(stats.EmailsAnalysedCount(), 14);

    // An empty folder: one slice, 0 of 0.
    clsMonitoredFolder& empty = watch(profile.drafts());
    empty.ProcessAllMessages(&bar, &checked);
    EXPECT_EQ(checked.text(), QStringLiteral("0/0"));
    EXPECT_EQ(bar.maximum(), 0);
}

TEST_F(MonitoredFolderTest, TheStateLineCarriesTheSixFields)
{
    const MAPIFolderPtr inbox = profile.inbox();
    addMails(inbox, 4);
    clsMonitoredFolder& f = watch(inbox, 5);
    f.TimerPulse();
    f.setLastItemCount(-7);
    EXPECT_EQ(f.Serialize(), inbox->EntryID() + QStringLiteral("\t\\\\Personal Folders\\Inbox\t-7\t0\t5\t4\t"));

    clsMonitoredFolder loaded;
    ASSERT_TRUE(loaded.Unserialize(f.Serialize()));
    EXPECT_EQ(loaded.FolderEntryID(), inbox->EntryID());
    EXPECT_EQ(loaded.LastItemCount(), -7);
    EXPECT_EQ(loaded.CheckInterval(), 5);
    EXPECT_EQ(loaded.NewItemIndex(), 4);
    EXPECT_TRUE(loaded.IsDue());
}

TEST_F(MonitoredFolderTest, StateLinesAreReadWithCare)
{
    const MAPIFolderPtr inbox = profile.inbox();
    const QString id = inbox->EntryID();
    const QString path = inbox->FolderPath();
    const QString sent = profile.sentItems()->EntryID();

    struct Case
    {
        const char* what;
        QString line;
        bool accepted;
        int32_t last, current;
        int16_t interval;
        int32_t next;
    };
    const Case cases[] = {
        {"all six", id + "\t" + path + "\t1\t2\t3\t4\t", true, 1, 2, 3, 4},
        {"two fields only", id + "\t" + path, true, 0, 0, 0, 0},
        {"no numbers", id + "\t" + path + "\tx\t2a\t\t-\t", true, 0, 0, 0, 0},
        {"interval beyond 16 bits", id + "\t" + path + "\t1\t2\t40000\t4\t", true, 1, 2, 0, 4},
        {"negative numbers", id + "\t" + path + "\t-1\t-2\t-3\t-4\t", true, -1, -2, -3, -4},
        {"another folder's EntryID", sent + "\t" + path + "\t1\t2\t3\t4\t", false, 0, 0, 0, 0},
        {"EntryID in other case", id.toLower() + "\t" + path + "\t1\t2\t3\t4\t", id.toLower() == id, 0, 0, 0, 0},
        {"a path that opens nothing", id + "\t\\\\Personal Folders\\Gone\t1\t2\t3\t4\t", false, 0, 0, 0, 0},
        {"an empty line", QString(), false, 0, 0, 0, 0},
        {"garbage", QStringLiteral("\t\t\t"), false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clsMonitoredFolder f;
        EXPECT_EQ(f.Unserialize(c.line), c.accepted);
        if (c.accepted && c.line.count('\t') >= 1 && QString(c.what) != "EntryID in other case") {
            EXPECT_EQ(f.LastItemCount(), c.last);
            EXPECT_EQ(f.CurrentIndex(), c.current);
            EXPECT_EQ(f.CheckInterval(), c.interval);
            EXPECT_EQ(f.NewItemIndex(), c.next);
        }
    }
    EXPECT_FALSE(Err::Failed());
}

TEST_F(MonitoredFolderTest, MailQueuedButNotActedOnIsAnalysedAgainAfterTheNextStart)
{
    addFilingRule();
    const MAPIFolderPtr inbox = profile.inbox();
    addMails(inbox, 2, QStringLiteral("old"));
    clsMonitoredFolder& f = watch(inbox);
    f.TimerPulse();
    addMails(inbox, 3, QStringLiteral("new mail "));
    pulse(f);
    ASSERT_EQ(queue.ItemCount(), 3);
    ASSERT_EQ(f.NewItemIndex(), 6);

    // The client quits before the queue acted: the saved position is that of the first waiting
    // message, not the one past the scan.
    const QString line = f.Serialize();
    EXPECT_TRUE(line.endsWith(QStringLiteral("\t3\t"))) << line.toStdString();

    // The next start: nothing new arrived.
    ASSERT_NO_FATAL_FAILURE(restart(line));
    while (restartedQueue->ItemCount() > 0)
        restartedQueue->Process(200);
    EXPECT_EQ(TestProfile::subjects(inbox), QStringList({"old1", "old2"}));
    EXPECT_EQ(TestProfile::subjects(filed), QStringList({"new mail 1", "new mail 2", "new mail 3"}));
}

TEST_F(MonitoredFolderTest, AWaitingMessageAloneInItsFolderIsStillActedOnAfterTheNextStart)
{
    addFilingRule();
    const MAPIFolderPtr inbox = profile.inbox();
    clsMonitoredFolder& f = watch(inbox);
    f.TimerPulse();
    profile.addMail(inbox, QStringLiteral("only mail"));
    pulse(f);
    ASSERT_EQ(queue.ItemCount(), 1);
    const QString line = f.Serialize();

    ASSERT_NO_FATAL_FAILURE(restart(line));
    restartedQueue->Process(200);
    EXPECT_EQ(TestProfile::subjects(filed), QStringList({"only mail"}));
}

}  // namespace

namespace {

TEST_F(MonitoredFolderTest, MailArrivingAfterTheQueueFiledEarlierMailIsFoundAfterTheNextStart)
{
    addFilingRule();
    const MAPIFolderPtr inbox = profile.inbox();
    addMails(inbox, 2, QStringLiteral("old"));
    clsMonitoredFolder& f = watch(inbox);
    f.TimerPulse();
    addMails(inbox, 2, QStringLiteral("first mail "));
    pulse(f);
    ASSERT_EQ(f.NewItemIndex(), 5);
    // The queue files both, two more arrive, and the client quits before the next pulse.
    pulse(f);  // quiet: releases the folder
    for (int i = 0; i < 10 && queue.ItemCount() > 0; ++i)
        queue.Process(200);
    addMails(inbox, 2, QStringLiteral("second mail "));
    ASSERT_EQ(inbox->Items()->Count(), 4);
    const QString line = f.Serialize();

    ASSERT_NO_FATAL_FAILURE(restart(line));
    for (int i = 0; i < 10 && restartedQueue->ItemCount() > 0; ++i)
        restartedQueue->Process(200);
    EXPECT_EQ(TestProfile::subjects(inbox), QStringList({"old1", "old2"}));
    EXPECT_EQ(TestProfile::subjects(filed).size(), 4);
}

}  // namespace
