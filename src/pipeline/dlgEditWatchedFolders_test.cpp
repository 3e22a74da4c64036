// The watched-folders window, on the program's folder monitor.
#include <QListWidget>
#include <QPushButton>

#include "testing/FolderPickerAnswer.h"
#include "testing/PipelineFixture.h"
#include "pipeline/clsFolderMonitor.h"
#include "pipeline/clsMessageAnalyser.h"
#include "pipeline/clsMonitoredFolder.h"
#include "pipeline/clsQueue.h"
#include "pipeline/dlgEditWatchedFolders.h"
#include "pipeline/modPipelineGlobals.h"
#include "testing/DialogAnswerer.h"
#include "testing/Screenshot.h"
#include "testing/UserInput.h"

namespace {

using Outlook::MAPIFolderPtr;

QStringList Rows(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out.append(list->item(i)->text());
    return out;
}

// Each test starts with the program's monitor watching the Inbox at interval 5 and Sent Items at
// interval 7, in that order; the row numbers in the tests rest on it.
class EditWatchedFoldersTest : public PipelineTest
{
protected:
    void SetUp() override
    {
        PipelineTest::SetUp();
        // The window finds the database through the engine in the pipeline hooks. Without this
        // line closing it would save nothing and savedState() would stay at its default.
        pipelineHooks->engine = &engine;
        analyser.Initialise(&db);
        gFolderMonitor = std::make_unique<clsFolderMonitor>();
        gFolderMonitor->setMessageAnalyser(&analyser);
        gFolderMonitor->AddFolder(profile.inbox(), 5);
        gFolderMonitor->AddFolder(profile.sentItems(), 7);
        rebuildCache();
    }

    void TearDown() override
    {
        // The global monitor points to the analyser, a member of this fixture, so it has to go
        // before the fixture does.
        gFolderMonitor.reset();
        PipelineTest::TearDown();
    }

    // The default tells a list that was not saved at all from one that was saved empty.
    QString savedState() { return db.ReadOption("Monitored Folders", "State", "<none>"); }

    // Opens the window as the options window does and lets the handler work it.
    void edit(const std::function<void(dlgEditWatchedFolders&)>& handler)
    {
        // The handler has to be registered before the window opens, because EditWatchedFolders
        // returns only once the window is closed.
        DialogAnswerer boxes;
        boxes.dialog<dlgEditWatchedFolders>(handler);
        dlgEditWatchedFolders::EditWatchedFolders();
    }

