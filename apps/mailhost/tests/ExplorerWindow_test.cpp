// The client's main window with the command bars of its explorer, on the offscreen platform.
#include "CommandBarsView.h"
#include "ExplorerWindow.h"
#include "ExplorerWindowFixture_test.h"
#include "platform/err/Err.h"
#include "platform/outlook/ui/CommandBars.h"
#include "platform/outlook/ui/Explorer.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "testing/QtPrinters.h"
#include "testing/Screenshot.h"
#include "testing/TempHome.h"
#include "testing/UserInput.h"
#include "testing/DialogAnswerer.h"
#include "testing/Screenshot.h"
#include "SmartListSamples.h"
#include "platform/win/PictureSurface.h"
#include "platform/win/PropertySheet.h"

#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QRadioButton>

#include <QCheckBox>
#include <algorithm>
#include <vector>
#include <QSpinBox>
#include "smartlist/SmartListBox.h"
#include <QFileInfo>
#include "testing/TestProfile.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Outlook;

namespace {

// The texts a menu shows, a separator as "-".
QStringList texts(const QList<QAction*>& actions, bool visibleOnly = true)
{
    // Hidden separators drop out like other hidden actions, so the expected lists in the tests
    // also check which separators are shown. Access key marks stay in the text: the File menu
    // compares as "&File".
    QStringList list;
    for (QAction* a : actions)
        if (!visibleOnly || a->isVisible())
            list << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return list;
}

// The button a toolbar shows for the action with that text; null when it has none.
QToolButton* buttonOf(QToolBar* bar, const QString& text)
{
    // The first action with exactly this text decides. The cast gives null when the action's
    // widget is something other than a tool button, such as a combo box. Callers look a button up
    // again after a change, because a rebuilt bar may have new widgets.
    for (QAction* a : bar->actions())
        if (a->text() == text)
            return qobject_cast<QToolButton*>(bar->widgetForAction(a));
    return nullptr;
}

// The control, after a click on the tab of the property sheet's page that holds it, as the user
// brings a page to the front before using it.
template <class Control>
Control* onItsPage(PropertySheet* sheet, Control* control)
{
    QTabWidget* tabs = sheet->tabs();
    // isAncestorOf() is false for a null control, so nothing is clicked then and the null goes
    // back to the caller. No click is made either when the page is already in front.
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->widget(i)->isAncestorOf(control) && tabs->currentIndex() != i)
            UserInput::ClickTab(tabs, i);
    return control;
}

// The test walks the whole tree by clicks and keys, and at each node compares the explorer's
// current folder with the path spelled by the node's branch.
TEST_F(ExplorerWindowTest, TheFolderTreeNestsEveryStoresFoldersAndChoosingOneShowsIt)
{
    profile.addMail(profile.folder("Inbox\\Projects\\2024"), "Figures");
    profile.addStore("Archive");
    profile.addMail("\\\\Archive\\Old\\Deep", "An old one");
    profile.addMail("\\\\Archive\\Old\\Deep", "Another");
    explorer->SetCurrentFolder(profile.folder("Inbox\\Projects"));
    // A second window is made so that it finds the added store and folders at its start and has to
    // select the explorer's current folder by itself. The new window is built before the
    // assignment destroys the old one, so both exist for a moment on the same explorer.
    window = std::make_unique<ExplorerWindow>(profile.application(), profile.ns(), explorer);
    window->resize(960, 560);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto* tree = window->findChild<QTreeWidget*>();
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(tree->currentItem(), nullptr);
    EXPECT_EQ(tree->currentItem()->text(0), "Projects");
    EXPECT_EQ(tree->currentItem()->parent()->text(0), "Inbox");

    // Each node, chosen, makes the explorer show the folder its branch names; the count column
    // shows the folder's items.
    QMap<QString, QString> counts;
    // The lambda calls itself for the children, which is why it is held in a std::function and
    // captures by reference.
    std::function<void(QTreeWidgetItem*, const QString&)> visit = [&](QTreeWidgetItem* node, const QString& above) {
        const QString path = above + u'\\' + node->text(0);
        ASSERT_TRUE(UserInput::ClickItem(tree, node));
        EXPECT_EQ(explorer->CurrentFolder()->FolderPath(), path);
        counts.insert(path, node->text(1));
        // The click has just made this node current, so the Right key acts on it. Without this
        // step the children of a closed branch would have no place in the view to be clicked.
        if (node->childCount() > 0 && !node->isExpanded())
            UserInput::PressKey(window.get(), Qt::Key_Right);  // opens the branch
        for (int i = 0; i < node->childCount(); ++i)
            visit(node->child(i), path);
    };
    // The walk starts from a single backslash and visit() adds another before each name, so a
    // store comes out as \\Archive and its folder as \\Archive\Old, the form FolderPath() returns.
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        visit(tree->topLevelItem(i), "\\");
    EXPECT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(counts.value("\\\\Personal Folders\\Inbox\\Projects\\2024"), "1");
    EXPECT_EQ(counts.value("\\\\Archive\\Old\\Deep"), "2");
    // The default "missing" tells a path that was not visited from one whose count is blank. Old
    // holds a subfolder but no items of its own, and its count is expected to be empty, not "0".
    EXPECT_EQ(counts.value("\\\\Archive\\Old", "missing"), "");
}

// The cells of a row of the item list: From, Subject, and whether they are bold (unread).
QString rowText(QTableWidget* list, int row)
{
    // A row can be there before its cells are. The marker text lets a waiting loop compare and try
    // again instead of following a null pointer.
    QTableWidgetItem* from = list->item(row, 0);
    QTableWidgetItem* subject = list->item(row, 1);
    if (!from || !subject)
        return "(no cells)";
    return from->text() + " | " + subject->text() + (subject->font().bold() ? " (unread)" : "");
}

