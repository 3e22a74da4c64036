// The options window's pages on a running engine: what they show from an empty store, what Apply,
// Cancel and Close keep, and the rules between their controls.
#include "host/frmControlFixture_test.h"
#include "pipeline/dlgEditWatchedFolders.h"

#include "core/clsLogFile.h"
#include "core/modRegistrySettings.h"
#include "host/UpDownArrows.h"
#include "junk/clsSpamFilter.h"
#include "junk/windows/dlgSpamHeaders.h"
#include "pipeline/clsFolderMonitor.h"
#include "pipeline/modPipelineGlobals.h"
#include "store/classRulesDatabase.h"
#include "testing/DialogAnswerer.h"
#include "testing/EngineFixture.h"
#include "testing/Screenshot.h"
#include "testing/UserInput.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QToolButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

class frmControlPagesTest : public frmControlFixture
{
protected:
    // Asks the running engine at each call and keeps no pointer, so it still gives the current
    // filter after env.Restart(). It needs an engine that has a filter, since the pointer is
    // followed untested.
    clsSpamFilter& filter() { return *env.engine().SpamFilter(); }
};

// A check box of a page with the option it keeps.
struct StoredBox
{
    // The object name of the box, by which findChild looks it up; the page has to give the box
    // that very name.
    const char* box;
    // Section and name are written out as the store's own strings, not taken from the kOption
    // constants, so a changed constant makes the test fail instead of passing unseen.
    const char* section;
    const char* name;
    // The state shown when the store has no such option. The first test presses every box once, so
    // after Apply it expects the opposite to be stored.
    bool shownWhenMissing;
};

// Holds the boxes that simply mirror an option and can be pressed. The locked Exchange box and the
// pair of option buttons are checked separately, and the boxes that write to the engine at once
// have tests of their own.
const StoredBox kStoredBoxes[] = {
    {"chkEnableBackgroundCheck", "Rules Engine", "Enable background check", false},
    {"chkAssumeFolderCacheValid", "Folder Cache", "Assume Valid", false},
    {"chkRebuildFolderCacheOnUnfound", "Folder Cache", "Rebuild on not found", false},
    {"chkCheckEmailAddress", "Quick File", "Check Email Address", true},
    {"chkCheckSubject", "Quick File", "Check Email Subject", true},
    {"chkEmailBody", "Quick File", "Check Email Body", false},
    {"chkUseWholeWordMatching", "Quick File", "Whole Word Matching", true},
    {"chkAnalyseEveryFolder", "Quick File", "Analyse All Folders", false},
    {"chkOnlySuggestForUnfiledItems", "Quick File", "Only Advise Unfiled", true},
    {"chkCreateAutofileCopy", "Quick File", "Create Copy Rule", false},
    {"chkShowManageRules", "Toolbar", "Show Manage Rules", true},
    {"chkShowIsItemSpam", "Toolbar", "Show Is Item Spam", false},
    {"chkShowProcessItem", "Toolbar", "Show Process Item", false},
    {"chkProcessItemIncludesDisabled", "Toolbar", "Process Item Includes Disabled", false},
    {"chkShowRenameAttachments", "Toolbar", "Show Rename Attachments", false},
    {"chkShowQuickFileButtons", "Toolbar", "Show Quick File Buttons", true},
    {"chkEnablePublicFolderCache", "Exchange", "Enable Public Folder Cache", false},
};

// Goes through the table four times: the defaults, one press on each box, the stored values, and a
// second window that has to show them. Default and pressed state always differ, so an option that
// is never written or never read cannot pass.
TEST_F(frmControlPagesTest, AnEmptyStoreShowsTheDefaultsAndApplyStoresEveryBoxOnce)
{
    auto form = makeForm();
    for (const StoredBox& b : kStoredBoxes) {
        auto* box = form->findChild<QCheckBox*>(b.box);
        // Stops the test on an unknown name, because the next lines use the pointer.
        ASSERT_TRUE(box) << b.box;
        EXPECT_EQ(box->isChecked(), b.shownWhenMissing) << b.box;
        // Checked while the window is open but before Apply: opening the options must not write
        // the defaults into the store.
        EXPECT_EQ(option(b.section, b.name), "(missing)") << "loading stores nothing: " << b.box;
    }
    EXPECT_TRUE(form->OptShowStandard->isChecked());
    EXPECT_FALSE(form->chkDisableAdditionalMailboxCache->isChecked());
    EXPECT_FALSE(form->chkDisableAdditionalMailboxCache->isEnabled()) << "shown, never changed";

    // Every box turned over, then applied: each option holds the box's new state, and the toolbar
    // is told once.
    for (const StoredBox& b : kStoredBoxes)
        press(*form, form->findChild<QCheckBox*>(b.box));
    press(*form, form->OptShowGroups);
    EXPECT_TRUE(form->cmdApply->isEnabled());
    press(*form, form->cmdApply);
    EXPECT_FALSE(form->IsChanged());
    // The store received many options from several pages, yet the toolbar was told one time.
    EXPECT_EQ(toolbarUpdates, 1);
    // A box that started ticked was turned off, so "false" is expected for it, and "true" for the
    // others.
    for (const StoredBox& b : kStoredBoxes)
        EXPECT_EQ(option(b.section, b.name), b.shownWhenMissing ? "false" : "true") << b.box;
    EXPECT_EQ(option("Toolbar", "Show Manage Groups"), "true");
    // The locked box was never pressed; Apply stores the state it shows.
    EXPECT_EQ(option("Exchange", "Disable Additional Mailbox Cache"), "false");

    // A new window shows what was stored.
    auto again = makeForm();
    for (const StoredBox& b : kStoredBoxes)
        EXPECT_EQ(again->findChild<QCheckBox*>(b.box)->isChecked(), !b.shownWhenMissing) << b.box;
    EXPECT_TRUE(again->OptShowGroups->isChecked());
}

