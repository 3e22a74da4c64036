// The rule groups window and its commands over a real rules database.
#include <QAction>
#include <QLineEdit>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "controls/CRichEditCtl.h"
#include "controls/dlgGetInput.h"
#include "controls/sProgbar.h"
#include "core/modRegistrySettings.h"
#include "rulesui/RuleEditControl.h"
#include "rulesui/frmManageRuleGroups.h"
#include "store/classRulesDatabase.h"
#include "testing/DialogAnswerer.h"
#include "testing/EngineFixture.h"
#include "testing/HeldWriteLock.h"
#include "testing/QtPrinters.h"
#include "testing/Screenshot.h"
#include "testing/TextClicks.h"
#include "testing/UserInput.h"

namespace {

// Each test puts groups and rules straight into the database, opens the window on the same engine,
// works it with real clicks and keys, and then checks both the tree and the stored rows.
// GoogleTest builds a new fixture object for each test, so env is constructed afresh every time.
class RuleGroupsTest : public ::testing::Test
{
protected:
    classRulesDatabase& db() { return *env.engine().RulesDatabase(); }

    // The ID must be read straight after the insert, before another insert changes what GetLastID
    // gives. Names need not be unique: two calls with "Twin" make two groups.
    int32_t group(const QString& name)
    {
        db().RunCommand("INSERT INTO Groups (Name, Description) VALUES (?, '')", {name});
        return db().GetLastID();
    }

    // Stores a rule and returns the ID that AddUpdateRule wrote into it. Without `from` the sender
    // is made from the name, so "Three" gets "three@x", which the tests look for in the
    // description. A groupID of 0 means no group.
    int32_t rule(const QString& name, int32_t groupID, int actions = 1, QString from = {})
    {
        RULE r = NewEmptyRule();
        r.name = name;
        r.fromEmail = from.isEmpty() ? name.toLower() + "@x" : from;  // identical rules would be one
        r.GroupID = groupID;
        // One slot is kept even for a rule with no actions, while ActionCount still says 0. With
        // three actions the folders become \\P\F0, \\P\F1 and \\P\F2.
        r.action.ResizeSlots(std::max(1, actions));
        r.action.ActionCount = actions;
        for (int i = 0; i < actions; ++i)
            r.action.TargetFolder[i] = QString("\\\\P\\F%1").arg(i);
        // An EXPECT, because an ASSERT can't be used in a function that returns a value.
        EXPECT_TRUE(db().AddUpdateRule(r));
        return r.ID;
    }

    // What is in the database before this call is in the tree at once. Rules stored later get
    // their nodes only when the window reloads, and several tests depend on that gap.
    frmManageRuleGroups* open()
    {
        auto* w = new frmManageRuleGroups;
        w->ManageRuleGroups(env.engine());
        return w;
    }

