// Covers RuleEditControl and the windows that show it.
// Every link of a rule's description clicked with the mouse, or reached by Tab and followed with
// Return or Space, in every window that shows one: the links that begin a line as well as those
// inside it open their editor or act at once.
#include <QCoreApplication>
#include <QPushButton>
#include <QTextBrowser>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

#include "controls/CRichEditCtl.h"
#include "controls/dlgFindFolder.h"
#include "controls/dlgGetEmailAddress.h"
#include "controls/dlgGetInput.h"
#include "controls/dlgGetOption.h"
#include "outlookui/dlgAddAutoreply.h"
#include "rulesui/RuleEditControl.h"
#include "rulesui/RulesList.h"
#include "rulesui/dlgManageRulesOutlookStyle.h"
#include "rulesui/dlgNewRuleOutlookWizard.h"
#include "rulesui/frmManageRuleGroups.h"
#include "store/classRulesDatabase.h"
#include "testing/DialogAnswerer.h"
#include "testing/EngineFixture.h"
#include "testing/QtPrinters.h"
#include "testing/Screenshot.h"
#include "testing/UserInput.h"

namespace {

// A rule that holds every condition and every action; slot 0 moves, slot 1 copies, so both
// choices begin a line.
RULE EveryValueRule()
{
    RULE r = NewEmptyRule();
    r.fromEmail = "ann@x.org";
    r.toEmail = "me@x.org";
    r.SubjectContains = "invoice";
    r.BodyContains = "total";
    GrowRuleActions(r);
    GrowRuleActions(r);
    RULEACTIONS& a = r.action;
    for (int i = 0; i < 2; ++i) {
        a.TargetFolder[i] = QStringLiteral("\\\\P\\Inbox\\F%1").arg(i);
        a.Copy[i] = i == 1;
        a.MarkAsRead[i] = true;
        a.ChangeImportanceTo[i] = "H";
        a.ForwardTo[i] = QStringLiteral("boss%1@x.org").arg(i);
        a.AutoReply[i] = kUnsetValue;
    }
    a.Delete = true;
    r.StopProcessing = true;
    return r;
}

// Cancels an open dialog with a click on its Cancel button.
void PressCancel(QDialog& d)
{
    for (QPushButton* b : d.findChildren<QPushButton*>())
        if (b->text().remove('&') == "Cancel" && b->isVisible())
            return void(UserInput::Click(b));
    ADD_FAILURE() << "no Cancel on " << d.metaObject()->className();
}

// What a click on each link does, by the part of its name before the slot: the dialog it opens
// (answered by Cancel) and its caption, or nothing but an immediate change (empty class).
struct LinkAct
{
    const char* key;
    const char* dialogClass;
    const char* caption;
};
const LinkAct kActs[] = {
    {"EditFrom", "dlgGetEmailAddress", nullptr},
    {"EditTo", "dlgGetEmailAddress", nullptr},
    {"EditSubject", "dlgGetInput", "Subject contents"},
    {"EditBody", "dlgGetInput", "Body contents"},
    {"EditMove", "dlgGetOption", "Move or copy message"},
    {"EditCopy", "dlgGetOption", "Move or copy message"},
    {"TargetFolder", "dlgFindFolder", nullptr},
    {"EditRead", "dlgGetOption", "Mark message as read"},
    {"EditImportance", "dlgGetOption", "Change message importance"},
    {"EditForwardTo", "dlgGetEmailAddress", nullptr},
    {"EditAutoreply", "dlgAddAutoreply", nullptr},
    {"EditProcess", "", nullptr},
    {"EditDelete", "", nullptr},
};

const LinkAct* ActOf(const QString& linkName)
{
    const QString key = linkName.section('-', 0, 0);
    for (const LinkAct& act : kActs)
        if (key == QLatin1String(act.key))
            return &act;
    return nullptr;
}

// How a user follows a link: a click on its middle, or Tab presses until it has the focus and
// then Return or Space (the two keys taken in turn).
enum class Way { Mouse, Keys };

void Follow(RuleEditControl* control, const LinkEntry& entry, Way way, bool spaceKey, const QString& screenshot)
{
    CRichEditCtl* edit = control->RichEdit();
    if (way == Way::Mouse) {
        ASSERT_TRUE(UserInput::ClickTextRange(edit->Box(), entry.StartPos, entry.EndPos));
        return;
    }
    QWidget* window = control->window();
    const auto focused = [&] {
        const CHARRANGE at = edit->Selection();
        return window->focusWidget() == edit->Box() && at.cpMin == entry.StartPos && at.cpMax == entry.EndPos;
    };
    ASSERT_TRUE(UserInput::TabUntil(window, focused, 128)) << "Tab does not reach the link";
    if (!screenshot.isEmpty())
        SaveScreenshot(window, screenshot);
    ASSERT_TRUE(UserInput::PressKey(window, spaceKey ? Qt::Key_Space : Qt::Key_Return));
    // The editor opens once the key has been handled.
    QCoreApplication::processEvents();
}

// Follows every link of the control's description, one after another (the delete link last: it
// takes its line away), and checks each opened what it stands for.
void ClickEveryLink(RuleEditControl* control, LogCapture& log, const char* host, Way way)
{
    SCOPED_TRACE(host);
    QStringList names;
    for (qsizetype i = 1; i < control->Links().size(); ++i)
        names << control->Links()[i].LinkName;
    ASSERT_EQ(names.size(), 18) << control->Text().toStdString();
    names.removeAll("EditDelete");
    names.append("EditDelete");

    for (qsizetype n = 0; n < names.size(); ++n) {
        const QString& name = names.at(n);
        SCOPED_TRACE(name.toStdString());
        const LinkAct* act = ActOf(name);
        ASSERT_NE(act, nullptr);
        LinkEntry entry;
        for (const LinkEntry& e : control->Links())
            if (e.LinkName == name)
                entry = e;
        ASSERT_GT(entry.EndPos, entry.StartPos);
        const QStringList before = log.lines();

        DialogAnswerer boxes;
        if (*act->dialogClass) {
            boxes.dialog([act](QDialog& d) {
                EXPECT_STREQ(d.metaObject()->className(), act->dialogClass);
                if (act->caption) {
                    EXPECT_EQ(d.windowTitle(), act->caption);
                }
                PressCancel(d);
            });
        }
        Follow(control, entry, way, n % 2 == 1, n == 0 ? QString::fromLatin1(host).replace(' ', '-') + "-focused-link" : QString());
        if (testing::Test::HasFatalFailure())
            return;
        EXPECT_EQ(boxes.pending(), 0) << "no editor opened";
        EXPECT_TRUE(log.lines().mid(before.size()).contains("RuleEditControl->LinkClicked: " + name))
            << "the click did not reach the link";
    }
    EXPECT_FALSE(control->ActiveRule().action.Delete);
    EXPECT_FALSE(control->Text().contains("Delete original message"));
}

class RuleLinkClicksTest : public ::testing::TestWithParam<Way>
{
protected:
    classRulesDatabase& db() { return *env.engine().RulesDatabase(); }
    int32_t Stored(RULE rule)
    {
        EXPECT_TRUE(db().AddUpdateRule(rule));
        return rule.ID;
    }

