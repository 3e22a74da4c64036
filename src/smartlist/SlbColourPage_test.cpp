#include <QComboBox>
#include <QPushButton>
#include <gtest/gtest.h>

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

    Child<QComboBox>(&sheet, "ColourSetList")->setCurrentIndex(0);
    ClickRow(&sheet, "ColourList", 14);  // Aqua
    auto* properties = Child<QComboBox>(&sheet, "PropertyList");
    properties->setCurrentIndex(properties->findText(QStringLiteral("ForeColor")));
    ClickRow(&sheet, "ColourList", 14);  // Highlight Text
    SaveScreenshot(&sheet, QStringLiteral("slb_colour_page"));
    sheet.applyButton()->click();

    EXPECT_EQ(box->BackColor(), 0x00FFFF00u);
    EXPECT_EQ(box->ForeColor(), 0x8000000Eu);
}