// Compares three kinds of box: one that acts at once and leaves no mark, one that acts at once and
// still counts as a change, and one that waits for Apply.
TEST_F(frmControlPagesTest, CancelPutsTheBoxesBackButNotTheOnesThatActAtOnce)
{
    auto form = makeForm();
    form->show();
    ASSERT_FALSE(env.engine().SearchAllMailboxes());
    press(*form, form->chkSearchAllMailboxes);
    EXPECT_TRUE(env.engine().SearchAllMailboxes()) << "at once";
    // This has to be looked at before the duplicate box is pressed, since that press sets the
    // mark.
    EXPECT_FALSE(form->IsChanged()) << "not part of Apply or Cancel";
    EXPECT_EQ(ReadSetting("Options", "Multiple Mailbox Search"), "true");

    // The starting value is read, not assumed; the test asks only that the press turns it over.
    const bool check = env.engine().DuplicateCheck();
    press(*form, form->chkSkipDuplicate);
    EXPECT_EQ(env.engine().DuplicateCheck(), !check);
    EXPECT_TRUE(form->IsChanged());

    press(*form, form->chkEmailBody);
    // Cancel hides the window but leaves the object alive, so its boxes can still be examined.
    press(*form, form->cmdCancel);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->chkEmailBody->isChecked()) << "re-read";
    EXPECT_TRUE(form->chkSearchAllMailboxes->isChecked()) << "only the window's loading sets it";
    EXPECT_TRUE(env.engine().SearchAllMailboxes());
    // The engine took the new duplicate setting when the box was pressed, and Cancel did not turn
    // it back.
    EXPECT_EQ(env.engine().DuplicateCheck(), !check);
}

TEST_F(frmControlPagesTest, TheStandardAndGroupsButtonsCompareWithTheStore)
{
    auto form = makeForm();
    press(*form, form->OptShowStandard);  // already selected: no change
    EXPECT_FALSE(form->IsChanged());
    press(*form, form->OptShowGroups);
    EXPECT_TRUE(form->IsChanged());
    press(*form, form->cmdApply);
    // After Apply the store says groups, so the button that was no change at the start is one now.
    press(*form, form->OptShowStandard);
    EXPECT_TRUE(form->IsChanged()) << "the store says groups";
    // Puts standard back into the store, so that the last two presses begin from there.
    press(*form, form->cmdApply);
    press(*form, form->OptShowGroups);
    press(*form, form->OptShowStandard);  // back to what the store says: still changed since the first click
    EXPECT_TRUE(form->IsChanged());
}

// Each of the three buttons has an access key of its own, so Alt and the letter press it at once:
// Alt+A applies and the window stays, Alt+N throws the edits away, Alt+C asks and closes.
TEST_F(frmControlPagesTest, EachButtonsAccessKeyPressesIt)
{
    // The letters have to differ within the window. Cancel gives up its C to Close and uses the N.
    auto form = makeForm();
    EXPECT_EQ(form->cmdApply->text(), "&Apply");
    EXPECT_EQ(form->cmdCancel->text(), "Ca&ncel");
    EXPECT_EQ(form->cmdClose->text(), "&Close");

    press(*form, form->OptShowGroups);
    ASSERT_TRUE(form->IsChanged());
    // The assertion covers the key press itself; the lines after it check what the press did.
    ASSERT_TRUE(UserInput::PressAccessKey(form.get(), Qt::Key_A));
    EXPECT_FALSE(form->IsChanged());
    EXPECT_EQ(option("Toolbar", "Show Manage Groups"), "true");
    EXPECT_TRUE(form->isVisible()) << "Apply leaves the window open";

    // The store says groups after the Apply above, so this choice is a real edit that Alt+N has to
    // throw away.
    press(*form, form->OptShowStandard);
    ASSERT_TRUE(UserInput::PressAccessKey(form.get(), Qt::Key_N));
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(option("Toolbar", "Show Manage Groups"), "true") << "cancelled";

    // Cancel hid the window, and an access key needs it open.
    open(*form);
    press(*form, form->OptShowStandard);
    {
        // The answer has to be waiting before the key is pressed, because the message box holds up
        // the press until somebody answers it.
        DialogAnswerer boxes;
        boxes.messageBox(vbYes).titled("Options").containing("Apply changes?");
        ASSERT_TRUE(UserInput::PressAccessKey(form.get(), Qt::Key_C));
    }
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(option("Toolbar", "Show Manage Groups"), "false") << "applied on Yes";
}

