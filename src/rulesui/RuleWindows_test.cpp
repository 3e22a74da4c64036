// Covers dlgAddRule, dlgNewGroup, dlgChooseGroup, dlgManageRulesOutlookStyle and frmManageRuleGroups.
// The quick add-rule dialog, the new-group dialog and the two rule managers, as the engine and the
// rules database open them.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

#include "core/Hooks.h"
#include "core/modRegistrySettings.h"
#include "core/modRuleRecords.h"
#include "rulesui/RuleManagerLaunchers.h"
#include "controls/OutlookFolderView.h"
#include "controls/dlgFindFolder.h"
#include "controls/dlgGetInput.h"
#include "controls/CRichEditCtl.h"
#include "controls/CTreeViewCtl.h"
#include "rulesui/RuleEditControl.h"
#include "rulesui/dlgNewRuleOutlookWizard.h"
#include "platform/win/Win32.h"
#include "rulesui/dlgAddRule.h"
#include "rulesui/dlgChooseGroup.h"
#include "rulesui/dlgManageRulesOutlookStyle.h"
#include "rulesui/RulesList.h"
#include "rulesui/dlgNewGroup.h"
#include "rulesui/frmManageRuleGroups.h"
#include "store/classRulesDatabase.h"
#include "testing/DialogAnswerer.h"
#include "testing/EngineFixture.h"
#include "testing/FakeCoreHooks.h"
#include "testing/FakeStoreHooks.h"
#include "testing/QtPrinters.h"
#include "testing/Screenshot.h"
#include "testing/UserInput.h"

namespace {

// GoogleTest builds a new fixture object for each test. The tests count rules and groups from
// zero, so they rely on a database that starts without either.
class RuleWindowsTest : public ::testing::Test
{
protected:
    // The hooks can be set in the body because both members are already built by then.
    RuleWindowsTest()
    {
        // The rule windows wired as the host wires them.
        env.hooks->AddRuleFn = [](classOstrel& ost, const QString& from, const QString& to, const QString& subject,
                                  const QString& body, int16_t action, bool incoming) {
            // The temporary dialog lives until AddRule returns, even when it is shown twice for
            // one rule. The next call gets a new dialog, so a choice carries over only through the
            // stored settings.
            dlgAddRule().AddRule(ost, from, to, subject, body, action, incoming);
        };
        env.hooks->ManageRulesFn = LaunchRuleManager;
        env.hooks->ManageRuleGroupsFn = LaunchRuleGroupManager;
        // The description goes in and out by reference while the name is the return value, so one
        // call hands back both.
        store->GetNewGroupFn = [](QString& description, const QString& current) {
            return dlgNewGroup().GetNewGroup(description, current);
        };
    }
    classRulesDatabase& db() { return *env.engine().RulesDatabase(); }
    // One rule in the database: mail from ann@example.com moved into the Inbox.
    void AddRuleFromAnnIntoTheInbox()
    {
        RULE rule = NewEmptyRule();
        rule.fromEmail = "ann@example.com";
        // The action arrays run side by side: with ActionCount 1, entry 0 of TargetFolder, Copy
        // and MarkAsRead describes the one action.
        rule.action.ActionCount = 1;
        rule.action.TargetFolder[0] = "\\\\Personal Folders\\Inbox";
        // A failed ASSERT leaves only this helper, not the test that called it. Callers therefore
        // wrap the call in ASSERT_NO_FATAL_FAILURE, so that they stop too.
        ASSERT_TRUE(db().AddUpdateRule(rule));
    }
    QList<RULE> rules()
    {
        QList<RULE> out;
        // Sorting by ID lets tests index the result in the order of storing. Without a recordset
        // the list stays empty.
        if (Jet::RecordsetPtr rs = db().GetRS("SELECT * FROM Rules ORDER BY ID")) {
            for (; !rs->Eof(); rs->MoveNext())
                out.append(db().ReadRuleFromCurrentRecord(rs));
            rs->Close();
        }
        return out;
    }

