// The folder tree control over the folder cache.
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "controls/FolderPickerFixture_test.h"
#include "controls/modWvSubclass.h"
#include "testing/QtPrinters.h"
#include "testing/UserInput.h"

namespace {

using OutlookFolderViewTest = FolderPickerFixture;

// Runs the folder tree control against the fixture's cache and reads the outcome in three places:
// the text outline of the Qt tree, in which each level adds two leading spaces, the signals
// raised, and the log. The usual order is to construct the view, set the cache, build, then
// select, click or expand; until a cache is set, building and clearing leave the placeholder row
// alone. Rows are inserted or deleted by SQL on the cache's table, which leaves a tree already
// built as it was. The icon library and the error state are global, so tests that touch them reset
// them.
TEST_F(OutlookFolderViewTest, ShowsOnlyItsPlaceholderUntilACacheIsSet)
{
    OutlookFolderView view;
    view.show();
    // The view is already visible here, so Qt delivers the resize event at once. On a hidden
    // widget it would be held back until the first show.
    view.resize(200, 150);
    EXPECT_EQ(Outline(view), QStringList{"Outlook Folder View"});
    view.BuildFolderTree();
    view.ClearTree();
    EXPECT_EQ(Outline(view), QStringList{"Outlook Folder View"});
    // The placeholder shows icon 56 of the client's library.
    const QIcon icon = TreeOf(view)->topLevelItem(0)->icon(0);
    // Icons have no comparison by content, so both sides are turned into images and compared pixel
    // by pixel.
    EXPECT_EQ(icon.pixmap(16, 16).toImage(),
              Win::ImageList_GetPicture(gOutlookIcons->ImageList().hImageList(), 56).toImage());
    EXPECT_EQ(TreeOf(view)->geometry(), QRect(0, 0, 200, 150));  // the tree follows the control's size
}

// Follows the global icon library through its life: constructing a view without an offer leaves it
// null, an offer alone reads nothing, the next view constructed reads it, later views share it,
// and a release ends both the library and the offer.
TEST_F(OutlookFolderViewTest, TheOfferedIconsAreReadByTheFirstTreeOnly)
{
    gOutlookIcons.reset();
    {
        OutlookFolderView before;  // nothing offered: a tree without pictures
        EXPECT_EQ(gOutlookIcons, nullptr);
    }
    OfferOutlookIcons();
    EXPECT_EQ(gOutlookIcons, nullptr) << "offered, not read";
    OutlookFolderView first;
    // The raw pointer is kept to compare identity: a second read would put another object behind
    // the global. It must not be used once the icons are released.
    clsOutlookIcons* made = gOutlookIcons.get();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->IconCount(), Outlook::ClientIconLibrary().size());
    OutlookFolderView second;
    EXPECT_EQ(gOutlookIcons.get(), made) << "read once";
    for (OutlookFolderView* view : {&first, &second})
        EXPECT_EQ(TreeOf(*view)->topLevelItem(0)->icon(0).pixmap(16, 16).toImage(),
                  Win::ImageList_GetPicture(made->ImageList().hImageList(), 56).toImage());
    ReleaseOutlookIcons();
    EXPECT_EQ(gOutlookIcons, nullptr);
    EXPECT_EQ(OutlookIcons(), nullptr) << "released, no longer offered";
}

