/*
 * Exercises the watched-folder list against the fixture's profile, options database and simulated
 * clock. SetUp wires one monitor to a shared analyser, queue and statistics object, and the tests
 * then judge it by its folder objects, log lines, saved text, suspended queue entries and counts
 * of analysed mail. A restart is played by building a second monitor on the same collaborators and
 * loading what the first one stored. Time moves only when a test advances the tick count, so due
 * times are exact.
 */
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "testing/PipelineFixture.h"
#include "pipeline/clsFolderMonitor.h"
#include "pipeline/clsMessageAnalyser.h"
#include "pipeline/clsMonitoredFolder.h"
#include "pipeline/clsQueue.h"
#include "pipeline/clsStatistics.h"

namespace {

using Outlook::MAPIFolderPtr;

const QString kSection = QStringLiteral("Monitored Folders");

// A monitor wired as the engine wires the program's one: analyser, queue and statistics on the
// fixture's database.
class FolderMonitorTest : public PipelineTest
{
protected:
    // The base fixture comes first because the analyser and queue are initialised with its
    // database. The setters must run before a test adds folders: a folder receives its
    // collaborators when it joins the list and is not rewired later.
    void SetUp() override
    {
        PipelineTest::SetUp();
        analyser.Initialise(&db);
        queue.Initialise(&db);
        queue.setStatistics(&stats);
        monitor = std::make_unique<clsFolderMonitor>();
        monitor->setQueue(&queue);
        monitor->setMessageAnalyser(&analyser);
        monitor->setStatistics(&stats);
    }

    // The monitor and its folders go while the base fixture is still up, not after it has been
    // torn down.
    void TearDown() override
    {
        monitor.reset();
        PipelineTest::TearDown();
    }

    QString savedState() { return db.ReadOption(kSection, QStringLiteral("State"), QStringLiteral("<none>")); }

    // A new monitor, as at the next start, loaded from the saved state.
    std::unique_ptr<clsFolderMonitor> restarted()
    {
        // The collaborators are set before LoadState, since that call hands them to the folders it
        // creates.
        auto m = std::make_unique<clsFolderMonitor>();
        m->setQueue(&queue);
        m->setMessageAnalyser(&analyser);
        m->setStatistics(&stats);
        m->LoadState(&db, kSection);
        return m;
    }

    // The monitor holds plain pointers to these three objects, so they are declared before it and
    // are destroyed after it.
    clsStatistics stats;
    clsMessageAnalyser analyser;
    clsQueue queue;
    std::unique_ptr<clsFolderMonitor> monitor;
};

TEST_F(FolderMonitorTest, FoldersAreAddedOnceListedInOrderAndRemoved)
{
    const MAPIFolderPtr inbox = profile.inbox();
    const MAPIFolderPtr sent = profile.sentItems();
    EXPECT_TRUE(monitor->AddFolder(inbox, 5));
    EXPECT_TRUE(monitor->AddFolder(sent, 7));
    EXPECT_EQ(monitor->FolderCount(), 2);
    EXPECT_EQ(linesWith("FolderMonitor->AddFolder: \\\\Personal Folders\\Inbox added to monitored folders").size(), 1);

    clsMonitoredFolder* watched = monitor->FolderByEntryID(inbox->EntryID());
    ASSERT_TRUE(watched);
    EXPECT_EQ(watched->CheckInterval(), 5);
    EXPECT_EQ(watched->Queue(), &queue);
    EXPECT_EQ(watched->MessageAnalyser(), &analyser);
    EXPECT_EQ(watched->Statistics(), &stats);

    // Adding it again changes its interval only; its positions stay.
    profile.addMail(inbox, "one");
    // The first look records the one message present as seen, which puts the position at 1. A
    // folder object built afresh by the second AddFolder would lose that position and fail the
    // pointer comparison below.
    monitor->Timer();
    ASSERT_EQ(watched->NewItemIndex(), 1);
    EXPECT_TRUE(monitor->AddFolder(inbox, 10));
    EXPECT_EQ(monitor->FolderCount(), 2);
    EXPECT_EQ(monitor->FolderByEntryID(inbox->EntryID()), watched);
    EXPECT_EQ(watched->CheckInterval(), 10);
    EXPECT_EQ(watched->NewItemIndex(), 1);

    QListWidget list;
    // A leftover row shows that ListFolders clears the box: without that the count would be 3, not
    // 2.
    list.addItem("stale");
    monitor->ListFolders(&list);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.item(0)->text(), "\\\\Personal Folders\\Inbox");
    EXPECT_EQ(list.item(1)->text(), "\\\\Personal Folders\\Sent Items");
    QComboBox combo;
    monitor->ListFolders(&combo);
    EXPECT_EQ(combo.count(), 2);

    // Removing a folder that was never watched succeeds silently, so the number of log lines must
    // not move.
    const int logged = log.lines().size();
    EXPECT_TRUE(monitor->RemoveFolder(profile.drafts())) << "a folder not watched";
    EXPECT_EQ(log.lines().size(), logged);
    EXPECT_TRUE(monitor->RemoveFolder(inbox));
    EXPECT_EQ(monitor->FolderCount(), 1);
    EXPECT_EQ(linesWith("FolderMonitor->RemoveFolder: \\\\Personal Folders\\Inbox removed from monitored folders").size(),
              1);

