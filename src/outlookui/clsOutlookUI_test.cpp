// The toolbar and menu: what is built, in which order, where it stands and what it shows.
#include <QPushButton>
#include <gtest/gtest.h>

#include "core/modRegistrySettings.h"
#include "core/modStartupGlobals.h"
#include "outlookui/OutlookUIFixture_test.h"
#include "outlookui/dlgArchive.h"
#include "testing/DialogAnswerer.h"
#include "testing/QtPrinters.h"
#include "testing/UserInput.h"

namespace {

using namespace Outlook;

// "caption|tag|type|style|group" for every control of a bar, in order; pop-ups are followed by
// their own controls, one level deeper ("  " before each line).
QStringList describe(const CommandBarControlsPtr& controls, const QString& indent = {})
{
    QStringList lines;
    for (const CommandBarControlPtr& c : controls->all()) {
        // Stays -1 for a control that is neither button nor combo box, which is why pop-ups read
        // "|10|-1|" in the expected lists.
        int32_t style = -1;
        if (auto b = std::dynamic_pointer_cast<CommandBarButton>(c))
            style = b->Style();
        else if (auto combo = std::dynamic_pointer_cast<CommandBarComboBox>(c))
            style = combo->Style();
        // The two-string arg call fills %1 and %2 together; each later call fills the lowest
        // marker left, so the order of the calls sets the order of the fields.
        lines << indent + QStringLiteral("%1|%2|%3|%4|%5")
                              .arg(c->Caption(), c->Tag())
                              .arg(c->Type())
                              .arg(style)
                              .arg(c->BeginGroup() ? "group" : "");
        // A pop-up's children follow their parent directly, two spaces deeper for each level. The
        // menu test relies on this indent to find where the menu ends.
        if (auto popup = std::dynamic_pointer_cast<CommandBarPopup>(c))
            lines << describe(popup->Controls(), indent + QStringLiteral("  "));
    }
    return lines;
}

// Compares the complete list, so an added, missing, moved or regrouped control fails here, as does
// a changed caption or tag. The tags matter beyond this test: the others find their controls by
// them.
TEST(OutlookUIToolbar, HasItsElevenControlsInOrder)
{
    OutlookUIFixture f;
    const CommandBarPtr bar = f.toolbar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->Temporary());
    EXPECT_EQ(describe(bar->Controls()),
              (QStringList{"Go to folder:|Ost Find Folder Button|1|2|",
                           "Find Folder|Ost Find Folder|4|0|",
                           "File In|Ost File Rule|1|2|group",
                           "N/A|Ost Quick File Rule|1|2|",
                           "Create Rule...|Ost Add Rule|1|2|",
                           "Manage Rules...|OstTB Manage Rules|1|2|group",
                           "Is Item Spam?|Check Spam|1|2|",
                           "Process item|Process item|1|2|",
                           "Rename Attachments|Rename Attachments|1|2|",
                           "Mark as spam|Process message as spam|1|2|",
                           "Recover from spam|Recover message from spam|1|2|"}));
    // The bar's own flag was checked above; each control carries one of its own.
    for (const CommandBarControlPtr& c : bar->Controls()->all())
        EXPECT_TRUE(c->Temporary()) << c->Caption().toStdString();
    // A first start: enabled and visible, placed where the client put it.
    EXPECT_TRUE(bar->Visible());
    EXPECT_TRUE(bar->Enabled());
    EXPECT_EQ(bar->Position(), msoBarTop);
    // No options stored: the three optional buttons hidden, the others shown.
    QStringList visible;
    // Visibility is read apart from describe, which lists hidden controls too.
    for (const CommandBarControlPtr& c : bar->Controls()->all())
        if (c->Visible())
            visible << c->Caption();
    // Seven of the eleven remain. Besides the three optional buttons, "Recover from spam" is
    // hidden: it follows the folder, not an option, and this is the state the Inbox gives in
    // ShowsTheJunkButtonsThatFitTheFolder.
    EXPECT_EQ(visible, (QStringList{"Go to folder:", "Find Folder", "File In", "N/A", "Create Rule...",
                                    "Manage Rules...", "Mark as spam"}));
}