TEST_F(frmControlPagesTest, DisablingOstrelClearsAndLocksTheBackgroundCheck)
{
    auto form = makeForm();
    ASSERT_TRUE(form->chkRulesEnabled->isChecked());
    // Ticked first, so that the clearing can be seen; an unticked box would pass without being
    // touched.
    press(*form, form->chkEnableBackgroundCheck);
    press(*form, form->chkRulesEnabled);
    EXPECT_FALSE(form->chkEnableBackgroundCheck->isChecked());
    EXPECT_FALSE(form->chkEnableBackgroundCheck->isEnabled());
    // Switching on again unlocks the box but does not bring back the tick made above.
    press(*form, form->chkRulesEnabled);
    EXPECT_TRUE(form->chkEnableBackgroundCheck->isEnabled());
    EXPECT_FALSE(form->chkEnableBackgroundCheck->isChecked());

    // Applied in the switched-off state, to show that both values reach the store as "false" and
    // that the engine itself is off.
    press(*form, form->chkRulesEnabled);
    press(*form, form->cmdApply);
    EXPECT_FALSE(env.engine().enabled());
    EXPECT_EQ(option("Rules Engine", "Enabled"), "false");
    EXPECT_EQ(option("Rules Engine", "Enable background check"), "false");
}

// Covers the limit at each of the three ways in: typing, the arrows and Apply.
TEST_F(frmControlPagesTest, TheProcessDelayKeepsToADay)
{
    auto form = makeForm();
    EXPECT_EQ(form->txtProcessDelay->text(), "0");
    // Numbers outside the range turn into the nearer limit at once. "abc" and the empty text count
    // as 0, which is within the range, so they stay as typed. "99999999999" is too large for 32
    // bits and still ends at 1440.
    const struct
    {
        const char* typed;
        const char* shown;
    } cases[] = {
        {"2000", "1440"}, {"-5", "0"}, {"abc", "abc"}, {"99999999999", "1440"}, {"30", "30"}, {"", ""},
    };
    for (const auto& c : cases) {
        type(*form, form->txtProcessDelay, c.typed);
        EXPECT_EQ(form->txtProcessDelay->text(), c.shown) << c.typed;
    }

    // Arrows: from the text, within 0 and 1440; a text that is no number counts as 0.
    const struct
    {
        const char* from;
        bool up;
        const char* to;
    } arrows[] = {
        {"1440", true, "1440"}, {"0", false, "0"}, {"abc", true, "1"}, {"abc", false, "0"}, {"7", true, "8"}, {"7", false, "6"},
    };
    // The start value is typed anew for each row, so no row depends on the result of the one
    // before.
    for (const auto& a : arrows) {
        type(*form, form->txtProcessDelay, a.from);
        press(*form, a.up ? form->UpDownProcessDelay->UpButton() : form->UpDownProcessDelay->DownButton());
        EXPECT_EQ(form->txtProcessDelay->text(), a.to) << a.from << (a.up ? " up" : " down");
    }

    // A valid value goes first, so that there is something for the next Apply to keep.
    type(*form, form->txtProcessDelay, "45");
    press(*form, form->cmdApply);
    EXPECT_EQ(env.engine().ProcessDelay(), 45);
    EXPECT_EQ(option("Rules Engine", "Process Delay"), "45");
    // The text is still "abc" when Apply is pressed. Saving skips it, and neither the engine nor
    // the store falls back to 0.
    type(*form, form->txtProcessDelay, "abc");
    press(*form, form->cmdApply);
    EXPECT_EQ(env.engine().ProcessDelay(), 45) << "a text that is no number keeps the delay";
    EXPECT_EQ(option("Rules Engine", "Process Delay"), "45");
}

// The box knows two states but the log has more levels, so Apply must not flatten a level that the
// box cannot show.
TEST_F(frmControlPagesTest, VerboseLoggingSetsLevelFourAndLeavesFiveAlone)
{
    clsLogFile& log = env.log.log();
    // Each row gives the level before, the box as shown, the tick wanted and the level after
    // Apply. Ticking lifts 0 to 4 and unticking takes 4 to 0, while 5 shows unticked and stays 5
    // whichever way the box ends.
    const struct
    {
        int16_t level;
        bool shown;
        bool tick;
        int16_t after;
    } cases[] = {
        {5, false, true, 5}, {5, false, false, 5}, {0, false, true, 4}, {4, true, false, 0}, {4, true, true, 4},
    };
    for (const auto& c : cases) {
        // Set before the window is made, because the box takes its state from the log while
        // loading.
        log.setLogDetailLevel(c.level);
        auto form = makeForm();
        EXPECT_EQ(form->chkVerboseLogging->isChecked(), c.shown) << c.level;
        // Ticked or unticked as the case says; a box that already shows it is turned over twice,
        // so that Apply can be pressed.
        press(*form, form->chkVerboseLogging);
        // At level 4 with a tick wanted, the first press removes the tick and the second puts it
        // back. The state is the old one, but the window is marked as changed.
        if (form->chkVerboseLogging->isChecked() != c.tick)
            press(*form, form->chkVerboseLogging);
        press(*form, form->cmdApply);
        EXPECT_EQ(log.LogDetailLevel(), c.after) << c.level << " ticked " << c.tick;
    }
    auto form = makeForm();
    EXPECT_TRUE(form->chkLogging->isChecked());
    press(*form, form->chkLogging);
    press(*form, form->cmdApply);
    EXPECT_FALSE(log.LoggingEnabled());
    // Turns logging on again, the state in which the window found it.
    log.setLoggingEnabled(true);
}