// Rows are told apart by the addresses of their cell objects: an equal pointer means the row was
// left alone, a new one that it was read again. Each step changes one thing in the stores and then
// checks which pointers survived.
TEST_F(ExplorerWindowTest, TheItemListReadsAgainOnlyTheRowsOfItemsThatCameLeftOrChanged)
{
    const MAPIFolderPtr filed = profile.folder("Inbox\\Filed");
    explorer->SetCurrentFolder(profile.inbox());
    profile.addMail(profile.inbox(), "a", "ann@example.com");
    const ItemPtr b = profile.addMail(profile.inbox(), "b", "bob@example.com");
    profile.addMail(profile.inbox(), "c", "cy@example.com");
    QTableWidget* list = window->itemList();
    auto rows = [&] {
        QStringList texts;
        for (int row = 0; row < list->rowCount(); ++row)
            texts << rowText(list, row);
        return texts;
    };
    // What the rows show, and the cells that show it: a row read again has new cells.
    auto cells = [&] {
        // Two cells are appended for each row, so row r stands at places 2r and 2r+1 of the list.
        // The mid() calls below rely on this: mid(0, 2) is row 0 and mid(4, 2) is row 2.
        QList<QTableWidgetItem*> all;
        for (int row = 0; row < list->rowCount(); ++row)
            all << list->item(row, 0) << list->item(row, 1);
        return all;
    };
    // The window follows the stores on its own timer, as it does while an add-in files mail.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->rowCount() == 3; }, 5000));
    EXPECT_EQ(rows(), QStringList({"ann@example.com | a (unread)", "bob@example.com | b (unread)",
                                   "cy@example.com | c (unread)"}));
    const QList<QTableWidgetItem*> first = cells();
    QTreeWidget* tree = window->folderTree();
    auto filedCount = [&] {
        // The node is searched for again at each call, so no pointer is kept across an update of
        // the tree. "none" keeps a missing node apart from a folder with a blank count.
        const QList<QTreeWidgetItem*> found = tree->findItems("Filed", Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? QString("none") : found.first()->text(1);
    };

    // Mail into another folder: the tree shows it, the Inbox's rows are not read again.
    profile.addMail(filed, "elsewhere");
    // Waiting for the count in the tree shows that the window has taken notice of the new mail.
    // Comparing the cells at once would succeed even if the window had not looked yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return filedCount() == "1"; }, 5000));
    EXPECT_EQ(cells(), first);

    // An item saved: its row shows the change, and only its row is read again.
    b->SetUnRead(false);
    // The text loses its "(unread)" ending when the subject's cell is no longer bold. The rows
    // before and after it, at places 0-1 and 4-5, must still have their first cells.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowText(list, 1) == "bob@example.com | b"; }, 5000));
    QList<QTableWidgetItem*> now = cells();
    EXPECT_EQ(now.mid(0, 2), first.mid(0, 2));
    EXPECT_EQ(now.mid(4, 2), first.mid(4, 2));

    // An item that arrives gets a row at the end; one that leaves loses its row; the rest stay.
    profile.addMail(profile.inbox(), "d", "dee@example.com");
    ASSERT_TRUE(b->Move(filed));
    // The count reaches 2 with "elsewhere" and the moved b. By then the Inbox has lost one row and
    // gained another, so a row count of 3 would say nothing about whether the update had happened.
    ASSERT_TRUE(QTest::qWaitFor([&] { return filedCount() == "2"; }, 5000));
    EXPECT_EQ(rows(), QStringList({"ann@example.com | a (unread)", "cy@example.com | c (unread)",
                                   "dee@example.com | d (unread)"}));
    const QList<QTableWidgetItem*> last = cells();
    EXPECT_EQ(last.mid(0, 2), now.mid(0, 2));
    // With b's row gone, c moves up from row 2 to row 1: the cells that stood at places 4-5 now
    // stand at 2-3, and they are the same objects.
    EXPECT_EQ(last.mid(2, 2), now.mid(4, 2));
    EXPECT_EQ(window->statusBar()->findChild<QLabel*>()->text(), "3 item(s)");
}

// Three kinds of change are made while the window is hidden: a flag, a subject and a new item. All
// of them must be in the rows afterwards, without the window being shown first.
TEST_F(ExplorerWindowTest, AHiddenWindowShowsWhatWasSavedWhileItWasHidden)
{
    explorer->SetCurrentFolder(profile.inbox());
    const ItemPtr a = profile.addMail(profile.inbox(), "a", "ann@example.com");
    const ItemPtr b = profile.addMail(profile.inbox(), "b", "bob@example.com");
    QTableWidget* list = window->itemList();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->rowCount() == 2; }, 5000));
    window->hide();
    b->SetUnRead(false);
    a->SetSubject("a again");
    a->Save();
    profile.addMail(profile.inbox(), "c", "cy@example.com");
    window->refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->rowCount() == 3; }, 5000));
    // The row count alone proves the arrival of c. The texts of rows 0 and 1 prove that the items
    // already listed were read again too.
    EXPECT_EQ(rowText(list, 0), "ann@example.com | a again (unread)");
    EXPECT_EQ(rowText(list, 1), "bob@example.com | b");
    EXPECT_EQ(rowText(list, 2), "cy@example.com | c (unread)");

    // Shown again, it follows each save as before.
    window->show();
    a->SetUnRead(false);
    // refresh() is not called this time, so the change has to arrive through the window's own
    // following of the stores.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowText(list, 0) == "ann@example.com | a again"; }, 5000));
}

