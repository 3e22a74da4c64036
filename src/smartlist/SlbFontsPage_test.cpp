/*
 * Tests the fonts page inside a real property sheet, driven by simulated clicks and typing. The
 * fixture's list box serves where the effect on a real control matters, and a small fake object
 * serves the table of size conversions, where only the values written count. The tests follow one
 * path: set the control's properties, open the sheet, check what the page shows, change something,
 * apply, and read the control again. Since typing alone leaves Apply disabled, a test that types a
 * size also clicks an option or chooses a row before applying.
 */
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "smartlist/SlbFontsPage.h"
#include "smartlist/SlbHeadersPage.h"
#include "smartlist/SmartListFixture_test.h"
#include "testing/Screenshot.h"
#include "testing/SheetDriver.h"

namespace {

// Any object with the page's members will do: the page reaches it only by property name.
class FakeFontList : public QObject
{
    Q_OBJECT

public:
    // The class declares none of these names as properties, so setProperty creates dynamic ones,
    // which the page reads and writes through the same calls as declared ones.
    explicit FakeFontList(QObject* parent = nullptr) : QObject(parent)
    {
        setProperty("FontName", QStringLiteral("Arial"));
        setProperty("FontSize", 10);
        for (const char* name : {"FontBold", "FontItalic", "FontUnderline"})
            setProperty(name, false);
    }
    // Q_INVOKABLE makes the method reachable by name for the page's invokeMethod call, and the
    // counter shows how often an apply triggers it.
    Q_INVOKABLE void Refresh() { ++refreshes; }
    int refreshes = 0;
};

// A family the system really has, to stand for a chosen font.
QString InstalledFamily()
{
    // Gives an empty string when the system reports no fonts.
    const QStringList families = QFontDatabase::families();
    return families.isEmpty() ? QString() : families.last();
}

// Replaces the size box's text with typed keys.
void TypeSize(QWidget* sheet, const QString& text)
{
    UserInput::Type(sheet, "FontSizeList", text);
}

// Opens a combo box's list and takes the row with this text.
void ChooseRow(QWidget* sheet, const char* name, const QString& row)
{
    UserInput::Choose(sheet, name, row);
    EXPECT_EQ(Child<QComboBox>(sheet, name)->currentText(), row);
}

}  // namespace

using FontsPageTest = SmartListFixture;

TEST_F(FontsPageTest, OffersTheSystemFontsAndTheSizeRows)
{
    PropertySheet sheet({box}, {new Slb::FontsPage});
    auto* names = Child<QComboBox>(&sheet, "FontNameList");
    ASSERT_GT(names->count(), 0);
    QStringList shown;
    for (int i = 0; i < names->count(); ++i)
        shown << names->itemText(i);
    // Sorting a copy with the page's own comparison and finding it unchanged proves the order
    // without naming fonts that differ between systems.
    QStringList sorted = shown;
    sorted.sort(Qt::CaseInsensitive);
    EXPECT_EQ(shown, sorted);
    EXPECT_TRUE(shown.contains(InstalledFamily()));

    auto* sizes = Child<QComboBox>(&sheet, "FontSizeList");
    QStringList rows;
    for (int i = 0; i < sizes->count(); ++i)
        rows << sizes->itemText(i);
    EXPECT_EQ(rows, QStringList({" 6", " 8", " 9", "10", "11", "12", "14", "16", "18", "20", "24", "28", "32", "36",
                                 "40", "44", "48"}));
    EXPECT_EQ(sheet.tabs()->tabText(0), QStringLiteral("Fonts"));
}