    // Direct children only, in tree order. The node must exist: GroupNode gives null for a group
    // that isn't in the tree, and that would be dereferenced here.
    static QStringList texts(const QTreeWidgetItem* node)
    {
        QStringList out;
        for (int i = 0; i < node->childCount(); ++i)
            out << node->child(i)->text(0);
        return out;
    }
    static QStringList roots(frmManageRuleGroups* w)
    {
        QStringList out;
        for (int i = 0; i < w->tvwRuleGroups->topLevelItemCount(); ++i)
            out << w->tvwRuleGroups->topLevelItem(i)->text(0);
        return out;
    }
    // Hidden entries are left out, so a position in this list matches the index in mnuAddToGroup
    // only while the visible entries come first.
    static QStringList quick(frmManageRuleGroups* w)
    {
        QStringList out;
        for (QAction* a : w->mnuAddToGroup)
            if (a->isVisible())
                out << a->text();
        return out;
    }
    static void click(frmManageRuleGroups* w, QTreeWidgetItem* node, Qt::MouseButton button = Qt::LeftButton)
    {
        // A failed ASSERT leaves only this helper. The calling test goes on, with the failure
        // recorded.
        ASSERT_NE(node, nullptr);
        ClickItem(w->tvwRuleGroups, node, button);
    }
    static void select(frmManageRuleGroups* w, QTreeWidgetItem* node) { click(w, node); }
    // A click on an entry of a menu that is open.
    static void choose(QMenu* menu, QAction* entry)
    {
        // The menu may open only once events are handled, and its entries can be hit only while it
        // is shown, hence the wait of up to two seconds.
        ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000)) << menu->objectName().toStdString();
        UserInput::ClickAt(menu, menu->actionGeometry(entry).center());
    }
    // The rule's menu opened with a right click on its node, then one of its "Add to group"
    // entries (the quick groups, then "Other...") chosen.
    static void addToGroup(frmManageRuleGroups* w, int32_t ruleID, QAction* entry)
    {
        // The submenu opens by a click on its own entry in the rule's menu, so both menus must be
        // up before the group entry is clicked. The entry must be visible too.
        click(w, w->RuleNode(ruleID), Qt::RightButton);
        choose(w->MenuRulePopup, w->mnuAddToGroupMenu->menuAction());
        choose(w->mnuAddToGroupMenu, entry);
    }

    EngineFixture env;
};

TEST_F(RuleGroupsTest, TheTreeListsEveryRuleOnceUnderItsGroup)
{
    // Beta is stored before Alpha, so the expected order Alpha, Beta shows that the tree sorts by
    // name and not by ID.
    const int32_t beta = group("Beta");
    const int32_t alpha = group("Alpha");
    const int32_t gone = group("Gone");
    rule("Three", alpha, 3);
    // A rule with neither name nor actions: its node has to take its text from the rule's
    // description, which begins "On arrival,".
    rule("", 0, 0, "bare@x");
    rule("Orphan", gone);
    rule("B1", beta);
    // Deleted only after Orphan was put into it, so Orphan keeps the ID of a group that no longer
    // exists. It must still be listed, under "No Group".
    db().RunCommand("DELETE FROM Groups WHERE ID=?", {gone});
    auto* w = open();
    EXPECT_EQ(roots(w), (QStringList{"No Group", "Alpha", "Beta"}));
    EXPECT_EQ(texts(w->GroupNode(alpha)), QStringList{"Three"});
    const QStringList loose = texts(w->GroupNode(0));
    ASSERT_EQ(loose.size(), 2);
    EXPECT_TRUE(loose[0].startsWith("On arrival,")) << loose[0].toStdString();
    EXPECT_EQ(loose[1], "Orphan");
    EXPECT_EQ(quick(w), (QStringList{"Alpha", "Beta"}));
    EXPECT_FALSE(w->ProgressBar1->isVisible());
    EXPECT_TRUE(w->OKButton->isVisible());

    click(w, w->GroupNode(alpha)->child(0));
    EXPECT_TRUE(w->RichTextBoxLinks1->Text().contains("three@x"));
    w->resize(700, 420);
    SaveScreenshot(w, "frmManageRuleGroups-tree");
    // Going from a rule to a group must replace the rule's description with the prompt, not leave
    // the old text standing.
    click(w, w->GroupNode(0));
    EXPECT_EQ(w->RichTextBoxLinks1->Text(), "Select a rule to see description.");
    w->close();
}