TEST_F(ExplorerWindowTest, TheRowsOfItemsThatLeftGoWhereverTheyWere)
{
    // Which of twelve shown items leave before the window's next look: the first, the last, runs
    // and single ones between, all of them.
    const struct
    {
        const char* name;
        // The numbers are places in the order of arrival, from 0 to 11. They serve as subjects
        // too, which lets the expected list be built from the same numbers.
        std::vector<int> leaving;
    } cases[] = {
        {"the first", {0}},
        {"the last", {11}},
        {"a run at the start", {0, 1, 2, 3, 4}},
        {"runs and single ones", {1, 3, 4, 5, 8, 10}},
        {"all but one", {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11}},
        {"all", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    };
    const MAPIFolderPtr shown = profile.folder("Inbox\\Shown");
    const MAPIFolderPtr elsewhere = profile.folder("Inbox\\Elsewhere");
    explorer->SetCurrentFolder(shown);
    QTableWidget* list = window->itemList();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Items are counted from 1, and each move shortens the collection, so taking the first one
        // over and over empties the folder. This clears what the case before left behind, its
        // "new" item included.
        while (shown->Items()->Count() > 0)
            ASSERT_TRUE(shown->Items()->Item(1)->Move(elsewhere));
        std::vector<ItemPtr> items;
        for (int i = 0; i < 12; ++i)
            items.push_back(profile.addMail(shown, QString::number(i)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->rowCount() == 12; }, 5000));
        QStringList staying;
        for (int i = 0; i < 12; ++i) {
            // For "runs and single ones" the items 1, 3, 4, 5, 8 and 10 leave, so the expected
            // subjects are 0, 2, 6, 7, 9, 11 and then "new".
            if (std::find(c.leaving.begin(), c.leaving.end(), i) != c.leaving.end())
                ASSERT_TRUE(items[size_t(i)]->Move(elsewhere));
            else
                staying << QString::number(i);
        }
        // One that arrives meanwhile comes after those that stayed.
        profile.addMail(shown, "new");
        staying << "new";
        auto subjects = [&] {
            QStringList texts;
            // A cell that is not there yet gives a marker text, so the comparison fails and the
            // wait goes on.
            for (int row = 0; row < list->rowCount(); ++row)
                texts << (list->item(row, 1) ? list->item(row, 1)->text() : QString("(no cell)"));
            return texts;
        };
        // The complete list is compared, so a wrong row removed, a row left over and a wrong order
        // all fail. When all twelve leave, "new" stands alone.
        ASSERT_TRUE(QTest::qWaitFor([&] { return subjects() == staying; }, 5000)) << subjects().join(", ").toStdString();
    }
}

TEST_F(ExplorerWindowTest, AFolderOfThousandsOfItemsIsShownWholeAPieceATurn)
{
    const MAPIFolderPtr big = profile.folder("Inbox\\Big");
    // The 4500 additions stand between HoldWrites() and WriteHeld(), and the test goes on only if
    // the latter reports success.
    profile.ns()->HoldWrites();
    for (int i = 0; i < 4500; ++i)
        profile.addMail(big, QString::number(i));
    ASSERT_TRUE(profile.ns()->WriteHeld());
    window->refresh();
    QTreeWidget* tree = window->folderTree();
    const QList<QTreeWidgetItem*> node = tree->findItems("Big", Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(node.size(), 1);
    // The folder is chosen by a click in the tree, not through the explorer, because the test is
    // about how much is listed by the time the click has been handled.
    ASSERT_TRUE(UserInput::ClickItem(tree, node.first()));

    // The click returns with the first rows shown; the rest come in the turns after it, in order.
    QTableWidget* list = window->itemList();
    EXPECT_GT(list->rowCount(), 0);
    // The bounds leave the size of a piece open: some rows must be there and some must be missing.
    // The wait that follows runs the event loop, which is where the other pieces are added.
    EXPECT_LT(list->rowCount(), 4500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->rowCount() == 4500; }, 10000)) << list->rowCount();
    // Subjects equal row numbers, so a piece that was skipped, repeated or put in the wrong place
    // shows as a mismatch. The rows looked at are both ends and two neighbours further in.
    for (int row : {0, 1999, 2000, 4499})
        EXPECT_EQ(list->item(row, 1)->text(), QString::number(row));
}

TEST_F(ExplorerWindowTest, TheClientsOwnMenuBarAndToolbar)
{
    EXPECT_EQ(texts(window->menuBar()->actions()), (QStringList{"&File", "&Edit", "&View", "&Tools", "&Help"}));
    QToolBar* standard = window->commandBarsView()->toolBar("Standard");
    ASSERT_TRUE(standard);
    EXPECT_TRUE(standard->isVisible());
    // The list holds visible actions only. The toolbar has more: its first action is a hidden
    // separator, which matters for the index used below.
    EXPECT_EQ(texts(standard->actions()), (QStringList{"Deliver Mail...", "Refresh", "-", "Delete"}));

    // Built-in commands run after the Click handlers, unless one cancels them.
    QSignalSpy deliver(window.get(), &ExplorerWindow::deliverRequested);
    // The control is found by its id, and the cast to a button is unchecked, so the id must belong
    // to a button.
    CommandBarButtonPtr button = std::static_pointer_cast<CommandBarButton>(
        explorer->CommandBars()->Item("Standard")->FindControl(0, ControlId::DeliverMail));
    bool cancel = true;
    // The handler reads the variable by reference, so one connection serves both clicks: it
    // cancels the first, and after the variable is set to false it lets the second through to the
    // command.
    QObject::connect(button.get(), &CommandBarButton::Click, [&](CommandBarButtonPtr, bool& c) { c = cancel; });
    QWidget* deliverButton = standard->widgetForAction(standard->actions().at(1));  // after its separator
    ASSERT_TRUE(UserInput::Click(deliverButton));
    // The click did reach the button, as the assertion before shows, so a count of 0 means that
    // the cancelled command was held back.
    EXPECT_EQ(deliver.count(), 0);
    cancel = false;
    ASSERT_TRUE(UserInput::Click(deliverButton));
    EXPECT_EQ(deliver.count(), 1);
}