    EngineFixture env;
};

TEST_P(RuleLinkClicksTest, TheControlAlone)
{
    RuleEditControl control;
    control.resize(520, 460);
    control.show();
    control.SetActiveRule(EveryValueRule());
    SaveScreenshot(&control, "RuleEditControl-every-link");
    ClickEveryLink(&control, env.log, "control", GetParam());
}

TEST_P(RuleLinkClicksTest, TheRulesListWindow)
{
    const int32_t id = Stored(EveryValueRule());
    auto* w = new dlgManageRulesOutlookStyle;
    w->ManageRules(env.engine());
    w->resize(760, 640);
    QTreeWidget* view = w->RulesList1->ListWidget();
    ASSERT_TRUE(UserInput::ClickItem(view, view->topLevelItem(0)));
    ASSERT_EQ(w->RichTextBoxLinks1->ActiveRule().ID, id);
    SaveScreenshot(w, "dlgManageRulesOutlookStyle-every-link");
    ClickEveryLink(w->RichTextBoxLinks1, env.log, "rules list window", GetParam());
    EXPECT_FALSE(db().GetRule(id).action.Delete);
    w->close();
}

TEST_P(RuleLinkClicksTest, TheGroupsWindow)
{
    const int32_t id = Stored(EveryValueRule());
    auto* w = new frmManageRuleGroups;
    w->ManageRuleGroups(env.engine());
    w->resize(760, 700);
    ASSERT_NE(w->RuleNode(id), nullptr);
    ASSERT_TRUE(UserInput::ClickItem(w->tvwRuleGroups, w->RuleNode(id)));
    ASSERT_EQ(w->RichTextBoxLinks1->ActiveRule().ID, id);
    SaveScreenshot(w, "frmManageRuleGroups-every-link");
    ClickEveryLink(w->RichTextBoxLinks1, env.log, "groups window", GetParam());
    EXPECT_FALSE(db().GetRule(id).action.Delete);
    w->close();
}

TEST_P(RuleLinkClicksTest, TheWizard)
{
    const RULE rule = db().GetRule(Stored(EveryValueRule()));
    DialogAnswerer boxes;
    boxes.dialog<dlgNewRuleOutlookWizard>([&](dlgNewRuleOutlookWizard& w) {
        SaveScreenshot(&w, "dlgNewRuleOutlookWizard-every-link");
        ClickEveryLink(w.RichTextBoxLinks1, env.log, "wizard", GetParam());
        EXPECT_EQ(w.CurrentPage(), 1) << "Return on a link pressed the default button too";
        UserInput::Click(w.CancelButton);
    });
    dlgNewRuleOutlookWizard().EditRule(rule, db());
    EXPECT_EQ(boxes.pending(), 0);
}

INSTANTIATE_TEST_SUITE_P(ByMouseAndByKeys, RuleLinkClicksTest, ::testing::Values(Way::Mouse, Way::Keys),
                         [](const ::testing::TestParamInfo<Way>& info) { return info.param == Way::Mouse ? "Mouse" : "Keys"; });

}  // namespace