TEST_F(FontsPageTest, SheetLoadsAndWritesTheControlsFont)
{
    const QString family = InstalledFamily();
    box->SetFontName(family);
    box->SetFontSize(12);
    box->SetFontItalic(true);
    PropertySheet sheet({box}, {new Slb::FontsPage});
    sheet.show();
    EXPECT_EQ(Child<QComboBox>(&sheet, "FontNameList")->currentText(), family);
    EXPECT_EQ(Child<QComboBox>(&sheet, "FontSizeList")->currentText(), QStringLiteral("12"));
    EXPECT_FALSE(Child<QCheckBox>(&sheet, "BoldOption")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(&sheet, "ItalicOption")->isChecked());
    // Filling the boxes from the control must not count as a change.
    EXPECT_FALSE(sheet.applyButton()->isEnabled());

    // Typing does not make Apply available; choosing a row does.
    TypeSize(&sheet, QStringLiteral("13"));
    EXPECT_FALSE(sheet.applyButton()->isEnabled());
    ChooseRow(&sheet, "FontSizeList", QStringLiteral("16"));
    ASSERT_TRUE(sheet.applyButton()->isEnabled());
    Click(&sheet, "BoldOption");
    Click(&sheet, "ULoption");
    SaveScreenshot(&sheet, QStringLiteral("slb_fonts_page"));
    UserInput::Click(sheet.applyButton());

    // The name and the italic style were loaded and never touched, so they must come back as they
    // were. Size 16 shows that the chosen row replaced the typed 13.
    EXPECT_EQ(box->FontName(), family);
    EXPECT_EQ(box->FontSize(), 16);
    EXPECT_TRUE(box->FontBold());
    EXPECT_TRUE(box->FontItalic());
    EXPECT_TRUE(box->FontUnderline());
    EXPECT_FALSE(sheet.applyButton()->isEnabled());
}

TEST_F(FontsPageTest, FontThatIsNotInstalledLoadsAsNoChoiceAndAppliesAsArial)
{
    box->SetFontName(QStringLiteral("No Such Font 9"));
    box->SetColumns(2);
    box->SetColWidth(0, 1000);
    box->SetColWidth(1, 1000);
    // One row with two columns is in the list before the font changes, and the count at the end
    // checks that applying the font keeps it.
    box->AddItem(QStringLiteral("one\ttwo"));
    PropertySheet sheet({box}, {new Slb::FontsPage});
    sheet.show();
    EXPECT_EQ(Child<QComboBox>(&sheet, "FontNameList")->currentIndex(), -1);
    EXPECT_TRUE(Child<QComboBox>(&sheet, "FontNameList")->currentText().isEmpty());
    // A typed name is not used.
    UserInput::Type(&sheet, "FontNameList", QStringLiteral("Typed Font"));
    // So is the largest size a 16-bit field holds.
    TypeSize(&sheet, QStringLiteral("99999"));
    // This click makes Apply available, which the two typed texts do not.
    Click(&sheet, "BoldOption");
    UserInput::Click(sheet.applyButton());
    EXPECT_EQ(box->FontName(), QStringLiteral("Arial"));
    EXPECT_EQ(box->FontSize(), 32767);
    EXPECT_EQ(box->ListCount(), 1);
}

TEST(FontsPageFake, TypedAndStoredSizesBecomeSixteenBitSizes)
{
    // Each case gives the size the control holds, the text the box must show for it, the text
    // typed over it, and the size written on apply. A null typed text leaves the loaded one alone,
    // so a stored -3 shows as -3, counts as no positive size and is sent as 10.
    const struct { int stored; const char* loads; const char* typed; int sent; } cases[] = {
        {7, "7", nullptr, 7},       // no row for 7: kept as it was
        {0, "0", nullptr, 10},      // no size at all: the default
        {-3, "-3", nullptr, 10},
        {99999, "32767", nullptr, 32767},  // read clamped, never wrapped
        {-70000, "-32768", nullptr, 10},
        {10, "10", "13.5", 14},     // halves go to the even neighbour
        {10, "10", "12.5", 12},
        {10, "10", "abc", 10},
        {10, "10", "-5", 10},
        {10, "10", "200", 200},
        {10, "10", "99999", 32767},  // clamped, never wrapped
        {10, "10", "1e999", 32767},
        {10, "10", "12pt", 12},
        {10, "10", " 6", 6},
    };
    for (const auto& c : cases) {
        // A new object and sheet for each case keep one case's size out of the next and let the
        // refresh count be checked as exactly one.
        FakeFontList list;
        list.setProperty("FontSize", c.stored);
        PropertySheet sheet({&list}, {new Slb::FontsPage});
        sheet.show();
        EXPECT_EQ(Child<QComboBox>(&sheet, "FontSizeList")->currentText(), QString::fromLatin1(c.loads)) << c.stored;
        if (c.typed)
            TypeSize(&sheet, QString::fromLatin1(c.typed));
        Click(&sheet, "ItalicOption");
        UserInput::Click(sheet.applyButton());
        EXPECT_EQ(list.property("FontSize").toInt(), c.sent) << c.stored << " " << (c.typed ? c.typed : "");
        // Arial is expected whether or not the system has it: as the matching row if installed, as
        // the fallback for no row if not.
        EXPECT_EQ(list.property("FontName").toString(), QStringLiteral("Arial"));
        EXPECT_TRUE(list.property("FontItalic").toBool());
        EXPECT_EQ(list.refreshes, 1);
    }
}