TEST_F(ExplorerWindowTest, AnAddedToolbarIsShownAndFollowsItsControls)
{
    profile.addMail(profile.inbox(), "Quarterly figures", "Ann Lee <ann@example.com>");
    window->refresh();
    CommandBarPtr bar = addToolbar();
    QToolBar* toolBar = window->commandBarsView()->toolBar("Ostrel");
    ASSERT_TRUE(toolBar);
    EXPECT_TRUE(toolBar->isVisible());
    EXPECT_EQ(window->toolBarArea(toolBar), Qt::TopToolBarArea);
    EXPECT_GT(toolBar->y(), window->commandBarsView()->toolBar("Standard")->y()) << "a row of its own";
    // The empty text is the action of the combo box. "Recover from spam" is absent because its
    // control is hidden, and the separators stand before the two controls made with a group: "File
    // In" and "Manage Rules...".
    EXPECT_EQ(texts(toolBar->actions()), (QStringList{"Go to folder:", "", "-", "File In", "N/A", "Create Rule...", "-",
                                                      "Manage Rules...", "Mark as spam"}));
    // The combo box carries its control's tag as its object name, which is how it is found here
    // and again after the changes below.
    QComboBox* combo = toolBar->findChild<QComboBox*>("Ost Find Folder");
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->count(), 2);
    const auto button = [&](const QString& text) { return buttonOf(toolBar, text); };
    ASSERT_TRUE(button("N/A"));
    EXPECT_FALSE(button("N/A")->isEnabled());
    EXPECT_EQ(button("File In")->toolButtonStyle(), Qt::ToolButtonTextOnly);
    SaveScreenshot(window.get(), "mailhostExplorerWithBar");

    // A click raises the control's Click; a text entered in the box raises its Change.
    CommandBarButtonPtr fileIn = std::static_pointer_cast<CommandBarButton>(bar->FindControl(0, 0, "Ost File Rule"));
    int clicks = 0;
    QObject::connect(fileIn.get(), &CommandBarButton::Click, [&](CommandBarButtonPtr, bool&) { ++clicks; });
    ASSERT_TRUE(UserInput::Click(button("File In")));
    EXPECT_EQ(clicks, 1);
    CommandBarComboBoxPtr findFolder = std::static_pointer_cast<CommandBarComboBox>(bar->FindControl(0, 0, "Ost Find Folder"));
    QStringList entered;
    QObject::connect(findFolder.get(), &CommandBarComboBox::Change, [&](CommandBarComboBoxPtr c) { entered << c->Text(); });
    // Keys go to the widget that has the focus, and that needs an active window. Without the wait
    // the typed text could get lost.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(UserInput::Type(combo, "Team"));
    ASSERT_TRUE(UserInput::PressKey(window.get(), Qt::Key_Return));
    QCoreApplication::processEvents();
    ASSERT_TRUE(UserInput::Choose(combo, "Clients"));
    ASSERT_TRUE(UserInput::PressKey(window.get(), Qt::Key_Down));  // the next entry of the list
    // Typed text counts as entered with Return, a chosen entry at once, and the Down key steps
    // from "Clients" to "Alerts". Each of them raises Change once.
    EXPECT_EQ(entered, (QStringList{"Team", "Clients", "Alerts"}));
    // The control counts its entries from 1, so "Alerts", the second, is 2 and not 1 as in the Qt
    // box.
    EXPECT_EQ(findFolder->ListIndex(), 2);

    // Changes of the controls show at once, in place.
    findFolder->AddItem("Team", 1);
    // "Team" was put in before the first entry, so index 1 now means "Team" and the list has three
    // entries: Team, Clients, Alerts.
    findFolder->SetListIndex(1);
    std::static_pointer_cast<CommandBarButton>(bar->FindControl(0, 0, "Ost Quick File Rule"))->SetCaption("Clients");
    bar->FindControl(0, 0, "Ost Quick File Rule")->SetEnabled(true);
    bar->FindControl(0, 0, "Recover message from spam")->SetVisible(true);
    bar->FindControl(0, 0, "Process message as spam")->SetVisible(false);
    bar->FindControl(0, 0, "Ost File Rule")->SetVisible(false);
    // Only events are processed here, without settle(), so the view has to pick up these changes
    // without a call to sync().
    QCoreApplication::processEvents();
    EXPECT_EQ(toolBar->findChild<QComboBox*>("Ost Find Folder"), combo) << "the box was kept, not rebuilt";
    EXPECT_EQ(combo->currentText(), "Team");
    EXPECT_EQ(combo->count(), 3);
    ASSERT_TRUE(button("Clients"));
    EXPECT_TRUE(button("Clients")->isEnabled());
    EXPECT_EQ(texts(toolBar->actions()), (QStringList{"Go to folder:", "", "Clients", "Create Rule...", "-",
                                                      "Manage Rules...", "Recover from spam"}))
        << "a separator goes with its control";

    // A control added or deleted rebuilds the bar; a hidden or deleted bar leaves the window.
    bar->FindControl(0, 0, "Ost Add Rule")->Delete();
    // Deleting a control changes the structure of the bar, not just a property, so the view is
    // synchronised in full. The toolbar object lives through this, as it is still used a few lines
    // on, while the buttons are looked up again.
    settle();
    EXPECT_FALSE(button("Create Rule..."));
    bar->SetVisible(false);
    settle();
    EXPECT_FALSE(toolBar->isVisible());
    bar->Delete();
    settle();
    // After the deletion the toolbar is asked for by name. The pointer taken earlier may no longer
    // be valid and must not be used.
    EXPECT_FALSE(window->commandBarsView()->toolBar("Ostrel"));
}

TEST_F(ExplorerWindowTest, TheWindowWidensUntilEveryToolbarButtonShows)
{
    window->resize(480, 400);
    settle();
    CommandBarPtr bar = addToolbar();
    // This is a precondition: if the bar fitted into 480 pixels, the checks below would pass even
    // if fitToolBars() did nothing.
    ASSERT_GT(window->commandBarsView()->toolBar("Ostrel")->sizeHint().width(), 480) << "the bar needs more than the window";
    window->fitToolBars();
    settle();
    QToolBar* shown = window->commandBarsView()->toolBar("Ostrel");
    EXPECT_GE(window->width(), shown->sizeHint().width());
    // "Mark as spam", the last button, stands inside its bar, not behind the overflow.
    QWidget* last = buttonOf(shown, "Mark as spam");
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->isVisible());
    // The button's geometry is relative to the toolbar, so its right edge can be compared directly
    // with the bar's width.
    EXPECT_LE(last->geometry().right(), shown->width());
    SaveScreenshot(window.get(), "mailhostExplorerFitted");
}

