// Every window of the add-in driven by Tab and Escape alone: from its first focus Tab reaches each
// enabled control once and comes back, and Escape closes the window.
#include "controls/dlgFindFolder.h"
#include "controls/dlgGetEmailAddress.h"
#include "controls/dlgGetInput.h"
#include "controls/dlgGetOption.h"
#include "controls/frmChoosePath.h"
#include "host/dlgCheckLatest.h"
#include "host/frmAbout.h"
#include "host/frmControl.h"
#include "host/frmInfo.h"
#include "junk/windows/dlgBuildSpamDatabase.h"
#include "junk/windows/dlgSpamCheck.h"
#include "junk/windows/dlgSpamHeaders.h"
#include "junk/windows/frmBlockedSenders.h"
#include "outlookui/dlgAddAutoreply.h"
#include "outlookui/dlgArchive.h"
#include "outlookui/dlgRenameAttachments.h"
#include "pipeline/dlgEditWatchedFolders.h"
#include "pipeline/frmRunRules.h"
#include "rulesui/dlgAddRule.h"
#include "rulesui/dlgChooseGroup.h"
#include "rulesui/dlgManageRulesOutlookStyle.h"
#include "rulesui/dlgNewGroup.h"
#include "rulesui/dlgNewRuleOutlookWizard.h"
#include "rulesui/frmFilterRules.h"
#include "rulesui/frmImportOutlookRules.h"
#include "rulesui/frmManageRuleGroups.h"
#include "smartlist/SmartListBox.h"
#include "testing/DialogAnswerer.h"
#include "testing/EngineFixture.h"
#include "testing/KeyboardSweep.h"
#include "testing/QtPrinters.h"
#include "testing/Screenshot.h"
#include "testing/UserInput.h"

#include <QDialog>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {

// Gives both tests a running engine, whose filter, folder cache and rules database the windows
// work on.
class WindowKeyboardSweepTest : public ::testing::Test
{
protected:
    EngineFixture env;
};

// The small input dialogs have no cancel button: Escape ends nothing, only a button or the close
// box ends them.
constexpr bool kEndedByAButtonOnly = false;

TEST_F(WindowKeyboardSweepTest, TabReachesEveryControlOnceAndEscapeClosesEachWindow)
{
    // Fetched once and captured by reference in the makers below, which is sound because they are
    // called only within this test.
    clsSpamFilter* filter = env.engine().SpamFilter();
    const struct
    {
        const char* name;
        // A maker and not a finished window, so that a window is built only when its turn comes,
        // after the one before it has been destroyed.
        std::function<QWidget*()> make;
        // Rows that leave out the third value expect Escape to close the window; the three input
        // dialogs override this with false.
        bool escapeCloses = true;
    } windows[] = {
        {"dlgGetInput", []() -> QWidget* { return new dlgGetInput; }, kEndedByAButtonOnly},
        {"dlgGetOption", []() -> QWidget* { return new dlgGetOption; }, kEndedByAButtonOnly},
        {"dlgGetEmailAddress", []() -> QWidget* { return new dlgGetEmailAddress; }, kEndedByAButtonOnly},
        {"dlgFindFolder", [&]() -> QWidget* { return new dlgFindFolder(env.engine().ostFolderCache()); }},
        {"frmChoosePath", []() -> QWidget* { return new frmChoosePath; }},
        {"dlgNewGroup", []() -> QWidget* { return new dlgNewGroup; }},
        {"dlgChooseGroup", []() -> QWidget* { return new dlgChooseGroup; }},
        {"dlgAddRule", []() -> QWidget* { return new dlgAddRule; }},
        {"dlgNewRuleOutlookWizard", []() -> QWidget* { return new dlgNewRuleOutlookWizard; }},
        {"dlgManageRulesOutlookStyle", []() -> QWidget* { return new dlgManageRulesOutlookStyle; }},
        {"frmManageRuleGroups", []() -> QWidget* { return new frmManageRuleGroups; }},
        {"frmFilterRules", []() -> QWidget* { return new frmFilterRules; }},
        {"frmImportOutlookRules", []() -> QWidget* { return new frmImportOutlookRules; }},
        {"frmRunRules", []() -> QWidget* { return new frmRunRules; }},
        {"dlgEditWatchedFolders", []() -> QWidget* { return new dlgEditWatchedFolders; }},
        {"dlgSpamHeaders", [&]() -> QWidget* { return new dlgSpamHeaders(*filter); }},
        {"frmBlockedSenders", []() -> QWidget* { return new frmBlockedSenders; }},
        {"dlgSpamCheck", [&]() -> QWidget* { return new dlgSpamCheck(filter, [](const Outlook::ItemPtr&) { return false; }); }},
        {"dlgBuildSpamDatabase", [&]() -> QWidget* { return new dlgBuildSpamDatabase(filter, env.engine().ostFolderCache()); }},
        {"dlgArchive", []() -> QWidget* { return new dlgArchive; }},
        {"dlgRenameAttachments", []() -> QWidget* { return new dlgRenameAttachments; }},
        {"dlgAddAutoreply", []() -> QWidget* { return new dlgAddAutoreply; }},
        {"frmControl", []() -> QWidget* { return new frmControl; }},
        {"frmAbout", []() -> QWidget* { return new frmAbout; }},
        {"frmInfo", []() -> QWidget* { return new frmInfo; }},
        {"dlgCheckLatest", []() -> QWidget* { return new dlgCheckLatest; }},
    };
    for (const auto& w : windows) {
        // Names the window in any failure reported inside the loop body, including one from a
        // helper.
        SCOPED_TRACE(w.name);
        // The pointer deletes the window at the end of the turn, so a window listed here must not
        // delete itself when it closes.
        std::unique_ptr<QWidget> window(w.make());
        window->show();
        SaveScreenshot(window.get(), QStringLiteral("keyboardSweep_") + QString::fromLatin1(w.name));
        // The same flag goes to the sweep and to the check of its result, so a dialog that Escape
        // leaves open is judged by its own rule.
        const KeyboardSweep sweep = SweepKeyboard(window.get(), w.escapeCloses);
        // An EXPECT, so a window that fails does not keep the rest from being swept.
        EXPECT_TRUE(sweep.passed(w.escapeCloses)) << w.name << ": " << qPrintable(sweep.faults(w.escapeCloses));
    }
}

