// The rules wizard: ticking conditions and actions, values chosen through the description's links,
// Finish's checks, Cancel, and groups chosen by their identifier.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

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

namespace {

using Wizard = dlgNewRuleOutlookWizard;

class RuleWizardTest : public ::testing::Test
{
protected:
    classRulesDatabase& db() { return *env.engine().RulesDatabase(); }
    int32_t AddGroup(const QString& name)
    {
        db().RunCommand("INSERT INTO Groups (Name, Description) VALUES (?, '')", {name});
        return db().GetLastID();
    }
    int RuleCount()
    {
        Jet::RecordsetPtr rs = db().GetRS("SELECT ID FROM Rules");
        return rs ? rs->RecordCount() : -1;
    }
    // A click on a row of the check list: the tick toggles, then the list reports the click.
    static void Tick(Wizard& w, int row)
    {
        w.slbOptions->SetSelected(row, !w.slbOptions->Selected(row));
        emit w.slbOptions->CellClick(0, row);
    }
    static void ClickLink(Wizard& w, const QString& name)
    {
        for (const LinkEntry& e : w.RichTextBoxLinks1->Links())
            if (e.LinkName == name)
                return w.RichTextBoxLinks1->LinkClicked(e.StartPos, e.EndPos);
        ADD_FAILURE() << "no link " << name.toStdString();
    }
    static void Address(DialogAnswerer& boxes, const QString& address)
    {
        boxes.dialog<dlgGetEmailAddress>([address](dlgGetEmailAddress& d) {
            d.txtEmail->setText(address);
            d.OKButton->click();
        });
    }

    EngineFixture env;
};

TEST_F(RuleWizardTest, ANewRuleIsBuiltFromTicksAndLinksAndStoredOnFinish)
{
    DialogAnswerer boxes;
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
        EXPECT_EQ(w.RichTextBoxLinks1->ActiveRule().SubjectContains, kUnsetValue);
        Tick(w, 2);
        SaveScreenshot(&w, "dlgNewRuleOutlookWizard-conditions");

        w.cmdNext->click();
        EXPECT_EQ(w.CurrentPage(), 2);
        EXPECT_EQ(w.Label1->text(), "What do you want to do with the message?");
        Tick(w, 5);  // forward, address not chosen yet
        EXPECT_EQ(w.RichTextBoxLinks1->ActiveRule().action.ActionCount, 1);
        Tick(w, 4);  // further ticks reuse the slot
        EXPECT_EQ(w.RichTextBoxLinks1->ActiveRule().action.ActionCount, 1);
        SaveScreenshot(&w, "dlgNewRuleOutlookWizard-actions");
        boxes.messageBox(vbOK).titled("Invalid Rule").containing("You must configure options");
        w.OKButton->click();
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(w.slbOptions->Selected(5));  // ticks kept

        Address(boxes, "boss@x.org");
        ClickLink(w, "EditForwardTo-0");
        w.cmdNext->click();
        EXPECT_EQ(w.CurrentPage(), 3);
        EXPECT_FALSE(w.frameName->isHidden());
        EXPECT_FALSE(w.cmdNext->isEnabled());
        w.txtRuleName->setText("Ann");
        emit w.txtRuleName->textEdited("Ann");
        SaveScreenshot(&w, "dlgNewRuleOutlookWizard-finish");
        w.cmdBack->click();
        EXPECT_TRUE(w.slbOptions->Selected(4));
        EXPECT_TRUE(w.slbOptions->Selected(5));
        w.OKButton->click();
    });
    const RULE added = Wizard().AddRule(db());
    ASSERT_GE(added.ID, 1);
    const RULE stored = db().GetRule(added.ID);
    EXPECT_EQ(stored.fromEmail, "ann@x.org");
    EXPECT_EQ(stored.name, "Ann");
    EXPECT_TRUE(stored.SubjectContains.isEmpty());
    EXPECT_EQ(stored.action.ForwardTo.value(0), "boss@x.org");
    EXPECT_TRUE(stored.action.MarkAsRead.value(0));
}