// Builds the same view five times with different arguments. The exact lists also show that a build
// replaces the rows of the one before instead of adding to them.
TEST_F(OutlookFolderViewTest, BuildsTheHierarchyOrAFlatListOfMatches)
{
    OutlookFolderView view;
    view.SetFolderCache(folders.get());
    view.BuildFolderTree();
    const QStringList full = Outline(view);
    EXPECT_EQ(full.first(), "Personal Folders");
    EXPECT_FALSE(full.contains("Archive"));  // the default mailbox only
    const qsizetype inbox = full.indexOf("  Inbox");
    // Without this stop, an index of -1 would make the slice below start at the wrong row and fail
    // with a misleading difference.
    ASSERT_GE(inbox, 0);
    // Children under their parents, each level in order of name.
    EXPECT_EQ(full.mid(inbox, 6),
              QStringList({"  Inbox", "    Clients", "    Projects", "      2007", "      2008", "    Reports"}));
    // The mapped count is the size of a map keyed by path, so it counts distinct paths: two rows
    // with equal paths would count once.
    EXPECT_TRUE(log.lines().contains(
        QStringLiteral("OutlookFolderView->BuildFolderTree: adding %1 folders").arg(view.MappedPathCount())));

    // The second argument brings in the other stores. Two leading spaces put this "Projects"
    // directly under a store, unlike the one under Inbox, which has four.
    view.BuildFolderTree({}, true);
    EXPECT_TRUE(Outline(view).contains("Archive"));
    EXPECT_TRUE(Outline(view).contains("  Projects"));

    // A search lists its matches flat, grouped by parent, in order of name within each group.
    view.BuildFolderTree("report");
    // Lower-case "report" finds "Reports", so a search ignores letter case and accepts part of a
    // name. The missing indentation shows that matches are top-level rows, however deep their
    // folders lie.
    EXPECT_EQ(Outline(view), QStringList({"Reports", "Reports"}));
    view.BuildFolderTree("Projects", true);
    EXPECT_EQ(Outline(view), QStringList({"Projects", "Projects"}));

    view.BuildFolderTree("no such folder");
    EXPECT_TRUE(Outline(view).isEmpty());
    // The path map is emptied with the rows, so a path known from an earlier build is no longer
    // found.
    EXPECT_FALSE(view.SelectFolder(path("Inbox")));
}

TEST_F(OutlookFolderViewTest, SelectsByExactPathAndReportsSelectionsAndDoubleClicks)
{
    OutlookFolderView view;
    view.resize(250, 200);
    view.SetFolderCache(folders.get());
    view.BuildFolderTree();
    QSignalSpy selected(&view, &OutlookFolderView::FolderSelected);
    QSignalSpy doubleClicked(&view, &OutlookFolderView::DblClick);

    EXPECT_FALSE(view.SelectFolder(path("inbox\\projects\\2007")));  // letter case matters
    EXPECT_TRUE(selected.isEmpty());
    // Selecting from code passes through the same tree notification as a click, so the event is
    // raised once, before the call returns.
    EXPECT_TRUE(view.SelectFolder(path("Inbox\\Projects\\2007")));
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first().first().toString(), path("Inbox\\Projects\\2007"));
    EXPECT_EQ(Current(view)->text(0), "2007");
    // Checks the way back, from the selected item to its path, where SelectFolder went from path
    // to item.
    EXPECT_EQ(view.GetSelectedFolderPath(), path("Inbox\\Projects\\2007"));
    EXPECT_TRUE(log.lines().contains("OutlookFolderView->SelectFolder: " + path("Inbox\\Projects\\2007")));

    QTreeWidget* tree = TreeOf(view);
    view.show();
    ASSERT_TRUE(UserInput::DoubleClickAt(tree->viewport(), tree->visualItemRect(Current(view)).center()));
    ASSERT_GE(doubleClicked.size(), 1);
    EXPECT_EQ(doubleClicked.last().first().toString(), path("Inbox\\Projects\\2007"));

    view.ClearTree();  // nothing selected: a double click carries ""
    EXPECT_EQ(view.GetSelectedFolderPath(), "");
    // With no rows left, (5, 5) is bare background. The event is still raised, so its receivers
    // must accept an empty path.
    ASSERT_TRUE(UserInput::DoubleClickAt(tree->viewport(), QPoint(5, 5)));
    EXPECT_EQ(doubleClicked.last().first().toString(), "");
}