TEST(OutlookUIToolbar, FollowsTheVisibilityOptionsWhenTheOptionsAreSaved)
{
    // Each option set below is the opposite of its default, so every button checked at the end
    // must have changed its state.
    OutlookUIFixture f;
    f.option("Toolbar", "Show Quick File Buttons", false);
    f.option("Toolbar", "Show Manage Rules", false);
    f.option("Toolbar", "Show Is Item Spam", true);
    f.option("Toolbar", "Show Process Item", true);
    f.option("Toolbar", "Show Rename Attachments", true);
    EXPECT_TRUE(f.control("Ost File Rule")->Visible());  // not before the options window saves
    // The options window tells the toolbar once it has saved the options, through the engine's
    // hook, which the host wires to the toolbar.
    f.env.hooks->UpdateOptionalButtonsFn = [] { gOutlookUI->UpdateOptionalButtons(); };
    hooks<EngineHooks>().UpdateOptionalButtons();
    EXPECT_FALSE(f.control("Ost File Rule")->Visible());
    // The one option "Show Quick File Buttons" governs two buttons, "File In" and the suggestion.
    EXPECT_FALSE(f.control("Ost Quick File Rule")->Visible());
    EXPECT_FALSE(f.control("OstTB Manage Rules")->Visible());
    EXPECT_TRUE(f.control("Check Spam")->Visible());
    EXPECT_TRUE(f.control("Process item")->Visible());
    EXPECT_TRUE(f.control("Rename Attachments")->Visible());
}

TEST(OutlookUIToolbar, RestoresItsPlaceFromTheRegistry)
{
    struct Case
    {
        // What is stored, as raw text, so that a case can also hold values that are no number or
        // no boolean.
        QString position, rowIndex, x, y, enabled, visible;
        // What the toolbar must show after the start. Where a stored value is not applied, this is
        // the client's own placement: top, row 2, left 0, top 0.
        int32_t wantPosition, wantRow, wantLeft, wantTop;
        bool wantEnabled, wantVisible;
    };
    // The client puts a new toolbar at the top, on row 2 (below the menu bar and "Standard").
    const Case cases[] = {
        // "0" position and row and "-1" coordinates are not applied.
        {"0", "0", "-1", "-1", "true", "true", msoBarTop, 2, 0, 0, true, true},
        {"3", "1", "40", "7", "false", "false", msoBarBottom, 1, 40, 7, false, false},
        {"4", "0", "-1", "250", "TRUE", "yes", msoBarFloating, 2, 0, 250, true, true},
        // A value that is no 16-bit integer is left out.
        {"x", "99999", "12", "-1", "", "", msoBarTop, 2, 12, 0, true, true},
    };
    for (const Case& c : cases) {
        // With false the fixture does not start the add-in yet. The six settings must be stored
        // before Start, because the toolbar takes its place from them while starting.
        OutlookUIFixture f(false);
        const QStringList names{"Position", "RowIndex", "X", "Y", "Enabled", "Visible"};
        const QStringList values{c.position, c.rowIndex, c.x, c.y, c.enabled, c.visible};
        for (int i = 0; i < names.size(); ++i)
            WriteSetting("Toolbar", names[i], values[i]);
        f.Start();
        const CommandBarPtr bar = f.toolbar();
        SCOPED_TRACE(values.join(",").toStdString());
        EXPECT_EQ(bar->Position(), c.wantPosition);
        // Each value is judged alone. In the third case row "0" is passed over and the row stays
        // 2, while position "4" and Y "250" from the same case are applied. In the last, "99999"
        // is above 32767, the largest 16-bit value, so the row stays 2 again, yet X "12" counts.
        EXPECT_EQ(bar->RowIndex(), c.wantRow);
        EXPECT_EQ(bar->Left(), c.wantLeft);
        EXPECT_EQ(bar->Top(), c.wantTop);
        // Only "false" turns a flag off in these cases: "TRUE", "yes" and an empty text all end as
        // true.
        EXPECT_EQ(bar->Enabled(), c.wantEnabled);
        EXPECT_EQ(bar->Visible(), c.wantVisible);
    }
}