    // Members are destroyed in reverse order, so the store hooks go first and the engine fixture
    // last. Keep env above store.
    EngineFixture env;
    WiredFake<FakeStoreHooks> store;
};

// Answers are queued before the dialog they belong to is opened, because GetNewGroup does not
// return until its dialog is closed. They are used up in the order they were added.
TEST_F(RuleWindowsTest, NewGroupReturnsTheNameAndTheDescription)
{
    DialogAnswerer boxes;
    boxes.dialog<dlgNewGroup>([](dlgNewGroup& d) {
        EXPECT_EQ(d.windowTitle(), "Add New Group");
        EXPECT_EQ(d.txtGroupName->text(), "Old");
        EXPECT_EQ(d.txtGroupDescription->toPlainText(), "Old description");
        SaveScreenshot(&d, "dlgNewGroup");
        // Type replaces what the field holds: "Old" becomes "Clients", not "OldClients".
        UserInput::Type(d.txtGroupName, "Clients");
        UserInput::Type(d.txtGroupDescription, "Mail from clients");
        UserInput::Click(d.OKButton);
    });
    boxes.dialog<dlgNewGroup>([](dlgNewGroup& d) {
        UserInput::Type(d.txtGroupDescription, "typed anyway");
        UserInput::Click(d.CancelButton);
    });
    QString description = "Old description";
    dlgNewGroup first;
    EXPECT_EQ(first.GetNewGroup(description, "Old"), "Clients");
    EXPECT_EQ(description, "Mail from clients");
    dlgNewGroup second;
    // Cancel is reported by the returned name alone. The description is written back all the same,
    // so a caller has to compare the name with kCancelValue before using the description.
    EXPECT_EQ(second.GetNewGroup(description), kCancelValue);
    EXPECT_EQ(description, "typed anyway");

    // By keys alone: Tab leaves the description for OK, and Space presses it.
    boxes.dialog<dlgNewGroup>([](dlgNewGroup& d) {
        // Keys go to whichever widget has the focus, so the dialog has to be the active window
        // before anything is typed.
        ASSERT_TRUE(UserInput::ActivateWindow(&d));
        UserInput::TypeKeys(&d, "Friends");
        UserInput::PressKey(&d, Qt::Key_Tab);
        UserInput::TypeKeys(&d, "Mail");
        UserInput::PressKey(&d, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), d.OKButton);
        SaveScreenshot(&d, "dlgNewGroup_tabbedToOK");
        // If the focus is elsewhere, Space would not close the dialog and GetNewGroup would never
        // return. Clicking Cancel ends it, and the check of the name then fails instead of the
        // test hanging.
        if (QApplication::focusWidget() == d.OKButton)
            UserInput::PressKey(&d, Qt::Key_Space);
        else
            UserInput::Click(d.CancelButton);
    });
    description.clear();
    dlgNewGroup byKeys;
    EXPECT_EQ(byKeys.GetNewGroup(description), "Friends");
    EXPECT_EQ(description, "Mail");

    // The rules database asks for new groups through the same dialog.
    boxes.dialog<dlgNewGroup>([](dlgNewGroup& d) {
        UserInput::Type(d.txtGroupName, "Family");
        UserInput::Click(d.OKButton);
    });
    QComboBox combo;
    // The call travels from the database through the store hook set in the constructor to the
    // dialog. An ID above 0 shows that the name came back and was stored.
    db().CreateNewGroup(&combo);
    EXPECT_GT(db().GetGroupID("Family"), 0);
}

TEST_F(RuleWindowsTest, ChooseGroupAnswersWithTheIdentifierOfTheChosenEntry)
{
    // Inserts straight into the table, without a dialog. The name is passed as a parameter, so the
    // quote in O'Brien cannot end the SQL string, and the ID has to be read before another insert
    // takes place.
    auto group = [&](const QString& name) {
        db().RunCommand("INSERT INTO Groups (Name, Description) VALUES (?, '')", {name});
        return db().GetLastID();
    };
    const int32_t beta = group("Beta");
    const int32_t otherBeta = group("Beta");  // same name, a group of its own
    const int32_t quoted = group("O'Brien");
    group("Alpha");

    // A table of (current group, what the user does, expected answer).
    struct Case
    {
        // 0 means that the rule is in no group.
        int32_t current;
        std::function<void(dlgChooseGroup&)> act;
        // -1 means the user backed out, which is not the same as 0, the answer for "No group". A
        // caller can thus tell "leave it alone" from "take it out of its group".
        int32_t expected;
    };
    // The returned lambda runs long after pick has ended, so it holds the ID by value. Looking the
    // entry up by ID rather than by text tells the two Betas apart.
    auto pick = [](int32_t id) {
        return [id](dlgChooseGroup& d) {
            UserInput::ChooseEntry(d.comboRuleGroups, d.comboRuleGroups->findData(id));
            UserInput::Click(d.OKButton);
        };
    };
    // The first two rows accept the dialog untouched, and each Beta must come back as itself. The
    // fourth clears a group through the entry whose data is 0, and the last two leave by Cancel
    // and by the close box.
    const QList<Case> cases = {
        {beta, [](dlgChooseGroup& d) { UserInput::Click(d.OKButton); }, beta},
        {otherBeta, [](dlgChooseGroup& d) { UserInput::Click(d.OKButton); }, otherBeta},
        {0, pick(quoted), quoted},
        {beta, pick(0), 0},
        {0, [](dlgChooseGroup& d) { UserInput::Click(d.OKButton); }, 0},
        {beta, [](dlgChooseGroup& d) { UserInput::Click(d.CancelButton); }, -1},
        {beta, [](dlgChooseGroup& d) { PressCloseBox(d); }, -1},
    };
    for (const Case& c : cases) {
        DialogAnswerer boxes;
        boxes.dialog<dlgChooseGroup>([&](dlgChooseGroup& d) {
            EXPECT_EQ(d.comboRuleGroups->itemText(0), "No group");
            // "No group" plus the four groups made above: Beta, Beta, O'Brien and Alpha.
            EXPECT_EQ(d.comboRuleGroups->count(), 5);
            EXPECT_EQ(d.comboRuleGroups->currentData().toInt(), c.current);
            // Without a current group nothing is selected, not even "No group" at index 0.
            // currentData() is then an invalid QVariant whose toInt() gives 0, so the check above
            // holds here too.
            if (c.current == 0) {
                EXPECT_EQ(d.comboRuleGroups->currentIndex(), -1);
            }
            c.act(d);
        });
        EXPECT_EQ(dlgChooseGroup().ChooseGroup(c.current), c.expected) << "from group " << c.current;
    }

    // "New..." makes the group, closes the dialog and answers with the new group.
    DialogAnswerer boxes;
    boxes.dialog<dlgChooseGroup>([](dlgChooseGroup& d) {
        EXPECT_EQ(d.windowTitle(), "Select Group");
        SaveScreenshot(&d, "dlgChooseGroup");
        UserInput::Click(d.cmdNewGroup);
    });
    // Opens from inside the previous handler's click on cmdNewGroup, so it has to be queued before
    // ChooseGroup is called.
    boxes.dialog<dlgNewGroup>([](dlgNewGroup& d) {
        UserInput::Type(d.txtGroupName, "Beta");
        UserInput::Click(d.OKButton);
    });
    const int32_t made = dlgChooseGroup().ChooseGroup(beta);
    // Both older Betas were inserted before O'Brien. With IDs that rise on each insert, an ID
    // above that of O'Brien shows that the answer is the new group and not one found by its name.
    EXPECT_GT(made, quoted);
    // Two Betas from the setup and the one just made: a repeated name adds a group and does not
    // reuse one.
    EXPECT_EQ(db().GetRS("SELECT COUNT(*) AS n FROM Groups WHERE Name='Beta'")->Value("n").toInt(), 3);
}