// Buttons shown later, as an add-in shows its optional buttons, widen the window again; the
// offscreen screen, narrower than the window, limits nothing.
TEST_F(ExplorerWindowTest, ButtonsShownLaterWidenTheWindowAgain)
{
    window->resize(900, 560);
    CommandBarPtr bar = addToolbar();
    window->fitToolBars();
    settle();
    QList<CommandBarButtonPtr> later;
    // AddButton() takes the place to insert before, counted from 1. "Mark as spam" is seventh in
    // the bar, so the first button goes in at 7 and pushes it to 8, the next goes in at 8, and so
    // on. The four keep their order and "Mark as spam" stays the last one shown.
    for (const char* caption : {"Is Item Spam?", "Process item", "Rename Attachments", "One More Wide Button"}) {
        // After "Manage Rules...", before "Mark as spam".
        CommandBarButtonPtr b = bar->Controls()->AddButton(int32_t(7 + later.size()));
        b->SetCaption(caption);
        b->SetStyle(msoButtonCaption);
        // The buttons start hidden and the bar is settled in that state, so showing them below is
        // a change of its own and not part of building the bar.
        b->SetVisible(false);
        later << b;
    }
    settle();
    for (const CommandBarButtonPtr& b : later)
        b->SetVisible(true);
    // fitToolBars() is not called a second time. The short wait gives the window time to widen by
    // itself.
    QTest::qWait(50);
    settle();
    QToolBar* shown = window->commandBarsView()->toolBar("Ostrel");
    ASSERT_GT(shown->sizeHint().width(), 900) << "the buttons need more than the default width";
    EXPECT_GE(window->width(), shown->sizeHint().width());
    QWidget* last = buttonOf(shown, "Mark as spam");
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->isVisible()) << "behind the overflow";
    EXPECT_LE(last->geometry().right(), shown->width());
    SaveScreenshot(window.get(), "mailhostExplorerOptionalButtons");
}

// The bars and the window inform each other in both directions: the test first sets places on the
// bars and looks at the widgets, then moves a widget and looks at the bar.
TEST_F(ExplorerWindowTest, BarsAreDockedByPositionRowAndLeftAndReportWhereTheyAre)
{
    CommandBarsPtr bars = explorer->CommandBars();
    QSignalSpy updates(bars.get(), &CommandBars::OnUpdate);
    CommandBarPtr a = bars->Add("A", msoBarBottom);
    CommandBarPtr b = bars->Add("B", msoBarBottom);
    CommandBarPtr c = bars->Add("C", msoBarBottom);
    for (const CommandBarPtr& bar : {a, b, c}) {
        bar->Controls()->AddButton()->SetCaption(bar->Name());
        bar->SetVisible(true);
    }
    // B and C share the row below A; C stands left of B.
    a->SetRowIndex(0);
    b->SetRowIndex(1);
    c->SetRowIndex(1);
    // B was added before C but gets the larger Left, so the check that C stands left of B shows
    // that Left decides the order within a row, not the order of adding.
    b->SetLeft(500);
    c->SetLeft(10);
    settle();
    QToolBar* ta = window->commandBarsView()->toolBar("A");
    QToolBar* tb = window->commandBarsView()->toolBar("B");
    QToolBar* tc = window->commandBarsView()->toolBar("C");
    for (QToolBar* t : {ta, tb, tc})
        EXPECT_EQ(window->toolBarArea(t), Qt::BottomToolBarArea);
    EXPECT_EQ(tb->y(), tc->y());
    EXPECT_NE(ta->y(), tb->y());
    EXPECT_LT(tc->x(), tb->x());

    // The bars learn where they are shown, and OnUpdate tells the add-in.
    EXPECT_GT(updates.count(), 0);
    // The two row numbers are compared with each other and not with the 1 set above, because the
    // bars now report the places where the window shows them.
    EXPECT_EQ(b->RowIndex(), c->RowIndex());
    // Top is measured from the window, so the toolbar's own corner is mapped to the window before
    // comparing.
    EXPECT_EQ(b->Top(), tb->mapTo(window.get(), QPoint()).y());
    EXPECT_GT(b->Width(), 0);

    // The user docks a bar on the left: its Position follows.
    updates.clear();
    // Adding a toolbar that the window already has moves it to the new area, which has the same
    // result as dragging it there. The spy was cleared first, so the updates counted below come
    // from this move.
    window->addToolBar(Qt::LeftToolBarArea, ta);
    settle();
    EXPECT_EQ(a->Position(), msoBarLeft);
    EXPECT_GT(updates.count(), 0);

    // A program moves it to the right dock.
    a->SetPosition(msoBarRight);
    // This is the opposite direction: the position is set on the bar and settle() moves the
    // widget.
    settle();
    EXPECT_EQ(window->toolBarArea(ta), Qt::RightToolBarArea);
}

TEST_F(ExplorerWindowTest, MenusOfTheMenuBarFollowTheirPopups)
{
    CommandBarPtr menuBar = explorer->CommandBars()->Item("Menu Bar");
    CommandBarControlPtr tools = menuBar->FindControl(0, ControlId::ToolsMenu);
    // The popup goes in before the place after Tools, that is, between Tools and Help. This puts
    // it at index 4 of the menu bar's actions, which the rest of the test uses.
    auto top = std::static_pointer_cast<CommandBarPopup>(
        menuBar->Controls()->Add(msoControlPopup, ControlId::Custom, {}, tools->Index() + 1, true));
    top->SetCaption("&Ostrel");
    top->SetTag("Ostrel Menu");
    CommandBarPopupPtr rules = top->Controls()->AddPopup();
    rules->SetCaption("&Rules");
    CommandBarButtonPtr manage = rules->Controls()->AddButton();
    manage->SetCaption("Manage (by &rule)...");
    CommandBarButtonPtr run = rules->Controls()->AddButton();
    run->SetCaption("&Run Rules...");
    // A group begins at this button, so a separator stands before it as long as something visible
    // precedes it. Hiding "Manage" later in the test takes that condition away.
    run->SetBeginGroup(true);
    CommandBarButtonPtr options = top->Controls()->AddButton();
    options->SetCaption("&Options...");
    options->SetBeginGroup(true);
    settle();

    EXPECT_EQ(texts(window->menuBar()->actions()), (QStringList{"&File", "&Edit", "&View", "&Tools", "&Ostrel", "&Help"}));
    QMenu* menu = window->menuBar()->actions().at(4)->menu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(texts(menu->actions()), (QStringList{"&Rules", "-", "&Options..."}));
    QMenu* sub = menu->actions().at(0)->menu();
    ASSERT_TRUE(sub);
    EXPECT_EQ(texts(sub->actions()), (QStringList{"Manage (by &rule)...", "-", "&Run Rules..."}));

    int clicks = 0;
    QObject::connect(run.get(), &CommandBarButton::Click, [&](CommandBarButtonPtr, bool&) { ++clicks; });
    // The menus are named by their captions without the access key marks, and they are opened one
    // after another as a user would do it.
    ASSERT_TRUE(UserInput::ChooseMenu(window.get(), {"Ostrel", "Rules", "Run Rules..."}));
    EXPECT_EQ(clicks, 1);

    // An item hidden after the menu was built is gone the next time it opens.
    manage->SetVisible(false);
    // The path ends at a submenu, so the menus are opened but no command is chosen. They stay open
    // for the checks below.
    ASSERT_TRUE(UserInput::ChooseMenu(window.get(), {"Ostrel", "Rules"}));
    menu = window->menuBar()->actions().at(4)->menu();  // each opening fills the menu anew
    sub = menu->actions().at(0)->menu();
    ASSERT_TRUE(QTest::qWaitFor([sub] { return sub->isVisible(); }, 2000));
    EXPECT_EQ(texts(sub->actions()), (QStringList{"&Run Rules..."})) << "no leading separator";
    // The submenu is closed before its parent, so that no popup is still open when the caption
    // changes.
    QTest::keyClick(sub, Qt::Key_Escape);
    QTest::keyClick(menu, Qt::Key_Escape);
    top->SetCaption("&Ostrel 2");
    settle();
    EXPECT_EQ(window->menuBar()->actions().at(4)->text(), "&Ostrel 2");
}