// The question has three answers: Cancel changes nothing, No deletes the group and moves its rules
// to no group, and Yes deletes the rules with it. Each is tried on a group that has rules.
TEST_F(RuleGroupsTest, DeletingAGroupIsAllOrNothing)
{
    const int32_t empty = group("Empty");
    const int32_t keep = group("Keep");
    const int32_t drop = group("Drop");
    const int32_t k1 = rule("K1", keep), k2 = rule("K2", keep);
    const int32_t d1 = rule("D1", drop, 2);
    auto* w = open();
    DialogAnswerer boxes;

    select(w, w->GroupNode(empty));
    UserInput::Click(w->cmdDeleteGroup);  // no rules: no question
    EXPECT_EQ(w->GroupNode(empty), nullptr);

    select(w, w->GroupNode(keep));
    // The answer is queued before the click because the box is modal and holds the click up until
    // it is answered. After Cancel the group is still selected, so the next click needs no new
    // selection.
    boxes.messageBox(vbCancel).titled("Delete Group");
    UserInput::Click(w->cmdDeleteGroup);
    boxes.messageBox(vbNo).titled("Delete Group").containing("Select No to delete the group");
    UserInput::Click(w->cmdDeleteGroup);
    EXPECT_EQ(w->GroupNode(keep), nullptr);
    EXPECT_EQ(texts(w->GroupNode(0)), (QStringList{"K1", "K2"}));
    EXPECT_EQ(db().GetRule(k1).GroupID, 0);
    EXPECT_EQ(db().GetRule(k2).GroupID, 0);

    // A group deleted elsewhere meanwhile: nothing of the delete is kept and the tree stays.
    select(w, w->GroupNode(drop));
    // The row goes behind the window's back: the tree still has the node, and the delete finds no
    // group to remove.
    db().RunCommand("DELETE FROM Groups WHERE ID=?", {drop});
    boxes.messageBox(vbYes).titled("Delete Group");
    boxes.messageBox(vbOK).titled("Action failed").containing("Failed to delete group.");
    UserInput::Click(w->cmdDeleteGroup);
    // GetRule gives ID 0 for a rule that isn't stored, so an equal ID means D1 survived although
    // Yes asked for its deletion.
    EXPECT_EQ(db().GetRule(d1).ID, d1);
    EXPECT_NE(w->GroupNode(drop), nullptr);

    // The same ID is put back so that the node still in the tree names a real group again, and the
    // same click now succeeds.
    db().RunCommand("INSERT INTO Groups (ID, Name, Description) VALUES (?, 'Drop', '')", {drop});
    boxes.messageBox(vbYes).titled("Delete Group");
    UserInput::Click(w->cmdDeleteGroup);
    EXPECT_EQ(db().GetRule(d1).ID, 0);
    // D1 was made with two actions. Their rows must go with the rule.
    EXPECT_EQ(db().GetRS("SELECT * FROM RuleActions WHERE RuleID=?", {d1})->RecordCount(), 0);
    EXPECT_EQ(w->GroupNode(drop), nullptr);
    EXPECT_EQ(w->RuleNode(d1), nullptr);

    // The no-group node is left alone.
    select(w, w->GroupNode(0));
    UserInput::Click(w->cmdDeleteGroup);
    EXPECT_NE(w->GroupNode(0), nullptr);
    w->close();
}

TEST_F(RuleGroupsTest, QuickEntriesKeepTheirGroupsApart)
{
    // Written before the window opens, since the quick entries are built from this setting then.
    // It names a group that isn't in the database.
    WriteSetting("Manage Groups", "Group Cache", "Missing");
    const int32_t first = group("Twin");
    const int32_t second = group("Twin");
    const int32_t r = rule("R", 0);
    auto* w = open();
    // The cached name comes first and the stored groups fill up behind it, so index 1 is the first
    // Twin and index 2 the second.
    EXPECT_EQ(quick(w), (QStringList{"Missing", "Twin", "Twin"}));
    DialogAnswerer boxes;

    // "Missing" stands for no stored group, so choosing it must end in this message and leave the
    // rule where it is.
    boxes.messageBox(vbOK).titled("Action not taken").containing("error occurred finding group");
    addToGroup(w, r, w->mnuAddToGroup[0]);
    // Both entries read "Twin", so a lookup by name couldn't tell them apart. Entry 2 must reach
    // the second group and entry 1 the first.
    addToGroup(w, r, w->mnuAddToGroup[2]);
    EXPECT_EQ(db().GetRule(r).GroupID, second);
    EXPECT_EQ(w->RuleNode(r)->parent(), w->GroupNode(second));
    addToGroup(w, r, w->mnuAddToGroup[1]);
    EXPECT_EQ(db().GetRule(r).GroupID, first);
    EXPECT_EQ(texts(w->GroupNode(second)), QStringList{});
    w->close();
}

