// Covers RuleManagerWindow, dlgManageRulesOutlookStyle and frmManageRuleGroups.
// The two rule managers closed from outside (a window manager's close, the desktop's log-out)
// while one of their nested dialogs is open: the dialog is cancelled, nothing is stored, and the
// window goes once its command is over, never under it.
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

#include "controls/dlgGetInput.h"
#include "rulesui/RuleManagerLaunchers.h"
#include "rulesui/RulesList.h"
#include "rulesui/dlgChooseGroup.h"
#include "rulesui/dlgManageRulesOutlookStyle.h"
#include "rulesui/dlgNewGroup.h"
#include "rulesui/dlgNewRuleOutlookWizard.h"
#include "rulesui/frmFilterRules.h"
#include "rulesui/frmManageRuleGroups.h"
#include "store/classRulesDatabase.h"
#include "testing/DialogAnswerer.h"
#include "testing/EngineFixture.h"
#include "testing/QtPrinters.h"
#include "testing/UserInput.h"

namespace {

// Gives each test an engine with a rules database and a way to compare what that database holds.
class RuleWindowsClosedFromOutsideTest : public ::testing::Test
{
protected:
    classRulesDatabase& db() { return *env.engine().RulesDatabase(); }

    // What the database holds, to compare before and after.
    QStringList stored()
    {
        // One line per row, rules first and then groups, with the fields joined by a bar. A query
        // that fails adds no lines, which is why the test checks the count of its first snapshot.
        QStringList out;
        for (const char* query : {"SELECT ID, RuleName, GroupID, FromEmail, Priority, Enabled FROM Rules ORDER BY ID",
                                  "SELECT ID, Name, Description FROM Groups ORDER BY ID"})
            if (Jet::RecordsetPtr rs = db().GetRS(query)) {
                for (; !rs->Eof(); rs->MoveNext()) {
                    QStringList row;
                    for (int i = 0; i < rs->FieldCount(); ++i)
                        row << rs->Value(i).toString();
                    out << row.join('|');
                }
                rs->Close();
            }
        return out;
    }

    EngineFixture env;
};

// Finds the visible top-level window of the given class, since the launcher's handle does not
// expose the widget. Null when there is none.
template <class Window>
Window* Shown()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* w = qobject_cast<Window*>(top); w && w->isVisible())
            return w;
    return nullptr;
}

// A click on an entry of a menu that is open.
void Choose(QMenu* menu, QAction* entry)
{
    // The menu may appear only after events are handled, so this waits up to two seconds. A
    // failure here ends only this helper; the calling road goes on, and the test's check that a
    // dialog opened then fails too.
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000)) << menu->objectName().toStdString();
    UserInput::ClickAt(menu, menu->actionGeometry(entry).center());
}

using WhileOpen = std::function<void(QDialog*)>;

// The nested dialog a road opens, handed to whileOpen while it shows.
template <class Form>
std::function<void(DialogAnswerer&, WhileOpen)> OpensDialog()
{
    return [](DialogAnswerer& boxes, WhileOpen whileOpen) { boxes.dialog<Form>([whileOpen](Form& d) { whileOpen(&d); }); };
}

// A question, answered as its close box answers it (Cancel) or, when it has none, as the user
// would who stays with what there is (No).
std::function<void(DialogAnswerer&, WhileOpen)> Asks(const QString& title, VbMsgBoxResult answer)
{
    // Passes null to whileOpen, as a message box offers no QDialog to inspect; the check that the
    // dialog was hidden is skipped for it.
    return [title, answer](DialogAnswerer& boxes, WhileOpen whileOpen) {
        boxes.messageBox(answer).titled(title).whileAsked([whileOpen] { whileOpen(nullptr); });
    };
}