TEST_F(frmControlPagesTest, UntickingProfileSupportAsksFirst)
{
    // Written before the window exists, so that loading finds profile support switched on.
    WriteSettingBool("Rules", "Profile Support", true);
    auto form = makeForm();
    EXPECT_TRUE(form->chkProfilesEnabled->isChecked());
    EXPECT_FALSE(form->cmdChangeRulesLocation->isEnabled());
    // Loading ticked the box and ran its handler, yet the opened window does not count as changed.
    EXPECT_FALSE(form->IsChanged());
    {
        DialogAnswerer boxes;
        // On No the box returns to its tick, and the window is marked although nothing differs
        // from before.
        boxes.messageBox(vbNo).titled("Confirm").containing("disable profile support?\nAll rules will apply to all profiles");
        press(*form, form->chkProfilesEnabled);
        EXPECT_TRUE(form->chkProfilesEnabled->isChecked());
        EXPECT_FALSE(form->cmdChangeRulesLocation->isEnabled());
        EXPECT_TRUE(form->IsChanged());
    }
    {
        // A fresh answerer for the second question; this time the box stays unticked and the data
        // location button is released.
        DialogAnswerer boxes;
        boxes.messageBox(vbYes).titled("Confirm");
        press(*form, form->chkProfilesEnabled);
        EXPECT_FALSE(form->chkProfilesEnabled->isChecked());
        EXPECT_TRUE(form->cmdChangeRulesLocation->isEnabled());
    }
    press(*form, form->cmdCancel);
    EXPECT_FALSE(form->chkProfilesEnabled->isChecked()) << "Cancel does not re-read the data location";
    // Unticking with Yes changed the box and the button but not the setting. After the Cancel the
    // box still shows the choice, so the next Apply will write it.
    EXPECT_EQ(ReadSetting("Rules", "Profile Support"), "true") << "only Apply writes it";
    open(*form);
    press(*form, form->chkEmailBody);  // any change lets Apply be pressed
    press(*form, form->cmdApply);
    EXPECT_EQ(ReadSetting("Rules", "Profile Support"), "false");
}

TEST_F(frmControlPagesTest, TheWatchedFoldersAreListed)
{
    auto form = makeForm();
    // Everything below follows this pointer, so the test stops here if there is no monitor.
    ASSERT_TRUE(gFolderMonitor);
    EXPECT_EQ(form->lstWatchFolders->count(), gFolderMonitor->FolderCount());
    EXPECT_GE(form->lstWatchFolders->count(), 2) << "the Inbox and Sent Items of a new start";
    // A folder added last, to be recognised at the end of the list later. The open window does not
    // know of it yet, as it was added behind its back.
    gFolderMonitor->AddFolder(env.profile.folder("Inbox\\Clients"), 5);
    // Counted after the addition and before the deletion, so exactly one less is expected.
    const int before = gFolderMonitor->FolderCount();
    // Prepared before the button is pressed, because the press does not return until the edit
    // window has closed.
    DialogAnswerer boxes;
    boxes.dialog<dlgEditWatchedFolders>([](dlgEditWatchedFolders& w) {
        // Removes the first folder in the list, which leaves the added one in last place.
        UserInput::ClickItem(w.lstWatchedFolders, w.lstWatchedFolders->model()->index(0, 0));
        UserInput::Click(w.cmdDelete);
        UserInput::Click(w.OKButton);
    });
    press(*form, form->cmdEditWatchFolders);
    EXPECT_EQ(gFolderMonitor->FolderCount(), before - 1);
    EXPECT_EQ(form->lstWatchFolders->count(), gFolderMonitor->FolderCount()) << "refilled when the window closes";
    // The window had not listed this folder before, so finding it here shows that the list was
    // filled again and not merely shortened.
    EXPECT_TRUE(form->lstWatchFolders->item(form->lstWatchFolders->count() - 1)->text().endsWith("Clients"));
}

// ---- Antispam page ----