    monitor->Reset();
    EXPECT_EQ(monitor->FolderCount(), 0);
}

TEST_F(FolderMonitorTest, SettersKeepWhatTheyShould)
{
    clsFolderMonitor fresh;
    EXPECT_TRUE(fresh.Queue()) << "a queue of its own";
    EXPECT_TRUE(fresh.Statistics()) << "statistics of its own";
    EXPECT_FALSE(fresh.MessageAnalyser());
    // Without an analyser the call logs the lack; only that line is checked here, not the result.
    fresh.AddFolder(profile.inbox(), 5);
    EXPECT_EQ(linesWith("FolderMonitor->AddFolder: no message analyser").size(), 1);

    monitor->setMessageAnalyser(nullptr);
    EXPECT_EQ(monitor->MessageAnalyser(), &analyser);
    EXPECT_EQ(linesWith("FolderMonitor->MessageAnalyser: null analyser passed").size(), 1);
    monitor->setStatistics(nullptr);
    EXPECT_EQ(monitor->Statistics(), &stats);
    // Unlike the other two setters, this one accepts null, so the AddFolder calls below run on a
    // monitor without a queue.
    monitor->setQueue(nullptr);
    EXPECT_EQ(monitor->Queue(), nullptr);

    // A folder that no longer exists is refused with an error line.
    const MAPIFolderPtr gone = profile.folder("Inbox\\Gone");
    gone->Delete();
    // The first Delete only moves the folder to Deleted Items; deleting it there as well makes it
    // really gone.
    profile.deletedItems()->Folders()->Item(QStringLiteral("Gone"))->Delete();
    Err::Clear();
    EXPECT_FALSE(monitor->AddFolder(gone, 5));
    EXPECT_EQ(monitor->FolderCount(), 0);
    // The earlier "no message analyser" line has the same prefix, so the filter on "(" picks out
    // the error line alone.
    EXPECT_EQ(linesWith("FolderMonitor->AddFolder: ").filter("(").size(), 1);
    EXPECT_FALSE(monitor->AddFolder(nullptr, 5));
}

TEST_F(FolderMonitorTest, TheWatchedListSurvivesARestart)
{
    const MAPIFolderPtr inbox = profile.inbox();
    const MAPIFolderPtr projects = profile.folder("Inbox\\Projects");
    profile.addMail(inbox, "one");
    profile.addMail(inbox, "two");
    // Projects is added before the Inbox so that the saved text shows the order of adding.
    monitor->AddFolder(projects, 30);
    monitor->AddFolder(inbox, 5);
    monitor->Timer();
    monitor->SaveState(&db, kSection);

    const QString state = savedState();
    // The last two fields are the interval and the position: 30 and 1 for the empty Projects
    // folder, 5 and 2 for the Inbox with its two messages.
    EXPECT_EQ(state, projects->EntryID() + "\t\\\\Personal Folders\\Inbox\\Projects\t0\t0\t30\t1\t\r\n" +
                         inbox->EntryID() + "\t\\\\Personal Folders\\Inbox\t0\t0\t5\t2\t\r\n");

    auto loaded = restarted();
    ASSERT_EQ(loaded->FolderCount(), 2);
    EXPECT_EQ(loaded->FolderPaths(), QStringList({projects->FolderPath(), inbox->FolderPath()}));
    clsMonitoredFolder* f = loaded->FolderByEntryID(inbox->EntryID());
    ASSERT_TRUE(f);
    EXPECT_EQ(f->CheckInterval(), 5);
    EXPECT_EQ(f->NewItemIndex(), 2);
    EXPECT_EQ(f->Queue(), &queue);
    // A loaded folder is due at once and does not wait out its five minutes or seconds of interval
    // first.
    EXPECT_TRUE(f->IsDue());
    EXPECT_TRUE(log.lines().contains("FolderMonitor->LoadState: added watch folder \\\\Personal Folders\\Inbox"));

    // Saving it again gives the same text.
    loaded->SaveState(&db, kSection);
    EXPECT_EQ(savedState(), state);
}