// Row 9000 names parent 8999, which the tree can't place, so it is logged and skipped while the
// build goes on. Row 9001 has parent 0, a top-level row, and repeats the root's path: both roots
// are listed, but the path leads to the first.
TEST_F(OutlookFolderViewTest, PassesOverRowsWithoutParentAndKeepsTheFirstOfTwoEqualPaths)
{
    const QString store = folders->DefaultStoreID();
    Exec("INSERT INTO FolderCache (ID, Parent, Name, Icon, Path, StoreID, EntryID) VALUES (9000, 8999, 'Orphan', 55, ?, ?, '')",
         {path("Lost\\Orphan"), store});
    Exec("INSERT INTO FolderCache (ID, Parent, Name, Icon, Path, StoreID, EntryID) VALUES (9001, 0, 'Personal Folders copy', 56, ?, ?, '')",
         {QString::fromLatin1(kRoot), store});
    OutlookFolderView view;
    view.SetFolderCache(folders.get());
    view.BuildFolderTree();
    EXPECT_TRUE(log.lines().contains("OutlookFolderView->BuildFolderTree: folder cache corrupt?"));
    EXPECT_FALSE(Outline(view).contains("Orphan"));
    EXPECT_FALSE(view.SelectFolder(path("Lost\\Orphan")));
    EXPECT_TRUE(Outline(view).contains("Personal Folders copy"));
    EXPECT_TRUE(view.SelectFolder(QString::fromLatin1(kRoot)));
    EXPECT_EQ(Current(view)->text(0), "Personal Folders");
}

TEST_F(OutlookFolderViewTest, ASelectionWhoseRowLeftTheCacheRaisesNoEvent)
{
    OutlookFolderView view;
    view.SetFolderCache(folders.get());
    view.BuildFolderTree("Clients");
    ASSERT_EQ(Outline(view), QStringList{"Clients"});
    QTreeWidgetItem* clients = TreeOf(view)->topLevelItem(0);
    // Each tree item carries its folder's ID in this data role. A selection looks that ID up in
    // the cache, which is why deleting the row matters after the tree is built.
    const int32_t id = clients->data(0, Qt::UserRole + 1).toInt();
    Exec("DELETE FROM FolderCache WHERE ID=?", {id});
    QSignalSpy selected(&view, &OutlookFolderView::FolderSelected);
    view.resize(250, 200);
    view.show();
    // Asserted, so that the empty signal list below means a withheld event and not a click that
    // missed.
    ASSERT_TRUE(UserInput::ClickItem(TreeOf(view), clients));
    EXPECT_TRUE(selected.isEmpty());
    EXPECT_TRUE(log.lines().contains(QStringLiteral("OutlookFolderView: Folder ID not found - %1").arg(id)));
}

TEST_F(OutlookFolderViewTest, ExpandingLogsTheChildCountsOfNodeAndFolder)
{
    OutlookFolderView view;
    view.SetFolderCache(folders.get());
    view.BuildFolderTree();
    // The recursive flag is needed because Inbox sits below its store; without it only top-level
    // items are searched.
    QTreeWidgetItem* inbox = TreeOf(view)->findItems("Inbox", Qt::MatchExactly | Qt::MatchRecursive).value(0);
    ASSERT_TRUE(inbox);
    inbox->setExpanded(true);
    const QStringList lines = log.lines();
    // Direct children only: Clients, Projects and Reports make 3, while 2007 and 2008 under
    // Projects are not counted. The two lines compare the tree's count with the cache's.
    EXPECT_TRUE(lines.contains("OutlookFolderView->TVN_ITEMEXPANDING: child count for node = 3"));
    EXPECT_TRUE(lines.contains("OutlookFolderView->TVN_ITEMEXPANDING: child count for folder = 3"));
}