TEST_F(frmControlPagesTest, ThresholdsShowInPercentAndAreSavedWithinTenAndAHundred)
{
    // The filter keeps fractions and the page shows percent with one decimal, so 0.8 appears as
    // "80.0". Set before the window is made, which reads them while loading.
    filter().MinimumSpamScore = 0.8;
    filter().MaximumHamScore = 0.2;
    auto form = makeForm();
    EXPECT_EQ(form->txtMinimumSpamScore->text(), "80.0");
    EXPECT_EQ(form->txtMaximumHamScore->text(), "20.0");

    // What a typed text turns into at once.
    const struct
    {
        const char* typed;
        const char* shown;
    } typed[] = {{"150", "100.0"}, {"", ""}, {"-", "0.0"}, {"x", "0.0"}, {"55.5", "55.5"}, {"999", "100.0"}};
    // A text that is refused is replaced by a corrected one with a decimal: "150" becomes "100.0"
    // and "x" becomes "0.0". An accepted text stays as typed, and so does the empty one, which
    // leaves room for a new number.
    for (const auto& t : typed) {
        type(*form, form->txtMaximumHamScore, t.typed);
        EXPECT_EQ(form->txtMaximumHamScore->text(), t.shown) << t.typed;
    }
    const struct
    {
        const char* from;
        bool up;
        const char* to;
    } arrows[] = {{"0", false, "0.0"}, {"100", true, "100.0"}, {"80", true, "80.1"}, {"80", false, "79.9"}, {"", true, "0.1"}};
    // The step is a tenth of a percent and stops at 0 and 100. An empty box counts as 0, so one
    // step up gives 0.1.
    for (const auto& a : arrows) {
        type(*form, form->txtMinimumSpamScore, a.from);
        press(*form, a.up ? form->UpDownMinSpamScore->UpButton() : form->UpDownMinSpamScore->DownButton());
        EXPECT_EQ(form->txtMinimumSpamScore->text(), a.to) << a.from << (a.up ? " up" : " down");
    }

    // 5 is below the floor of 10 percent but is left in the box while typing; the floor is applied
    // on saving. The two values stay in order after that, 10 below 100, so Apply is not refused.
    type(*form, form->txtMaximumHamScore, "5");
    type(*form, form->txtMinimumSpamScore, "150");
    press(*form, form->cmdApply);
    EXPECT_DOUBLE_EQ(filter().MaximumHamScore, 0.1);
    EXPECT_DOUBLE_EQ(filter().MinimumSpamScore, 1.0);
    // Reading again replaces the typed "5" with the value really stored.
    form->ReadOptions();
    EXPECT_EQ(form->txtMaximumHamScore->text(), "10.0");
    EXPECT_EQ(form->txtMinimumSpamScore->text(), "100.0");
}

// The user empties a threshold box with the keys and types a new number: the number is the
// whole text, and only an emptied box that is applied counts as 0 (so as the floor of 10 %).
TEST_F(frmControlPagesTest, AnEmptiedThresholdBoxTakesWhatIsTypedNext)
{
    // Both boxes start with a number, so that there is something to empty.
    filter().MinimumSpamScore = 0.8;
    filter().MaximumHamScore = 0.2;
    auto form = makeForm();
    for (QLineEdit* box : {form->txtMinimumSpamScore, form->txtMaximumHamScore}) {
        // A click reaches the box only while its page is in front.
        showPageOf(*form, box);
        ASSERT_TRUE(UserInput::Click(box));
        // Selects the whole text, so that one Delete empties the box.
        UserInput::PressKey(form.get(), Qt::Key_A, Qt::ControlModifier);
        UserInput::PressKey(form.get(), Qt::Key_Delete);
        // If the emptied box filled itself with "0.0", the digits typed next would be added to
        // that text.
        EXPECT_EQ(box->text(), "") << qPrintable(box->objectName());
        // After this key the box holds "2", which is below the floor of 10 percent. It must not be
        // corrected yet, or "20" could never be typed.
        UserInput::PressKey(form.get(), Qt::Key_2);
        UserInput::PressKey(form.get(), Qt::Key_0);
        EXPECT_EQ(box->text(), "20") << qPrintable(box->objectName());
    }
    EXPECT_TRUE(form->cmdApply->isEnabled());
    press(*form, form->cmdApply);
    // Both thresholds are now 20 percent; equal values are accepted, so this Apply goes through.
    EXPECT_DOUBLE_EQ(filter().MinimumSpamScore, 0.2);
    EXPECT_DOUBLE_EQ(filter().MaximumHamScore, 0.2);

    // Emptied and applied: the box reads as 0, which the floor turns into 10 %.
    ASSERT_TRUE(UserInput::Click(form->txtMaximumHamScore));
    UserInput::PressKey(form.get(), Qt::Key_A, Qt::ControlModifier);
    UserInput::PressKey(form.get(), Qt::Key_Delete);
    press(*form, form->cmdApply);
    // The floor gives 10 percent, which is still below the other threshold of 20.
    EXPECT_DOUBLE_EQ(filter().MaximumHamScore, 0.1);
}