TEST_F(RuleWizardTest, FinishRefusesOrAsksAndCancelStoresNothing)
{
    RULE rule = NewEmptyRule();
    rule.fromEmail = "ann@x.org";
    GrowRuleActions(rule);
    rule.action.TargetFolder[0] = "\\\\Mailbox\\Inbox";
    ASSERT_TRUE(db().AddUpdateRule(rule));
    const int before = RuleCount();

    DialogAnswerer boxes;
    boxes.dialog<Wizard>([&](Wizard& w) {
        EXPECT_TRUE(w.slbOptions->Selected(0));
        Tick(w, 0);  // no condition left
        boxes.messageBox(vbNo).titled("Are you sure?").containing("This rule will apply to ALL email.");
        w.OKButton->click();
        EXPECT_TRUE(w.isVisible());
        w.cmdNext->click();
        EXPECT_TRUE(w.slbOptions->Selected(0));  // the move row
        Tick(w, 0);
        Tick(w, 2);  // copy to an unchosen folder
        EXPECT_TRUE(w.RichTextBoxLinks1->ActiveRule().action.Copy[0]);
        w.CancelButton->click();
    });
    const RULE back = Wizard().EditRule(rule, db());
    EXPECT_EQ(back.fromEmail, "ann@x.org");
    EXPECT_EQ(back.action.TargetFolder[0], "\\\\Mailbox\\Inbox");
    EXPECT_EQ(db().GetRule(rule.ID).fromEmail, "ann@x.org");

    boxes.dialog<Wizard>([&](Wizard& w) {
        boxes.messageBox(vbOK).titled("Invalid Rule").containing("This rule doesn't do anything");
        w.OKButton->click();
        w.close();  // the close box cancels
    });
    EXPECT_EQ(Wizard().AddRule(db()).ID, 0);
    EXPECT_EQ(RuleCount(), before);
}

TEST_F(RuleWizardTest, GroupsAreChosenByTheirIdentifier)
{
    const int32_t first = AddGroup("Team");
    const int32_t second = AddGroup("Team");
    const int32_t quoted = AddGroup("O'Brien's");
    RULE rule = NewEmptyRule();
    rule.fromEmail = "ann@x.org";
    rule.GroupID = second;
    GrowRuleActions(rule);
    rule.action.TargetFolder[0] = "\\\\Mailbox\\Inbox";
    ASSERT_TRUE(db().AddUpdateRule(rule));

    DialogAnswerer boxes;
    boxes.dialog<Wizard>([&](Wizard& w) {
        QComboBox* groups = w.comboRuleGroups;
        ASSERT_EQ(groups->count(), 4);
        EXPECT_EQ(groups->itemText(0), "No group");
        EXPECT_EQ(groups->currentData().toInt(), second);  // not merely the first "Team"
        const int firstTeam = groups->findData(first);
        groups->setCurrentIndex(firstTeam);
        emit groups->activated(firstTeam);
        EXPECT_EQ(w.RichTextBoxLinks1->ActiveRule().GroupID, first);
        const int quotedIndex = groups->findData(quoted);
        groups->setCurrentIndex(quotedIndex);
        emit groups->activated(quotedIndex);
        EXPECT_EQ(w.RichTextBoxLinks1->ActiveRule().GroupID, quoted);
        groups->setCurrentIndex(0);
        emit groups->activated(0);
        EXPECT_EQ(w.RichTextBoxLinks1->ActiveRule().GroupID, 0);

        // A cancelled or empty name adds nothing; a named one is made and chosen.
        boxes.dialog<dlgNewGroup>([](dlgNewGroup& d) { d.CancelButton->click(); });
        boxes.dialog<dlgNewGroup>([](dlgNewGroup& d) { d.OKButton->click(); });
        boxes.dialog<dlgNewGroup>([](dlgNewGroup& d) {
            d.txtGroupName->setText("Team");
            d.txtGroupDescription->setPlainText("third of that name");
            d.OKButton->click();
        });
        for (int i = 0; i < 3; ++i)
            w.cmdNewGroup->click();
        EXPECT_EQ(groups->count(), 5);
        const int32_t made = w.RichTextBoxLinks1->ActiveRule().GroupID;
        EXPECT_GT(made, quoted);
        EXPECT_EQ(groups->currentData().toInt(), made);
        w.OKButton->click();
    });
    const RULE edited = Wizard().EditRule(rule, db());
    EXPECT_EQ(db().GetRule(rule.ID).GroupID, edited.GroupID);
    EXPECT_GT(edited.GroupID, quoted);
}

}  // namespace
