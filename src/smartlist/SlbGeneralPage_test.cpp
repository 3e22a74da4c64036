/*
 * Checks the number parser on a table of texts, then drives the page inside a property sheet as a
 * user would: show loads it, clicks change it, Apply or OK writes it. Two tests use the real list
 * control from the fixture, which can refuse a value. The last uses a plain object that stores
 * whatever it is given, so out-of-range modes can be planted and the written values read back
 * directly.
 */
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include "smartlist/SlbGeneralPage.h"
#include "smartlist/SmartListFixture_test.h"
#include "testing/DialogAnswerer.h"
#include "testing/SheetDriver.h"
#include "testing/Screenshot.h"

namespace {

// Any object with the page's members will do: the page reaches it only by property name.
QObject* FakeList(QObject* parent)
{
    // QObject stores names it does not declare as dynamic properties, so property() and
    // setProperty() work as on a real control. The parent owns the object.
    auto* list = new QObject(parent);
    for (const char* name : {"Style", "Sorted", "SortCol", "MultiSelect"})
        list->setProperty(name, 0);
    for (const char* name : {"AllowDuplicates", "DebugFlag"})
        list->setProperty(name, false);
    return list;
}

}  // namespace

TEST(NumberFromText, ReadsTheFormsTheBoxesTake)
{
    // Halves go to the even neighbour: "2.5" is 2, "3.5" is 4 and ".5" is 0. "&HFFFFFF" is
    // 16777215 and clamps to 32767, while "1.5e1x" stops at the x and gives 15.
    const struct { const char* text; int16_t value; } cases[] = {
        {"12", 12},        {" 1 2 ", 12},   {"&H1F", 31},    {"&o17", 15},     {"2.5", 2},
        {"3.5", 4},        {"-2.5", -2},    {"1E2", 100},    {"1d2", 100},     {"abc", 0},
        {"", 0},           {"-5", -5},      {"99999", 32767}, {"-99999", -32768}, {"1e999", 32767},
        {"-1e999", -32768}, {"12abc", 12},  {"13.5pt", 14},  {"1E", 1},        {"2e+", 2},
        {"&HFFFFFF", 32767}, {"&H1G", 1},   {"&O19", 1},     {".5", 0},        {"1.5e1x", 15},
        {"-", 0},          {"1e-999", 0},   {"+7", 7},       {"1 e 2", 100},   {"&H", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Slb::NumberFromText(QString::fromLatin1(c.text)), c.value) << c.text;
}

using GeneralPageTest = SmartListFixture;

TEST_F(GeneralPageTest, SheetWritesTheChosenSettingsToTheControl)
{
    // Columns count from 0, so the column 2 chosen further down is the last of these three.
    box->SetColumns(3);
    box->SetAllowDuplicates(false);
    PropertySheet sheet({box}, {new Slb::GeneralPage});
    sheet.show();
    EXPECT_FALSE(box->AmbientUserMode());
    EXPECT_FALSE(sheet.applyButton()->isEnabled());
    EXPECT_FALSE(Child<QLineEdit>(&sheet, "SortColBox")->isEnabled());

    // Ticking only the duplicates box does not make Apply available.
    Click(&sheet, "OptionDuplicates");
    EXPECT_FALSE(sheet.applyButton()->isEnabled());

    Click(&sheet, "SelectOption2");
    Click(&sheet, "SortOption2");
    // The sort column box stays unavailable until the page is loaded again.
    EXPECT_TRUE(UserInput::Unreachable(Child<QLineEdit>(&sheet, "SortColBox")));
    ASSERT_TRUE(sheet.applyButton()->isEnabled());
    UserInput::Click(sheet.applyButton());

    // The tick is written although it did not enable Apply itself, because applying sends every
    // setting.
    EXPECT_TRUE(box->AllowDuplicates());
    EXPECT_EQ(box->MultiSelect(), 2);
    EXPECT_EQ(box->Sorted(), 2);
    EXPECT_EQ(box->SortCol(), 0);
    EXPECT_EQ(box->Style(), 0);
    EXPECT_FALSE(sheet.applyButton()->isEnabled());
    {
        // A new page loads the control afresh. Sorted is now 2, so the sort column box is enabled
        // and can be typed into.
        PropertySheet again({box}, {new Slb::GeneralPage});
        again.show();
        UserInput::Type(&again, "SortColBox", QStringLiteral("2"));
        // This button is already pressed, but clicking it still emits clicked and marks the page
        // changed; the constructor connects the buttons for that, not the text box.
        Click(&again, "SortOption2");
        UserInput::Click(again.applyButton());
        EXPECT_EQ(box->SortCol(), 2);
        SaveScreenshot(&again, QStringLiteral("slb_general_page"));
        UserInput::Click(&again, "cmdCancel");
    }

    // A check-box list moves the selection mode back to none.
    Click(&sheet, "StyleOption1");
    EXPECT_TRUE(Child<QRadioButton>(&sheet, "SelectOption0")->isChecked());
    // OK writes the page too, without a press on Apply.
    Click(&sheet, "cmdOK");
    EXPECT_EQ(box->Style(), 1);
    EXPECT_EQ(box->MultiSelect(), 0);
}

TEST_F(GeneralPageTest, BadSortColumnIsRefusedInABoxAndKeptAsItWas)
{
    box->SetColumns(3);
    box->SetSorted(1);
    box->SetSortCol(1);
    DialogAnswerer boxes;
    // The answer is set up before the sheet opens, since the message appears while Apply is being
    // handled.
    boxes.messageBox(vbOK).titled(QStringLiteral("Smart List Box")).containing(QStringLiteral("Error 11: [SLB] Invalid column number: "));
    {
        PropertySheet sheet({box}, {new Slb::GeneralPage});
        sheet.show();
        EXPECT_TRUE(Child<QLineEdit>(&sheet, "SortColBox")->isEnabled());
        // The page does no check of its own: 7 parses and is passed on, and the refusal comes from
        // the control, which has columns 0 to 2.
        UserInput::Type(&sheet, "SortColBox", QStringLiteral("7"));
        Click(&sheet, "SortOption1");
        UserInput::Click(sheet.applyButton());
    }
    EXPECT_EQ(box->SortCol(), 1);
    EXPECT_TRUE(box->AmbientUserMode());  // back at run time once the sheet is gone
}

TEST(GeneralPageFake, LoadsOutOfRangeModesAsTheFirstChoiceAndSendsTextAsNumber)
{
    QObject owner;
    QObject* list = FakeList(&owner);
    // 7 lies above the highest mode, 2, so ModeIndex turns it into 0 for both groups of buttons.
    list->setProperty("Sorted", 7);
    list->setProperty("MultiSelect", 7);
    list->setProperty("SortCol", 4);
    PropertySheet sheet({list}, {new Slb::GeneralPage});
    sheet.show();
    EXPECT_TRUE(Child<QRadioButton>(&sheet, "SortOption0")->isChecked());
    EXPECT_TRUE(Child<QRadioButton>(&sheet, "SelectOption0")->isChecked());
    EXPECT_EQ(Child<QLineEdit>(&sheet, "SortColBox")->text(), QStringLiteral("4"));
    EXPECT_TRUE(UserInput::Unreachable(Child<QLineEdit>(&sheet, "SortColBox")));  // loaded unsorted
    Click(&sheet, "StyleOption1");
    Click(&sheet, "DebugOption");
    UserInput::Click(sheet.applyButton());
    EXPECT_EQ(list->property("Style").toInt(), 1);
    // The planted 7 is gone: applying writes the pressed button's index, not the value that was
    // loaded.
    EXPECT_EQ(list->property("Sorted").toInt(), 0);
    EXPECT_EQ(list->property("MultiSelect").toInt(), 0);
    // The 4 makes the round trip through the disabled box's text.
    EXPECT_EQ(list->property("SortCol").toInt(), 4);
    EXPECT_TRUE(list->property("DebugFlag").toBool());

    // A sorted list's column typed as text is sent as its number: "abc" as 0.
    list->setProperty("Sorted", 1);
    PropertySheet sorted({list}, {new Slb::GeneralPage});
    sorted.show();
    UserInput::Type(&sorted, "SortColBox", QStringLiteral("abc"));
    Click(&sorted, "SortOption1");
    UserInput::Click(sorted.applyButton());
    // The stored 4 has been replaced, so the 0 shows that a write took place.
    EXPECT_EQ(list->property("SortCol").toInt(), 0);
}