// Up and Down pressed in a box with arrows step it exactly as a click on the arrow does, on both
// pages that have such boxes; the step counts as a change and is what Apply stores.
TEST_F(frmControlPagesTest, UpAndDownInANumberBoxStepItAsItsArrowsDo)
{
    // Chosen for the second part, which steps on from 85.0; the table types its own start values.
    filter().MinimumSpamScore = 0.85;
    auto form = makeForm();
    // Has a step from the middle of the range for each of the three boxes, and a step against a
    // limit for each as well, so a key that ran past the limit would show.
    const struct
    {
        QLineEdit* box;
        UpDownArrows* arrows;
        const char* from;
        bool up;
        const char* to;
    } cases[] = {
        {form->txtMinimumSpamScore, form->UpDownMinSpamScore, "85", true, "85.1"},
        {form->txtMinimumSpamScore, form->UpDownMinSpamScore, "100", true, "100.0"},
        {form->txtMaximumHamScore, form->UpDownMaxHamScore, "30", false, "29.9"},
        {form->txtMaximumHamScore, form->UpDownMaxHamScore, "0", false, "0.0"},
        {form->txtProcessDelay, form->UpDownProcessDelay, "7", true, "8"},
        {form->txtProcessDelay, form->UpDownProcessDelay, "7", false, "6"},
        {form->txtProcessDelay, form->UpDownProcessDelay, "1440", true, "1440"},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, since the same lines run for every case.
        SCOPED_TRACE(c.box->objectName().toStdString() + " " + c.from + (c.up ? " up" : " down"));
        // The key goes to the window and reaches the box through the focus that typing gave it, so
        // a failed typing would make the rest of the row meaningless.
        ASSERT_TRUE(type(*form, c.box, c.from));
        ASSERT_TRUE(UserInput::PressKey(form.get(), c.up ? Qt::Key_Up : Qt::Key_Down));
        EXPECT_EQ(c.box->text(), c.to) << "by the key";
        // Typed again, so that the arrow starts from the same number as the key and not from the
        // key's result.
        ASSERT_TRUE(type(*form, c.box, c.from));
        ASSERT_TRUE(press(*form, c.up ? c.arrows->UpButton() : c.arrows->DownButton()));
        EXPECT_EQ(c.box->text(), c.to) << "by the arrow";
    }

    // The threshold of the report, stepped three times from the page as it opens.
    press(*form, form->cmdCancel);
    // Nothing was applied so far, so the window opens with the filter's 0.85 again.
    open(*form);
    showPageOf(*form, form->txtMinimumSpamScore);
    ASSERT_EQ(form->txtMinimumSpamScore->text(), "85.0");
    ASSERT_TRUE(UserInput::Click(form->txtMinimumSpamScore));
    // Three presses without touching the box in between: 85.1, 85.2, 85.3. The box must keep the
    // focus after each step for the next one to arrive.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(UserInput::PressKey(form.get(), Qt::Key_Up));
    EXPECT_EQ(form->txtMinimumSpamScore->text(), "85.3");
    EXPECT_TRUE(form->IsChanged());
    ASSERT_TRUE(UserInput::PressAccessKey(form.get(), Qt::Key_A));
    // 85.3 percent as a fraction, which shows that the decimal survives saving.
    EXPECT_DOUBLE_EQ(filter().MinimumSpamScore, 0.853);
}

TEST_F(frmControlPagesTest, CrossingThresholdsAreRefusedAndNothingIsStored)
{
    filter().MinimumSpamScore = 0.8;
    filter().MaximumHamScore = 0.2;
    auto form = makeForm();
    form->show();
    // An edit on another page. It shows later that a refused Apply stores nothing from the pages
    // that are in order.
    press(*form, form->chkEmailBody);
    // The ham limit of 50 lies above the spam limit of 30, which is the order that Apply refuses.
    // Typing them is allowed, since one box may have to pass the other on the way to valid values.
    type(*form, form->txtMinimumSpamScore, "30");
    type(*form, form->txtMaximumHamScore, "50");
    // Brings the first page to the front, so that page 2 being in front afterwards must be the
    // work of the refusal.
    form->ShowOptions(0, true);
    {
        DialogAnswerer boxes;
        // The message quotes both values with one decimal, in the form the boxes use, although
        // "50" and "30" were typed.
        boxes.messageBox(vbOK).titled("Ostrel Options").containing("(50.0%) is above the minimum spam probability for junk mail (30.0%)");
        press(*form, form->cmdApply);
    }
    EXPECT_TRUE(form->IsChanged());
    EXPECT_EQ(form->TabStrip1->currentIndex(), 2) << "the Antispam page is brought to the front";
    EXPECT_DOUBLE_EQ(filter().MinimumSpamScore, 0.8);
    EXPECT_DOUBLE_EQ(filter().MaximumHamScore, 0.2);
    EXPECT_EQ(option("Quick File", "Check Email Body"), "(missing)") << "no page is saved half";
    {
        DialogAnswerer boxes;
        // Two messages in a row: Close asks whether to apply, and Yes leads to the same refusal as
        // the Apply button.
        boxes.messageBox(vbYes).containing("Apply changes?");
        boxes.messageBox(vbOK).containing("is above the minimum");
        press(*form, form->cmdClose);
    }
    EXPECT_TRUE(form->isVisible()) << "Close keeps the window open on the refused values";
    // The refused text is kept, so the user can correct it and need not type it again.
    EXPECT_EQ(form->txtMaximumHamScore->text(), "50");

    type(*form, form->txtMaximumHamScore, "30");  // equal thresholds are allowed: no suspects band
    press(*form, form->cmdApply);
    EXPECT_DOUBLE_EQ(filter().MaximumHamScore, 0.3);
    EXPECT_DOUBLE_EQ(filter().MinimumSpamScore, 0.3);
    // The edit made at the start has waited through both refusals and is stored with the first
    // Apply that succeeds.
    EXPECT_EQ(option("Quick File", "Check Email Body"), "true");
}