// Follows one rule from the context menu through the choice dialog to the database and back into
// the tree.
TEST_F(RuleWindowsTest, OtherGroupInTheGroupsWindowAsksTheChoiceDialog)
{
    db().RunCommand("INSERT INTO Groups (Name, Description) VALUES ('Clients', '')");
    const int32_t clients = db().GetLastID();
    RULE r = NewEmptyRule();
    r.fromEmail = "a@x";
    r.action.ActionCount = 1;
    r.action.TargetFolder[0] = "\\\\P\\F";
    ASSERT_TRUE(db().AddUpdateRule(r));
    // Opened directly instead of through the launcher hook, so that the test can reach the menu
    // and the tree.
    auto* w = new frmManageRuleGroups;
    w->ManageRuleGroups(env.engine());
    ASSERT_TRUE(w->mnuAddToGroupOther->isVisible());
    ASSERT_TRUE(UserInput::ClickItem(w->tvwRuleGroups, w->RuleNode(r.ID)));
    ASSERT_TRUE(UserInput::ClickItem(w->tvwRuleGroups, w->RuleNode(r.ID), Qt::RightButton));
    // The choice dialog opens while the menu entry is being chosen, so its answer is queued first.
    DialogAnswerer boxes;
    boxes.dialog<dlgChooseGroup>([&](dlgChooseGroup& d) {
        // The rule was stored without a group, so the dialog starts with nothing selected.
        EXPECT_EQ(d.comboRuleGroups->currentIndex(), -1);
        UserInput::ChooseEntry(d.comboRuleGroups, d.comboRuleGroups->findData(clients));
        UserInput::Click(d.OKButton);
    });
    ASSERT_TRUE(UserInput::ChooseFrom(w->MenuRulePopup, {"Add to group", "Other..."}));
    EXPECT_EQ(db().GetRule(r.ID).GroupID, clients);
    // The node is looked up again after the move, so no pointer from before the change is relied
    // on.
    EXPECT_EQ(w->RuleNode(r.ID)->parent(), w->GroupNode(clients));
    w->close();
}

// One address serves both directions: it becomes the sender of the incoming rule and the recipient
// of the outgoing one. The user's own address, passed as the To argument, ends up in neither.
TEST_F(RuleWindowsTest, AddRuleForBothDirectionsStoresTwoRules)
{
    const QString target = "\\\\Personal Folders\\Inbox";
    DialogAnswerer boxes;
    boxes.dialog<dlgAddRule>([&](dlgAddRule& d) {
        EXPECT_EQ(d.windowTitle(), "Add Rule");
        EXPECT_TRUE(d.optInAndOut->isChecked());
        EXPECT_EQ(d.LabelFrom->text(), "Email:");
        EXPECT_FALSE(d.txtTo->isEnabled());
        EXPECT_EQ(d.txtFrom->text(), "Ann@Example.com");
        EXPECT_EQ(d.comboRuleGroup->itemText(0), "No group");
        EXPECT_FALSE(d.OKButton->isEnabled());  // no destination yet
        UserInput::Type(d.txtDestination, target);
        UserInput::Click(d.chkMarkAsRead);
        UserInput::Type(d.txtRuleName, "Ann");
        EXPECT_TRUE(d.OKButton->isEnabled());
        SaveScreenshot(&d, "dlgAddRule");
        UserInput::Click(d.OKButton);
    });
    hooks<EngineHooks>().AddRule(env.engine(), "Ann@Example.com", "user@example.com", {}, {}, 1, true);
    const QList<RULE> stored = rules();
    ASSERT_EQ(stored.size(), 2);
    // The incoming rule is stored first, so it has the lower ID and comes first in the list.
    EXPECT_TRUE(stored[0].IncomingRule);
    EXPECT_EQ(stored[0].fromEmail, "ann@example.com");
    EXPECT_EQ(stored[0].toEmail, "");
    EXPECT_FALSE(stored[1].IncomingRule);
    EXPECT_EQ(stored[1].fromEmail, "");
    EXPECT_EQ(stored[1].toEmail, "ann@example.com");
    for (const RULE& r : stored) {
        EXPECT_EQ(r.name, "Ann");
        EXPECT_EQ(r.action.ActionCount, 1);
        EXPECT_EQ(r.action.TargetFolder[0], target);
        EXPECT_FALSE(r.action.Copy[0]);
        EXPECT_TRUE(r.action.MarkAsRead[0]);
        EXPECT_TRUE(r.StopProcessing);  // the stored default: checked
    }
    // Accepting the dialog saves the index of the chosen action, so "0" is the first entry, a
    // move. The stop-processing box is saved as "1" for checked.
    EXPECT_EQ(ReadSetting("Quick Add Rule Options", "Default Action"), "0");
    EXPECT_EQ(ReadSetting("Quick Add Rule Options", "Stop Processing Default"), "1");
}

