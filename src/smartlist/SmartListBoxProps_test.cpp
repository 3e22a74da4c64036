/*
 * Checks how the list box saves its properties to a PropertyBag and loads them back. Values go
 * from setters into a bag by WriteProperties, or from a bag into the box by ReadProperties, and
 * one test also passes them through files on disk. The fixture supplies the box and its window,
 * and the shared Err number shows whether a load or a call failed.
 */
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/err/Err.h"
#include "smartlist/SmartListFixture_test.h"

namespace {

class SmartListPropsTest : public SmartListFixture
{
};

}  // namespace

TEST_F(SmartListPropsTest, SavedKeysKeepTheirOrderAndLeaveOutDefaults)
{
    box->SetStyle(1);
    box->SetBackColor(0x00FFFFFFu);
    box->SetRowSeparatorWidth(0);
    box->SetColumns(2);
    box->SetColWidth(0, 1000);  // the multi-column default
    box->SetColWidth(1, 1500);
    box->SetColHeader(1, QStringLiteral("Size"));
    box->SetHeaders(true);
    PropertyBag bag;
    box->WriteProperties(bag);
    // The order is that of WriteProperties, not of the setter calls: Style was set first yet
    // follows BackColor. ColWidth(0) is left out because 1000 equals its default, while a
    // separator width of 0 differs from the default of 15 and is saved.
    EXPECT_EQ(bag.Names(), (QStringList{"BackColor", "Style", "Columns", "ColWidth(1)", "ColHeader(1)", "RowSeparatorWidth", "Headers"}));
    EXPECT_EQ(bag.ReadProperty(QStringLiteral("RowSeparatorWidth")).toInt(), 0);
}

TEST_F(SmartListPropsTest, WizardBagLoadsAndSavesTheSameThroughAFile)
{
    QTemporaryDir dir;
    PropertyBag wizard;
    wizard.WriteProperty(QStringLiteral("BackColor"), 0x00FFFFFFLL);
    wizard.WriteProperty(QStringLiteral("Style"), 1);
    wizard.WriteProperty(QStringLiteral("RowSeparatorWidth"), 0);
    const QString path = dir.filePath(QStringLiteral("slbOptions.bag"));
    ASSERT_TRUE(wizard.SaveToFile(path));
    PropertyBag loaded;
    ASSERT_TRUE(loaded.LoadFromFile(path));
    box->ReadProperties(loaded);
    EXPECT_EQ(Err::Number(), 0);
    EXPECT_EQ(box->Style(), 1);
    EXPECT_EQ(box->BackColor(), 0x00FFFFFFu);
    EXPECT_EQ(box->RowSeparatorWidth(), 0);
    // The single column fills the frame; the frame's pixels become twips at 15 to a pixel.
    EXPECT_EQ(box->ColWidth(0), box->findChild<QWidget*>(QStringLiteral("PictureFrame"))->width() * 15);
    box->AddItem(QStringLiteral("from <FONT COLOR=\"#0000FF\"><U>address(es)</U></FONT>"));
    EXPECT_EQ(Err::Number(), 0);

    PropertyBag saved;
    box->WriteProperties(saved);
    const QString again = dir.filePath(QStringLiteral("again.bag"));
    ASSERT_TRUE(saved.SaveToFile(again));
    PropertyBag reread;
    ASSERT_TRUE(reread.LoadFromFile(again));
    // The second box gets the same geometry before loading, because a single column's width
    // follows the frame.
    SmartListBox other(window);
    other.setGeometry(box->geometry());
    other.ReadProperties(reread);
    PropertyBag twice;
    other.WriteProperties(twice);
    // Comparing the names first makes the loop below complete, as neither bag can then hold a key
    // the other lacks.
    EXPECT_EQ(twice.Names(), saved.Names());
    for (const QString& name : saved.Names())
        EXPECT_EQ(twice.ReadProperty(name).toString(), saved.ReadProperty(name).toString()) << name.toStdString();
}

TEST_F(SmartListPropsTest, MissingKeysLoadTheirDefaultsUnchecked)
{
    PropertyBag bag;
    // A column count of 0 is loaded as 1.
    bag.WriteProperty(QStringLiteral("Columns"), 0);
    box->ReadProperties(bag);
    EXPECT_EQ(box->Columns(), 1);
    EXPECT_EQ(box->RowSeparatorWidth(), 15);  // an absent key loads one pixel, not 0

    PropertyBag grid;
    grid.WriteProperty(QStringLiteral("Columns"), 3);
    grid.WriteProperty(QStringLiteral("Style"), 1);
    grid.WriteProperty(QStringLiteral("MultiSelect"), 1);  // a Let would refuse it; loading does not
    box->ReadProperties(grid);
    EXPECT_EQ(box->ColWidth(2), 1000);
    EXPECT_EQ(box->MultiSelect(), 1);
}

TEST_F(SmartListPropsTest, WrongTypesStopTheLoadingWithTypeMismatch)
{
    PropertyBag bag;
    bag.WriteProperty(QStringLiteral("FontName"), QStringLiteral("Arial"));
    bag.WriteProperty(QStringLiteral("FontSize"), QStringLiteral("big"));
    // A valid 4, so a count still at 1 shows that loading stopped at FontSize.
    bag.WriteProperty(QStringLiteral("Columns"), 4);
    box->ReadProperties(bag);
    EXPECT_EQ(Err::Number(), Err::TypeMismatch);
    EXPECT_EQ(box->Columns(), 1);  // read after the failing key: keeps its value
    Err::Clear();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("broken.bag"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Columns=x:3\n");
    // Closing writes out QFile's buffer, so LoadFromFile sees the whole line.
    file.close();
    PropertyBag broken;
    EXPECT_FALSE(broken.LoadFromFile(path));
    // A failed load leaves the bag empty.
    EXPECT_TRUE(broken.Names().isEmpty());
}