TEST_F(OutlookFolderViewTest, RebuildsWithItsLastArgumentsWhenTheCacheAddsAFolder)
{
    OutlookFolderView cleared;
    cleared.SetFolderCache(folders.get());
    // Clearing removes the placeholder and records no build arguments, so rows that appear later
    // can only come from the rebuild.
    cleared.ClearTree();
    OutlookFolderView searched;
    searched.SetFolderCache(folders.get());
    searched.BuildFolderTree("Reports", true);
    EXPECT_TRUE(Outline(cleared).isEmpty());

    // Raised by hand with no folder added. Each view listens for itself and repeats its own last
    // arguments: none for the first, so no filter and the default mailbox, and the search for the
    // second.
    emit folders->FoldersChanged();
    // Never built: the full tree of the default mailbox.
    EXPECT_EQ(Outline(cleared).first(), "Personal Folders");
    EXPECT_FALSE(Outline(cleared).contains("Archive"));
    EXPECT_EQ(Outline(searched), QStringList({"Reports", "Reports"}));
}

TEST_F(OutlookFolderViewTest, SavesItsPropertiesAndRefusesSelectedFolder)
{
    QWidget host;
    auto* view = new OutlookFolderView(&host);
    view->InitProperties();
    PropertyBag bag;
    view->WriteProperties(bag);
    EXPECT_TRUE(bag.Names().isEmpty());  // every value at its default

    QStringList changed;
    QObject::connect(view, &ActiveXControl::PropertyChanged, [&](const QString& name) { changed << name; });
    EXPECT_TRUE(view->SetPropertyByName("BackColor", 0x00FF0000u));
    EXPECT_TRUE(view->SetPropertyByName("enabled", true));
    EXPECT_TRUE(view->SetPropertyByName("BorderStyle", QVariant::fromValue<int16_t>(1)));
    view->SetFolderCache(folders.get());
    // The property is set as "enabled" but reported and saved as "Enabled"; code that matches
    // these names must use the capitalised form.
    EXPECT_EQ(changed, QStringList({"BackColor", "Enabled", "BorderStyle", "FolderCache"}));
    view->WriteProperties(bag);
    EXPECT_EQ(bag.Names(), QStringList({"BackColor", "Enabled", "BorderStyle", "FolderCache"}));

    auto* copy = new OutlookFolderView(&host);
    copy->ReadProperties(bag);
    EXPECT_EQ(copy->BackColor(), 0x00FF0000u);
    EXPECT_TRUE(copy->EnabledFlag());
    // The bag hands back the same cache object, not a copy of it.
    EXPECT_EQ(copy->FolderCache(), folders.get());
    EXPECT_EQ(copy->SelectedFolder(), "0");

    for (const bool userMode : {true, false}) {
        // The refusal is reported through the global error number, so it is cleared on each pass;
        // otherwise a number left by the previous one could be mistaken for a new error.
        Err::Clear();
        copy->SetAmbientUserMode(userMode);
        copy->SetPropertyByName("SelectedFolder", "\\\\Personal Folders\\Inbox");
        EXPECT_EQ(Err::Number(), userMode ? 382 : 387);
        EXPECT_EQ(copy->SelectedFolder(), "0");
    }
    Err::Clear();
}

TEST_F(OutlookFolderViewTest, KillEndsTheHookAndTheTreeOnce)
{
    // The entry a new hook would take. Constructing a view occupies it, so the answer changes, and
    // Kill must give the same entry back.
    const int32_t freeBefore = FindFreeHookEntry();
    {
        OutlookFolderView view;
        EXPECT_NE(FindFreeHookEntry(), freeBefore);  // its window is hooked
        view.Kill();
        EXPECT_EQ(FindFreeHookEntry(), freeBefore);
        EXPECT_EQ(view.Tree(), nullptr);
        // The repeat must be harmless, as must the calls after it and the destructor, which all
        // find the tree gone.
        view.Kill();
        view.BuildFolderTree();
        EXPECT_FALSE(view.SelectFolder(path("Inbox")));
        EXPECT_EQ(view.GetSelectedFolderPath(), "");
    }
    OutlookFolderView other;
    other.SetFolderCache(folders.get());
    other.BuildFolderTree();
    EXPECT_TRUE(other.SelectFolder(path("Inbox")));
}

}  // namespace
