// Covers platform/win/StandardColourPage as the smart list box's property sheet uses it.
#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <gtest/gtest.h>

#include "platform/win/PictureSurface.h"
#include "platform/win/StandardColourPage.h"
#include "smartlist/SmartListFixture_test.h"
#include "testing/Screenshot.h"
#include "testing/SheetDriver.h"

using ColourPageTest = SmartListFixture;

TEST_F(ColourPageTest, SheetGivesTheListItsBackAndForeColours)
{
    box->SetBackColor(0x80000005u);
    box->SetForeColor(0x80000008u);
    PropertySheet sheet({box}, {new StandardColourPage});
    sheet.show();
    EXPECT_EQ(Child<QComboBox>(&sheet, "PropertyList")->count(), 2);

    UserInput::Choose(&sheet, "ColourSetList", QStringLiteral("Standard Colours"));
    ClickRow(&sheet, "ColourList", 14);  // Aqua
    UserInput::Choose(&sheet, "PropertyList", QStringLiteral("ForeColor"));
    ClickRow(&sheet, "ColourList", 14);  // Highlight Text
    SaveScreenshot(&sheet, QStringLiteral("slb_colour_page"));
    UserInput::Click(sheet.applyButton());

    EXPECT_EQ(box->BackColor(), 0x00FFFF00u);
    EXPECT_EQ(box->ForeColor(), 0x8000000Eu);
}

// A new background colour applied from the sheet is the colour of the empty part of the list and
// of lines added later; the lines already there stay drawn on their own background.
TEST_F(ColourPageTest, ABackColourAppliedLeavesTheLinesDrawn)
{
    box->SetBackColor(0x00FFFFFFu);
    box->ColWidth(0);
    for (const char* text : {"where my name is in the <B>To</B> box", "sent to <U>people</U>", "plain line"})
        box->AddItem(QString::fromLatin1(text));
    auto* list = box->findChild<PictureSurface*>(QStringLiteral("ListPicture"));
    const int linesBottom = (box->LineTop(2) + box->LineHeight(2)) / 15;
    const QRect lines(0, 0, list->width(), linesBottom);
    const QImage before = list->grab().toImage().convertToFormat(QImage::Format_RGB32);

    PropertySheet sheet({box}, {new StandardColourPage});
    sheet.show();
    UserInput::Choose(&sheet, "ColourSetList", QStringLiteral("Standard Colours"));
    ClickRow(&sheet, "ColourList", 14);  // Aqua
    UserInput::Click(sheet.applyButton());
    ASSERT_EQ(box->BackColor(), 0x00FFFF00u);

    const QImage after = list->grab().toImage().convertToFormat(QImage::Format_RGB32);
    SaveScreenshot(window, QStringLiteral("slb_colour_applied"));
    EXPECT_EQ(after.copy(lines), before.copy(lines));
    EXPECT_EQ(after.pixelColor(5, linesBottom + 10), QColor(0, 255, 255));
    box->AddItem(QStringLiteral("added after"));
    EXPECT_EQ(box->LineBackColor(3), 0x00FFFF00u);
}