TEST(OutlookUIToolbar, SavesItsPlaceOnEveryUpdateOfTheBars)
{
    OutlookUIFixture f;
    const CommandBarPtr bar = f.toolbar();
    // Stands in for the user dragging the bar: floating, row 0, left 120, top 80. Nothing is
    // stored by this alone; the update event raised next does the saving.
    bar->ReportPlacement(msoBarFloating, 0, 120, 80, 400, 30);
    f.bars()->RaiseOnUpdate();
    // The position is stored as the number behind the constant, so msoBarFloating is "4", the same
    // form the restore test feeds in.
    EXPECT_EQ(ReadSetting("Toolbar", "Position"), "4");
    EXPECT_EQ(ReadSetting("Toolbar", "RowIndex"), "0");
    EXPECT_EQ(ReadSetting("Toolbar", "X"), "120");
    EXPECT_EQ(ReadSetting("Toolbar", "Y"), "80");
    EXPECT_EQ(ReadSetting("Toolbar", "Enabled"), "true");
    EXPECT_EQ(ReadSetting("Toolbar", "Visible"), "true");
    // Only what changed is written again: a value changed behind its back stays as it is until
    // the toolbar's own value changes.
    WriteSetting("Toolbar", "X", "5");
    // Only the visibility differs from the last save. The bar's left edge is still 120, so X is
    // not written and the "5" put there by hand survives, while Visible changes to "false".
    bar->SetVisible(false);
    f.bars()->RaiseOnUpdate();
    EXPECT_EQ(ReadSetting("Toolbar", "X"), "5");
    EXPECT_EQ(ReadSetting("Toolbar", "Visible"), "false");
    // And the next start puts it back there.
    f.env.Restart();
    EXPECT_EQ(f.toolbar()->Position(), msoBarFloating);
    EXPECT_FALSE(f.toolbar()->Visible());
}

// The junk folder offers only recovery and the Inbox only marking. "Junk Suspects" offers both, as
// a message there may turn out either way.
TEST(OutlookUIToolbar, ShowsTheJunkButtonsThatFitTheFolder)
{
    OutlookUIFixture f;
    const MAPIFolderPtr suspects = f.env.profile.folder("Junk Suspects");
    struct Case
    {
        MAPIFolderPtr folder;
        bool markSpam, recover;
    };
    const Case cases[] = {
        {f.env.profile.junk(), false, true},
        {suspects, true, true},
        {f.env.profile.inbox(), true, false},
    };
    for (const Case& c : cases) {
        // Changing the folder is enough: no message is selected and no update is called before the
        // buttons are checked.
        f.explorer->SetCurrentFolder(c.folder);
        SCOPED_TRACE(c.folder->Name().toStdString());
        EXPECT_EQ(f.control("Process message as spam")->Visible(), c.markSpam);
        EXPECT_EQ(f.control("Recover message from spam")->Visible(), c.recover);
    }
}