// Six groups for five quick entries: at the start A to E are shown and F is not.
TEST_F(RuleGroupsTest, OtherGroupMovesTheRuleAndTheEntryToTheFront)
{
    QList<int32_t> ids;
    for (const char* name : {"A", "B", "C", "D", "E", "F"})
        ids << group(name);
    const int32_t r = rule("R", 0);
    auto* w = open();
    int32_t answer = ids[2];
    // The answer is captured by reference, so each later assignment decides what the next
    // "Other..." gives back.
    w->ChooseGroup = [&](int32_t) { return answer; };
    w->mnuAddToGroupOther->setVisible(true);
    addToGroup(w, r, w->mnuAddToGroupOther);
    EXPECT_EQ(db().GetRule(r).GroupID, ids[2]);
    // C was already among the five, so it only moves to the front and nothing drops out.
    EXPECT_EQ(quick(w), (QStringList{"C", "A", "B", "D", "E"}));
    answer = ids[5];
    addToGroup(w, r, w->mnuAddToGroupOther);
    // F is new to the list: it takes the front, the others move back one place and E, the last,
    // drops out.
    EXPECT_EQ(quick(w), (QStringList{"F", "C", "A", "B", "D"}));
    // Zero takes the rule out of its group. There is no group to remember, so the quick entries
    // stay as they were.
    answer = 0;
    addToGroup(w, r, w->mnuAddToGroupOther);
    EXPECT_EQ(w->RuleNode(r)->parent(), w->GroupNode(0));
    EXPECT_EQ(quick(w), (QStringList{"F", "C", "A", "B", "D"}));
    w->close();
}

TEST_F(RuleGroupsTest, RulesAreDeletedEditedAndMadeFromTheWindow)
{
    const int32_t g = group("G");
    const int32_t a = rule("A", g, 2);
    const int32_t b = rule("B", g);
    auto* w = open();
    select(w, w->RuleNode(a));
    // No dialog answer is set up at this point: deleting a single rule is expected to go through
    // without a question.
    UserInput::Click(w->cmdDeleteRule);
    EXPECT_EQ(db().GetRule(a).ID, 0);
    EXPECT_EQ(w->RuleNode(a), nullptr);
    EXPECT_EQ(w->RichTextBoxLinks1->Text(), "");

    // A rule deleted elsewhere: the window says so and drops its node.
    select(w, w->RuleNode(b));
    // The node stays in the tree after this, so the Edit click below works on a rule that is gone.
    db().DeleteRule(b);
    DialogAnswerer boxes;
    boxes.messageBox(vbOK).containing("no longer exists");
    UserInput::Click(w->cmdChangeRule);
    EXPECT_EQ(w->RuleNode(b), nullptr);

    // Stands in for the wizard and stores the rule itself. The rule keeps the group of an empty
    // rule, so its node is expected under "No Group".
    w->NewRuleWizard = [](classRulesDatabase& db) {
        RULE r = NewEmptyRule();
        r.name = "New";
        r.fromEmail = "n@x";
        db.AddUpdateRule(r);
        return r;
    };
    UserInput::Click(w->cmdNewRule);
    ASSERT_EQ(texts(w->GroupNode(0)), QStringList{"New"});
    select(w, w->GroupNode(0)->child(0));
    // The rule comes in as const, so a copy is changed, stored and returned. The window must then
    // move the node from "No Group" to G.
    w->EditRuleWizard = [g](const RULE& r, classRulesDatabase& db) {
        RULE changed = r;
        changed.GroupID = g;
        db.AddUpdateRule(changed);
        return changed;
    };
    UserInput::Click(w->cmdChangeRule);
    EXPECT_EQ(texts(w->GroupNode(g)), QStringList{"New"});
    EXPECT_EQ(texts(w->GroupNode(0)), QStringList{});
    w->close();
}

