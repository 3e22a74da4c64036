// The rules list control, the filter dialog and the rules list window over a real rules database.
#include <QApplication>
#include <QPointer>
#include <functional>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "controls/CListViewCtl.h"
#include "controls/CRichEditCtl.h"
#include "controls/dlgGetEmailAddress.h"
#include "controls/UISizeBar.h"
#include "controls/dlgGetInput.h"
#include "controls/dlgGetOption.h"
#include "rulesui/RuleManagerLaunchers.h"
#include "rulesui/RuleEditControl.h"
#include "rulesui/RulesList.h"
#include "rulesui/dlgManageRulesOutlookStyle.h"
#include "rulesui/dlgNewRuleOutlookWizard.h"
#include "rulesui/frmFilterRules.h"
#include "store/classRulesDatabase.h"
#include "testing/DialogAnswerer.h"
#include "testing/EngineFixture.h"
#include "testing/HeldWriteLock.h"
#include "testing/QtPrinters.h"
#include "testing/Screenshot.h"
#include "testing/TextClicks.h"
#include "testing/UserInput.h"

namespace {

struct Spec
{
    QString name;
    QString from;
    QString subject;
    QStringList folders;  // one action row each
    bool enabled = true;
};

class RulesListTest : public ::testing::Test
{
protected:
    classRulesDatabase& db() { return *env.engine().RulesDatabase(); }

    int32_t add(const Spec& s)
    {
        RULE r = NewEmptyRule();
        r.name = s.name;
        r.fromEmail = s.from;
        r.SubjectContains = s.subject;
        r.enabled = s.enabled;
        r.action.ResizeSlots(std::max<int32_t>(1, s.folders.size()));
        r.action.ActionCount = s.folders.size();
        for (int i = 0; i < s.folders.size(); ++i)
            r.action.TargetFolder[i] = s.folders[i];
        EXPECT_TRUE(db().AddUpdateRule(r));
        return r.ID;
    }

    int32_t priority(int32_t id)
    {
        auto rs = db().GetRS("SELECT Priority FROM Rules WHERE ID=?", {id});
        return rs && !rs->Eof() ? rs->Value("Priority").toInt() : -1;
    }

    QList<int32_t> rows(RulesList& list)
    {
        QList<int32_t> ids;
        for (int i = 0; i < list.RuleCount(); ++i) {
            LVITEM item;
            item.mask = LVIF_PARAM;
            item.iItem = i;
            list.ListView()->GetItem(item);
            ids.append(item.lParam);
        }
        return ids;
    }

    QList<int32_t> listed(const RuleFilter& filter)
    {
        RulesList list;
        list.Initialise(&db());
        list.ReadRules(filter);
        return rows(list);
    }