// Four windows open in turn within one AddRule call: the dialog, the question answered No, the
// same dialog again, and the question answered Yes.
TEST_F(RuleWindowsTest, AddRuleQuestionsAnUnknownFolderAndKeepsTheChosenGroup)
{
    db().RunCommand("INSERT INTO Groups (Name, Description) VALUES ('Work', '')");
    db().RunCommand("INSERT INTO Groups (Name, Description) VALUES ('Work', '')");
    const int32_t secondWork = db().GetLastID();
    const QString typed = "\\\\Personal Folders\\Nowhere";
    DialogAnswerer boxes;
    boxes.dialog<dlgAddRule>([&](dlgAddRule& d) {
        // With incoming false the rule is for outgoing mail: the recipient fills the To box and
        // the From box stays empty.
        EXPECT_TRUE(d.optOutgoing->isChecked());
        EXPECT_EQ(d.txtTo->text(), "bob@example.com");
        EXPECT_EQ(d.txtFrom->text(), "");
        UserInput::Choose(d.comboAction, "Copy to folder");
        UserInput::Type(d.txtDestination, typed);
        // A click toggles the box, so it unchecks it only if it was checked before.
        ASSERT_TRUE(d.chkStopProcessing->isChecked());
        UserInput::Click(d.chkStopProcessing);
        // Two groups are called Work, so choosing by ID is what shows that the second one is kept,
        // and not the first with that name.
        UserInput::ChooseEntry(d.comboRuleGroup, d.comboRuleGroup->findData(secondWork));
        UserInput::Click(d.OKButton);
    });
    // No stores nothing and brings the dialog back. Yes, further down, stores the rule with the
    // unknown path as typed.
    boxes.messageBox(vbNo).titled("Folder Not Found").containing("Folder " + typed + " not found.\r\n\r\nAdd rule anyway?");
    boxes.dialog<dlgAddRule>([&](dlgAddRule& d) {
        // Shown again as the user left it.
        EXPECT_EQ(d.txtDestination->text(), typed);
        EXPECT_EQ(d.comboAction->currentIndex(), 1);
        EXPECT_EQ(d.comboRuleGroup->currentData().toInt(), secondWork);
        UserInput::Click(d.OKButton);
    });
    boxes.messageBox(vbYes).titled("Folder Not Found");
    hooks<EngineHooks>().AddRule(env.engine(), "me@example.com", "bob@example.com", {}, {}, 1, false);
    const QList<RULE> stored = rules();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_FALSE(stored[0].IncomingRule);
    EXPECT_EQ(stored[0].toEmail, "bob@example.com");
    EXPECT_EQ(stored[0].fromEmail, "");
    EXPECT_EQ(stored[0].action.TargetFolder[0], typed);
    EXPECT_TRUE(stored[0].action.Copy[0]);
    EXPECT_FALSE(stored[0].StopProcessing);
    EXPECT_EQ(stored[0].GroupID, secondWork);
    // Index 1 is "Copy to folder", the entry chosen above.
    EXPECT_EQ(ReadSetting("Quick Add Rule Options", "Default Action"), "1");

    // The next dialog opens with Copy and the box unchecked; its close box stores nothing.
    boxes.dialog<dlgAddRule>([](dlgAddRule& d) {
        // The action argument is 1 again, as in the first call, yet the dialog opens on index 1,
        // the saved copy action. The stored choice decides here, not the argument.
        EXPECT_EQ(d.comboAction->currentIndex(), 1);
        EXPECT_FALSE(d.chkStopProcessing->isChecked());
        UserInput::Type(d.txtDestination, "\\\\Personal Folders\\Inbox");
        PressCloseBox(d);
    });
    hooks<EngineHooks>().AddRule(env.engine(), "ann@example.com", {}, {}, {}, 1, true);
    // The count is still the one rule from the first call.
    EXPECT_EQ(rules().size(), 1);
}