    FakeRulesEngine engine{&db, nullptr, folders.get()};
    clsMessageAnalyser analyser;
};

const QString kInbox = "\\\\Personal Folders\\Inbox";
const QString kSent = "\\\\Personal Folders\\Sent Items";
const QString kProjects = "\\\\Personal Folders\\Inbox\\Projects";

TEST_F(EditWatchedFoldersTest, AddsThroughThePickerDeletesTheSelectedAndSavesOnClose)
{
    profile.folder(kProjects);
    rebuildCache();
    const QString gone = "\\\\Personal Folders\\Gone";
    profile.folder(gone);
    QStringList filters;
    edit([&](dlgEditWatchedFolders& w) {
        // Four answers are lined up here for the four clicks on Add below, in this order:
        // cancelled, a folder that vanishes, Projects, and the Inbox again.
        DialogAnswerer pickers;
        AnswerFolderPicker(pickers, {}, {}, &filters);
        // A folder picked and then deleted for good before OK: its path opens nothing.
        AnswerFolderPicker(
            pickers, gone,
            [&](dlgFindFolder&) {
                // The first Delete only moves the folder to Deleted Items; it takes the second
                // one, on the new path, to make it vanish.
                profile.folder(gone)->Delete();
                profile.folder("\\\\Personal Folders\\Deleted Items\\Gone")->Delete();
                // Drops any error left by the two deletes, so that what the window does next is
                // not mixed up with it.
                Err::Clear();
            },
            &filters);
        AnswerFolderPicker(pickers, kProjects, {}, &filters);
        AnswerFolderPicker(pickers, kInbox, {}, &filters);

        EXPECT_EQ(w.windowTitle(), "Edit Watched Folders");
        EXPECT_EQ(w.cmdAdd->text(), "Add Folder...");
        EXPECT_EQ(w.cmdDelete->text(), "Delete Folder");
        EXPECT_EQ(Rows(w.lstWatchedFolders), (QStringList{kInbox, kSent}));
        EXPECT_FALSE(w.cmdDelete->isEnabled());
        EXPECT_TRUE(UserInput::Unreachable(w.cmdDelete));  // nothing selected: nothing to remove
        EXPECT_EQ(w.lstWatchedFolders->count(), 2);

        UserInput::Click(w.cmdAdd);  // cancelled
        UserInput::Click(w.cmdAdd);  // a path that opens no folder
        EXPECT_EQ(Rows(w.lstWatchedFolders), (QStringList{kInbox, kSent}));
        UserInput::Click(w.cmdAdd);
        EXPECT_EQ(Rows(w.lstWatchedFolders), (QStringList{kInbox, kSent, kProjects}));
        UserInput::Click(w.cmdAdd);  // already watched: only its interval changes
        EXPECT_EQ(Rows(w.lstWatchedFolders), (QStringList{kInbox, kSent, kProjects}));
        // The Inbox was added at interval 5. Picking it again passes the window's own 10, which
        // replaces the 5 without adding a row.
        EXPECT_EQ(gFolderMonitor->FolderByEntryID(profile.inbox()->EntryID())->CheckInterval(), 10);
        EXPECT_EQ(gFolderMonitor->FolderByEntryID(profile.folder(kProjects)->EntryID())->CheckInterval(), 10);
        SaveScreenshot(&w, "dlgEditWatchedFolders");

        // Row 1 is Sent Items, between the Inbox (0) and Projects (2).
        UserInput::ClickItem(w.lstWatchedFolders, w.lstWatchedFolders->model()->index(1, 0));
        EXPECT_TRUE(w.cmdDelete->isEnabled());
        UserInput::Click(w.cmdDelete);
        EXPECT_EQ(Rows(w.lstWatchedFolders), (QStringList{kInbox, kProjects}));
        // The refill after a removal leaves no row selected, so Delete is off again until the user
        // chooses one.
        EXPECT_FALSE(w.cmdDelete->isEnabled());
        EXPECT_EQ(savedState(), "<none>") << "saved only on closing";
        UserInput::Click(w.OKButton);
    });
    // One entry for each picker that opened, so this also shows that the four clicks used the four
    // answers.
    EXPECT_EQ(filters, (QStringList{"", "", "", ""}));
    EXPECT_EQ(gFolderMonitor->FolderPaths(), (QStringList{kInbox, kProjects}));
    EXPECT_TRUE(savedState().contains(kProjects));
    EXPECT_FALSE(savedState().contains(kSent));
}

TEST_F(EditWatchedFoldersTest, AFolderDeletedMeanwhileCanStillBeRemoved)
{
    const MAPIFolderPtr projects = profile.folder(kProjects);
    rebuildCache();
    // Added while the folder still exists, so that the monitor can note its path; after the
    // deletes that path is what the list has left to show.
    gFolderMonitor->AddFolder(projects, 10);
    projects->Delete();  // to Deleted Items
    profile.folder("\\\\Personal Folders\\Deleted Items\\Projects")->Delete();  // and for good
    Err::Clear();

    edit([&](dlgEditWatchedFolders& w) {
        EXPECT_EQ(Rows(w.lstWatchedFolders), (QStringList{kInbox, kSent, kProjects})) << "shown by its saved path";
        // Row 2 is Projects, after the Inbox (0) and Sent Items (1).
        UserInput::ClickItem(w.lstWatchedFolders, w.lstWatchedFolders->model()->index(2, 0));
        UserInput::Click(w.cmdDelete);
        EXPECT_EQ(Rows(w.lstWatchedFolders), (QStringList{kInbox, kSent}));
        // QDialog turns a close into reject(), which ends in done() just as accept() does, so the
        // save runs on this way out as well.
        w.close();  // the close box saves too
    });
    EXPECT_EQ(gFolderMonitor->FolderCount(), 2);
    EXPECT_FALSE(savedState().contains(kProjects));
}

TEST_F(EditWatchedFoldersTest, DeletingEveryFolderSavesAnEmptyList)
{
    edit([&](dlgEditWatchedFolders& w) {
        for (int i = 0; i < 2; ++i) {
            // Row 0 both times: once the Inbox is gone, Sent Items moves up into its place.
            UserInput::ClickItem(w.lstWatchedFolders, w.lstWatchedFolders->model()->index(0, 0));
            UserInput::Click(w.cmdDelete);
        }
        EXPECT_EQ(w.lstWatchedFolders->count(), 0);
        UserInput::Click(w.OKButton);
    });
    EXPECT_EQ(savedState(), "");
}

// The saved list separates a folder's fields with TABs: a folder whose name holds one is refused,
// saying why, rather than dropped from the list at the next start.
TEST_F(EditWatchedFoldersTest, AFolderWhoseNameHoldsATabIsRefusedWithAMessage)
{
    // The last escape is a real tab character, so the folder's name is "Tab", a tab and "here".
    const QString tabbed = "\\\\Personal Folders\\Inbox\\Tab\there";
    profile.folder(tabbed);
    rebuildCache();
    edit([&](dlgEditWatchedFolders& w) {
        DialogAnswerer boxes;
        AnswerFolderPicker(boxes, tabbed);
        // Lined up before the click, because the click does not return until the message box has
        // been answered.
        boxes.messageBox(vbOK).titled("Folder not watched").containing("its name holds a tab");
        UserInput::Click(w.cmdAdd);
        boxes.verify();
        EXPECT_EQ(Rows(w.lstWatchedFolders), (QStringList{kInbox, kSent}));
        UserInput::Click(w.OKButton);
    });
    EXPECT_EQ(gFolderMonitor->FolderPaths(), (QStringList{kInbox, kSent}));
}

}  // namespace