// Menus are asked for repeatedly, and the handler adds a numbered entry each time. The number
// shows which display an entry was made for.
TEST_F(ExplorerWindowTest, RightClickShowsTheItemContextMenuWithWhatAddinsAdd)
{
    ItemPtr item = profile.addMail(profile.inbox(), "Quarterly figures", "Ann Lee <ann@example.com>");
    window->refresh();
    ASSERT_EQ(window->itemList()->rowCount(), 1);
    window->itemList()->selectRow(0);

    // An add-in adds its entry while the menu is displayed.
    int displays = 0;
    // The counter is captured by reference and increased inside the handler, so the caption tells
    // how often the signal has been raised. The entry is disabled and begins a group, which
    // accounts for the separator before it.
    QObject::connect(profile.application(), &Application::ItemContextMenuDisplay,
                     [&](CommandBarPtr bar, SelectionPtr selection) {
                         ASSERT_TRUE(bar);
                         EXPECT_EQ(selection->Count(), 1);
                         auto entry = bar->Controls()->AddButton();
                         entry->SetCaption(QString("Displayed %1 times").arg(++displays));
                         entry->SetEnabled(false);
                         entry->SetBeginGroup(true);
                     });
    // The caller owns the menu it gets, so it is kept in a unique_ptr. A later reset() builds the
    // next menu before it deletes the one before.
    std::unique_ptr<QMenu> menu(window->itemContextMenu());
    EXPECT_EQ(texts(menu->actions()),
              (QStringList{"&Open", "-", "Mark as Re&ad", "Mark as U&nread", "-", "&Delete", "-", "Displayed 1 times"}));
    EXPECT_FALSE(menu->actions().last()->isEnabled());
    menu->resize(menu->sizeHint());
    SaveScreenshot(menu.get(), "mailhostItemContextMenu");

    // Each display is a fresh menu; the built-in entries act on the selection.
    menu.reset(window->itemContextMenu());
    EXPECT_EQ(menu->actions().last()->text(), "Displayed 2 times");
    ASSERT_TRUE(item->UnRead());
    // Shown where the user right-clicked, then an entry clicked.
    const auto choose = [&](const QString& entry) {
        // popup() returns at once, where exec() would wait for a choice, so the test can go on to
        // choose the entry itself. A new menu is taken for each choice.
        menu.reset(window->itemContextMenu());
        menu->popup(window->itemList()->viewport()->mapToGlobal(QPoint(40, 10)));
        return UserInput::ChooseFrom(menu.get(), {entry});
    };
    ASSERT_TRUE(choose("Mark as Read"));
    EXPECT_FALSE(item->UnRead());
    ASSERT_TRUE(choose("Delete"));
    // Delete moves the message to the deleted items instead of destroying it, and it is looked for
    // there by its subject.
    EXPECT_EQ(TestProfile::subjects(profile.deletedItems()), QStringList{"Quarterly figures"});
}

}  // namespace

// The form is opened twice. All properties of both lists are written down each time, and the two
// records must be equal, so a property lost or altered between saving and loading shows by its
// name.
TEST_F(ExplorerWindowTest, ToolsOpensTheSmartListSamplesFromTheirBags)
{
    QMenu* tools = window->menuBar()->actions().at(3)->menu();
    ASSERT_TRUE(tools);
    EXPECT_TRUE(texts(tools->actions()).contains("Smart List Box &Samples..."));
    QStringList firstOpen;
    // One function does the checks for both openings and fills the list it is given, so the second
    // opening has to meet the same expectations as the first.
    const auto look = [&](frmSmartListSamples& form, QStringList& seen) {
        form.show();
        SaveScreenshot(&form, QStringLiteral("smartlist_samples"));
        SmartListBox* options = form.options();
        EXPECT_EQ(options->Style(), 1);
        EXPECT_EQ(options->ListCount(), 5);
        EXPECT_TRUE(options->Selected(0));
        SmartListBox* grid = form.grid();
        EXPECT_EQ(grid->Columns(), 3);
        EXPECT_TRUE(grid->Headers());
        EXPECT_TRUE(grid->Footers());
        // Each list writes its properties into an empty bag, and the bag's names and values become
        // texts such as "Name=value". A failing comparison then names the property that differs.
        for (SmartListBox* box : {options, grid}) {
            PropertyBag bag;
            box->WriteProperties(bag);
            for (const QString& name : bag.Names())
                seen << name + "=" + bag.ReadProperty(name).toString();
        }
    };
    {
        // The answer has to be registered before runCommand() opens the form, because the form is
        // examined from within that call. The block ends this answerer before the next one is
        // made.
        DialogAnswerer boxes;
        boxes.dialog<frmSmartListSamples>([&](frmSmartListSamples& form) { look(form, firstOpen); });
        window->runCommand(ControlId::SmartListSamples);
    }
    EXPECT_TRUE(QFileInfo::exists(frmSmartListSamples::BagFolder() + "/slbOptions.bag"));
    QStringList secondOpen;
    {
        DialogAnswerer boxes;
        boxes.dialog<frmSmartListSamples>([&](frmSmartListSamples& form) { look(form, secondOpen); });
        window->runCommand(ControlId::SmartListSamples);
    }
    EXPECT_EQ(secondOpen, firstOpen);
}