TEST_F(RuleWindowsTest, TheFolderButtonTakesTheFolderChosenInTheFolderPicker)
{
    // Gives the profile the folder that the picker's search has to find.
    env.profile.folder("Inbox\\Clients");
    DialogAnswerer boxes;
    // Both pickers open while this handler is running. Their answers are queued below it, but
    // before the AddRule call that starts it all.
    boxes.dialog<dlgAddRule>([&](dlgAddRule& d) {
        UserInput::Type(d.txtDestination, "unchanged");
        UserInput::Click(d.cmdSelectOutlookFolder);  // cancelled
        // Cancelling the picker leaves the destination text as it was.
        EXPECT_EQ(d.txtDestination->text(), "unchanged");
        UserInput::Click(d.cmdSelectOutlookFolder);
        EXPECT_EQ(d.txtDestination->text(), "\\\\Personal Folders\\Inbox\\Clients");
        UserInput::Click(d.CancelButton);
    });
    boxes.dialog<dlgFindFolder>([](dlgFindFolder& d) {
        EXPECT_EQ(d.OutlookFolderView1->GetSelectedFolderPath(), "");  // an empty start
        UserInput::Click(d.CancelButton);
    });
    boxes.dialog<dlgFindFolder>([](dlgFindFolder& d) {
        UserInput::Type(d.txtSearch, "Clients");
        // The picker's tree is reached through a window handle, so the Qt widget behind that
        // handle is looked up to have something to click.
        QTreeWidget* matches = qobject_cast<QTreeWidget*>(
            Win::WidgetFromHandle(d.OutlookFolderView2->Tree()->hWnd()));
        // Guards the use of topLevelItem(0) below. A failed ASSERT in a handler leaves only the
        // handler, not the test.
        ASSERT_TRUE(matches && matches->topLevelItemCount() == 1);
        UserInput::ClickItem(matches, matches->topLevelItem(0));
        UserInput::Click(d.OKButton);
    });
    hooks<EngineHooks>().AddRule(env.engine(), "ann@example.com", {}, {}, {}, 1, true);
    // Filling in the destination stores nothing, because the outer dialog was cancelled.
    EXPECT_TRUE(rules().isEmpty());
}

TEST_F(RuleWindowsTest, AddRuleCanBlockTheSenderOrBeCancelled)
{
    DialogAnswerer boxes;
    boxes.dialog<dlgAddRule>([](dlgAddRule& d) {
        // Action 3 opens on index 2, the block entry. Its destination is fixed and locked, so OK
        // is enabled without a folder being chosen.
        EXPECT_EQ(d.comboAction->currentIndex(), 2);
        EXPECT_EQ(d.txtDestination->text(), "Junk Mail Folder");
        EXPECT_FALSE(d.txtDestination->isEnabled());
        EXPECT_TRUE(d.optIncoming->isChecked());
        EXPECT_TRUE(d.OKButton->isEnabled());
        UserInput::Click(d.OKButton);
    });
    boxes.dialog<dlgAddRule>([](dlgAddRule& d) {
        UserInput::Type(d.txtDestination, "\\\\Personal Folders\\Inbox");
        UserInput::Click(d.CancelButton);
    });
    hooks<EngineHooks>().AddRule(env.engine(), "spam@example.com", {}, {}, {}, 3, true);
    // Blocking puts the address on the junk sender list and adds no row to the Rules table.
    EXPECT_TRUE(env.engine().IsJunkSender("spam@example.com"));
    EXPECT_TRUE(rules().isEmpty());
    hooks<EngineHooks>().AddRule(env.engine(), "x@example.com", {}, {}, {}, 1, true);
    EXPECT_TRUE(rules().isEmpty());
    // The fallback "unset" comes back, so no value was saved: neither blocking with OK nor Cancel
    // changes the default action for later dialogs.
    EXPECT_EQ(ReadSetting("Quick Add Rule Options", "Default Action", "unset"), "unset");
}

