// The rules wizard: ticking conditions and actions, values chosen through the description's links,
// Finish's checks, Cancel, and groups chosen by their identifier.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QApplication>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include "controls/CRichEditCtl.h"
#include "controls/dlgGetEmailAddress.h"
#include "rulesui/RuleEditControl.h"
#include "rulesui/dlgNewGroup.h"
#include "rulesui/dlgNewRuleOutlookWizard.h"
#include "smartlist/SmartListBox.h"
#include "store/classRulesDatabase.h"
#include "testing/DialogAnswerer.h"
#include "testing/EngineFixture.h"
#include "testing/QtPrinters.h"
#include "testing/Screenshot.h"
#include "testing/UserInput.h"

namespace {

using Wizard = dlgNewRuleOutlookWizard;

// Runs the wizard against a database of its own. The wizard is modal, so AddRule and EditRule
// don't return until it closes; each test therefore first queues a script on a DialogAnswerer,
// then makes the call, and checks the stored rule afterwards.
class RuleWizardTest : public ::testing::Test
{
protected:
    classRulesDatabase& db() { return *env.engine().RulesDatabase(); }
    // Inserts with plain SQL, so two groups may share a name. The name is a bound parameter, which
    // lets an apostrophe through unescaped. GetLastID must directly follow the insert, as another
    // insert would change its answer.
    int32_t AddGroup(const QString& name)
    {
        db().RunCommand("INSERT INTO Groups (Name, Description) VALUES (?, '')", {name});
        return db().GetLastID();
    }
    // -1 stands for a query that gave no recordset, to tell it from an empty table's 0.
    int RuleCount()
    {
        Jet::RecordsetPtr rs = db().GetRS("SELECT ID FROM Rules");
        return rs ? rs->RecordCount() : -1;
    }
    // A click on the text of a line of the check list: the tick toggles, then the list reports
    // the click.
    static void Tick(Wizard& w, int row)
    {
        QWidget* canvas = w.slbOptions->findChild<QWidget*>(QStringLiteral("ListPicture"));
        ASSERT_NE(canvas, nullptr);
        const bool before = w.slbOptions->Selected(row);
        constexpr int kTwipsPerPixel = 15;
        // The list measures in twips and the mouse in pixels. A line at 300 twips that is 240 high
        // has its middle at 420, which is pixel 28.
        const int y = (w.slbOptions->LineTop(row) + w.slbOptions->LineHeight(row) / 2) / kTwipsPerPixel;
        ASSERT_TRUE(UserInput::ClickAt(canvas, QPoint(40, y)));
        // Catches a click that missed the line here, with its row, instead of in a later check. A
        // failed ASSERT above leaves just this helper; the calling script goes on.
        EXPECT_NE(w.slbOptions->Selected(row), before) << "line " << row;
    }
    // Looks the link up in the description as it stands now, because each redraw can move the
    // positions. A name that isn't there fails the test instead of clicking elsewhere.
    static void ClickLink(Wizard& w, const QString& name)
    {
        for (const LinkEntry& e : w.RichTextBoxLinks1->Links())
            if (e.LinkName == name)
                return void(UserInput::ClickTextRange(w.RichTextBoxLinks1->RichEdit()->Box(), e.StartPos, e.EndPos));
        ADD_FAILURE() << "no link " << name.toStdString();
    }
    // Queues the answer for the next address dialog, so it has to be called before the ClickLink
    // that opens it. The address is captured by value because the lambda runs after this function
    // has returned.
    static void Address(DialogAnswerer& boxes, const QString& address)
    {
        boxes.dialog<dlgGetEmailAddress>([address](dlgGetEmailAddress& d) {
            UserInput::Type(d.txtEmail, address);
            UserInput::Click(d.OKButton);
        });
    }