// Follows the five switches to the places that hold them, the engine, the filter and the store,
// and then through a restart.
TEST_F(frmControlPagesTest, TheJunkSwitchesReachTheEngineTheFilterAndTheStore)
{
    auto form = makeForm();
    for (QCheckBox* box : {form->chkJunk, form->chkUseJunkSuspects, form->chkUseSpamHeaders, form->chkSpamLinksDefiniteSpam,
                           form->chkBalanceSpamDatabase}) {
        // All five start unticked, so one press ticks each of them and every value below is
        // expected to be true.
        EXPECT_FALSE(box->isChecked()) << qPrintable(box->objectName());
        press(*form, box);
    }
    press(*form, form->cmdApply);
    EXPECT_TRUE(env.engine().SpamEngineEnabled());
    EXPECT_EQ(option("Rules Engine", "Check Junk"), "true");
    // One "Use Junk Suspects" setting: the engine's answer is the filter's, which the analysers read.
    EXPECT_TRUE(env.engine().UseJunkSuspectsFolder());
    EXPECT_TRUE(filter().UseJunkSuspectsFolder());
    EXPECT_EQ(option("Antispam", "Use Junk Suspects"), "true");
    EXPECT_TRUE(filter().UseExistingSpamHeaders());
    EXPECT_TRUE(filter().SpamLinksMeanDefiniteJunk());
    EXPECT_TRUE(filter().BalanceMessageData());
    EXPECT_EQ(option("Antispam", "Use Existing Spam Headers"), "true");
    EXPECT_EQ(option("Antispam", "Spam Links Definite Spam"), "true");
    EXPECT_EQ(option("Antispam", "Balance Database"), "true");

    // The next start reads them back.
    form.reset();
    // The window is destroyed first, so it does not outlive the engine it was working with. The
    // new engine can know the switches only from what was stored.
    env.Restart();
    auto again = makeForm();
    for (QCheckBox* box : {again->chkJunk, again->chkUseJunkSuspects, again->chkUseSpamHeaders,
                           again->chkSpamLinksDefiniteSpam, again->chkBalanceSpamDatabase})
        EXPECT_TRUE(box->isChecked()) << qPrintable(box->objectName());
}

TEST_F(frmControlPagesTest, EditOpensTheHeaderTestsWindowOwnedByTheOptions)
{
    auto form = makeForm();
    DialogAnswerer boxes;
    // Filled while the dialog is open and compared after it has closed; just the pointer is
    // compared, and nothing is read through it.
    QWidget* owner = nullptr;
    // The callback closes the window with Rejected, so the press on the button can return.
    boxes.dialog<dlgSpamHeaders>([&](dlgSpamHeaders& d) {
        owner = d.parentWidget();
        return QDialog::Rejected;
    });
    press(*form, form->cmdEditSpamHeaderList);
    EXPECT_EQ(owner, form.get());
}

// ---- Font page ----

TEST_F(frmControlPagesTest, TheFontPageListsScreenFontsAndSizes)
{
    auto form = makeForm();
    QStringList faces;
    // The texts are collected from the list as the user sees it, so the checks do not depend on
    // how the page finds its fonts.
    for (int i = 0; i < form->Show_Fonts_Available->count(); ++i)
        faces << form->Show_Fonts_Available->item(i)->text();
    EXPECT_FALSE(faces.isEmpty());
    // Names that begin with "@" are the turned faces for vertical text on Windows, which the page
    // leaves out.
    EXPECT_TRUE(faces.filter(QRegularExpression("^@")).isEmpty());
    QStringList sizes;
    for (int i = 0; i < form->Set_Font_Size->count(); ++i)
        sizes << form->Set_Font_Size->itemText(i);
    EXPECT_EQ(sizes, (QStringList{"8", "10", "12", "14", "16", "18", "20", "22", "24"}));

    // No stored font, and the default face is not installed here: the interface font stands in.
    const QString systemFace = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    // The fallback has to be in the list, or there would be no current item to read below.
    ASSERT_TRUE(faces.contains(systemFace));
    EXPECT_EQ(form->FontName(), systemFace);
    EXPECT_EQ(form->Show_Fonts_Available->currentItem()->text(), systemFace);
    EXPECT_EQ(form->Set_Font_Size->currentText(), "8");
    EXPECT_FALSE(form->Font_Bold->isChecked());
    EXPECT_FALSE(form->Font_Italic->isChecked());

    // Only digits can be typed; 11 is taken although it is not listed.
    type(*form, form->Set_Font_Size, "1a-1");
    EXPECT_EQ(form->Set_Font_Size->currentText(), "11");
    // The sample follows the size at once, without waiting for Apply.
    EXPECT_EQ(form->Show_Selected->font().pointSize(), 11);
    EXPECT_EQ(form->Show_Selected->text(), "AaBbCcDdEeFfYyZz 012345");
    EXPECT_TRUE(form->IsChanged());
}

