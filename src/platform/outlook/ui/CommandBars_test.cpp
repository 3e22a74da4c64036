/*
 * Exercises the command bar model from outside: look-ups, insertion and deletion, clicks, combo
 * box entries, placement, and the bars an explorer hands out. Calls that fail throw nothing; they
 * return an empty value and leave a number in the shared Err state, so a failing call is followed
 * at once by expectFailed, which checks that number and resets it. Signal spies are attached just
 * before the steps they count, because the expected totals depend on when counting starts. Handles
 * are shared pointers compared by identity, which shows that different look-ups reach the same
 * object.
 */
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "platform/err/Err.h"
#include "platform/outlook/ui/CommandBars.h"
#include "platform/outlook/ui/Explorer.h"
#include "testing/QtPrinters.h"
#include "testing/TempHome.h"
#include "testing/TestProfile.h"

using namespace Outlook;

namespace {

// Reads the captions in collection order, so one list comparison checks both which controls exist
// and where they stand.
QStringList captions(const CommandBarControlsPtr& controls)
{
    QStringList list;
    for (const CommandBarControlPtr& c : controls->all())
        list << c->Caption();
    return list;
}

class CommandBarsTest : public ::testing::Test
{
protected:
    // The error state outlives a test, so a failure left by an earlier one would otherwise show up
    // in checks such as Err::Failed().
    void SetUp() override { Err::Clear(); }

    // Expects the last call to have failed, and clears the error.
    static void expectFailed(int32_t number, const char* what)
    {
        // Clearing matters as much as checking: two failures in a row often carry the same number,
        // and a stale one would let the second check pass although its call succeeded.
        EXPECT_EQ(Err::Number(), number) << what;
        Err::Clear();
    }

