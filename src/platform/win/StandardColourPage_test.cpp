/*
 * Drives the page inside a real PropertySheet, finding its widgets by object name and using plain
 * QObjects as the edited controls. The tests follow a colour from the object's property to the
 * chosen set, row and text, and back to the property through Apply or OK. They also check that
 * browsing alone writes nothing and that properties the object lacks are not offered.
 */
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/win/StandardColourPage.h"
#include "testing/Screenshot.h"
#include "testing/SheetDriver.h"

namespace {

// An object with two colour properties, reached by name only.
QObject* FakeColoured(QObject* parent, uint back, uint fore)
{
    // QObject declares neither name, so setProperty stores them as dynamic properties, which
    // property() reads back the same way.
    auto* object = new QObject(parent);
    object->setProperty("BackColor", QVariant::fromValue(back));
    object->setProperty("ForeColor", QVariant::fromValue(fore));
    return object;
}

QString Selected(QWidget* sheet)
{
    QListWidgetItem* item = Child<QListWidget>(sheet, "ColourList")->currentItem();
    return item ? item->text() : QString();
}

void ChooseProperty(QWidget* sheet, const char* name)
{
    auto* properties = Child<QComboBox>(sheet, "PropertyList");
    // A name that is not listed gives -1, which leaves no property chosen.
    properties->setCurrentIndex(properties->findText(QString::fromLatin1(name)));
}

void ChooseSet(QWidget* sheet, int set)
{
    Child<QComboBox>(sheet, "ColourSetList")->setCurrentIndex(set);
}

}  // namespace

TEST(StandardColourPage, ShowsEachPropertysColourInTheSetThatHoldsIt)
{
    QObject owner;
    // 0x8000000F is system colour 15, Button Face. 0x000000FF has its full byte lowest, where red
    // is, so it is Red and not Blue.
    QObject* object = FakeColoured(&owner, 0x8000000Fu, 0x000000FFu);
    PropertySheet sheet({object}, {new StandardColourPage});
    sheet.show();
    auto* properties = Child<QComboBox>(&sheet, "PropertyList");
    ASSERT_EQ(properties->count(), 2);
    EXPECT_EQ(properties->currentText(), QStringLiteral("BackColor"));
    EXPECT_EQ(Child<QComboBox>(&sheet, "ColourSetList")->currentText(), QStringLiteral("System Colours"));
    EXPECT_EQ(Child<QListWidget>(&sheet, "ColourList")->count(), 25);
    EXPECT_EQ(Selected(&sheet), QStringLiteral("Button Face"));
    EXPECT_EQ(Child<QLabel>(&sheet, "CurrentText")->text(), QStringLiteral("Button Face\n&H8000000F&"));

    ChooseProperty(&sheet, "ForeColor");
    EXPECT_EQ(Child<QComboBox>(&sheet, "ColourSetList")->currentText(), QStringLiteral("Standard Colours"));
    EXPECT_EQ(Child<QListWidget>(&sheet, "ColourList")->count(), 16);
    EXPECT_EQ(Selected(&sheet), QStringLiteral("Red"));
    // Switching properties moves the list's row, but that must not count as choosing a colour.
    EXPECT_FALSE(sheet.applyButton()->isEnabled());

    // A colour of neither set: no row, its number shown.
    object->setProperty("BackColor", QVariant::fromValue(0x00123456u));
    // The page shows the values it read earlier, so the selection is handed over again to make it
    // read the new one.
    static_cast<PropertyPage*>(sheet.tabs()->widget(0))->SetSelectedControls({object});
    EXPECT_EQ(properties->currentText(), QStringLiteral("ForeColor"));  // the choice stays
    ChooseProperty(&sheet, "BackColor");
    EXPECT_EQ(Selected(&sheet), QString());
    EXPECT_EQ(Child<QLabel>(&sheet, "CurrentText")->text(), QStringLiteral("&H00123456&"));
    SaveScreenshot(&sheet, QStringLiteral("standard_colour_page"));
}

TEST(StandardColourPage, WritesOnlyThePropertiesGivenAColour)
{
    QObject owner;
    // 0xFF000000 has the high bit set but lies far beyond the 25 system colours, so the page shows
    // only its number.
    QObject* object = FakeColoured(&owner, 0x00FFFFFFu, 0xFF000000u);
    PropertySheet sheet({object}, {new StandardColourPage});
    sheet.show();

    ChooseProperty(&sheet, "ForeColor");
    EXPECT_EQ(Child<QLabel>(&sheet, "CurrentText")->text(), QStringLiteral("&HFF000000&"));
    ChooseSet(&sheet, 1);
    // Row 8 of the system set stands for 0x80000008.
    ClickRow(&sheet, "ColourList", 8);
    EXPECT_EQ(Selected(&sheet), QStringLiteral("Window Text"));
    ASSERT_TRUE(sheet.applyButton()->isEnabled());

    // Another property keeps its own value until chosen.
    ChooseProperty(&sheet, "BackColor");
    EXPECT_EQ(Selected(&sheet), QStringLiteral("White"));
    object->setProperty("BackColor", QVariant::fromValue(0x00010203u));  // changed elsewhere meanwhile
    sheet.applyButton()->click();
    EXPECT_EQ(object->property("ForeColor").toUInt(), 0x80000008u);
    // BackColor was shown but given no colour, so Apply must not put back the White read earlier.
    EXPECT_EQ(object->property("BackColor").toUInt(), 0x00010203u);

    // Showing White switched the list back to the standard set, where row 4 is Navy, 0x00800000
    // with blue in the high byte.
    ClickRow(&sheet, "ColourList", 4);
    EXPECT_EQ(Selected(&sheet), QStringLiteral("Navy"));
    Child<QPushButton>(&sheet, "cmdOK")->click();
    EXPECT_EQ(object->property("BackColor").toUInt(), 0x00800000u);
    // OK applies again, and ForeColor keeps what the first apply gave it.
    EXPECT_EQ(object->property("ForeColor").toUInt(), 0x80000008u);
}

TEST(StandardColourPage, OffersOnlyTheColourPropertiesTheObjectHas)
{
    QObject object;
    object.setProperty("BackColor", QVariant::fromValue(0x80000005u));
    PropertySheet sheet({&object}, {new StandardColourPage});
    auto* properties = Child<QComboBox>(&sheet, "PropertyList");
    ASSERT_EQ(properties->count(), 1);
    EXPECT_EQ(properties->itemText(0), QStringLiteral("BackColor"));
    EXPECT_EQ(Selected(&sheet), QStringLiteral("Window Background"));

    QObject bare;
    PropertySheet empty({&bare}, {new StandardColourPage});
    EXPECT_EQ(Child<QComboBox>(&empty, "PropertyList")->count(), 0);
    empty.show();
    // The colours are listed even with no property to set, so a click must be ignored and leave
    // Apply disabled.
    ClickRow(&empty, "ColourList", 0);
    EXPECT_FALSE(empty.applyButton()->isEnabled());
}
