// The watched-folders window, on the program's folder monitor.
#include <QListWidget>
#include <QPushButton>

#include "testing/FolderPickerAnswer.h"
#include "junk/IRulesEngine.h"
#include "testing/PipelineFixture.h"
#include "pipeline/clsFolderMonitor.h"
#include "pipeline/clsMessageAnalyser.h"
#include "pipeline/clsMonitoredFolder.h"
#include "pipeline/clsQueue.h"
#include "pipeline/dlgEditWatchedFolders.h"
#include "pipeline/modPipelineGlobals.h"
#include "testing/DialogAnswerer.h"
#include "testing/Screenshot.h"

namespace {

using Outlook::MAPIFolderPtr;

// The engine as the pipeline's windows see it: the fixture's database.
struct DatabaseOnlyEngine : IRulesEngine
{
    explicit DatabaseOnlyEngine(classRulesDatabase* db) : db(db) {}
    bool enabled() const override { return true; }
    classRulesDatabase* RulesDatabase() const override { return db; }
    clsSpamFilter* SpamFilter() const override { return nullptr; }
    classRulesDatabase* db;
};

QStringList Rows(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out.append(list->item(i)->text());
    return out;
}

class EditWatchedFoldersTest : public PipelineTest
{
protected:
    void SetUp() override
    {
        PipelineTest::SetUp();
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
        gFolderMonitor.reset();
        PipelineTest::TearDown();
    }

    QString savedState() { return db.ReadOption("Monitored Folders", "State", "<none>"); }

    // Opens the window as the options window does and lets the handler work it.
    void edit(const std::function<void(dlgEditWatchedFolders&)>& handler)
    {
        DialogAnswerer boxes;
        boxes.dialog<dlgEditWatchedFolders>(handler);
        dlgEditWatchedFolders::EditWatchedFolders();
    }

    DatabaseOnlyEngine engine{&db};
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
        DialogAnswerer pickers;
        AnswerFolderPicker(pickers, {}, {}, &filters);
        // A folder picked and then deleted for good before OK: its path opens nothing.
        AnswerFolderPicker(
            pickers, gone,
            [&](dlgFindFolder&) {
                profile.folder(gone)->Delete();
                profile.folder("\\\\Personal Folders\\Deleted Items\\Gone")->Delete();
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
        w.cmdDelete->click();  // nothing selected: nothing removed
        EXPECT_EQ(w.lstWatchedFolders->count(), 2);

        w.cmdAdd->click();  // cancelled
        w.cmdAdd->click();  // a path that opens no folder
        EXPECT_EQ(Rows(w.lstWatchedFolders), (QStringList{kInbox, kSent}));
        w.cmdAdd->click();
        EXPECT_EQ(Rows(w.lstWatchedFolders), (QStringList{kInbox, kSent, kProjects}));
        w.cmdAdd->click();  // already watched: only its interval changes
        EXPECT_EQ(Rows(w.lstWatchedFolders), (QStringList{kInbox, kSent, kProjects}));
        EXPECT_EQ(gFolderMonitor->FolderByEntryID(profile.inbox()->EntryID())->CheckInterval(), 10);
        EXPECT_EQ(gFolderMonitor->FolderByEntryID(profile.folder(kProjects)->EntryID())->CheckInterval(), 10);
        SaveScreenshot(&w, "dlgEditWatchedFolders");

        w.lstWatchedFolders->item(1)->setSelected(true);
        EXPECT_TRUE(w.cmdDelete->isEnabled());
        w.cmdDelete->click();
        EXPECT_EQ(Rows(w.lstWatchedFolders), (QStringList{kInbox, kProjects}));
        EXPECT_FALSE(w.cmdDelete->isEnabled());
        EXPECT_EQ(savedState(), "<none>") << "saved only on closing";
        w.OKButton->click();
    });
    EXPECT_EQ(filters, (QStringList{"", "", "", ""}));
    EXPECT_EQ(gFolderMonitor->FolderPaths(), (QStringList{kInbox, kProjects}));
    EXPECT_TRUE(savedState().contains(kProjects));
    EXPECT_FALSE(savedState().contains(kSent));
}

TEST_F(EditWatchedFoldersTest, AFolderDeletedMeanwhileCanStillBeRemoved)
{
    const MAPIFolderPtr projects = profile.folder(kProjects);
    rebuildCache();
    gFolderMonitor->AddFolder(projects, 10);
    projects->Delete();  // to Deleted Items
    profile.folder("\\\\Personal Folders\\Deleted Items\\Projects")->Delete();  // and for good
    Err::Clear();

    edit([&](dlgEditWatchedFolders& w) {
        EXPECT_EQ(Rows(w.lstWatchedFolders), (QStringList{kInbox, kSent, kProjects})) << "shown by its saved path";
        w.lstWatchedFolders->item(2)->setSelected(true);
        w.cmdDelete->click();
        EXPECT_EQ(Rows(w.lstWatchedFolders), (QStringList{kInbox, kSent}));
        w.close();  // the close box saves too
    });
    EXPECT_EQ(gFolderMonitor->FolderCount(), 2);
    EXPECT_FALSE(savedState().contains(kProjects));
}

TEST_F(EditWatchedFoldersTest, DeletingEveryFolderSavesAnEmptyList)
{
    edit([&](dlgEditWatchedFolders& w) {
        for (int i = 0; i < 2; ++i) {
            w.lstWatchedFolders->item(0)->setSelected(true);
            w.cmdDelete->click();
        }
        EXPECT_EQ(w.lstWatchedFolders->count(), 0);
        w.OKButton->click();
    });
    EXPECT_EQ(savedState(), "");
}

}  // namespace