    // GoogleTest builds a new fixture for each test, so a test starts with the two built-in bars
    // and sees nothing that another test added.
    CommandBarsPtr bars = CommandBars::Create();
};

TEST_F(CommandBarsTest, TheClientsOwnBarsAndTheirLookUps)
{
    ASSERT_EQ(bars->Count(), 2);
    CommandBarPtr menuBar = bars->Item(QStringLiteral("menu bar"));  // names ignore case
    ASSERT_TRUE(menuBar);
    // Name, position and ActiveMenuBar must give the same object, not equal copies, since a change
    // through one handle has to show through the others.
    EXPECT_EQ(menuBar, bars->Item(1));
    EXPECT_EQ(menuBar, bars->ActiveMenuBar());
    EXPECT_EQ(menuBar->Type(), msoBarTypeMenuBar);
    EXPECT_TRUE(menuBar->BuiltIn());
    EXPECT_TRUE(menuBar->Visible());
    EXPECT_EQ(captions(menuBar->Controls()), (QStringList{"&File", "&Edit", "&View", "&Tools", "&Help"}));

    // The Tools menu by its identifier; a new menu placed right after it.
    CommandBarControlPtr tools = menuBar->FindControl(0, ControlId::ToolsMenu);
    ASSERT_TRUE(tools);
    EXPECT_EQ(tools->Index(), 4);
    EXPECT_EQ(tools->Type(), msoControlPopup);
    // Tools stands at 4, so Before is 5, the place Help holds; the new menu takes it and Help
    // moves to 6. The last argument makes the control temporary.
    auto added = menuBar->Controls()->Add(msoControlPopup, ControlId::Custom, {}, tools->Index() + 1, true);
    ASSERT_TRUE(added);
    added->SetCaption("&Ostrel");
    added->SetTag("Ostrel Menu");
    EXPECT_EQ(captions(menuBar->Controls()), (QStringList{"&File", "&Edit", "&View", "&Tools", "&Ostrel", "&Help"}));
    EXPECT_FALSE(added->BuiltIn());
    EXPECT_TRUE(added->Temporary());
    // A 0 for type or identifier leaves that criterion out, so the tag alone decides here.
    EXPECT_EQ(menuBar->FindControl(0, 0, "Ostrel Menu"), added);
    EXPECT_FALSE(menuBar->FindControl(0, 0, "ostrel menu"));  // tags compare exactly
    EXPECT_FALSE(Err::Failed()) << "a control not found is no error";

    // Built-in controls inside the menus are found only with Recursive, or through the collection.
    EXPECT_FALSE(menuBar->FindControl(0, ControlId::DeliverMail));
    EXPECT_TRUE(menuBar->FindControl(0, ControlId::DeliverMail, {}, false, true));
    // The search over the whole collection reaches into the menus without a Recursive argument.
    // The empty parent name tells the menu's own bar from the toolbar, which is called Standard.
    EXPECT_EQ(bars->FindControl(msoControlButton, ControlId::DeliverMail)->Parent()->Name(), QString())
        << "the File menu's own bar comes before the Standard toolbar";
    EXPECT_EQ(bars->Item("Standard")->Controls()->Item("refresh")->Id(), ControlId::Refresh);

    EXPECT_FALSE(bars->Item(3));
    expectFailed(Error::InvalidParameter, "Item(3)");
    EXPECT_FALSE(bars->Item(QStringLiteral("Nope")));
    expectFailed(Error::InvalidParameter, "Item(Nope)");
}

TEST_F(CommandBarsTest, AToolbarOfButtonsAndACombo)
{
    QSignalSpy barsChanged(bars.get(), &CommandBars::BarsChanged);
    CommandBarPtr bar = bars->Add("Ostrel", msoBarTop, false, true);
    ASSERT_TRUE(bar);
    EXPECT_EQ(barsChanged.count(), 1);
    // Added bars go behind the two built-in ones, so the first gets index 3.
    EXPECT_EQ(bar->Index(), 3);
    EXPECT_FALSE(bar->Visible()) << "a new toolbar shows once its caller shows it";
    EXPECT_EQ(bar->Position(), msoBarTop);
    EXPECT_EQ(bar->RowIndex(), 2) << "below the menu bar and the Standard toolbar";

    QSignalSpy structure(bar.get(), &CommandBar::ControlsChanged);
    CommandBarButtonPtr go = bar->Controls()->AddButton();
    go->SetCaption("Go to folder:");
    go->SetTag("Ost Find Folder Button");
    go->SetStyle(msoButtonCaption);
    CommandBarComboBoxPtr find = bar->Controls()->AddComboBox();
    find->SetCaption("Find Folder");
    find->SetTag("Ost Find Folder");
    CommandBarButtonPtr file = bar->Controls()->AddButton();
    file->SetCaption("File In");
    file->SetBeginGroup(true);
    // One signal for each of the three added controls; the captions, tags, style and group mark
    // set in between add none.
    EXPECT_EQ(structure.count(), 3);
    EXPECT_EQ(captions(bar->Controls()), (QStringList{"Go to folder:", "Find Folder", "File In"}));
    EXPECT_EQ(go->Style(), msoButtonCaption);
    EXPECT_EQ(find->Type(), msoControlComboBox);
    EXPECT_TRUE(file->BeginGroup());
    EXPECT_EQ(bar->FindControl(0, 0, "Ost Find Folder"), find);
    EXPECT_EQ(bar->FindControl(msoControlButton, 0, "Ost Find Folder"), nullptr) << "type and tag must both match";
    EXPECT_EQ(bars->FindControl(0, 0, "Ost Find Folder"), find);
    file->SetVisible(false);
    EXPECT_FALSE(bar->FindControl(0, 0, {}, true) == file);
    // The fourth argument restricts the search to visible controls, so the hidden button is passed
    // over and the first visible button is returned.
    EXPECT_EQ(bar->FindControl(msoControlButton, 0, {}, true), go);

    // A property change is announced by the control, not as a change of the bar's structure.
    QSignalSpy changed(go.get(), &CommandBarControl::Changed);
    go->SetEnabled(false);
    // Setting a value the control already has raises nothing, so the three calls give two signals:
    // one for Enabled, one for the tool tip.
    go->SetEnabled(false);
    go->SetToolTipText("Pick a folder");
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(structure.count(), 3);

    // Names are unique; an empty name takes a free one.
    EXPECT_FALSE(bars->Add("ostrel"));
    expectFailed(Error::OperationFailed, "a second bar of the same name");
    EXPECT_EQ(bars->Add()->Name(), "Custom 1");
    // "Custom 1" is taken by the bar just added, so the numbering moves on to 2.
    EXPECT_EQ(bars->Add()->Name(), "Custom 2");
    EXPECT_FALSE(bars->Add("Bad", 9));
    expectFailed(Error::InvalidParameter, "position 9");
}

TEST_F(CommandBarsTest, ControlsAreInsertedAndDeletedByPosition)
{
    CommandBarPtr bar = bars->Add("Bar");
    CommandBarControlsPtr controls = bar->Controls();
    for (const char* c : {"a", "b", "c"})
        controls->AddButton()->SetCaption(c);
    controls->AddButton(1)->SetCaption("first");
    // Four controls stand here by now, so 5 is one past the end and still valid: it appends.
    controls->AddButton(5)->SetCaption("last");
    EXPECT_EQ(captions(controls), (QStringList{"first", "a", "b", "c", "last"}));
    // With five controls the end position is 6, which makes 7 the first value too large.
    for (int before : {-1, 7}) {
        EXPECT_FALSE(controls->Add(msoControlButton, 1, {}, before));
        expectFailed(Error::InvalidParameter, "Before out of range");
    }
    EXPECT_FALSE(controls->Add(99));
    expectFailed(Error::InvalidParameter, "an unknown control type");
    EXPECT_FALSE(controls->Item(0));
    expectFailed(Error::InvalidParameter, "Item(0)");

    // Both handles are taken before the deletion, so that c can show its index following its real
    // position: 4 now, 3 once b is gone.
    CommandBarControlPtr b = controls->Item(3);
    CommandBarControlPtr c = controls->Item(4);
    b->Delete();
    EXPECT_EQ(captions(controls), (QStringList{"first", "a", "c", "last"}));
    EXPECT_EQ(c->Index(), 3);
    // The shared pointer keeps the object alive after Delete. IsDeleted still answers, while
    // reading or setting the caption or deleting again fails with OperationFailed.
    EXPECT_TRUE(b->IsDeleted());
    EXPECT_EQ(b->Caption(), QString());
    expectFailed(Error::OperationFailed, "Caption of a deleted control");
    b->SetCaption("again");
    expectFailed(Error::OperationFailed, "Caption of a deleted control");
    b->Delete();
    expectFailed(Error::OperationFailed, "a second Delete");

    // Deleting a pop-up deletes what stands in it.
    CommandBarPopupPtr popup = controls->AddPopup();
    CommandBarButtonPtr inner = popup->Controls()->AddButton();
    CommandBarPopupPtr sub = popup->Controls()->AddPopup();
    // The nesting is now bar, popup, sub, deep, so finding the tag from the bar takes a recursive
    // search through two levels.
    CommandBarButtonPtr deep = sub->Controls()->AddButton();
    deep->SetTag("deep");
    EXPECT_EQ(bar->FindControl(0, 0, "deep", false, true), deep);
    QSignalSpy structure(bar.get(), &CommandBar::ControlsChanged);
    sub->Controls()->AddButton();
    EXPECT_EQ(structure.count(), 1) << "a change inside a pop-up is a change of the bar that holds it";
    popup->Delete();
    EXPECT_TRUE(inner->IsDeleted());
    EXPECT_TRUE(deep->IsDeleted());
    EXPECT_FALSE(bar->FindControl(0, 0, "deep", false, true));
    EXPECT_FALSE(sub->Controls());
    expectFailed(Error::OperationFailed, "Controls of a deleted pop-up");
    // Back to first, a, c and last: the pop-up counted as one control of this bar, whatever it
    // held.
    EXPECT_EQ(controls->Count(), 4);
}

TEST_F(CommandBarsTest, ClickRunsTheHandlersAndThenTheBuiltInActionUnlessCancelled)
{
    // The look-up returns the base type and this cast checks nothing at run time, so it relies on
    // the control with this identifier being a button.
    CommandBarButtonPtr deliver = std::static_pointer_cast<CommandBarButton>(
        bars->Item("Standard")->FindControl(0, ControlId::DeliverMail));
    ASSERT_TRUE(deliver);
    EXPECT_TRUE(deliver->BuiltIn());
    QStringList calls;
    bool cancel = false;
    // The handler answers through the bool reference, so it must run directly inside Execute; the
    // value is read as soon as the handlers return.
    QObject::connect(deliver.get(), &CommandBarButton::Click, [&](CommandBarButtonPtr ctrl, bool& cancelDefault) {
        calls << QString("Click same=%1").arg(ctrl == deliver);
        cancelDefault = cancel;
    });
    QObject::connect(deliver.get(), &CommandBarButton::DefaultAction, [&](CommandBarButtonPtr) { calls << "Default"; });
    deliver->Execute();
    cancel = true;
    deliver->Execute();
    deliver->SetEnabled(false);
    deliver->Execute();
    // The first Execute gives Click and Default, the second only Click because it was cancelled,
    // and the third nothing because the button is disabled.
    EXPECT_EQ(calls, (QStringList{"Click same=1", "Default", "Click same=1"}));

    // A handler that deletes its own button: no built-in action follows.
    CommandBarButtonPtr own = bars->Item("Standard")->Controls()->AddButton();
    calls.clear();
    QObject::connect(own.get(), &CommandBarButton::Click, [&](CommandBarButtonPtr ctrl, bool&) { ctrl->Delete(); });
    QObject::connect(own.get(), &CommandBarButton::DefaultAction, [&](CommandBarButtonPtr) { calls << "Default"; });
    // The local handle keeps the button alive while its handler deletes it, and Execute must
    // notice the deletion on return without raising an error.
    own->Execute();
    EXPECT_TRUE(own->IsDeleted());
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_FALSE(Err::Failed());
}

TEST_F(CommandBarsTest, ComboListTextAndChange)
{
    CommandBarComboBoxPtr combo = bars->Add("Bar")->Controls()->AddComboBox();
    QSignalSpy change(combo.get(), &CommandBarComboBox::Change);

    // A history kept newest first: an entry entered again moves to the top.
    for (const char* entry : {"Inbox", "Clients", "Alerts"})
        combo->AddItem(entry);
    EXPECT_EQ(combo->ListCount(), 3);
    EXPECT_EQ(combo->List(3), "Alerts");
    // Moving an entry to the top takes two steps, removal and insertion at 1, which turns Inbox,
    // Clients, Alerts into Alerts, Inbox, Clients.
    combo->RemoveItem(3);
    combo->AddItem("Alerts", 1);
    combo->SetListIndex(1);
    EXPECT_EQ(combo->Entries(), (QStringList{"Alerts", "Inbox", "Clients"}));
    EXPECT_EQ(combo->Text(), "Alerts");

    // The chosen entry follows insertions and removals before it; removing it leaves the text.
    combo->SetListIndex(2);
    // Inbox is chosen at 2. The insertion pushes it to 3, removing New brings it back to 2, and
    // removing Inbox itself gives 0, meaning no entry is chosen.
    combo->AddItem("New", 1);
    EXPECT_EQ(combo->ListIndex(), 3);
    combo->RemoveItem(1);
    EXPECT_EQ(combo->ListIndex(), 2);
    combo->RemoveItem(2);
    EXPECT_EQ(combo->ListIndex(), 0);
    EXPECT_EQ(combo->Text(), "Inbox");
    combo->SetText("Clients");
    // Text equal to an entry selects that entry: the list is now Alerts, Clients, so the index
    // becomes 2. Renaming the chosen entry then renames the text too.
    EXPECT_EQ(combo->ListIndex(), 2);
    combo->SetList(2, "Customers");
    EXPECT_EQ(combo->Text(), "Customers");
    EXPECT_EQ(change.count(), 0) << "a program's changes raise no Change";

    // Bad indexes: an error, nothing changed.
    struct
    {
        const char* what;
        std::function<void()> call;
    } bad[] = {
        {"List(0)", [&] { combo->List(0); }},
        {"List(3)", [&] { combo->List(3); }},
        {"AddItem at 4", [&] { combo->AddItem("x", 4); }},
        {"AddItem at -1", [&] { combo->AddItem("x", -1); }},
        {"RemoveItem(3)", [&] { combo->RemoveItem(3); }},
        {"ListIndex 3", [&] { combo->SetListIndex(3); }},
    };
    for (const auto& b : bad) {
        b.call();
        expectFailed(Error::InvalidParameter, b.what);
    }
    EXPECT_EQ(combo->Entries(), (QStringList{"Alerts", "Customers"}));

    // The user's entry raises Change with the box, which shows the text.
    QString seen;
    QObject::connect(combo.get(), &CommandBarComboBox::Change, [&](CommandBarComboBoxPtr c) { seen = c->Text(); });
    // The blanks must survive, and text that matches no entry leaves the index at 0.
    combo->Enter(" Team ");
    EXPECT_EQ(seen, " Team ");
    EXPECT_EQ(combo->ListIndex(), 0);
    combo->Enter("Alerts");
    EXPECT_EQ(combo->ListIndex(), 1);
    EXPECT_EQ(change.count(), 2);

    // Clearing drops the text along with the entries and, as the final count shows, raises no
    // Change.
    combo->Clear();
    EXPECT_EQ(combo->ListCount(), 0);
    EXPECT_EQ(combo->Text(), QString());
    combo->SetEnabled(false);
    combo->Enter("ignored");
    EXPECT_EQ(change.count(), 2) << "a disabled box takes no entry";
}

TEST_F(CommandBarsTest, BarPlacementAndItsLimits)
{
    CommandBarPtr bar = bars->Add("Bar", msoBarTop, false, true);
    QSignalSpy changed(bar.get(), &CommandBar::Changed);
    bar->SetVisible(true);
    bar->SetPosition(msoBarBottom);
    bar->SetRowIndex(0);
    bar->SetLeft(120);
    bar->SetTop(40);
    // One signal for each of the five setters above; the rejected values below must add none,
    // since the count is still 5 further down.
    EXPECT_EQ(changed.count(), 5);
    EXPECT_EQ(bar->Position(), msoBarBottom);
    EXPECT_EQ(bar->Left(), 120);
    for (int32_t position : {-1, int32_t(msoBarPopup), int32_t(msoBarMenuBar), 7}) {
        bar->SetPosition(position);
        expectFailed(Error::InvalidParameter, "a toolbar cannot take this position");
    }
    bar->SetRowIndex(-1);
    expectFailed(Error::InvalidParameter, "a negative row");
    EXPECT_EQ(bar->Position(), msoBarBottom);

    // The window reports where it shows the bar, quietly.
    bar->ReportPlacement(msoBarLeft, 1, 0, 64, 30, 400);
    EXPECT_EQ(changed.count(), 5);
    EXPECT_EQ(bar->Position(), msoBarLeft);
    EXPECT_EQ(bar->Top(), 64);
    EXPECT_EQ(bar->Height(), 400);

    // A pop-up menu is never made visible by a program and stays a pop-up.
    CommandBarPtr menu = CommandBar::MakePopup("Context Menu");
    EXPECT_EQ(menu->Type(), msoBarTypePopup);
    // Made outside the collection, so it has no position there and reports 0.
    EXPECT_EQ(menu->Index(), 0);
    menu->SetVisible(true);
    expectFailed(Error::OperationFailed, "Visible of a pop-up");
    menu->SetPosition(msoBarTop);
    expectFailed(Error::InvalidParameter, "Position of a pop-up");

    // The client's bars stay; an added one goes, and its handles fail afterwards.
    bars->Item("Standard")->Delete();
    expectFailed(Error::OperationFailed, "deleting a built-in bar");
    bars->Item("Menu Bar")->SetName("Mine");
    expectFailed(Error::OperationFailed, "renaming a built-in bar");
    CommandBarButtonPtr button = bar->Controls()->AddButton();
    bar->Delete();
    EXPECT_EQ(bars->Count(), 2);
    EXPECT_TRUE(button->IsDeleted());
    // The false is only the fallback value of a failed call, which is why the error is checked as
    // well.
    EXPECT_FALSE(bar->Visible());
    expectFailed(Error::OperationFailed, "a deleted bar");
    EXPECT_TRUE(bars->Add("Bar")) << "the name is free again";

    QSignalSpy update(bars.get(), &CommandBars::OnUpdate);
    bars->RaiseOnUpdate();
    EXPECT_EQ(update.count(), 1);
}

TEST_F(CommandBarsTest, EachExplorerHasItsOwnBars)
{
    // Locals are destroyed in reverse order, so the profile goes while the temporary home still
    // exists.
    TempHome home;
    TestProfile profile;
    ExplorerPtr one = profile.app()->AddExplorer();
    ExplorerPtr two = profile.app()->AddExplorer();
    ASSERT_TRUE(one->CommandBars());
    // The bars are made on first use and kept; a second call that built new ones would lose
    // whatever had been added.
    EXPECT_EQ(one->CommandBars(), one->CommandBars());
    EXPECT_NE(one->CommandBars(), two->CommandBars());
    one->CommandBars()->Add("Ostrel");
    EXPECT_EQ(one->CommandBars()->Count(), 3);
    EXPECT_EQ(two->CommandBars()->Count(), 2);
}

}  // namespace