TEST_F(RuleWindowsTest, ManagersAreModelessAndReportTheirClosing)
{
    ASSERT_NO_FATAL_FAILURE(AddRuleFromAnnIntoTheInbox());

    // Both callbacks hold this counter by reference, so it is declared ahead of the windows that
    // report to it.
    int quits = 0;
    auto rulesWindow = hooks<EngineHooks>().ManageRules(env.engine(), [&] { ++quits; });
    ASSERT_NE(rulesWindow, nullptr);
    EXPECT_TRUE(rulesWindow->IsOpen());
    auto* list = qobject_cast<dlgManageRulesOutlookStyle*>(QApplication::activeWindow());
    // The active window may be another one, in which case the cast above gives null. Going through
    // the top-level windows finds the manager either way.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<dlgManageRulesOutlookStyle*>(w))
            list = m;
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->RulesList1->RuleCount(), 1);
    SaveScreenshot(list, "dlgManageRulesOutlookStyle");
    rulesWindow->Close();
    // Carries out pending deleteLater() calls now, as no event loop is running to do it. The list
    // pointer must not be used after this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The held handle outlives the window, so it can still be asked whether the window is open.
    EXPECT_FALSE(rulesWindow->IsOpen());
    EXPECT_EQ(quits, 1);

    auto groupsWindow = hooks<EngineHooks>().ManageRuleGroups(env.engine(), [&] { ++quits; });
    ASSERT_NE(groupsWindow, nullptr);
    frmManageRuleGroups* groups = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* g = qobject_cast<frmManageRuleGroups*>(w))
            groups = g;
    ASSERT_NE(groups, nullptr);
    // The rule has no group, and the tree shows it under a single top-level node.
    ASSERT_EQ(groups->tvwRuleGroups->topLevelItemCount(), 1);
    EXPECT_EQ(groups->tvwRuleGroups->topLevelItem(0)->childCount(), 1);
    SaveScreenshot(groups, "frmManageRuleGroups");
    UserInput::Click(groups->OKButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(groupsWindow->IsOpen());
    EXPECT_EQ(quits, 2);
    groupsWindow->Close();  // closing a closed window does nothing
    EXPECT_EQ(quits, 2);
}

// Escape from the list of either manager closes it as its close box does: its placement is kept
// and Quit raised once.
TEST_F(RuleWindowsTest, EscapeClosesEitherManagerAsItsCloseBoxDoes)
{
    ASSERT_NO_FATAL_FAILURE(AddRuleFromAnnIntoTheInbox());
    WiredFake<FakeCoreHooks> core;
    QStringList placementsSaved;
    // Of the values written, only "Maximised" is noted, so the list gets one entry per saved
    // placement instead of one per value.
    core->SaveOptionBooleanFn = [&](const QString& section, const QString& name, bool) {
        if (name == "Maximised")
            placementsSaved << section;
    };

    const struct
    {
        // Serves three purposes: the trace text, the object name to search for, and the tail of
        // the settings section, as in "View-frmManageRuleGroups".
        const char* name;
        std::function<std::shared_ptr<IManagerWindow>(std::function<void()>)> open;
        // The casts in the table go unchecked because the window is found by its object name
        // before this is called.
        std::function<QTreeWidget*(QWidget*)> list;
    } managers[] = {
        {"dlgManageRulesOutlookStyle",
         [&](std::function<void()> onQuit) { return hooks<EngineHooks>().ManageRules(env.engine(), onQuit); },
         [](QWidget* w) { return qobject_cast<dlgManageRulesOutlookStyle*>(w)->RulesList1->ListWidget(); }},
        {"frmManageRuleGroups",
         [&](std::function<void()> onQuit) { return hooks<EngineHooks>().ManageRuleGroups(env.engine(), onQuit); },
         [](QWidget* w) { return qobject_cast<frmManageRuleGroups*>(w)->tvwRuleGroups; }},
    };
    for (const auto& manager : managers) {
        SCOPED_TRACE(manager.name);
        int quits = 0;
        auto held = manager.open([&] { ++quits; });
        QWidget* window = nullptr;
        // The visibility test passes over a window that has been closed but still exists.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->objectName() == QLatin1String(manager.name))
                window = w;
        ASSERT_NE(window, nullptr);
        QTreeWidget* list = manager.list(window);
        ASSERT_TRUE(UserInput::ActivateWindow(window));
        ASSERT_TRUE(UserInput::ClickItem(list, list->topLevelItem(0)));
        // Escape has to start from the list. With the focus elsewhere, the case would say nothing
        // about a list that swallows the key.
        ASSERT_TRUE(list->hasFocus());

        UserInput::PressKey(window, Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(held->IsOpen());
        EXPECT_EQ(quits, 1);
        // Exactly one entry: a placement saved twice, or under the other manager's section, fails
        // here.
        EXPECT_EQ(placementsSaved, QStringList{QStringLiteral("View-") + manager.name});
        // The list is shared by both rounds, so the second manager must start with it empty.
        placementsSaved.clear();
    }
}

// The rules list window as the engine opens it.
dlgManageRulesOutlookStyle* OpenRulesList(classOstrel& engine, std::shared_ptr<IManagerWindow>& held)
{
    // The handle is passed out through held, so the caller can close the window later. An empty
    // quit callback is accepted.
    held = hooks<EngineHooks>().ManageRules(engine, {});
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<dlgManageRulesOutlookStyle*>(w); m && m->isVisible())
            return m;
    // Reached when no visible rules list is found, so callers check for null before using the
    // result.
    return nullptr;
}