TEST(OutlookUIMenu, StandsAfterToolsWithItsItemsByHelperAndVersion)
{
    // The expected menu is put together from three parts: these lines, the import and export lines
    // that depend on helper and version, then the rest. The leading spaces are the levels that
    // describe adds.
    const QStringList common{
        "&Ostrel|Ostrel Menu|10|-1|",
        "  &Rules|Ost Edit Rules Menu|10|-1|",
        "    Manage (by &rule)...|Ost Manage Rules|1|2|",
        "    Manage (by &group)...|Ost Manage Rules By Group|1|2|",
        "    &Run Rules...|Ost Rules Run|1|2|group",
    };
    const QStringList rest{
        "  &AntiSpam|Ost Spam Menu|10|-1|group",
        "    Blocked Senders...|Ost Blocked Senders|1|2|",
        "    Build Database...|Ost Spam Database|1|2|group",
        "  &Tools|Ost Tools Menu|10|-1|group",
        "    Archive...|Ost Tools Archive|1|2|",
        "    Rename &Attachments...|Ost Tools Rename Attachments|1|2|group",
        "  &Statistics...|Ost Stats|1|2|group",
        "  &Options...|Ost Options|1|2|",
        "  S&upport|Ost Support|10|-1|",
        "    &Forums...|Ost Forums|1|2|",
        "    Online &manual...|Ost Documentation|1|2|",
        "    Check for &update...|Ost Check Latest|1|2|group",
        "  A&bout Ostrel...|Ost About|1|2|",
    };
    // Here import is a single command. In the other form it is a pop-up with two sources, which
    // moves "Ost Rules Import" one level deeper, while export stays where it is.
    const QStringList single{"    &Import...|Ost Rules Import|1|2|group", "    &Export...|Ost Rules Export|1|2|"};
    const QStringList popup{"    &Import|Ost Import Menu|10|-1|group", "      &Ostrel rules...|Ost Rules Import|1|2|group",
                            "      &Outlook rules...|Ost Rules Import Outlook|1|2|", "    &Export...|Ost Rules Export|1|2|"};
    struct Case
    {
        QString version;
        bool helper;
        QStringList rules;
    };
    // Of these versions only major version 12 gives the import pop-up; 11 gives the single
    // command, and so does "14", which counts as 0. Without the helper there is neither import nor
    // export, even on version 12.
    const Case cases[] = {
        {"11.0.0.8312", true, single},
        {"12.0.0.6423", true, popup},
        {"14", true, single},  // no "." : major version 0
        {"12.0.0.6423", false, {}},
    };
    for (const Case& c : cases) {
        OutlookUIFixture f(false);
        f.env.profile.app()->SetVersion(c.version);
        // The flag is global and outlives this test. It is put back right after Start, before the
        // first ASSERT, since a failing ASSERT leaves the function and would pass the changed flag
        // on to later tests.
        const bool helper = gHelperAvailable;
        gHelperAvailable = c.helper;
        f.Start();
        gHelperAvailable = helper;
        SCOPED_TRACE(c.version.toStdString() + (c.helper ? " with helper" : " without helper"));
        const CommandBarPtr menuBar = f.bars()->Item(QStringLiteral("Menu Bar"));
        const CommandBarControlPtr tools = menuBar->FindControl(0, ControlId::ToolsMenu);
        // Index counts from 1 like Item, so adding 1 gives the right-hand neighbour of the Tools
        // menu.
        const CommandBarControlPtr top = menuBar->Controls()->Item(tools->Index() + 1);
        ASSERT_EQ(top->Tag(), "Ostrel Menu");
        const QStringList lines = describe(menuBar->Controls());
        // The menu's own lines: from its top popup to the next item of the menu bar.
        const qsizetype from = lines.indexOf(common.first());
        // Must hold before lines.at(from) is read, because indexOf gives -1 when the top line is
        // not found.
        ASSERT_GE(from, 0);
        QStringList menu{lines.at(from)};
        // Every line below the top pop-up starts with at least two spaces, so the first line
        // without them is the next item of the menu bar.
        for (qsizetype i = from + 1; i < lines.size() && lines.at(i).startsWith("  "); ++i)
            menu << lines.at(i);
        EXPECT_EQ(menu, common + c.rules + rest);
        // The archive object handles "Archive...": its options dialog opens.
        DialogAnswerer boxes;
        // The answer is registered before the click, so it is in place when the dialog opens. It
        // presses Cancel, which closes the options dialog again.
        boxes.dialog<dlgArchive>([](dlgArchive& d) { UserInput::Click(&d, "CancelButton"); });
        f.click("Ost Tools Archive");
    }
}

TEST(OutlookUIMenu, ALeftoverToolbarAndMenuAreBuiltAgainWithWorkingHandlers)
{
    OutlookUIFixture f;
    // The add-in is connected a second time in the same session (its first toolbar object gone).
    gOutlookUI.reset();
    f.env.Restart();
    f.ui_().Explorer(f.explorer);
    // Counted over the whole bar, since looking up a tag or name would find one match and not
    // reveal a second copy. Each comparison adds 1 when true.
    int menus = 0, bars = 0;
    for (const CommandBarControlPtr& c : f.bars()->Item("Menu Bar")->Controls()->all())
        menus += c->Tag() == "Ostrel Menu";
    for (const CommandBarPtr& b : f.bars()->all())
        bars += b->Name() == "Ostrel";
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(bars, 1);
    // The list must hold "About" exactly once: an empty list would mean a dead button, two entries
    // a handler connected twice.
    f.click("Ost About");
    EXPECT_EQ(f.ui->opened, QStringList{"About"});
}

TEST(OutlookUIMenu, WithoutTheToolsMenuTheMenuIsMissingAndTheFailureLogged)
{
    OutlookUIFixture f(false);
    // Tools is the menu's anchor, so it has to be gone before Start builds the menu. It is found
    // by its control id, not by its caption.
    f.bars()->Item("Menu Bar")->FindControl(0, ControlId::ToolsMenu)->Delete();
    f.Start();
    EXPECT_EQ(f.control("Ostrel Menu"), nullptr);
    EXPECT_EQ(f.control("Ost About"), nullptr);
    const QStringList lines = f.logged("AddOstrelMenu: ");
    // Counts only lines that begin with the prefix, and expects one: the failure is logged once,
    // not again for each item that could not be added.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith("AddOstrelMenu: "); }), 1)
        << lines.join("\n").toStdString();
    // The toolbar stands all the same.
    EXPECT_NE(f.control("Ost Quick File Rule"), nullptr);
}

}  // namespace