    EngineFixture env;
};

TEST_F(RulesListTest, ListsEachRuleOnceWithAllItsActions)
{
    const int32_t two = add({"Two", "a@x", {}, {"\\\\P\\Inbox\\A", "\\\\P\\Inbox\\B"}});
    const int32_t none = add({"None", "b@x", {}, {}, false});
    RulesList list;
    list.Initialise(&db());
    list.ReadRules();
    EXPECT_EQ(rows(list), (QList<int32_t>{two, none}));
    EXPECT_EQ(list.ListView()->GetItemText(0, 1), "Two: From a@x");
    EXPECT_EQ(list.ListView()->GetItemText(0, 2), "Move to A,Move to B");
    EXPECT_EQ(list.ListView()->GetItemText(1, 2), "blank");
    EXPECT_TRUE(list.ListView()->GetItemChecked(0));
    EXPECT_FALSE(list.ListView()->GetItemChecked(1));

    // Removing a rule takes its whole row; an update of a rule gone meanwhile drops it too.
    list.RemoveRule(two);
    EXPECT_EQ(rows(list), (QList<int32_t>{none}));
    db().DeleteRule(none);
    list.UpdateRule(none);
    EXPECT_EQ(list.RuleCount(), 0);
}

TEST_F(RulesListTest, SummariesFollowTheRule)
{
    RULE r = NewEmptyRule();
    r.name = "N";
    EXPECT_EQ(RulesList::CriteriaSummary(r), "N: ");
    r.name.clear();
    r.toEmail = "me";
    r.BodyContains = "hi";
    EXPECT_EQ(RulesList::CriteriaSummary(r), "to me, containing hi in the body");
    r.action.ResizeSlots(2);
    r.action.ActionCount = 2;
    r.action.TargetFolder = {"\\X", "\\Y"};
    r.action.ChangeImportanceTo[0] = "2";
    r.action.Copy[1] = true;
    EXPECT_EQ(RulesList::ActionsSummary(r), "Move to X...,Copy to Y...");
    r.action.ActionCount = 1;
    r.action.TargetFolder[0].clear();
    r.action.ChangeImportanceTo[0].clear();
    r.action.Delete = true;
    EXPECT_EQ(RulesList::ActionsSummary(r), " (delete)");
}

TEST_F(RulesListTest, FiltersMatchTypedValuesOnlyAsThemselves)
{
    const int32_t pct = add({"100% sure", "a_b@x", "it's", {"\\\\P\\Inbox\\News"}});
    const int32_t plain = add({"1000 sure", "aXb@x", "its AND more", {"\\\\P\\Inbox\\Old", "\\\\P\\Inbox\\Work"}});
    const int32_t off = add({"off", "c@x", "", {}, false});
    using C = RuleCriterion;
    struct Case
    {
        RuleFilter filter;
        QList<int32_t> expected;
    };
    const Case cases[] = {
        {{{{C::RuleName, C::Contains, "0%"}}}, {pct}},
        {{{{C::SentFrom, C::Contains, "a_b"}}}, {pct}},
        {{{{C::EmailSubject, C::IsExactly, "it's"}}}, {pct}},
        {{{{C::EmailSubject, C::IsExactly, "its' OR '1'='1"}}}, {}},
        {{{{C::EmailSubject, C::Contains, " AND "}}}, {plain}},
        {{{{C::RuleName, C::Contains, "[1"}}}, {}},
        // Any action row of the rule counts, and the rule is listed whole.
        {{{{C::FolderName, C::Contains, "Work"}}}, {plain}},
        {{{{C::Enabled, C::No, {}}}}, {off}},
        {{{{C::Enabled, C::Yes, {}}, {C::SentFrom, C::Contains, "c@"}}, false}, {pct, plain, off}},
        {{{{C::Enabled, C::Yes, {}}, {C::SentFrom, C::Contains, "a"}}, true}, {pct, plain}},
        {{}, {pct, plain, off}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(listed(c.filter), c.expected) << RuleCriterionText(c.filter.criteria.value(0)).toStdString();
}

TEST_F(RulesListTest, MovesStoreThePriorityOrder)
{
    QList<int32_t> ids;
    for (int i = 0; i < 4; ++i)
        ids << add({QString("R%1").arg(i), QString("r%1@x").arg(i), {}, {"\\F"}});
    RulesList list;
    list.Initialise(&db());
    list.ReadRules();

    list.MoveItemToTop(3);
    EXPECT_EQ(rows(list), (QList<int32_t>{ids[3], ids[0], ids[1], ids[2]}));
    list.MoveItemToBottom(0);
    list.MoveItemUp(3);
    list.MoveItemUp(0);  // the top row stays
    list.ListView()->SetSelectedItem(0);
    list.MoveItemDown();
    const QList<int32_t> shown = rows(list);
    EXPECT_EQ(shown, (QList<int32_t>{ids[1], ids[0], ids[3], ids[2]}));
    // A fresh read from the database gives the same order.
    EXPECT_EQ(listed({}), shown);
    EXPECT_EQ(list.SelectedRule(), ids[0]);

    // Equal priorities: the row above gets one more, every later rule two more.
    db().RunCommand("UPDATE Rules SET Priority=5");
    db().RunCommand("UPDATE Rules SET Priority=9 WHERE ID=?", {ids[2]});
    list.ReadRules();
    const QList<int32_t> before = rows(list);
    list.MoveItemUp(1);
    EXPECT_EQ(priority(before[1]), 5);
    EXPECT_EQ(priority(before[0]), 6);
    EXPECT_EQ(priority(ids[2]), 11);

    // A rule deleted elsewhere is not stored again by a move; its row goes.
    db().DeleteRule(rows(list)[0]);
    list.MoveItemToTop(0);
    EXPECT_EQ(list.RuleCount(), 3);
    EXPECT_EQ(db().GetRS("SELECT ID FROM Rules")->RecordCount(), 3);
}

TEST_F(RulesListTest, FindNextSearchesForwardWithoutWrapping)
{
    const int32_t a = add({"Alpha", "news@x", {}, {"\\\\P\\Inbox\\Offers"}});
    add({"Beta", "b@x", {}, {"\\F"}});
    const int32_t c = add({"Gamma", "c@x", {}, {"\\\\P\\Inbox\\Offers"}});
    RulesList list;
    list.Initialise(&db());
    list.ReadRules();
    QList<int32_t> selected;
    QObject::connect(&list, &RulesList::RuleSelected, [&](int32_t id) { selected << id; });
    list.FindNext("OFFERS");  // no selection: from the first row
    list.FindNext("offers");
    list.FindNext("offers");  // past the last match: nothing
    list.FindNext("x, containingnothing");
    list.FindNext("@xMove");  // spans the two columns
    EXPECT_EQ(selected, (QList<int32_t>{a, c}));
    EXPECT_EQ(list.SelectedRule(), c);
}

class RulesWindowTest : public RulesListTest
{
protected:
    dlgManageRulesOutlookStyle* open()
    {
        auto* w = new dlgManageRulesOutlookStyle;
        w->ManageRules(env.engine());
        return w;
    }
    static void click(dlgManageRulesOutlookStyle* w, int row)
    {
        QTreeWidget* view = w->RulesList1->ListWidget();
        ASSERT_TRUE(UserInput::ClickItem(view, view->topLevelItem(row)));
    }
    // A click on the check box of a row (its first column).
    static void clickCheckBox(dlgManageRulesOutlookStyle* w, int row)
    {
        QTreeWidget* view = w->RulesList1->ListWidget();
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.rect = view->visualItemRect(view->topLevelItem(row));
        option.rect.setWidth(view->columnWidth(0));
        option.features = QStyleOptionViewItem::HasCheckIndicator;
        const QRect box = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
        ASSERT_TRUE(UserInput::ClickAt(view->viewport(), box.center()));
    }
    // A click on the middle of a link of the description.
    static void clickLink(dlgManageRulesOutlookStyle* w, const QString& name)
    {
        for (const LinkEntry& e : w->RichTextBoxLinks1->Links())
            if (e.LinkName == name)
                return void(ClickTextRange(w->RichTextBoxLinks1->RichEdit()->Box(), e.StartPos, e.EndPos));
        ADD_FAILURE() << "no link " << name.toStdString();
    }
    static void typeAddress(DialogAnswerer& boxes, const QString& text)
    {
        boxes.dialog<dlgGetEmailAddress>([text](dlgGetEmailAddress& d) {
            UserInput::Type(d.txtEmail, text);
            UserInput::Click(d.OKButton);
        });
    }
};

// The window opens on its first rule, selected and described, so that the keys of Edit and
// Delete act on it before any click; with no rule there is nothing for them to act on.
TEST_F(RulesWindowTest, TheWindowOpensOnItsFirstRuleSoEditAndDeleteActAtOnce)
{
    auto* empty = open();
    EXPECT_TRUE(UserInput::Unreachable(empty->cmdChangeRule));
    EXPECT_TRUE(UserInput::Unreachable(empty->cmdDeleteRule));
    EXPECT_EQ(empty->RichTextBoxLinks1->Text(), "");
    empty->close();

    const int32_t a = add({"A", "a@x", {}, {"\\F"}});
    const int32_t b = add({"B", "b@x", {}, {"\\G"}});
    auto* w = open();
    ASSERT_TRUE(UserInput::ActivateWindow(w));
    EXPECT_EQ(w->RulesList1->SelectedRule(), a);
    QTreeWidget* view = w->RulesList1->ListWidget();
    EXPECT_EQ(view->currentItem(), view->topLevelItem(0));
    EXPECT_TRUE(w->RichTextBoxLinks1->Text().contains("a@x")) << w->RichTextBoxLinks1->Text().toStdString();
    SaveScreenshot(w, "dlgManageRulesOutlookStyle-opened");

    DialogAnswerer boxes;
    boxes.dialog<dlgNewRuleOutlookWizard>([](dlgNewRuleOutlookWizard& wizard) {
        EXPECT_TRUE(wizard.RichTextBoxLinks1->Text().contains("a@x")) << wizard.RichTextBoxLinks1->Text().toStdString();
        UserInput::Click(wizard.CancelButton);
    });
    ASSERT_TRUE(UserInput::PressAccessKey(w, Qt::Key_E));
    boxes.verify();
    boxes.messageBox(vbYes).titled("Delete selected rule");
    ASSERT_TRUE(UserInput::PressAccessKey(w, Qt::Key_D));
    EXPECT_EQ(db().GetRule(a).ID, 0);
    EXPECT_EQ(db().GetRule(b).ID, b);
    w->close();
}

TEST_F(RulesWindowTest, CheckBoxesAndTheDescriptionStoreTheRule)
{
    const int32_t a = add({"A", "a@x", {}, {"\\F"}});
    const int32_t b = add({"B", "b@x", {}, {"\\F"}});
    auto* w = open();
    click(w, 0);
    EXPECT_TRUE(w->RichTextBoxLinks1->Text().contains("a@x"));
    EXPECT_TRUE(w->cmdChangeRule->isEnabled());

    clickCheckBox(w, 1);  // not the selected rule
    EXPECT_FALSE(db().GetRule(b).enabled);
    EXPECT_EQ(w->RulesList1->SelectedRule(), a);
    click(w, 0);
    clickCheckBox(w, 0);  // the selected rule
    EXPECT_FALSE(db().GetRule(a).enabled);
    EXPECT_EQ(db().GetRule(a).action.ActionCount, 1);
    EXPECT_TRUE(w->RichTextBoxLinks1->Text().startsWith("Rule is DISABLED"));

    // A changed value in the description is stored and the row rewritten.
    DialogAnswerer boxes;
    typeAddress(boxes, "new@x");
    clickLink(w, "EditFrom");
    EXPECT_EQ(db().GetRule(a).fromEmail, "new@x");
    EXPECT_EQ(w->RulesList1->ListView()->GetItemText(0, 1), "A: From new@x");
    QCoreApplication::processEvents();  // the window is done with its own store before what follows

    // A rule deleted meanwhile is shown no more, and its value opens no editor.
    db().DeleteRule(a);
    boxes.messageBox(vbOK).titled("Rule not found").containing("no longer exists");
    clickLink(w, "EditFrom");
    EXPECT_EQ(db().GetRule(a).ID, 0);
    EXPECT_EQ(w->RulesList1->RuleCount(), 1);
    EXPECT_EQ(w->RichTextBoxLinks1->Text(), "");
    w->close();
}

TEST_F(RulesWindowTest, AClickOnARowShowsTheRulesAsStoredNow)
{
    const int32_t a = add({"A", "a@x", "old", {"\\F"}});
    auto* w = open();
    click(w, 0);
    ASSERT_TRUE(w->RichTextBoxLinks1->Text().contains("old"));
    // Changed and added elsewhere while the window is open.
    RULE changed = db().GetRule(a);
    changed.SubjectContains = "new";
    ASSERT_TRUE(db().AddUpdateRule(changed));
    const int32_t b = add({"B", "b@x", {}, {"\\G"}});
    click(w, 0);
    EXPECT_TRUE(w->RichTextBoxLinks1->Text().contains("contains new")) << w->RichTextBoxLinks1->Text().toStdString();
    EXPECT_EQ(w->RulesList1->ListView()->GetItemText(0, 1), "A: From a@x, containing new in the subject");
    ASSERT_EQ(w->RulesList1->RuleCount(), 2);
    click(w, 1);
    EXPECT_EQ(w->RulesList1->SelectedRule(), b);
    w->close();
}

TEST_F(RulesWindowTest, DeleteAsksAndClearsTheRow)
{
    const int32_t a = add({"A", "a@x", {}, {"\\F", "\\G"}});
    add({"B", "b@x", {}, {"\\F"}});
    auto* w = open();
    click(w, 0);
    DialogAnswerer boxes;
    boxes.messageBox(vbNo).titled("Delete selected rule").containing("Are you sure?");
    UserInput::Click(w->cmdDeleteRule);
    EXPECT_EQ(db().GetRule(a).ID, a);
    boxes.messageBox(vbYes).titled("Delete selected rule");
    UserInput::Click(w->cmdDeleteRule);
    EXPECT_EQ(db().GetRule(a).ID, 0);
    EXPECT_EQ(db().GetRS("SELECT * FROM RuleActions WHERE RuleID=?", {a})->RecordCount(), 0);
    EXPECT_EQ(w->RulesList1->RuleCount(), 1);
    EXPECT_EQ(w->RichTextBoxLinks1->Text(), "");
    EXPECT_TRUE(UserInput::Unreachable(w->cmdDeleteRule));

    // A delete that fails (another program holds the database) says so and keeps the row.
    click(w, 0);
    HeldWriteLock other(db().Connection()->DatabasePath());
    boxes.messageBox(vbYes).titled("Delete selected rule");
    boxes.messageBox(vbOK).titled("Action failed").containing("Failed to delete rule.");
    UserInput::Click(w->cmdDeleteRule);
    EXPECT_EQ(w->RulesList1->RuleCount(), 1);
    w->close();
}

TEST_F(RulesWindowTest, FilterAndFindThroughTheirDialogs)
{
    add({"Quote's", "a@x", {}, {"\\F"}});
    const int32_t b = add({"Other", "b@x", {}, {"\\G"}});
    auto* w = open();
    DialogAnswerer boxes;
    boxes.dialog<frmFilterRules>([](frmFilterRules& d) {
        EXPECT_EQ(d.windowTitle(), "Filter Rules");
        EXPECT_TRUE(d.optMatchAny->isChecked());
        EXPECT_FALSE(d.cmdFind->isEnabled());
        UserInput::Choose(d.comboFieldName, d.comboFieldName->itemText(RuleCriterion::Enabled));
        EXPECT_FALSE(d.txtMatchValue->isEnabled());
        EXPECT_TRUE(d.cmdAddCriteria->isEnabled());
        UserInput::Click(d.cmdAddCriteria);
        UserInput::Choose(d.comboFieldName, d.comboFieldName->itemText(RuleCriterion::RuleName));
        UserInput::Choose(d.comboMatchType, d.comboMatchType->itemText(1));
        UserInput::Type(d.txtMatchValue, "e's");
        UserInput::Click(d.cmdAddCriteria);
        UserInput::Click(d.optMatchAll);
        EXPECT_EQ(d.lstCriteria->item(0)->text(), "Rule is enabled");
        EXPECT_EQ(d.lstCriteria->item(1)->text(), "Rule name contains 'e's'");
        SaveScreenshot(&d, "frmFilterRules");
        UserInput::Click(d.cmdFind);
    });
    UserInput::Click(w->cmdFilter);
    EXPECT_EQ(w->RulesList1->RuleCount(), 1);
    EXPECT_EQ(w->Filter().criteria.size(), 2);

    // Reopened, the dialog shows the filter in force; Cancel keeps it.
    boxes.dialog<frmFilterRules>([](frmFilterRules& d) {
        EXPECT_TRUE(d.optMatchAll->isChecked());
        EXPECT_EQ(d.lstCriteria->count(), 2);
        UserInput::ClickItem(d.lstCriteria, d.lstCriteria->model()->index(1, 0));
        UserInput::Click(d.cmdRemove);
        UserInput::Click(d.cmdCancel);
    });
    UserInput::Click(w->cmdFilter);
    EXPECT_EQ(w->Filter().criteria.size(), 2);
    boxes.dialog<frmFilterRules>([](frmFilterRules& d) {
        UserInput::Click(d.cmdClear);
        UserInput::Click(d.cmdFind);
    });
    UserInput::Click(w->cmdFilter);
    EXPECT_EQ(w->RulesList1->RuleCount(), 2);

    boxes.dialog<dlgGetInput>([](dlgGetInput& d) {
        EXPECT_EQ(d.windowTitle(), "Enter text to find");
        UserInput::Type(d.txtInput, "OTHER");
        UserInput::Click(d.OKButton);
    });
    UserInput::Click(w->cmdFind);
    EXPECT_EQ(w->RulesList1->SelectedRule(), b);
    EXPECT_TRUE(w->cmdFindNext->isEnabled());
    EXPECT_TRUE(w->RichTextBoxLinks1->Text().contains("b@x"));
    w->close();
}

TEST_F(RulesWindowTest, TheSplitterKeepsItsShareAndTheBarItsPlaces)
{
    add({"A", "a@x", {}, {"\\F"}});
    auto* w = open();
    w->resize(700, 400);
    const double share = double(w->UISizeBar1->y()) / w->height();
    w->resize(900, 600);
    EXPECT_NEAR(double(w->UISizeBar1->y()) / w->height(), share, 0.01);
    EXPECT_EQ(w->OKButton->x() + w->OKButton->width(), w->picBottomBar->width());
    const int f = w->cmdFindNext->x() + w->cmdFindNext->width();
    const int centre = w->picPriorityEdit->x() + w->picPriorityEdit->width() / 2;
    EXPECT_NEAR(centre, (f + w->OKButton->x()) / 2, 2);
    EXPECT_EQ(w->picDescription->y(), int(w->UISizeBar1->Bottom()));
    EXPECT_EQ(w->minimumSize(), QSize(580, 300));
    w->resize(640, 420);
    click(w, 0);
    SaveScreenshot(w, "dlgManageRulesOutlookStyle-rules");
    w->close();
}

TEST_F(RulesWindowTest, LinkEditorsKeepToTheColumnAndARefusedSaveIsSaidAndNotShown)
{
    const int32_t a = add({"A", "a@x", {}, {"\\F"}});
    auto* w = open();
    w->show();
    QTreeWidget* view = w->RulesList1->ListWidget();
    ClickItem(view, view->topLevelItem(0));
    ASSERT_TRUE(w->RichTextBoxLinks1->Text().contains("a@x"));
    auto clickFrom = [w] {
        for (const LinkEntry& e : w->RichTextBoxLinks1->Links())
            if (e.LinkName == "EditFrom")
                return ClickTextRange(w->RichTextBoxLinks1->RichEdit()->Box(), e.StartPos, e.EndPos);
        ADD_FAILURE() << "no sender link";
    };
    auto typeAddress = [](const QString& text) {
        return [text](dlgGetEmailAddress& d) {
            UserInput::Type(d.txtEmail, text);
            UserInput::Click(d.OKButton);
        };
    };

    // A value longer than the column keeps, typed or pasted, is refused with the limit named and
    // nothing is stored: cut short it would be an address nobody has.
    const QString tooLong = QString(290, QLatin1Char('b')) + "@example.org";
    ASSERT_EQ(tooLong.size(), 302);
    using Enter = std::function<void(dlgGetEmailAddress&)>;
    const Enter pasteAddress = [tooLong](dlgGetEmailAddress& d) {
        UserInput::Paste(d.txtEmail, tooLong);
        EXPECT_EQ(d.txtEmail->text(), tooLong);
        UserInput::Click(d.OKButton);
    };
    DialogAnswerer boxes;
    for (const Enter& enter : {Enter(typeAddress(tooLong)), pasteAddress}) {
        boxes.dialog<dlgGetEmailAddress>(enter);
        boxes.messageBox(vbOK).titled("Value too long").containing("at most 255 characters");
        clickFrom();
        EXPECT_EQ(boxes.pending(), 0);
        EXPECT_EQ(db().GetRule(a).fromEmail, "a@x");
        EXPECT_TRUE(w->RichTextBoxLinks1->Text().contains("from a@x"));
    }
    const QString longest(255, QLatin1Char('b'));
    boxes.dialog<dlgGetEmailAddress>(typeAddress(longest));
    clickFrom();
    EXPECT_EQ(db().GetRule(a).fromEmail, longest);

    // Another program holds the database's write lock: the save is refused, the window says so
    // and shows the rule as stored, in the description and in the row.
    {
        HeldWriteLock other(db().Connection()->DatabasePath());
        boxes.dialog<dlgGetEmailAddress>(typeAddress("new@x.org"));
        boxes.messageBox(vbOK).titled("Rule not saved").containing("shown as it is stored");
        clickFrom();
    }
    EXPECT_EQ(db().GetRule(a).fromEmail, longest);
    EXPECT_FALSE(w->RichTextBoxLinks1->Text().contains("new@x.org"));
    EXPECT_TRUE(w->RichTextBoxLinks1->Text().contains(longest));
    EXPECT_FALSE(view->topLevelItem(0)->text(1).contains("new@x.org"));
    w->close();
}

TEST_F(RulesWindowTest, ClosedFromOutsideWhileTheImportanceChoiceIsOpenTheChoiceIsDropped)
{
    RULE r = NewEmptyRule();
    r.fromEmail = "a@x";
    GrowRuleActions(r);
    r.action.TargetFolder[0] = "\\F";
    r.action.ChangeImportanceTo[0] = "H";
    ASSERT_TRUE(db().AddUpdateRule(r));

    // Opened as the engine opens it, which holds the window and closes it when the client quits.
    const std::shared_ptr<IManagerWindow> held = LaunchRuleManager(env.engine(), {});
    QPointer<dlgManageRulesOutlookStyle> w;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<dlgManageRulesOutlookStyle*>(top); found && found->isVisible())
            w = found;
    ASSERT_TRUE(w);
    QTreeWidget* view = w->RulesList1->ListWidget();
    ASSERT_TRUE(UserInput::ClickItem(view, view->topLevelItem(0)));

    DialogAnswerer boxes;
    boxes.dialog<dlgGetOption>([&](dlgGetOption& d) {
        EXPECT_EQ(d.windowTitle(), "Change message importance");
        // The choice opens on the stored value.
        QStringList checked;
        for (QRadioButton* option : d.Option1)
            if (option->isChecked())
                checked << option->text();
        EXPECT_EQ(checked, QStringList{"High"});
        SaveScreenshot(&d, "dlgGetOption-importance");
        held->Close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(w);
        EXPECT_FALSE(d.isVisible()) << "the choice outlived its window";
    });
    ASSERT_TRUE(ClickText(w->RichTextBoxLinks1->RichEdit()->Box(), "high importance"));
    EXPECT_EQ(boxes.pending(), 0);
    EXPECT_FALSE(held->IsOpen());
    EXPECT_EQ(db().GetRule(r.ID).action.ChangeImportanceTo.value(0), "H");
}

TEST_F(RulesWindowTest, AWizardEditTheDatabaseRefusesIsSaidAndTheWindowShowsTheStoredRule)
{
    const int32_t a = add({"A", "a@x", {}, {"\\F"}});
    auto* w = open();
    w->show();
    QTreeWidget* view = w->RulesList1->ListWidget();
    ClickItem(view, view->topLevelItem(0));
    std::optional<HeldWriteLock> other;
    DialogAnswerer boxes;
    boxes.dialog<dlgNewRuleOutlookWizard>([&](dlgNewRuleOutlookWizard& d) {
        UserInput::Click(d.cmdNext);
        UserInput::Click(d.cmdNext);
        UserInput::Type(d.txtRuleName, "Renamed");
        other.emplace(db().Connection()->DatabasePath());
        UserInput::Click(d.OKButton);
    });
    boxes.messageBox(vbOK).titled("Rule not saved");
    UserInput::Click(w->cmdChangeRule);
    other.reset();
    EXPECT_EQ(db().GetRule(a).name, "A");
    EXPECT_EQ(w->RichTextBoxLinks1->ActiveRule().name, "A");
    EXPECT_TRUE(view->topLevelItem(0)->text(1).startsWith("A:")) << view->topLevelItem(0)->text(1).toStdString();
    w->close();
}

}  // namespace