// The wizard's check list walked with Home and Down on both of its pages: every condition and
// every action is a line the keys reach, in order.
TEST_F(WindowKeyboardSweepTest, DownReachesEveryLineOfTheWizardsLists)
{
    // Collects the lines of both pages in one list, in the order the keys reach them.
    QStringList reached;
    DialogAnswerer boxes;
    boxes.dialog<dlgNewRuleOutlookWizard>([&](dlgNewRuleOutlookWizard& wizard) {
        // An ASSERT in here returns from this lambda only; the test itself goes on after AddRule.
        ASSERT_TRUE(UserInput::ActivateWindow(&wizard));
        SmartListBox* list = wizard.slbOptions;
        // The keyboard focus belongs to this child of the list box, so it is the child that Tab
        // has to reach.
        QWidget* canvas = list->findChild<QWidget*>(QStringLiteral("ListPicture"));
        for (int page = 1; page <= 2; ++page) {
            // The wizard opens on the first page, so Next is pressed only before the second walk.
            if (page == 2) {
                ASSERT_TRUE(UserInput::PressAccessKey(&wizard, Qt::Key_N));  // Next
            }
            // Repeated for the second page, because pressing Next does not by itself promise that
            // the focus is in the list.
            ASSERT_TRUE(UserInput::TabTo(&wizard, canvas));
            // The walk reads the current line through the callback after its key presses. A
            // negative index means that no line is current; it is recorded as "(none)", so it
            // shows up in the comparison below and is not used as a row number.
            for (const int line : WalkListLines(&wizard, [list] { return list->ListIndex(); }))
                reached << (line < 0 ? QStringLiteral("(none)") : list->ColData(line, 0));
        }
        // Closes the wizard, which lets the AddRule call below return.
        UserInput::PressKey(&wizard, Qt::Key_Escape);
    });
    // Runs the wizard modally, with the steps above played while it is open; only afterwards is
    // the collected list complete.
    dlgNewRuleOutlookWizard().AddRule(*env.engine().RulesDatabase());
    // Shows that the wizard really appeared and used up the queued steps, so a bad list below
    // means a bad walk and not a missing window.
    EXPECT_EQ(boxes.pending(), 0);
    // Four conditions from the first page, then eight actions from the second. A skipped, repeated
    // or misplaced line fails, and so does a new line in the wizard until it is added here.
    EXPECT_EQ(reached, (QStringList{"from address(es)", "to address(es)", "with specific phrase in the subject",
                                    "with specific phrase in the body", "Do not process any further rules",
                                    "move it to the specified folder", "delete it", "copy it to the specified folder",
                                    "mark it as importance", "mark it as read", "forward it to this address",
                                    "autoreply using this template"}));
}

}  // namespace