    // GoogleTest builds a new fixture object for each test, so env is built anew as well.
    EngineFixture env;
};

TEST_F(RuleWizardTest, ANewRuleIsBuiltFromTicksAndLinksAndStoredOnFinish)
{
    DialogAnswerer boxes;
    // Only queued here; it runs once AddRule below shows the wizard. It may capture boxes by
    // reference because boxes outlives the call.
    boxes.dialog<Wizard>([&](Wizard& w) {
        EXPECT_EQ(w.windowTitle(), "Rules Wizard");
        EXPECT_EQ(w.slbOptions->ListCount(), 5);
        EXPECT_EQ(w.Label1->text(), "Which condition(s) would you like to check?");
        EXPECT_FALSE(w.cmdBack->isEnabled());
        EXPECT_TRUE(w.frameName->isHidden());
        Tick(w, 0);
        EXPECT_TRUE(w.RichTextBoxLinks1->Text().contains("  from select"));
        Address(boxes, "ann@x.org");
        ClickLink(w, "EditFrom");
        Tick(w, 2);  // the address chosen through the link survives the next tick
        EXPECT_EQ(w.RichTextBoxLinks1->ActiveRule().fromEmail, "ann@x.org");
        // The tick alone stores the marker kUnsetValue: the condition is wanted but has no value
        // yet. The second tick of row 2 takes it away again, which is why the stored
        // SubjectContains must be empty at the end.
        EXPECT_EQ(w.RichTextBoxLinks1->ActiveRule().SubjectContains, kUnsetValue);
        Tick(w, 2);
        SaveScreenshot(&w, "dlgNewRuleOutlookWizard-conditions");

        UserInput::Click(w.cmdNext);
        EXPECT_EQ(w.CurrentPage(), 2);
        EXPECT_EQ(w.Label1->text(), "What do you want to do with the message?");
        Tick(w, 5);  // forward, address not chosen yet
        EXPECT_EQ(w.RichTextBoxLinks1->ActiveRule().action.ActionCount, 1);
        // Forward and mark-as-read share one action slot, so the count stays 1 and both are read
        // back at index 0 of the stored rule.
        Tick(w, 4);  // further ticks reuse the slot
        EXPECT_EQ(w.RichTextBoxLinks1->ActiveRule().action.ActionCount, 1);
        SaveScreenshot(&w, "dlgNewRuleOutlookWizard-actions");
        // Finish is tried while the forward address is still unset. The answer to the message box
        // must be queued before the click, since the click doesn't return until the box is closed.
        boxes.messageBox(vbOK).titled("Invalid Rule").containing("You must configure options");
        UserInput::Click(w.OKButton);
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(w.slbOptions->Selected(5));  // ticks kept

        Address(boxes, "boss@x.org");
        ClickLink(w, "EditForwardTo-0");
        UserInput::Click(w.cmdNext);
        EXPECT_EQ(w.CurrentPage(), 3);
        EXPECT_FALSE(w.frameName->isHidden());
        EXPECT_FALSE(w.cmdNext->isEnabled());
        UserInput::Type(w.txtRuleName, "Ann");
        SaveScreenshot(&w, "dlgNewRuleOutlookWizard-finish");
        // Back on page 2 both ticks must show again. Finish is then pressed from there, so the
        // name typed on page 3 has to survive the page change too.
        UserInput::Click(w.cmdBack);
        EXPECT_TRUE(w.slbOptions->Selected(4));
        EXPECT_TRUE(w.slbOptions->Selected(5));
        UserInput::Click(w.OKButton);
    });
    const RULE added = Wizard().AddRule(db());
    ASSERT_GE(added.ID, 1);
    // Read back from the database, so the checks cover what was stored and not just the rule that
    // AddRule returned.
    const RULE stored = db().GetRule(added.ID);
    EXPECT_EQ(stored.fromEmail, "ann@x.org");
    EXPECT_EQ(stored.name, "Ann");
    EXPECT_TRUE(stored.SubjectContains.isEmpty());
    EXPECT_EQ(stored.action.ForwardTo.value(0), "boss@x.org");
    EXPECT_TRUE(stored.action.MarkAsRead.value(0));
}

// An auto-reply whose template is not chosen yet reads "select" at every redraw of the
// description, and logs nothing.
TEST_F(RuleWizardTest, AnAutoReplyNotChosenYetLogsNothingAtRedraws)
{
    DialogAnswerer boxes;
    boxes.dialog<Wizard>([&](Wizard& w) {
        UserInput::Click(w.cmdNext);
        ASSERT_EQ(w.CurrentPage(), 2);
        Tick(w, 6);  // reply using a specific template
        // The two ticks of row 4 cancel out. They are there to have the description redrawn while
        // the template is still unchosen.
        Tick(w, 4);
        Tick(w, 4);
        EXPECT_TRUE(w.RichTextBoxLinks1->Text().contains("autoreply using template select"))
            << w.RichTextBoxLinks1->Text().toStdString();
        UserInput::Click(w.CancelButton);
    });
    Wizard().AddRule(db());
    // Taken after the wizard has closed, so it covers every redraw. filter keeps the lines that
    // contain the text; an empty result means it was not logged.
    const QStringList logged = env.log.lines();
    EXPECT_TRUE(logged.filter("Template identifier is not a number").isEmpty()) << logged.join('\n').toStdString();
    EXPECT_TRUE(logged.filter("RichTextBoxLinks-RuleDescriptionWithLinks").isEmpty()) << logged.join('\n').toStdString();
}

// Covers three ways out that must leave the database alone: No to the question about a rule
// without conditions, Cancel on a changed rule, and the close box on a new one.
TEST_F(RuleWizardTest, FinishRefusesOrAsksAndCancelStoresNothing)
{
    RULE rule = NewEmptyRule();
    rule.fromEmail = "ann@x.org";
    // Adds the action slot that the next line writes to, so it must come first. The rule ends up
    // valid, with one condition and one action.
    GrowRuleActions(rule);
    rule.action.TargetFolder[0] = "\\\\Mailbox\\Inbox";
    ASSERT_TRUE(db().AddUpdateRule(rule));
    // Counted after the rule above is stored, so the same number at the end shows that the
    // abandoned new rule added no row.
    const int before = RuleCount();

    DialogAnswerer boxes;
    boxes.dialog<Wizard>([&](Wizard& w) {
        EXPECT_TRUE(w.slbOptions->Selected(0));
        Tick(w, 0);  // no condition left
        // The rule still has its action, so Finish asks instead of refusing. No keeps the wizard
        // open with the condition still unticked.
        boxes.messageBox(vbNo).titled("Are you sure?").containing("This rule will apply to ALL email.");
        UserInput::Click(w.OKButton);
        EXPECT_TRUE(w.isVisible());
        UserInput::Click(w.cmdNext);
        EXPECT_TRUE(w.slbOptions->Selected(0));  // the move row
        Tick(w, 0);
        Tick(w, 2);  // copy to an unchosen folder
        // Copy is already set although no folder is chosen. This unfinished change is what Cancel
        // has to throw away.
        EXPECT_TRUE(w.RichTextBoxLinks1->ActiveRule().action.Copy[0]);
        UserInput::Click(w.CancelButton);
    });
    const RULE back = Wizard().EditRule(rule, db());
    EXPECT_EQ(back.fromEmail, "ann@x.org");
    EXPECT_EQ(back.action.TargetFolder[0], "\\\\Mailbox\\Inbox");
    EXPECT_EQ(db().GetRule(rule.ID).fromEmail, "ann@x.org");

    boxes.dialog<Wizard>([&](Wizard& w) {
        // A new rule has neither condition nor action, yet just this box is expected: the missing
        // action is reported before the question about all email is asked.
        boxes.messageBox(vbOK).titled("Invalid Rule").containing("This rule doesn't do anything");
        UserInput::Click(w.OKButton);
        PressCloseBox(w);  // the close box cancels
    });
    EXPECT_EQ(Wizard().AddRule(db()).ID, 0);
    EXPECT_EQ(RuleCount(), before);
}

// Two groups named "Team" make the name useless as a key, so the checks compare IDs throughout.
TEST_F(RuleWizardTest, AGroupIsChosenByItsNameAndANameTwoGroupsShareChangesNothing)
{
    AddGroup("Team");
    const int32_t second = AddGroup("Team");
    const int32_t quoted = AddGroup("O'Brien's");
    RULE rule = NewEmptyRule();
    rule.fromEmail = "ann@x.org";
    // The rule is in the second "Team"; a lookup by name that stopped at the first match would
    // show the wrong entry.
    rule.GroupID = second;
    GrowRuleActions(rule);
    rule.action.TargetFolder[0] = "\\\\Mailbox\\Inbox";
    ASSERT_TRUE(db().AddUpdateRule(rule));
    const QString ambiguous = "Error selecting rule group - more than one group called: Team";

    DialogAnswerer boxes;
    boxes.dialog<Wizard>([&](Wizard& w) {
        QComboBox* groups = w.comboRuleGroups;
        // The group box is on the last page.
        EXPECT_TRUE(UserInput::Unreachable(groups));
        UserInput::Click(w.cmdNext);
        UserInput::Click(w.cmdNext);
        // "No group" and the three groups added above.
        ASSERT_EQ(groups->count(), 4);
        EXPECT_EQ(groups->itemText(0), "No group");
        EXPECT_EQ(groups->currentData().toInt(), second);  // the rule's own entry of the two

        ASSERT_TRUE(UserInput::Choose(groups, "O'Brien's"));
        EXPECT_EQ(w.RichTextBoxLinks1->ActiveRule().GroupID, quoted);
        // Two groups match, so the choice is dropped: the rule keeps the O'Brien's ID, the box
        // goes back to that entry, and the reason is logged.
        ASSERT_TRUE(UserInput::Choose(groups, "Team"));
        EXPECT_EQ(w.RichTextBoxLinks1->ActiveRule().GroupID, quoted);
        EXPECT_EQ(groups->currentText(), "O'Brien's") << "the box shows the rule's group again";
        EXPECT_TRUE(env.log.lines().contains(ambiguous));
        ASSERT_TRUE(UserInput::Choose(groups, "No group"));
        EXPECT_EQ(w.RichTextBoxLinks1->ActiveRule().GroupID, 0);

        // A cancelled or empty name adds nothing; a named one is made and chosen, even a name
        // another group has.
        boxes.dialog<dlgNewGroup>([](dlgNewGroup& d) { UserInput::Click(d.CancelButton); });
        // The three answers are used up in order by the three clicks below: cancelled, accepted
        // without a name, accepted as "Team". Just the last adds an entry, which takes the box
        // from 4 to 5.
        boxes.dialog<dlgNewGroup>([](dlgNewGroup& d) { UserInput::Click(d.OKButton); });
        boxes.dialog<dlgNewGroup>([](dlgNewGroup& d) {
            UserInput::Type(d.txtGroupName, "Team");
            UserInput::Type(d.txtGroupDescription, "third of that name");
            UserInput::Click(d.OKButton);
        });
        for (int i = 0; i < 3; ++i)
            UserInput::Click(w.cmdNewGroup);
        EXPECT_EQ(groups->count(), 5);
        const int32_t made = w.RichTextBoxLinks1->ActiveRule().GroupID;
        // The new ID is higher than that of the last group added before, which tells this "Team"
        // from the two older ones.
        EXPECT_GT(made, quoted);
        EXPECT_EQ(groups->currentData().toInt(), made);
        UserInput::Click(w.OKButton);
    });
    const RULE edited = Wizard().EditRule(rule, db());
    EXPECT_EQ(db().GetRule(rule.ID).GroupID, edited.GroupID);
    EXPECT_GT(edited.GroupID, quoted);
}

TEST_F(RuleWizardTest, ReturnPressesTheShownButtonOfEachPage)
{
    RULE rule = NewEmptyRule();
    rule.fromEmail = "ann@x.org";
    GrowRuleActions(rule);
    rule.action.TargetFolder[0] = "\\\\Mailbox\\Inbox";
    ASSERT_TRUE(db().AddUpdateRule(rule));

    DialogAnswerer boxes;
    boxes.dialog<Wizard>([&](Wizard& w) {
        QTextBrowser* description = w.RichTextBoxLinks1->RichEdit()->Box();
        // Pages 1 and 2: the focus in the description, away from the list; Return is "Next >".
        for (int page : {1, 2}) {
            // Checked at the start of each round, so a Return that moved no page, or two, fails at
            // once.
            ASSERT_EQ(w.CurrentPage(), page);
            ASSERT_TRUE(UserInput::ClickText(description, "Apply this rule"));
            EXPECT_EQ(QApplication::focusWidget(), description);
            UserInput::PressKey(&w, Qt::Key_Return);
        }
        // Page 3: a name typed, then Return is "Finish".
        ASSERT_EQ(w.CurrentPage(), 3);
        UserInput::Type(w.txtRuleName, "Named by keys");
        SaveScreenshot(&w, "dlgNewRuleOutlookWizard-return");
        // The same key that meant "Next >" on the first two pages must now close the wizard and
        // store the name.
        UserInput::PressKey(&w, Qt::Key_Return);
        EXPECT_FALSE(w.isVisible()) << "Return did not finish";
    });
    const RULE edited = Wizard().EditRule(rule, db());
    EXPECT_EQ(edited.name, "Named by keys");
    EXPECT_EQ(db().GetRule(rule.ID).name, "Named by keys");
}

// A pasted name longer than a rule keeps is shown whole and refused at Finish with the limit
// named; the wizard stays open with the rest of its work, and nothing cut short is stored.
TEST_F(RuleWizardTest, ANameTooLongForTheDatabaseIsRefusedAtFinishNotCut)
{
    RULE rule = NewEmptyRule();
    rule.name = "Before";
    rule.fromEmail = "ann@x.org";
    GrowRuleActions(rule);
    rule.action.TargetFolder[0] = "\\\\Mailbox\\Inbox";
    ASSERT_TRUE(db().AddUpdateRule(rule));
    // The length matters, because the message must name it: "302 characters".
    const QString pasted = QString(302, QLatin1Char('n'));

    DialogAnswerer boxes;
    boxes.dialog<Wizard>([&](Wizard& w) {
        for (int page : {1, 2}) {
            ASSERT_EQ(w.CurrentPage(), page);
            ASSERT_TRUE(UserInput::Click(w.cmdNext));
        }
        ASSERT_TRUE(UserInput::Paste(w.txtRuleName, pasted));
        EXPECT_EQ(w.txtRuleName->text(), pasted);
        boxes.messageBox(vbOK).titled("Value too long").containing("302 characters");
        ASSERT_TRUE(UserInput::Click(w.OKButton));
        ASSERT_TRUE(w.isVisible()) << "the wizard closed on a name it cannot keep";
        // Read while the wizard is still open, to show that the refused Finish stored neither the
        // long name nor a shortened one.
        EXPECT_EQ(db().GetRule(rule.ID).name, "Before");
        // Typing replaces the pasted text, so the second Finish sees just "Short".
        UserInput::Type(w.txtRuleName, "Short");
        ASSERT_TRUE(UserInput::Click(w.OKButton));
    });
    const RULE edited = Wizard().EditRule(rule, db());
    EXPECT_EQ(edited.name, "Short");
    EXPECT_EQ(db().GetRule(rule.ID).name, "Short");
    EXPECT_EQ(db().GetRule(rule.ID).fromEmail, "ann@x.org");
}

}  // namespace