TEST_F(RuleGroupsTest, AMovedRuleStaysTheCurrentRuleSoDeleteTakesIt)
{
    const int32_t g = group("G");
    // B lies between two neighbours. If moving its node let the selection slip to A or C, the
    // delete that follows would take the wrong rule, and the checks on both would show it.
    const int32_t a = rule("A", 0), b = rule("B", 0), c = rule("C", 0);
    auto* w = open();
    w->show();

    // Add to group, from the rule's menu.
    click(w, w->RuleNode(b));
    click(w, w->RuleNode(b), Qt::RightButton);
    choose(w->MenuRulePopup, w->mnuAddToGroupMenu->menuAction());
    choose(w->mnuAddToGroupMenu, w->mnuAddToGroup[0]);
    ASSERT_EQ(db().GetRule(b).GroupID, g);
    // Delete works on the current item, so the moved node must be current again before the button
    // is clicked.
    EXPECT_EQ(w->tvwRuleGroups->currentItem(), w->RuleNode(b));
    EXPECT_TRUE(w->RichTextBoxLinks1->Text().contains("b@x"));
    UserInput::Click(w->cmdDeleteRule);
    EXPECT_EQ(db().GetRule(b).ID, 0);
    EXPECT_EQ(db().GetRule(a).ID, a);
    EXPECT_EQ(db().GetRule(c).ID, c);

    // A group changed in Edit Rule.
    w->EditRuleWizard = [g](const RULE& r, classRulesDatabase& db) {
        RULE changed = r;
        changed.GroupID = g;
        db.AddUpdateRule(changed);
        return changed;
    };
    // The same check by the other way a rule can change its group. A is moved and deleted, and C
    // must remain.
    click(w, w->RuleNode(a));
    UserInput::Click(w->cmdChangeRule);
    ASSERT_EQ(db().GetRule(a).GroupID, g);
    EXPECT_EQ(w->tvwRuleGroups->currentItem(), w->RuleNode(a));
    UserInput::Click(w->cmdDeleteRule);
    EXPECT_EQ(db().GetRule(a).ID, 0);
    EXPECT_EQ(db().GetRule(c).ID, c);
    w->close();
}