TEST_F(frmControlPagesTest, TheChosenFontIsStoredAndReadByTheRuleWindows)
{
    auto form = makeForm();
    // Taken by its place in the list, because the installed fonts differ from one machine to
    // another.
    const QString face = form->Show_Fonts_Available->item(form->Show_Fonts_Available->count() - 1)->text();
    showPageOf(*form, form->Show_Fonts_Available);
    QListWidget* faces = form->Show_Fonts_Available;
    // Chosen with a click, as a user would, so the handling of the selection is tested along with
    // the storing.
    UserInput::ClickItem(faces, faces->model()->index(faces->count() - 1, 0));
    UserInput::Choose(form->Set_Font_Size, "12");
    press(*form, form->Font_Bold);
    EXPECT_TRUE(form->Show_Selected->font().bold());
    press(*form, form->cmdApply);
    EXPECT_EQ(option("View", "Font Name"), face);
    EXPECT_EQ(option("View", "Font Size"), "12");
    EXPECT_EQ(option("View", "Font Bold"), "true");
    // Italic was not touched; Apply stores all four font values, not just the changed ones.
    EXPECT_EQ(option("View", "Font Italic"), "false");

    // Cancel brings the stored choice back.
    press(*form, form->Font_Bold);
    press(*form, form->Font_Italic);
    press(*form, form->cmdCancel);
    EXPECT_TRUE(form->Font_Bold->isChecked());
    EXPECT_FALSE(form->Font_Italic->isChecked());
    // Cancel hid the window; the typing below needs it open again.
    open(*form);

    // An emptied size is never stored; the stored one stays.
    type(*form, form->Set_Font_Size, "");
    // The change lets Apply be pressed, but the empty size is passed over, so 12 remains.
    press(*form, form->cmdApply);
    EXPECT_EQ(option("View", "Font Size"), "12");
}

TEST_F(frmControlPagesTest, AStoredFontThatIsNotInstalledFallsBackToTheInterfaceFont)
{
    // A face that does not exist and a size that is no number, next to a valid style. Each value
    // falls back by itself: italic is still taken from the store although the other two are not
    // usable.
    db().SaveOption("View", "Font Name", "No Such Face 123");
    db().SaveOption("View", "Font Size", "big");
    db().SaveOptionBoolean("View", "Font Italic", true);
    auto form = makeForm();
    EXPECT_EQ(form->FontName(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    EXPECT_EQ(form->FontSize(), "8");
    EXPECT_TRUE(form->Font_Italic->isChecked());
    // Falling back does not count as a change, so the window is marked by hand to let Apply be
    // pressed.
    form->SetDirty();
    press(*form, form->cmdApply);
    // Apply writes what the page shows, so the values that could not be used are replaced in the
    // store by the ones standing in for them.
    EXPECT_EQ(option("View", "Font Name"), form->FontName());
    EXPECT_EQ(option("View", "Font Size"), "8");
}

// ---- Every page as the user sees it ----

TEST_F(frmControlPagesTest, EveryPageShowsWholeWithoutOverlaps)
{
    // Fixed thresholds, so the Antispam page shows the same numbers in each run.
    filter().MinimumSpamScore = 0.8;
    filter().MaximumHamScore = 0.2;
    auto form = makeForm();
    // Gives the data location a real path to show, instead of whatever the window found.
    form->txtRulesLocation->setText(env.dataPath);
    form->show();
    // Runs over the window's own page count, so a page added later is checked without a change
    // here.
    for (int k = 0; k < frmControl::kPageCount; ++k) {
        form->ShowOptions(k, true);
        // The layout of a newly shown page is worked out in the event loop; without this the sizes
        // read below could be the old ones.
        QApplication::processEvents();
        QWidget* page = form->picOptions[k];
        EXPECT_TRUE(form->rect().contains(page->geometry())) << k;
        // The page has to end above the row of buttons, not merely inside the window.
        EXPECT_LT(page->geometry().bottom(), form->cmdApply->y()) << k;
        // Siblings never overlap, and each shows its whole text.
        const QList<QWidget*> widgets = page->findChildren<QWidget*>();
        for (QWidget* w : widgets) {
            // Skips what the user cannot see and widgets without an object name, which could not
            // be told apart in a failure message.
            if (!w->isVisibleTo(form.get()) || w->objectName().isEmpty())
                continue;
            // Geometry is given in the parent's coordinates, so each widget is compared with the
            // rectangle of its direct parent.
            EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry())) << qPrintable(w->objectName());
            if (auto* box = qobject_cast<QCheckBox*>(w)) {
                // A box narrower than its size hint would cut off its caption.
                EXPECT_GE(box->width(), box->sizeHint().width()) << qPrintable(w->objectName());
            }
            // The font sample is exempt: its text grows with the chosen font and may be wider than
            // its place.
            if (auto* label = qobject_cast<QLabel*>(w); label && label != form->Show_Selected) {
                EXPECT_GE(label->width(), label->sizeHint().width()) << qPrintable(w->objectName());
            }
            for (QWidget* other : widgets) {
                // Only widgets with the same parent are compared, since their positions share one
                // origin and a child lies within its parent by nature. Each pair comes up twice,
                // once from either side, which does no harm.
                if (other == w || other->parentWidget() != w->parentWidget() || !other->isVisibleTo(form.get())
                    || other->objectName().isEmpty())
                    continue;
                EXPECT_FALSE(w->geometry().intersects(other->geometry()))
                    << qPrintable(w->objectName()) << " / " << qPrintable(other->objectName());
            }
        }
        // Keeps a picture of each page for a look by eye; an empty result means that none was
        // saved, and the test fails.
        EXPECT_FALSE(SaveScreenshot(form.get(), QStringLiteral("frmControl-page%1").arg(k)).isEmpty());
    }
}

}  // namespace