TEST_F(FolderMonitorTest, AnEmptyOrMissingStateLeavesTheListAndUnloadableLinesAreDropped)
{
    monitor->AddFolder(profile.inbox(), 5);

    monitor->LoadState(&db, kSection);  // nothing saved
    EXPECT_EQ(monitor->FolderCount(), 1);

    // An empty list saves the empty text, which loads as if nothing had been saved.
    clsFolderMonitor empty;
    // This monitor has no folders, so the option now exists but holds empty text.
    empty.SaveState(&db, kSection);
    EXPECT_EQ(savedState(), QString());
    monitor->LoadState(&db, kSection);
    EXPECT_EQ(monitor->FolderCount(), 1);

    // A folder renamed, one deleted, and the Inbox under another folder's EntryID: nothing loads.
    const MAPIFolderPtr renamed = profile.folder("Inbox\\Old name");
    const QString state = renamed->EntryID() + "\t\\\\Personal Folders\\Inbox\\Old name\t0\t0\t5\t1\t\r\n" +
                          "abc\t\\\\Personal Folders\\Inbox\\Nowhere\t0\t0\t5\t1\t\r\n" +
                          profile.sentItems()->EntryID() + "\t\\\\Personal Folders\\Inbox\t0\t0\t5\t1\t\r\n";
    // The rename comes after the state text was built, so the EntryID still opens a folder but the
    // stored path no longer matches it.
    renamed->SetName("New name");
    db.SaveOption(kSection, "State", state);
    monitor->LoadState(&db, kSection);
    // The text was not empty, so it replaced the list: the Inbox added at the start is gone
    // although no line loaded.
    EXPECT_EQ(monitor->FolderCount(), 0);
    EXPECT_TRUE(linesWith("FolderMonitor->LoadState").isEmpty());
}

TEST_F(FolderMonitorTest, AFolderLeavingTheListReleasesItsSuspension)
{
    const MAPIFolderPtr inbox = profile.inbox();
    const MAPIFolderPtr sent = profile.sentItems();
    const MAPIFolderPtr drafts = profile.drafts();
    for (const MAPIFolderPtr& f : {inbox, sent, drafts})
        monitor->AddFolder(f, 5);
    monitor->SaveState(&db, kSection);
    for (const MAPIFolderPtr& f : {inbox, sent, drafts})
        queue.Suspend(f->EntryID());  // as scans left unfinished do

    monitor->RemoveFolder(inbox);
    EXPECT_FALSE(queue.IsSuspended(inbox->EntryID()));
    EXPECT_TRUE(queue.IsSuspended(sent->EntryID()));

    // The saved text still names all three folders. Loading it first releases the two on the list,
    // Sent Items and Drafts, and then brings the Inbox back, hence the count of 3.
    monitor->LoadState(&db, kSection);
    EXPECT_FALSE(queue.IsSuspended(sent->EntryID()));
    EXPECT_FALSE(queue.IsSuspended(drafts->EntryID()));
    EXPECT_EQ(monitor->FolderCount(), 3);

    queue.Suspend(sent->EntryID());
    monitor->Reset();
    EXPECT_TRUE(queue.SuspendedFolders().isEmpty());
}

TEST_F(FolderMonitorTest, TheTickPulsesEveryDueFolderAtItsOwnInterval)
{
    const MAPIFolderPtr inbox = profile.inbox();
    const MAPIFolderPtr sent = profile.sentItems();
    monitor->AddFolder(inbox, 5);
    monitor->AddFolder(sent, 7);
    monitor->Timer();  // both due at once: positions recorded

    // Both folders get a message each time, because a pulse that finds nothing new leaves the
    // analysed count unchanged and would go unnoticed below.
    auto newMail = [&] {
        profile.addMail(inbox, "in");
        profile.addMail(sent, "out", "Test User <user@example.com>", "Ann <ann@example.com>");
    };
    newMail();
    int analysed = 0;
    // Ticks every 500 ms for 15 s; the Inbox is due at 5 and 10 s, Sent Items at 7 and 14 s.
    QList<uint32_t> pulses;
    for (int i = 1; i <= 30; ++i) {
        ticks += 500;
        monitor->Timer();
        if (stats.EmailsAnalysedCount() != analysed) {
            pulses.append(ticks - 1000);
            analysed = stats.EmailsAnalysedCount();
            newMail();
        }
    }
    // The Inbox accounts for 5000, 10000 and 15000, the last on the thirtieth tick, and Sent Items
    // for 7000 and 14000.
    EXPECT_EQ(pulses, QList<uint32_t>({5000, 7000, 10000, 14000, 15000}));
}

TEST_F(FolderMonitorTest, TheManualRunGoesOverEveryFolderUnlessCancelled)
{
    const MAPIFolderPtr inbox = profile.inbox();
    const MAPIFolderPtr sent = profile.sentItems();
    for (int i = 0; i < 3; ++i) {
        profile.addMail(inbox, "in");
        profile.addMail(sent, "out");
    }
    monitor->AddFolder(inbox, 0);
    monitor->AddFolder(sent, 0);
    QLabel status;
    QLineEdit checked;
    QPushButton cancel;
    monitor->ProcessAllMessages(nullptr, &checked, nullptr, &cancel, &status);
    // Two folders of three messages each; no timer tick has run, so the manual run alone produced
    // the count.
    EXPECT_EQ(stats.EmailsAnalysedCount(), 6);
    EXPECT_EQ(status.text(), "Processing Sent Items");

    cancel.setProperty("Tag", QStringLiteral("Cancelled"));
    monitor->ProcessAllMessages(nullptr, &checked, nullptr, &cancel, &status);
    // The tag is looked at only after a folder is finished, so the Inbox's three messages are
    // analysed again, 6 + 3 = 9, and Sent Items is not reached.
    EXPECT_EQ(stats.EmailsAnalysedCount(), 9) << "stopped after the first folder";
    EXPECT_EQ(status.text(), "Processing Inbox");
}

}  // namespace