// The samples' grid filled to 300,000 lines: its footer counts them, and the last line, scrolled
// to by the End key, is drawn in the frame and takes a click.
TEST_F(ExplorerWindowTest, TheSmartListSamplesGridShowsTheLastOfALongList)
{
    DialogAnswerer boxes;
    boxes.dialog<frmSmartListSamples>([&](frmSmartListSamples& form) {
        form.show();
        SmartListBox* grid = form.grid();
        constexpr int kLines = 300'000;
        // Filling starts at the present count, so the sample lines stay and the total is exactly
        // 300,000. Tabs divide the columns: the last line, i = 299999, reads "Message 299999",
        // "Sender 0", "999".
        for (int i = grid->ListCount(); i < kLines; ++i)
            grid->AddItem(QStringLiteral("Message %1\tSender %2\t%3").arg(i).arg(i % 17).arg(i % 1000));
        auto* canvas = grid->findChild<PictureSurface*>(QStringLiteral("ListPicture"));
        auto* frame = grid->findChild<QWidget*>(QStringLiteral("PictureFrame"));
        // The canvas lies inside the frame and can be shifted under it, so the middle of the frame
        // is converted to the canvas's own coordinates. The click also gives the list the keyboard
        // for the End key.
        ASSERT_TRUE(UserInput::ClickAt(canvas, canvas->mapFrom(frame, frame->rect().center())));
        ASSERT_TRUE(UserInput::PressKey(&form, Qt::Key_End));
        QApplication::processEvents();
        EXPECT_EQ(grid->FooterText(0), QStringLiteral("300000 messages"));

        // The last line's band, where the frame shows it, holds the dark ink of its text.
        const int last = kLines - 1;
        // The line's top is divided by 15 to get from the grid's units to pixels. Adding the
        // canvas's place in the frame and taking off the view's origin gives the height at which
        // the line appears in the frame.
        const QPoint place(4, canvas->y() - canvas->ViewOrigin().y() + grid->LineTop(last) / 15);
        // The band starts 4 pixels in and is 8 narrower than the frame, which leaves out the same
        // margin on both sides. It is given in the form's coordinates because the picture below is
        // taken of the whole form.
        const QRect band(frame->mapTo(&form, place), QSize(frame->width() - 8, grid->LineHeight(last) / 15 - 1));
        const QImage shown = form.grab().toImage();
        int ink = 0;
        // Each comparison adds 1 for a dark pixel and 0 for a light one. Asking for more than 20
        // keeps a few stray dark pixels from passing as text. Band and picture match as long as
        // one pixel of the picture is one pixel of the form.
        for (int y = band.top(); y <= band.bottom(); ++y)
            for (int x = band.left(); x <= band.right(); ++x)
                ink += qGray(shown.pixel(x, y)) < 100;
        EXPECT_GT(ink, 20);
        SaveScreenshot(&form, QStringLiteral("smartlist_samples_last_of_300000"));
        // The click goes to the place where the text was found, so drawing and hit testing must
        // agree about the last line.
        ASSERT_TRUE(UserInput::ClickAt(canvas, canvas->mapFrom(&form, band.center())));
        EXPECT_EQ(grid->ListIndex(), last);
    });
    window->runCommand(ControlId::SmartListSamples);
}

TEST_F(ExplorerWindowTest, TheSmartListSamplesSwitchTracingOnAndKeepIt)
{
    // The path is kept outside the block because the file is read after the form has closed, and
    // compared again with the path at the second opening.
    QString traceFile;
    {
        DialogAnswerer boxes;
        boxes.dialog<frmSmartListSamples>([&](frmSmartListSamples& form) {
            form.show();
            auto* trace = form.findChild<QCheckBox*>(QStringLiteral("chkDebugFlag"));
            // Within the lambda a failed ASSERT leaves just the lambda. The test itself goes on
            // after runCommand().
            ASSERT_TRUE(trace);
            EXPECT_FALSE(trace->isChecked());
            UserInput::Click(trace);
            UserInput::Type(form.findChild<QSpinBox*>(QStringLiteral("spnDebugDelay")), "0");
            // Tracing is on by now, so this refresh is recorded. Its entry, with the name of the
            // list, is what the test looks for in the file.
            form.options()->Refresh();
            traceFile = form.options()->TraceFilePath();
            SaveScreenshot(&form, QStringLiteral("smartlist_samples_tracing"));
        });
        window->runCommand(ControlId::SmartListSamples);
    }
    EXPECT_TRUE(FileBytes(traceFile).contains("(slbOptions)  [Refresh]"));
    DialogAnswerer boxes;
    boxes.dialog<frmSmartListSamples>([&](frmSmartListSamples& form) {
        // Nothing is switched on in this second opening, so the tick and the grid's property can
        // only come from what the first one saved.
        EXPECT_TRUE(form.findChild<QCheckBox*>(QStringLiteral("chkDebugFlag"))->isChecked());
        EXPECT_TRUE(form.grid()->property("DebugFlag").toBool());
        // The reopened lists trace their loading into new files.
        EXPECT_NE(form.options()->TraceFilePath(), traceFile);
    });
    window->runCommand(ControlId::SmartListSamples);
}