#include "SlbFontsPage_test.moc"

// The wizard's check list of the samples window: its header titled on the Headers/Footers page,
// then a larger font chosen on the Fonts page.
TEST_F(FontsPageTest, ALargerFontKeepsAOneColumnListsHeaderTitle)
{
    window->resize(350, 140);
    box->setGeometry(10, 10, 330, 120);
    PropertyBag bag;
    bag.WriteProperty(QStringLiteral("BackColor"), 0x00FFFFFFLL);
    bag.WriteProperty(QStringLiteral("Style"), 1);
    bag.WriteProperty(QStringLiteral("RowSeparatorWidth"), 0);
    box->ReadProperties(bag);
    box->Clear();
    for (const char* row : {"from <FONT COLOR=\"#0000FF\"><U>address(es)</U></FONT>", "to <FONT COLOR=\"#0000FF\"><U>address(es)</U></FONT>",
                            "with <FONT COLOR=\"#0000FF\"><U>specific phrase</U></FONT> in the subject",
                            "with <FONT COLOR=\"#0000FF\"><U>specific phrase</U></FONT> in the body",
                            "<FONT COLOR=\"#0000FF\"><U>Do not process</U></FONT> any further rules"})
        box->AddItem(QString::fromUtf8(row));
    auto* header = box->findChild<QWidget*>(QStringLiteral("HeaderPicture"));
    // Dark pixels of the title text in the header strip (its edges are lighter greys).
    const auto titlePixels = [&] {
        // Pending events are handled first, so that the grabbed image shows the header after any
        // queued layout or repaint.
        QApplication::processEvents();
        const QImage strip = header->grab().toImage();
        int dark = 0;
        // Two pixels are skipped on every side to leave out the edges, and the scan stops before
        // column 120. A strip 330 pixels wide is thus read from column 2 to 119, the left part
        // where the title is expected.
        for (int y = 2; y < strip.height() - 2; ++y)
            for (int x = 2; x < std::min(strip.width() - 2, 120); ++x)
                dark += qGray(strip.pixel(x, y)) < 100 ? 1 : 0;
        return dark;
    };

    PropertySheet sheet({box}, {new Slb::HeadersPage, new Slb::FontsPage});
    sheet.show();
    Click(&sheet, "HdrOption");
    ClickRow(&sheet, "HdrList", 0);
    UserInput::Type(Child<QLineEdit>(&sheet, "HdrBox"), QStringLiteral("Conditions"));
    UserInput::PressKey(&sheet, Qt::Key_Return);
    UserInput::Click(sheet.applyButton());
    ASSERT_TRUE(header->isVisible());
    // The limit only tells a drawn title from an empty strip, so the check does not depend on how
    // a given font is rendered.
    EXPECT_GT(titlePixels(), 20);
    SaveScreenshot(window, QStringLiteral("slb_header_before_font_change"));
    // Kept for the comparison after the font change: the header must grow with the larger font as
    // well as still show its title.
    const int before = header->height();

    // Tabs follow the order in which the pages were given to the sheet, so index 1 is the fonts
    // page.
    UserInput::ClickTab(sheet.tabs(), 1);
    ChooseRow(&sheet, "FontSizeList", QStringLiteral("20"));
    // OK is clicked without Apply before it, so the size check below also shows that OK writes the
    // pending change.
    Click(&sheet, "cmdOK");
    EXPECT_EQ(box->FontSize(), 20);
    EXPECT_GT(header->height(), before);
    EXPECT_GT(titlePixels(), 20);
    SaveScreenshot(window, QStringLiteral("slb_header_after_font_change"));
}