TEST_F(RuleWindowsTest, TheRulesListShowsAndEditsTheRuleAsTheRuleInErrorWizardStoredIt)
{
    env.profile.folder("Inbox\\Found");
    RULE rule = NewEmptyRule();
    rule.fromEmail = "ann@example.com";
    rule.SubjectContains = "old";
    GrowRuleActions(rule);
    // The profile was given Inbox\Found but no such folder as this one, so the rule has a target
    // that needs mending.
    rule.action.TargetFolder[0] = "\\\\Personal Folders\\Gone";
    ASSERT_TRUE(db().AddUpdateRule(rule));
    std::shared_ptr<IManagerWindow> held;
    dlgManageRulesOutlookStyle* list = OpenRulesList(env.engine(), held);
    ASSERT_NE(list, nullptr);
    QTreeWidget* rows = list->RulesList1->ListWidget();
    ASSERT_TRUE(UserInput::ClickItem(rows, rows->topLevelItem(0)));
    QTextBrowser* description = list->RichTextBoxLinks1->RichEdit()->Box();
    ASSERT_TRUE(description->toPlainText().contains("Gone"));

    // Mail for the rule finds no folder: the pipeline's wizard mends it while the list is open.
    DialogAnswerer boxes;
    boxes.dialog<dlgNewRuleOutlookWizard>([&](dlgNewRuleOutlookWizard& w) {
        // Clicking the path in the wizard's text opens the folder picker, which the next queued
        // answer handles.
        ASSERT_TRUE(UserInput::ClickText(w.RichTextBoxLinks1->RichEdit()->Box(), "\\\\Personal Folders\\Gone"));
        UserInput::Click(w.OKButton);
    });
    boxes.dialog<dlgFindFolder>([](dlgFindFolder& d) {
        UserInput::Type(d.txtSearch, "Found");
        auto* matches = qobject_cast<QTreeWidget*>(Win::WidgetFromHandle(d.OutlookFolderView2->Tree()->hWnd()));
        ASSERT_TRUE(matches && matches->topLevelItemCount() == 1);
        UserInput::ClickItem(matches, matches->topLevelItem(0));
        UserInput::Click(d.OKButton);
    });
    // The last argument, true, opens the wizard for a rule in error. The edit callback of the rule
    // managers passes false.
    dlgNewRuleOutlookWizard().EditRule(db().GetRule(rule.ID), db(), true);
    const QString found = "\\\\Personal Folders\\Inbox\\Found";
    ASSERT_EQ(db().GetRule(rule.ID).action.TargetFolder.value(0), found);
    // The list shows the mend at once, though the user has not come back to it.
    QCoreApplication::processEvents();
    // The row shows just the last part of the path, so "\\Personal Folders\Inbox\Found" reads
    // "Move to Found". The description below it shows the path in full.
    EXPECT_EQ(rows->topLevelItem(0)->text(2), "Move to Found");
    EXPECT_TRUE(description->toPlainText().contains(found)) << description->toPlainText().toStdString();

    // The next link edit in the list starts from the mended rule and keeps the mend.
    boxes.dialog<dlgGetInput>([](dlgGetInput& d) {
        UserInput::Type(d.txtInput, "new");
        UserInput::Click(d.OKButton);
    });
    ASSERT_TRUE(UserInput::ClickText(description, "old"));
    // Nothing left in the queue proves that the wizard, the picker and the input box all did open.
    EXPECT_EQ(boxes.pending(), 0);
    const RULE stored = db().GetRule(rule.ID);
    EXPECT_EQ(stored.SubjectContains, "new");
    // A list still holding its earlier copy of the rule would have written "Gone" back when it
    // stored the new subject.
    EXPECT_EQ(stored.action.TargetFolder.value(0), found);
    EXPECT_TRUE(description->toPlainText().contains(found)) << description->toPlainText().toStdString();
    EXPECT_EQ(rows->topLevelItem(0)->text(2), "Move to Found");
    SaveScreenshot(list, "dlgManageRulesOutlookStyle-mended");
    held->Close();
}