// The context-menu key and Shift+F10 open the menu of the node the keys selected, just below it,
// and the description follows that selection.
TEST_F(RuleGroupsTest, TheKeysSelectANodeAndOpenItsMenu)
{
    const int32_t g = group("G");
    const int32_t a = rule("A", g), b = rule("B", g);
    auto* w = open();
    w->show();
    // Takes the ID of the rule the Edit command opened, which proves that the menu acted on the
    // node the keys had reached.
    int32_t edited = 0;
    w->EditRuleWizard = [&edited](const RULE& r, classRulesDatabase&) {
        edited = r.ID;
        return r;
    };
    struct Row {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    for (const Row& row : {Row{"menu key", Qt::Key_Menu, Qt::NoModifier}, Row{"Shift+F10", Qt::Key_F10, Qt::ShiftModifier}}) {
        SCOPED_TRACE(row.name);
        // Each pass starts from A, so that Down has to move the selection to B by key alone.
        click(w, w->RuleNode(a));
        UserInput::PressKey(w, Qt::Key_Down);
        QCoreApplication::processEvents();
        ASSERT_EQ(w->tvwRuleGroups->currentItem(), w->RuleNode(b));
        EXPECT_TRUE(w->RichTextBoxLinks1->Text().contains("b@x")) << w->RichTextBoxLinks1->Text().toStdString();

        // Cleared so that the second pass can't succeed on the ID left by the first.
        edited = 0;
        if (row.key == Qt::Key_Menu)
            UserInput::PressContextMenuKey(w);
        else
            UserInput::PressKey(w, row.key, row.modifiers);
        ASSERT_TRUE(QTest::qWaitFor([w] { return w->MenuRulePopup->isVisible(); }, 2000));
        const QRect node = w->tvwRuleGroups->visualItemRect(w->RuleNode(b));
        // The node's rectangle is in viewport coordinates and the menu's in screen coordinates, so
        // the corner is mapped before the two are compared, with two pixels to spare.
        const QPoint below = w->tvwRuleGroups->viewport()->mapToGlobal(node.bottomLeft());
        EXPECT_NEAR(w->MenuRulePopup->geometry().top(), below.y(), 2);
        SaveScreenshot(w, QStringLiteral("frmManageRuleGroups-menu-key"));
        UserInput::ChooseByKeys(w->MenuRulePopup, {"Edit..."});
        QCoreApplication::processEvents();
        EXPECT_EQ(edited, b);
    }

    // A group node opens the group's menu.
    click(w, w->GroupNode(g));
    UserInput::PressContextMenuKey(w);
    ASSERT_TRUE(QTest::qWaitFor([w] { return w->MenuGroupPopup->isVisible(); }, 2000));
    EXPECT_EQ(w->mnuDeleteGroup->text(), "Delete Group...");
    // The menu is closed before the window, and its hiding is waited for.
    UserInput::PressKey(w->MenuGroupPopup, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([w] { return !w->MenuGroupPopup->isVisible(); }, 2000));
    w->close();
}

TEST_F(RuleGroupsTest, AGroupWhoseRulesCameAfterTheWindowOpenedIsNotDeletedWithThemUnasked)
{
    const int32_t g = group("G");
    const int32_t h = group("H");
    auto* w = open();
    w->show();
    // Rules put into the groups after the tree was filled: their nodes show no children.
    const int32_t late = rule("Late", g);
    const int32_t later = rule("Later", h);
    // Makes sure the tree knows nothing of the late rules, since otherwise the question below
    // would prove nothing.
    ASSERT_EQ(w->GroupNode(g)->childCount(), 0);

    DialogAnswerer boxes;
    // The question must come although the node has no children, so it has to rest on the rules in
    // the database and not on the tree.
    boxes.messageBox(vbNo).titled("Delete Group").containing("Select No to delete the group");
    click(w, w->GroupNode(g));
    UserInput::Click(w->cmdDeleteGroup);
    EXPECT_EQ(w->GroupNode(g), nullptr);
    EXPECT_EQ(db().GetRule(late).GroupID, 0);
    // Late had no node before. It gets one under "No Group" once its group is deleted.
    EXPECT_EQ(w->RuleNode(late)->parent(), w->GroupNode(0));

    boxes.messageBox(vbYes).titled("Delete Group");
    click(w, w->GroupNode(h));
    UserInput::Click(w->cmdDeleteGroup);
    EXPECT_EQ(w->GroupNode(h), nullptr);
    EXPECT_EQ(db().GetRule(later).ID, 0);
    // Yes on H must take only H's own rule. Late, by now in no group, stays.
    EXPECT_EQ(db().GetRule(late).ID, late);
    w->close();
}

TEST_F(RuleGroupsTest, AChangeTheDatabaseRefusesIsSaidAndTheDescriptionShowsTheStoredRule)
{
    RULE r = NewEmptyRule();
    r.fromEmail = "a@x";
    r.SubjectContains = "old";
    r.action.ActionCount = 1;
    r.action.TargetFolder[0] = "\\\\P\\F";
    ASSERT_TRUE(db().AddUpdateRule(r));
    auto* w = open();
    w->show();
    click(w, w->RuleNode(r.ID));
    ASSERT_TRUE(w->RichTextBoxLinks1->Text().contains("old"));

    // Another holder of the write lock on the same database file, kept to the end of the test: the
    // edit can be read and shown but not stored.
    HeldWriteLock other(db().Connection()->DatabasePath());
    DialogAnswerer boxes;
    // Answers are queued in the order the dialogs come: first the input for the new text, then the
    // message that it wasn't saved.
    boxes.dialog<dlgGetInput>([](dlgGetInput& d) {
        UserInput::Type(d.txtInput, "new");
        UserInput::Click(d.OKButton);
    });
    boxes.messageBox(vbOK).titled("Rule not saved");
    ASSERT_TRUE(ClickText(w->RichTextBoxLinks1->RichEdit()->Box(), "old"));
    // The old text must stand in all three places: the stored rule, the control's own copy and the
    // description on screen.
    EXPECT_EQ(db().GetRule(r.ID).SubjectContains, "old");
    EXPECT_EQ(w->RichTextBoxLinks1->ActiveRule().SubjectContains, "old");
    EXPECT_TRUE(w->RichTextBoxLinks1->Text().contains("contains old"));
    w->close();
}

TEST_F(RuleGroupsTest, TheWindowEditsTheRuleAsStoredAndListsRulesMadeMeanwhile)
{
    const int32_t g = group("G");
    RULE r = NewEmptyRule();
    r.fromEmail = "a@x";
    r.SubjectContains = "old";
    r.GroupID = g;
    GrowRuleActions(r);
    r.action.TargetFolder[0] = "\\\\P\\Gone";
    ASSERT_TRUE(db().AddUpdateRule(r));
    auto* w = open();
    click(w, w->RuleNode(r.ID));
    QTextBrowser* description = w->RichTextBoxLinks1->RichEdit()->Box();
    ASSERT_TRUE(description->toPlainText().contains("Gone"));

    // Elsewhere (the pipeline's wizard) the folder is mended and another rule is made.
    RULE mended = db().GetRule(r.ID);
    // Stored without telling the window, whose description still says "Gone".
    mended.action.TargetFolder[0] = "\\\\P\\Found";
    ASSERT_TRUE(db().AddUpdateRule(mended));
    const int32_t other = rule("Other", g);

    // A link edit starts from the stored rule and keeps the mend.
    DialogAnswerer boxes;
    boxes.dialog<dlgGetInput>([](dlgGetInput& d) {
        UserInput::Type(d.txtInput, "new");
        UserInput::Click(d.OKButton);
    });
    ASSERT_TRUE(ClickText(description, "old"));
    // Nothing pending means that the input dialog really came up and was answered.
    EXPECT_EQ(boxes.pending(), 0);
    EXPECT_EQ(db().GetRule(r.ID).SubjectContains, "new");
    // An edit based on the copy loaded when the rule was clicked would write "Gone" back over the
    // mended folder.
    EXPECT_EQ(db().GetRule(r.ID).action.TargetFolder.value(0), "\\\\P\\Found");
    EXPECT_TRUE(description->toPlainText().contains("Found"));
    EXPECT_EQ(w->tvwRuleGroups->currentItem(), w->RuleNode(r.ID));
    ASSERT_NE(w->RuleNode(other), nullptr) << "the rule made meanwhile is listed";
    EXPECT_EQ(w->RuleNode(other)->parent(), w->GroupNode(g));

    // Rules made while the user was elsewhere are listed when the user comes back.
    QWidget mail;
    // A second window takes the activation away, so that returning to the rules window activates
    // it anew, which is what triggers the reload.
    mail.show();
    ASSERT_TRUE(UserInput::ActivateWindow(&mail));
    const int32_t later = rule("Later", 0);
    ASSERT_EQ(w->RuleNode(later), nullptr);
    ASSERT_TRUE(UserInput::ActivateWindow(w));
    ASSERT_NE(w->RuleNode(later), nullptr);
    EXPECT_EQ(w->RuleNode(later)->parent(), w->GroupNode(0));
    // Reloading the tree must not lose the user's place: the rule selected before is still
    // current.
    EXPECT_EQ(w->tvwRuleGroups->currentItem(), w->RuleNode(r.ID));
    SaveScreenshot(w, "frmManageRuleGroups-reloaded");
    w->close();
}

}  // namespace