// Takes every road in the table in turn: opens a manager, walks to a nested dialog, closes the
// manager while that dialog runs, then checks the window's end, the single Quit and the unchanged
// database. All roads share one rule and one group, so a road that stored something would show up
// in the comparison.
TEST_F(RuleWindowsClosedFromOutsideTest, TheNestedDialogIsCancelledAndTheWindowGoesOnceItsCommandIsOver)
{
    db().RunCommand("INSERT INTO Groups (Name, Description) VALUES ('Family', '')");
    // Must directly follow the insert, whose ID it fetches.
    const int32_t family = db().GetLastID();
    RULE rule = NewEmptyRule();
    rule.name = "Ann";
    rule.fromEmail = "ann@example.com";
    rule.GroupID = family;
    // Makes the slot that the next line fills.
    GrowRuleActions(rule);
    rule.action.TargetFolder[0] = "\\\\Personal Folders\\Inbox";
    ASSERT_TRUE(db().AddUpdateRule(rule));
    const QStringList before = stored();
    ASSERT_EQ(before.size(), 2);  // the rule and the group

    // These casts are unchecked; groupsWindow in each row of the table must agree with the cast
    // its walk uses.
    const auto list = [](QWidget* w) { return static_cast<dlgManageRulesOutlookStyle*>(w); };
    const auto groups = [](QWidget* w) { return static_cast<frmManageRuleGroups*>(w); };
    const auto selectRule = [=](QWidget* w) {
        // The database holds a single rule, so the first item is that rule.
        QTreeWidget* view = list(w)->RulesList1->ListWidget();
        ASSERT_TRUE(UserInput::ClickItem(view, view->topLevelItem(0)));
    };
    // Copies rule, so it has to be defined after AddUpdateRule has given the rule its ID.
    const auto selectRuleNode = [=](QWidget* w, Qt::MouseButton button) {
        ASSERT_TRUE(UserInput::ClickItem(groups(w)->tvwRuleGroups, groups(w)->RuleNode(rule.ID), button));
    };
    // One road to a nested dialog: opens registers what to do once the dialog shows, and walk
    // makes the clicks that bring it up.
    const struct
    {
        const char* road;
        bool groupsWindow;  // else the rules list
        std::function<void(DialogAnswerer&, WhileOpen)> opens;
        std::function<void(QWidget*)> walk;
    } cases[] = {
        {"rules list: New Rule...", false, OpensDialog<dlgNewRuleOutlookWizard>(),
         [=](QWidget* w) { UserInput::Click(list(w)->cmdNewRule); }},
        {"rules list: Edit Rule...", false, OpensDialog<dlgNewRuleOutlookWizard>(),
         [=](QWidget* w) {
             selectRule(w);
             UserInput::Click(list(w)->cmdChangeRule);
         }},
        {"rules list: Filter...", false, OpensDialog<frmFilterRules>(),
         [=](QWidget* w) { UserInput::Click(list(w)->cmdFilter); }},
        {"rules list: Find...", false, OpensDialog<dlgGetInput>(),
         [=](QWidget* w) { UserInput::Click(list(w)->cmdFind); }},
        {"rules list: Delete Rule...", false, Asks("Delete selected rule", vbNo),
         [=](QWidget* w) {
             // The button acts on the selected rule, so the selection comes first.
             selectRule(w);
             UserInput::Click(list(w)->cmdDeleteRule);
         }},
        {"groups: New Rule...", true, OpensDialog<dlgNewRuleOutlookWizard>(),
         [=](QWidget* w) { UserInput::Click(groups(w)->cmdNewRule); }},
        {"groups: Edit Rule...", true, OpensDialog<dlgNewRuleOutlookWizard>(),
         [=](QWidget* w) {
             selectRuleNode(w, Qt::LeftButton);
             UserInput::Click(groups(w)->cmdChangeRule);
         }},
        {"groups: New Group...", true, OpensDialog<dlgNewGroup>(),
         [=](QWidget* w) { UserInput::Click(groups(w)->cmdNewGroup); }},
        {"groups: a group's Edit Group...", true, OpensDialog<dlgNewGroup>(),
         [=](QWidget* w) {
             ASSERT_TRUE(UserInput::ClickItem(groups(w)->tvwRuleGroups, groups(w)->GroupNode(family), Qt::RightButton));
             Choose(groups(w)->MenuGroupPopup, groups(w)->mnuEditGroup);
         }},
        {"groups: a rule's Add to group, Other...", true, OpensDialog<dlgChooseGroup>(),
         [=](QWidget* w) {
             // The right click brings up the rule's menu, from which the submenu and then its
             // entry are chosen; each step waits for its menu to show.
             selectRuleNode(w, Qt::RightButton);
             Choose(groups(w)->MenuRulePopup, groups(w)->mnuAddToGroupMenu->menuAction());
             Choose(groups(w)->mnuAddToGroupMenu, groups(w)->mnuAddToGroupOther);
         }},
        {"groups: a group's Delete Group...", true, Asks("Delete Group", vbCancel),
         [=](QWidget* w) {
             ASSERT_TRUE(UserInput::ClickItem(groups(w)->tvwRuleGroups, groups(w)->GroupNode(family)));
             UserInput::Click(groups(w)->cmdDeleteGroup);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.road);
        // Counted by reference and declared before the launch, since the callback can run at any
        // time until the window is gone.
        int quits = 0;
        const std::shared_ptr<IManagerWindow> held = c.groupsWindow ? LaunchRuleGroupManager(env.engine(), [&] { ++quits; })
                                                                    : LaunchRuleManager(env.engine(), [&] { ++quits; });
        const QPointer<QWidget> window = c.groupsWindow ? static_cast<QWidget*>(Shown<frmManageRuleGroups>())
                                                        : static_cast<QWidget*>(Shown<dlgManageRulesOutlookStyle>());
        ASSERT_TRUE(window);

        DialogAnswerer boxes;
        bool opened = false;
        // Has to be registered before the walk, because the walk does not return until the nested
        // dialog has ended.
        c.opens(boxes, [&](QDialog* nested) {
            opened = true;
            // Closes the manager from inside the dialog's own loop, so the command that opened the
            // dialog is still on the stack.
            PressCloseBox(*window);
            // What a nested event loop would do meanwhile.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // The window must be hidden yet still exist: the deferred deletions just carried out
            // would have destroyed it had its closing already asked for deletion.
            EXPECT_TRUE(window && !window->isVisible()) << "the window did not close";
            if (nested) {
                EXPECT_FALSE(nested->isVisible()) << "the dialog outlived its window";
            }
        });
        c.walk(window);
        // Guards against a road that never reached its dialog, where the checks inside the
        // callback would not have run at all.
        EXPECT_TRUE(opened);
        EXPECT_EQ(boxes.pending(), 0);
        // The command has returned by now and asked for the deletion; this carries it out, so the
        // guarded pointer and the handle must both report the window gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(window) << "the window was kept";
        EXPECT_FALSE(held->IsOpen());
        // Exactly one, although the close came in two stages: hiding during the command and
        // letting go after it.
        EXPECT_EQ(quits, 1);
        // A cancelled wizard, picker or question must leave rules and groups as they were, which
        // also gives the next road the same starting point.
        EXPECT_EQ(stored(), before);
    }
}

}  // namespace