// The description shows the rule of the selected row whatever selected it, so Edit, Delete and the
// priority buttons act on the rule the user reads.
TEST_F(RuleWindowsTest, TheRulesListDescriptionFollowsASelectionMadeWithTheKeys)
{
    QList<int32_t> ids;
    for (const char* sender : {"ann@example.com", "bob@example.com", "cat@example.com"}) {
        RULE rule = NewEmptyRule();
        rule.fromEmail = sender;
        ASSERT_TRUE(db().AddUpdateRule(rule));
        // The ID is read after storing, because AddUpdateRule fills it in. ids[0] to ids[2] then
        // match rows 0 to 2.
        ids << rule.ID;
    }
    std::shared_ptr<IManagerWindow> held;
    dlgManageRulesOutlookStyle* list = OpenRulesList(env.engine(), held);
    ASSERT_NE(list, nullptr);
    QTreeWidget* rows = list->RulesList1->ListWidget();
    RuleEditControl* description = list->RichTextBoxLinks1;
    ASSERT_TRUE(UserInput::ClickItem(rows, rows->topLevelItem(0)));
    ASSERT_TRUE(description->Text().contains("ann@example.com"));

    // Moves from row 0 to row 1 without a mouse click, so an update tied to clicks alone would
    // leave Ann's rule in the description.
    UserInput::PressKey(list, Qt::Key_Down);
    QCoreApplication::processEvents();
    // The ID is checked as well as the text, so that the control's rule and the words on show
    // cannot drift apart unnoticed.
    EXPECT_EQ(description->ActiveRule().ID, ids[1]);
    EXPECT_TRUE(description->Text().contains("bob@example.com")) << description->Text().toStdString();
    SaveScreenshot(list, "dlgManageRulesOutlookStyle-arrow-key");

    DialogAnswerer boxes;
    boxes.dialog<dlgNewRuleOutlookWizard>([](dlgNewRuleOutlookWizard& w) {
        // The wizard has to open on Bob's rule, the one reached by key, and not on the one last
        // clicked. Cancel leaves it unchanged for the steps that follow.
        EXPECT_TRUE(w.RichTextBoxLinks1->Text().contains("bob@example.com"));
        UserInput::Click(w.CancelButton);
    });
    ASSERT_TRUE(UserInput::Click(list->cmdChangeRule));
    EXPECT_EQ(boxes.pending(), 0);

    // The last row, moved up a place: the description goes on showing it.
    ASSERT_TRUE(UserInput::TabTo(list, rows));
    UserInput::PressKey(list, Qt::Key_End);
    QCoreApplication::processEvents();
    ASSERT_TRUE(description->Text().contains("cat@example.com"));
    ASSERT_TRUE(UserInput::Click(list->cmdIncreasePriority));
    QCoreApplication::processEvents();
    // Cat's rule goes from row 2 to row 1, which makes the order ann, cat, bob.
    EXPECT_EQ(list->RulesList1->RowOf(ids[2]), 1);
    EXPECT_EQ(description->ActiveRule().ID, ids[2]);

    // The click on the button took the focus away, so Home would not reach the rows without
    // tabbing back to them.
    ASSERT_TRUE(UserInput::TabTo(list, rows));
    UserInput::PressKey(list, Qt::Key_Home);
    QCoreApplication::processEvents();
    ASSERT_TRUE(description->Text().contains("ann@example.com"));
    boxes.messageBox(vbYes).titled("Delete selected rule");
    ASSERT_TRUE(UserInput::Click(list->cmdDeleteRule));
    QCoreApplication::processEvents();
    // GetRule answers with an ID of 0 when the rule no longer exists. The other two must still be
    // found under their own IDs.
    EXPECT_EQ(db().GetRule(ids[0]).ID, 0);
    EXPECT_EQ(db().GetRule(ids[1]).ID, ids[1]);
    EXPECT_EQ(db().GetRule(ids[2]).ID, ids[2]);
    // No rule is shown after the deletion and the edit button is disabled, so the deleted rule
    // cannot be edited from here.
    EXPECT_TRUE(description->Text().isEmpty());
    EXPECT_FALSE(list->cmdChangeRule->isEnabled());
    held->Close();
}

TEST_F(RuleWindowsTest, RulesMadeByQuickFilingMeanwhileAreListedWhenTheUserComesBack)
{
    RULE rule = NewEmptyRule();
    rule.fromEmail = "ann@example.com";
    GrowRuleActions(rule);
    rule.action.TargetFolder[0] = "\\\\Personal Folders\\Inbox";
    ASSERT_TRUE(db().AddUpdateRule(rule));
    std::shared_ptr<IManagerWindow> held;
    dlgManageRulesOutlookStyle* list = OpenRulesList(env.engine(), held);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->RulesList1->RuleCount(), 1);

    // The user goes to the mail and files a sender from there.
    QWidget mail;
    // A plain top-level window plays the part of the mail program: activating it takes the
    // activation away from the rules list.
    mail.resize(300, 200);
    mail.show();
    ASSERT_TRUE(UserInput::ActivateWindow(&mail));
    DialogAnswerer boxes;
    boxes.dialog<dlgAddRule>([](dlgAddRule& d) {
        // Chosen outright, so the test does not depend on which default action is stored.
        UserInput::Choose(d.comboAction, "Move to folder");
        UserInput::Type(d.txtDestination, "\\\\Personal Folders\\Inbox");
        UserInput::Click(d.OKButton);
    });
    hooks<EngineHooks>().AddRule(env.engine(), "bob@example.com", {}, {}, {}, 1, true);
    const int stored = rules().size();
    ASSERT_GE(stored, 2);  // the sender's rule, and its outgoing twin when mail both ways is filed
    // The list is behind at this point, as it is still in the background. It catches up when its
    // window is activated again.
    EXPECT_EQ(list->RulesList1->RuleCount(), 1);

    // Back in the rules list, the new rules are there and can be chosen.
    ASSERT_TRUE(UserInput::ActivateWindow(list));
    // Activation alone has to bring the count up to date; no button is pressed.
    ASSERT_EQ(list->RulesList1->RuleCount(), stored);
    QTreeWidget* rows = list->RulesList1->ListWidget();
    // Ann's rule was stored first and keeps row 0, so Bob's first rule is expected in row 1.
    ASSERT_TRUE(rows->topLevelItem(1)->text(1).contains("bob@example.com")) << rows->topLevelItem(1)->text(1).toStdString();
    ASSERT_TRUE(UserInput::ClickItem(rows, rows->topLevelItem(1)));
    EXPECT_TRUE(list->RichTextBoxLinks1->Text().contains("bob@example.com"));
    SaveScreenshot(list, "dlgManageRulesOutlookStyle-quick-filed");
    held->Close();
}

}  // namespace