TEST_F(ExplorerWindowTest, TheSmartListSamplesShowTheGridsDeveloperPanels)
{
    DialogAnswerer boxes;
    boxes.dialog<frmSmartListSamples>([&](frmSmartListSamples& form) {
        form.show();
        // Each pair links a check box of the form with the grid property it switches. The grid is
        // asked by property name, so one loop covers all four.
        const std::pair<const char*, const char*> switches[] = {{"chkDebugLineList", "DebugLineListVisible"},
                                                                {"chkDebugPicList", "DebugPicListVisible"},
                                                                {"chkDebugScrollInfo", "DebugScrollInfoVisible"},
                                                                {"chkDebugWorkarea", "DebugWorkareaVisible"}};
        for (const auto& [name, property] : switches) {
            auto* check = form.findChild<QCheckBox*>(QString::fromLatin1(name));
            ASSERT_TRUE(check) << name;
            // The value is checked before the click as well as after, so a panel that was already
            // visible cannot pass for one the click switched on.
            EXPECT_FALSE(form.grid()->property(property).toBool()) << property;
            UserInput::Click(check);
            EXPECT_TRUE(form.grid()->property(property).toBool()) << property;
        }
        SaveScreenshot(&form, QStringLiteral("smartlist_samples_panels"));
        // A second click on the same box turns the panel off again, this time read through the
        // typed accessor.
        UserInput::Click(form.findChild<QCheckBox*>(QStringLiteral("chkDebugWorkarea")));
        EXPECT_FALSE(form.grid()->DebugWorkareaVisible());
    });
    window->runCommand(ControlId::SmartListSamples);
}

TEST_F(ExplorerWindowTest, TheSmartListSamplesOpenThePropertyPagesOfTheConditionList)
{
    {
        DialogAnswerer boxes;
        boxes.dialog<frmSmartListSamples>([&](frmSmartListSamples& form) {
            form.show();
            EXPECT_EQ(form.options()->Sorted(), 0);
            // The sheet is there as soon as the click returns, as a child of the form, so it can
            // be looked up and used right away.
            UserInput::Click(form.findChild<QPushButton*>(QStringLiteral("cmdProperties")));
            auto* sheet = form.findChild<PropertySheet*>();
            ASSERT_TRUE(sheet);
            // While its property pages are open the control is out of user mode.
            EXPECT_FALSE(form.options()->AmbientUserMode());
            // The pages stand in the control's order.
            QStringList captions;
            for (int i = 0; i < sheet->tabs()->count(); ++i)
                captions << sheet->tabs()->tabText(i);
            EXPECT_EQ(captions, QStringList({"General", "Columns", "Headers/Footers", "Colour", "Fonts"}));
            for (int i = 0; i < sheet->tabs()->count(); ++i) {
                UserInput::ClickTab(sheet->tabs(), i);
                SaveScreenshot(sheet, QStringLiteral("smartlist_samples_page_") + QString::number(i));
            }
            // The loop above left the last page in front, so the page with this option must be
            // brought forward before the click can reach it.
            UserInput::Click(onItsPage(sheet, sheet->findChild<QRadioButton*>(QStringLiteral("SortOption1"))));
            UserInput::Click(onItsPage(sheet, sheet->findChild<QCheckBox*>(QStringLiteral("BoldOption"))));
            auto* colours = sheet->findChild<QComboBox*>(QStringLiteral("ColourSetList"));
            // The colour set is chosen before a colour is clicked, since the row number used below
            // counts within the list as it stands for this set.
            UserInput::Choose(onItsPage(sheet, colours), colours->itemText(0));
            auto* colourList = sheet->findChild<QListWidget*>(QStringLiteral("ColourList"));
            UserInput::ClickItem(colourList, colourList->model()->index(14, 0));  // Aqua
            SaveScreenshot(sheet, QStringLiteral("smartlist_samples_properties"));
            UserInput::Click(sheet->findChild<QPushButton*>(QStringLiteral("cmdOK")));
            EXPECT_EQ(form.options()->Sorted(), 1);
            EXPECT_TRUE(form.options()->FontBold());
            // The colour value has blue in its high byte, then green, then red: 0x00FFFF00 is full
            // blue and green without red, which is aqua. Read as RGB it would be yellow.
            EXPECT_EQ(form.options()->BackColor(), 0x00FFFF00u);
            SaveScreenshot(&form, QStringLiteral("smartlist_samples_with_properties"));
        });
        window->runCommand(ControlId::SmartListSamples);
    }
    DialogAnswerer boxes;
    boxes.dialog<frmSmartListSamples>([&](frmSmartListSamples& form) {
        // These values were set through the pages in the first opening and are not touched here,
        // so they show that the changes were saved with the form.
        EXPECT_EQ(form.options()->Sorted(), 1);
        EXPECT_TRUE(form.options()->FontBold());
        EXPECT_EQ(form.options()->BackColor(), 0x00FFFF00u);
    });
    window->runCommand(ControlId::SmartListSamples);
}

TEST_F(ExplorerWindowTest, TheColumnsPageAddsAColumnThatStaysAfterTheFormIsSaved)
{
    // The count is taken in the first opening and used in both, so it has to outlive the two
    // lambdas. The test thus does not depend on how many columns the sample list starts with.
    int before = 0;
    {
        DialogAnswerer boxes;
        boxes.dialog<frmSmartListSamples>([&](frmSmartListSamples& form) {
            form.show();
            before = form.options()->Columns();
            UserInput::Click(form.findChild<QPushButton*>(QStringLiteral("cmdProperties")));
            auto* sheet = form.findChild<PropertySheet*>();
            ASSERT_TRUE(sheet);
            ASSERT_EQ(sheet->tabs()->tabText(1), QStringLiteral("Columns"));
            UserInput::Click(onItsPage(sheet, sheet->findChild<QPushButton*>(QStringLiteral("NewButton"))));
            UserInput::Click(sheet->findChild<QPushButton*>(QStringLiteral("cmdOK")));
            EXPECT_EQ(form.options()->Columns(), before + 1);
            // Columns are counted from 0, so the former count is the index of the new one: with
            // three columns, 0 to 2, the added one would be 3.
            EXPECT_EQ(form.options()->ColWidth(before), 1000);
        });
        window->runCommand(ControlId::SmartListSamples);
    }
    DialogAnswerer boxes;
    boxes.dialog<frmSmartListSamples>([&](frmSmartListSamples& form) {
        // The second opening must show one column more than at the start, with its width kept,
        // though nothing is added this time.
        EXPECT_EQ(form.options()->Columns(), before + 1);
        EXPECT_EQ(form.options()->ColWidth(before), 1000);
    });
    window->runCommand(ControlId::SmartListSamples);
}
