/*
 * Drives the columns page inside a real property sheet with simulated clicks and keys. The text
 * helpers are tested alone, some tests use a real SmartListBox from the fixture, and others use
 * FakeColumns, whose log shows exactly what Apply wrote and in which order. Sheet opens and
 * activates the window, and the small helpers find controls by object name. A click that opens the
 * colour chooser does not return until the choice ends, so whatever should happen meanwhile is
 * queued with During beforehand.
 */
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

#include "platform/win/modTwips.h"
#include "smartlist/SlbColourChooser.h"
#include "smartlist/SlbColumnsPage.h"
#include "smartlist/SmartListFixture_test.h"
#include "testing/QtPrinters.h"
#include "testing/Screenshot.h"
#include "testing/UserInput.h"

using Slb::ColourSwatch;

namespace {

// An object with the column members of the list, logging every write; the page reaches it only
// by member name.
class FakeColumns : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int Columns READ Columns WRITE SetColumns)
    Q_PROPERTY(uint ColSeparatorColor READ ColSeparatorColor WRITE SetColSeparatorColor)
    Q_PROPERTY(int ColSeparatorWidth READ ColSeparatorWidth WRITE SetColSeparatorWidth)
    Q_PROPERTY(uint RowSeparatorColor READ RowSeparatorColor WRITE SetRowSeparatorColor)
    Q_PROPERTY(int RowSeparatorWidth READ RowSeparatorWidth WRITE SetRowSeparatorWidth)

public:
    // The numbers are wider than the page's 16-bit fields, so a test can hold 99999 or 65537 and
    // see how the page limits them. The order of the fields matters to the brace lists that fill
    // them.
    struct Col
    {
        int width = 1000;
        uint back = 0x80000005;
        uint fore = 0xFF000000;
        int horiz = 0;
        int vert = 0;
        QString header, footer;
    };
    explicit FakeColumns(int count) : cols(static_cast<size_t>(std::max(count, 0))), count(count) {}

    int Columns() const { return count; }
    // Shrinking drops columns from the end together with their titles, which is why the page has
    // to read titles before it writes a smaller count.
    void SetColumns(int n) { Log("Columns", n); count = n; cols.resize(static_cast<size_t>(std::max(n, 0))); }
    uint ColSeparatorColor() const { return colSepColour; }
    void SetColSeparatorColor(uint c) { Log("ColSeparatorColor", c); colSepColour = c; }
    int ColSeparatorWidth() const { return colSepWidth; }
    void SetColSeparatorWidth(int w) { Log("ColSeparatorWidth", w); colSepWidth = w; }
    uint RowSeparatorColor() const { return rowSepColour; }
    void SetRowSeparatorColor(uint c) { Log("RowSeparatorColor", c); rowSepColour = c; }
    int RowSeparatorWidth() const { return rowSepWidth; }
    void SetRowSeparatorWidth(int w) { Log("RowSeparatorWidth", w); rowSepWidth = w; }

    Q_INVOKABLE int ColWidth(int i) { return At(i).width; }
    Q_INVOKABLE void SetColWidth(int i, int w) { Log("ColWidth", i, w); At(i).width = w; }
    Q_INVOKABLE uint ColBackColor(int i) { return At(i).back; }
    Q_INVOKABLE void SetColBackColor(int i, uint c) { Log("ColBackColor", i, c); At(i).back = c; }
    Q_INVOKABLE uint ColForeColor(int i) { return At(i).fore; }
    Q_INVOKABLE void SetColForeColor(int i, uint c) { Log("ColForeColor", i, c); At(i).fore = c; }
    Q_INVOKABLE int ColAlignmentHoriz(int i) { return At(i).horiz; }
    Q_INVOKABLE void SetColAlignmentHoriz(int i, int a) { Log("ColAlignmentHoriz", i, a); At(i).horiz = a; }
    Q_INVOKABLE int ColAlignmentVert(int i) { return At(i).vert; }
    Q_INVOKABLE void SetColAlignmentVert(int i, int a) { Log("ColAlignmentVert", i, a); At(i).vert = a; }
    Q_INVOKABLE QString ColHeader(int i) { return At(i).header; }
    Q_INVOKABLE void SetColHeader(int i, const QString& t) { Log("ColHeader", i, t); At(i).header = t; }
    Q_INVOKABLE QString ColFooter(int i) { return At(i).footer; }
    Q_INVOKABLE void SetColFooter(int i, const QString& t) { Log("ColFooter", i, t); At(i).footer = t; }
    // Logged as a bare name. Entries made by Log have a space after the name, even before an empty
    // value.
    Q_INVOKABLE void Refresh() { calls << QStringLiteral("Refresh"); }

    std::vector<Col> cols;
    int count;
    uint colSepColour = 0;
    int colSepWidth = 15;
    uint rowSepColour = 0x80000011;
    int rowSepWidth = 0;
    // Holds writes and Refresh only. Reads are not logged, so an empty list shows that the page
    // changed nothing.
    QStringList calls;

private:
    // An index out of range reaches a spare column instead of memory outside the vector. The spare
    // is static, so all fakes share it and values written there stay.
    Col& At(int i)
    {
        static Col outside;
        return i >= 0 && static_cast<size_t>(i) < cols.size() ? cols[static_cast<size_t>(i)] : outside;
    }
    template <typename... A>
    void Log(const char* name, A... values)
    {
        QStringList parts;
        (parts << ... << QVariant(values).toString());
        // Values are joined by commas and colours appear in decimal: setting width 32767 on column
        // 0 gives "ColWidth 0,32767", and an empty header for column 10 gives "ColHeader 10,".
        calls << QString::fromLatin1(name) + QLatin1Char(' ') + parts.join(QLatin1Char(','));
    }
};

template <typename W>
W* Child(QWidget* sheet, const char* name)
{
    auto* widget = sheet->findChild<W*>(QString::fromLatin1(name));
    // The failure message names the missing control, but the test goes on and the caller receives
    // the null pointer.
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

QListWidget* List(QWidget* sheet) { return Child<QListWidget>(sheet, "ColList"); }
QLineEdit* Box(QWidget* sheet, const char* name) { return Child<QLineEdit>(sheet, name); }
ColourSwatch* Swatch(QWidget* sheet, const char* name) { return Child<ColourSwatch>(sheet, name); }
QTabWidget* Tabs(QWidget* sheet) { return Child<QTabWidget>(sheet, "SSTab1"); }

QStringList Rows(QWidget* sheet)
{
    QStringList rows;
    for (int i = 0; i < List(sheet)->count(); ++i)
        rows << List(sheet)->item(i)->text();
    return rows;
}

// The list is on the first tab and choosing a row brings up the second, so a test must go back
// with ClickTab before it clicks another row.
void ClickRow(QWidget* sheet, int row)
{
    QListWidget* list = List(sheet);
    UserInput::ClickItem(list, list->indexFromItem(list->item(row)));
}

using UserInput::Click;

// Runs `action` from inside the wait that the next call starts.
void During(std::function<void()> action)
{
    // A zero timer fires once events are next handled, which is inside the chooser's wait. Queue
    // it before the click that opens the chooser; after that click it would be too late.
    QTimer::singleShot(0, std::move(action));
}

struct Sheet
{
    explicit Sheet(const QList<QObject*>& selection) : sheet(selection, {new Slb::ColumnsPage})
    {
        sheet.show();
        // Leaving a box needs the focus to move, so the window must be the active one.
        sheet.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&sheet));
    }
    PropertySheet sheet;
    // With this and the conversion below, a Sheet can be passed to the helpers as a widget and
    // still gives access to the property sheet's own members.
    PropertySheet* operator->() { return &sheet; }
    operator QWidget*() { return &sheet; }
};

}  // namespace

TEST(ColumnsPageText, ColoursRowsAndJustifying)
{
    // The low byte is red: 0x000080FF shows as RFF G80 B00. A top byte of 0x80 gives the hex form,
    // while 0xFF000000 is shown by its zero colour bytes.
    const struct { uint32_t colour; const char* text; } colours[] = {
        {0x80000005, "  80000005 "}, {0x000000FF, "RFF G00 B00"}, {0x000080FF, "RFF G80 B00"},
        {0xFF000000, "R00 G00 B00"}, {0x00800000, "R00 G00 B80"}, {0x80FF0000, "  80FF0000 "},
    };
    for (const auto& c : colours)
        EXPECT_EQ(Slb::ColourToText(c.colour), QString::fromLatin1(c.text)) << std::hex << c.colour;

    // Small letters are accepted, digits after the eighth are ignored, and "8" and "80z1" both end
    // as plain 0x80000000.
    const struct { const char* text; uint32_t colour; } codes[] = {
        {"8000000A", 0x8000000A}, {"80000011", 0x80000011}, {"8000000a", 0x8000000A},
        {"8", 0x80000000},        {"80z1", 0x80000000},     {"800000123456789", 0x80000012},
    };
    for (const auto& c : codes)
        EXPECT_EQ(Slb::ColourFromText(QString::fromLatin1(c.text)), c.colour) << c.text;

    EXPECT_EQ(Slb::RightJustify(QStringLiteral("7"), 3), QStringLiteral("  7"));
    EXPECT_EQ(Slb::RightJustify(QStringLiteral("1234567"), 6), QStringLiteral("123456"));

    // Every bar of a row stands under a bar of the headings; unknown codes show as left and centre.
    const QString heading = QStringLiteral("Column|(twips)|   Colour  |   Colour  | Align| Align");
    // Index 11 shows as 12, since rows count from 1. The alignments 7 and -1 are outside the known
    // codes.
    const QString row = Slb::ColumnRowText(11, 32767, 0x80000005, 0x000000FF, 7, -1);
    EXPECT_EQ(row, QStringLiteral("   12 | 32767 |  80000005 |RFF G00 B00|   L  |   C"));
    for (int i = 0; i < row.size(); ++i) {
        if (row[i] == QLatin1Char('|')) {
            EXPECT_EQ(heading[i], QLatin1Char('|')) << i;
        }
    }
    // The last eight characters are the horizontal letter, the last bar and the vertical letter.
    // The same code stands for different things in the two fields: 1 is right or bottom, 2 is
    // centre or top.
    EXPECT_EQ(Slb::ColumnRowText(0, 5, 0, 0, 1, 2).right(8), QStringLiteral("R  |   T"));
    EXPECT_EQ(Slb::ColumnRowText(0, 5, 0, 0, 2, 1).right(8), QStringLiteral("C  |   B"));
}

using ColumnsPageTest = SmartListFixture;

TEST_F(ColumnsPageTest, EditsAColumnAndAppliesToTheFirstControlOnly)
{
    box->SetColumns(3);
    for (int k = 0; k < 3; ++k)
        box->SetColWidth(k, 1000 + 500 * k);
    // Second in the selection. The page works on the first object only, so this one must still
    // have its two columns and zero widths at the end.
    auto* other = new SmartListBox(window);
    other->SetColumns(2);
    Sheet sheet({box, other});
    EXPECT_EQ(Child<QLabel>(sheet, "NumColumnsBox")->text(), QStringLiteral("3"));
    EXPECT_EQ(Box(sheet, "ColSepWidthBox")->text(), QString::number(box->TwipsPerPixelX()));
    EXPECT_EQ(Rows(sheet), (QStringList{QStringLiteral("    1 |  1000 |  80000005 |R00 G00 B00|   L  |   C"),
                                        QStringLiteral("    2 |  1500 |  80000005 |R00 G00 B00|   L  |   C"),
                                        QStringLiteral("    3 |  2000 |  80000005 |R00 G00 B00|   L  |   C")}));
    EXPECT_FALSE(Tabs(sheet)->isTabEnabled(1));
    // Loading sets the boxes from code, and that must not count as a change.
    EXPECT_FALSE(sheet->applyButton()->isEnabled());

    // Choosing a row alone makes Apply available and opens the column's tab.
    ClickRow(sheet, 1);
    EXPECT_TRUE(sheet->applyButton()->isEnabled());
    EXPECT_EQ(Tabs(sheet)->currentIndex(), 1);
    EXPECT_EQ(Child<QLabel>(sheet, "ColNumber")->text(), QStringLiteral("2"));
    EXPECT_EQ(Box(sheet, "WidthBox")->text(), QStringLiteral("1500"));
    // Buttons 0 and 4 are left and vertical centre, the two alignments with code 0.
    EXPECT_TRUE(Child<QToolButton>(sheet, "AlignOption0")->isChecked());
    EXPECT_TRUE(Child<QToolButton>(sheet, "AlignOption4")->isChecked());
    // Not set shows the editor's window-text colour.
    EXPECT_EQ(Swatch(sheet, "ForeColorBox")->Colour(), 0x80000008u);

    UserInput::Type(Box(sheet, "WidthBox"), QStringLiteral("1234"));
    UserInput::PressKey(sheet, Qt::Key_Return);
    EXPECT_TRUE(sheet->isVisible());  // the page took the Enter, not the sheet's OK
    Click(Child<QToolButton>(sheet, "AlignOption2"));
    Click(Child<QToolButton>(sheet, "AlignOption3"));
    // The foreground changed from R00 G00 B00 to 80000008 though nobody chose a colour: a commit
    // copies the whole editor into the column, the swatch's window-text colour included.
    EXPECT_EQ(Rows(sheet)[1], QStringLiteral("    2 |  1234 |  80000005 |  80000008 |   R  |   T"));
    EXPECT_EQ(box->ColWidth(1), 1500);  // nothing reaches the control before Apply

    // Leaving the width box commits it, and Enter on the next control is the page's too.
    UserInput::Type(Box(sheet, "WidthBox"), QStringLiteral("1300"));
    // Tab moves the focus on, and the focus-out event commits the width without Enter.
    UserInput::PressKey(sheet, Qt::Key_Tab);
    UserInput::PressKey(sheet, Qt::Key_Enter);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(Rows(sheet)[1].startsWith(QStringLiteral("    2 |  1300 |")));

    Click(sheet->applyButton());
    EXPECT_EQ(box->ColWidth(1), 1300);
    EXPECT_EQ(box->ColAlignmentHoriz(1), 1);
    EXPECT_EQ(box->ColAlignmentVert(1), 2);
    EXPECT_EQ(box->ColForeColor(1), 0x80000008u);
    // Column 0 was not opened in the editor, so Apply wrote back the colour it had loaded.
    EXPECT_EQ(box->ColForeColor(0), SmartListBox::kNoColour);
    EXPECT_EQ(other->Columns(), 2);
    EXPECT_EQ(other->ColWidth(1), 0);
}

TEST_F(ColumnsPageTest, BadWidthsReachTheControlAsSixteenBitValuesAndItStillPaints)
{
    // Text that is no number counts as 0, a minus sign is kept, &H starts a hex number, and values
    // too large for 16 bits stop at 32767.
    const struct { const char* text; int width; } cases[] = {
        {"abc", 0}, {"-5", -5}, {"200", 200}, {"99999", 32767}, {"1e999", 32767}, {"&H7FFF", 32767},
    };
    box->SetColumns(3);
    // Three fields split by tabs, so each of the three columns has text to draw at the odd widths.
    box->AddItem(QStringLiteral("a\tb\tc"));
    Sheet sheet({box});
    for (const auto& c : cases) {
        for (int k = 0; k < 3; ++k) {
            UserInput::ClickTab(Tabs(sheet), 0);  // choosing a row opened the column's tab
            ClickRow(sheet, k);
            UserInput::Type(Box(sheet, "WidthBox"), QString::fromLatin1(c.text));
            UserInput::PressKey(sheet, Qt::Key_Enter);
        }
        Click(sheet->applyButton());
        EXPECT_EQ(box->ColWidth(2), c.width) << c.text;
        // Grabbing the box makes it paint with the widths just applied, among them -5 and 32767.
        EXPECT_FALSE(box->grab().isNull());
    }
}

TEST_F(ColumnsPageTest, DeletingAMiddleColumnMovesItsNeighboursTitlesToo)
{
    box->SetColumns(3);
    const char* titles[] = {"Name", "Size: bytes", "Date"};
    for (int k = 0; k < 3; ++k) {
        // Widths of 1000, 2000 and 3000 differ on purpose, so that a row shows which column it
        // came from.
        box->SetColWidth(k, 1000 * (k + 1));
        box->SetColHeader(k, QString::fromLatin1(titles[k]));
        box->SetColFooter(k, QStringLiteral("f%1").arg(k));
    }
    Sheet sheet({box});
    ClickRow(sheet, 1);
    UserInput::ClickTab(Tabs(sheet), 0);  // the row opened the column's tab; Delete is on the first
    Click(Child<QPushButton>(sheet, "DeleteButton"));
    EXPECT_EQ(Child<QLabel>(sheet, "NumColumnsBox")->text(), QStringLiteral("2"));
    // The former third column is now numbered 2 but keeps its width of 3000.
    EXPECT_EQ(Rows(sheet), (QStringList{QStringLiteral("    1 |  1000 |  80000005 |R00 G00 B00|   L  |   C"),
                                        QStringLiteral("    2 |  3000 |  80000005 |R00 G00 B00|   L  |   C")}));
    EXPECT_EQ(List(sheet)->selectedItems().size(), 0);

    Click(sheet->applyButton());
    EXPECT_EQ(box->Columns(), 2);
    EXPECT_EQ(box->ColWidth(1), 3000);
    EXPECT_EQ(box->ColHeader(0), QStringLiteral("Name"));
    // Only the page can have moved this title: lowering the count to 2 by itself would have left
    // "Size: bytes" at index 1.
    EXPECT_EQ(box->ColHeader(1), QStringLiteral("Date"));
    EXPECT_EQ(box->ColFooter(1), QStringLiteral("f2"));

    // A column added afterwards takes the width the editor shows (the column chosen last) and
    // empty titles; the editor is then reset, so the next one gets the default width. No row
    // chosen: Delete beeps.
    Click(Child<QPushButton>(sheet, "NewButton"));
    EXPECT_EQ(Box(sheet, "WidthBox")->text(), QString());
    Click(Child<QPushButton>(sheet, "NewButton"));
    // The selection was cleared by the deletion and adding a column does not set it, so this press
    // must remove nothing and four rows remain.
    Click(Child<QPushButton>(sheet, "DeleteButton"));
    EXPECT_EQ(Rows(sheet).size(), 4);
    EXPECT_EQ(Rows(sheet)[2], QStringLiteral("    3 |  2000 |  80000005 |  80000008 |   L  |   C"));
    EXPECT_EQ(Rows(sheet)[3], QStringLiteral("    4 |  1000 |  80000005 |  80000008 |   L  |   C"));
    Click(sheet->applyButton());
    EXPECT_EQ(box->Columns(), 4);
    EXPECT_EQ(box->ColWidth(2), 2000);
    EXPECT_EQ(box->ColWidth(3), 1000);
    EXPECT_EQ(box->ColHeader(3), QString());
}

TEST(ColumnsPageFake, SeparatorBoxesClampWhatIsTypedWhenLeftOrApplied)
{
    // Spaces inside the text are ignored, so " 4 5 " is 45; a fraction is cut, so 2.5 is 2; &H10
    // is 16. Results outside 0 to 150 move to the nearer end.
    const struct { const char* text; int width; } cases[] = {
        {"abc", 0}, {"-5", 0}, {"200", 150}, {"99999", 150}, {"1e999", 150}, {"&H10", 16}, {" 4 5 ", 45}, {"2.5", 2},
    };
    for (const auto& c : cases) {
        // A new object and sheet for each case, so no separator width is carried over from the one
        // before.
        FakeColumns list(2);
        Sheet sheet({&list});
        QLineEdit* colSep = Box(sheet, "ColSepWidthBox");
        UserInput::Type(colSep, QString::fromLatin1(c.text));
        EXPECT_TRUE(sheet->applyButton()->isEnabled());
        UserInput::PressKey(sheet, Qt::Key_Tab);  // leaves the box
        EXPECT_EQ(colSep->text(), QString::number(c.width)) << c.text;

        // Enter in a separator box leaves it as typed; applying commits it.
        QLineEdit* rowSep = Box(sheet, "RowSepWidthBox");
        UserInput::Type(rowSep, QString::fromLatin1(c.text));
        UserInput::PressKey(sheet, Qt::Key_Return);
        // Enter commits the column width only, so the separator text must still be exactly as
        // typed.
        EXPECT_EQ(rowSep->text(), QString::fromLatin1(c.text));
        Click(sheet->applyButton());
        EXPECT_EQ(list.colSepWidth, c.width) << c.text;
        EXPECT_EQ(list.rowSepWidth, c.width) << c.text;
        // The box shows the limited value too, not only the control.
        EXPECT_EQ(rowSep->text(), QString::number(c.width));
    }
}

TEST(ColumnsPageFake, WritesInOrderAndNeverWrapsWhatItReads)
{
    FakeColumns list(2);
    // Both out-of-range alignments, 65537 and -7, must load as 0. Cutting 65537 to 16 bits before
    // checking it would give 1, which is right-aligned.
    list.cols[0] = {99999, 0x000000FF, 0x00800000, 65537, -7, {}, {}};
    list.cols[1] = {-5, 0x80000005, 0xFF000000, 2, 1, {}, {}};
    // Loaded as 32767 and not as 150: the separator limit applies to typed text only.
    list.colSepWidth = 40000;
    Sheet sheet({&list});
    EXPECT_EQ(Rows(sheet), (QStringList{QStringLiteral("    1 | 32767 |RFF G00 B00|R00 G00 B80|   L  |   C"),
                                        QStringLiteral("    2 |    -5 |  80000005 |R00 G00 B00|   C  |   B")}));
    EXPECT_EQ(Box(sheet, "ColSepWidthBox")->text(), QStringLiteral("32767"));
    EXPECT_TRUE(list.calls.isEmpty());

    ClickRow(sheet, 0);
    UserInput::Type(Box(sheet, "WidthBox"), QStringLiteral("99999"));
    // Pending width text is committed by Apply.
    Click(sheet->applyButton());
    // The count comes first, then the separators, then five values for each column, and Refresh
    // last. No titles are written, because nothing was deleted. Colours are decimal here:
    // 2147483665 is 0x80000011 and 4278190080 is 0xFF000000.
    EXPECT_EQ(list.calls, (QStringList{
        QStringLiteral("Columns 2"), QStringLiteral("ColSeparatorWidth 32767"), QStringLiteral("ColSeparatorColor 0"),
        QStringLiteral("RowSeparatorWidth 0"), QStringLiteral("RowSeparatorColor 2147483665"),
        QStringLiteral("ColWidth 0,32767"), QStringLiteral("ColBackColor 0,255"), QStringLiteral("ColForeColor 0,8388608"),
        QStringLiteral("ColAlignmentHoriz 0,0"), QStringLiteral("ColAlignmentVert 0,0"),
        QStringLiteral("ColWidth 1,-5"), QStringLiteral("ColBackColor 1,2147483653"), QStringLiteral("ColForeColor 1,4278190080"),
        QStringLiteral("ColAlignmentHoriz 1,2"), QStringLiteral("ColAlignmentVert 1,1"), QStringLiteral("Refresh")}));
}

TEST(ColumnsPageFake, NoColumnsAndTwelveColumns)
{
    FakeColumns none(0);
    {
        Sheet sheet({&none});
        EXPECT_EQ(List(sheet)->count(), 0);
        EXPECT_TRUE(UserInput::Unreachable(Child<QPushButton>(sheet, "DeleteButton")));  // disabled
        // The width box still holds its placeholder, which reads as 0, so the new column gets the
        // default of 1000 that is checked below.
        Click(Child<QPushButton>(sheet, "NewButton"));
        EXPECT_EQ(Child<QLabel>(sheet, "NumColumnsBox")->text(), QStringLiteral("1"));
        Click(sheet->applyButton());
    }
    EXPECT_EQ(none.count, 1);
    EXPECT_EQ(none.cols[0].width, 1000);

    FakeColumns twelve(12);
    Sheet sheet({&twelve});
    ASSERT_EQ(List(sheet)->count(), 12);
    EXPECT_TRUE(Rows(sheet)[11].startsWith(QStringLiteral("   12 |")));
    ClickRow(sheet, 11);
    EXPECT_TRUE(Child<QPushButton>(sheet, "DeleteButton")->isEnabled());
    UserInput::ClickTab(Tabs(sheet), 0);
    // Deletes the twelfth column. Even though no other column moves, the titles of all eleven that
    // remain are written back, the last at index 10.
    Click(Child<QPushButton>(sheet, "DeleteButton"));
    Click(sheet->applyButton());
    EXPECT_EQ(twelve.count, 11);
    // Titles are written back only when columns were deleted, and follow their columns.
    EXPECT_TRUE(twelve.calls.contains(QStringLiteral("ColHeader 10,")));

    // With one column left the Delete button stays unavailable.
    FakeColumns one(1);
    Sheet single({&one});
    ClickRow(single, 0);
    EXPECT_FALSE(Child<QPushButton>(single, "DeleteButton")->isEnabled());
}

TEST(ColumnsPageFake, ColourChoicesPickCancelAndPreselect)
{
    FakeColumns list(2);
    // This system colour is listed as "Disabled Text" in the drop-down, the entry expected to be
    // pre-selected.
    list.cols[1].back = 0x80000011;
    list.cols[1].fore = 0x00800000;
    Sheet sheet({&list});
    ClickRow(sheet, 1);
    auto* frame = Child<Slb::ColourChooser>(sheet, "ColourFrame");
    auto* drop = Child<QComboBox>(sheet, "SystemColourList");
    ASSERT_EQ(drop->count(), 25);
    EXPECT_EQ(drop->itemText(24), QStringLiteral("Tooltip"));

    // The back colour's system colour is pre-selected without ending the choice; then swatch 0.
    QString preselected;
    bool newButtonHidden = false;
    QString title;
    // Capturing locals by reference works because the click below returns only after this has run
    // and the choice has ended.
    During([&] {
        preselected = drop->currentText();
        // isHidden asks whether the button itself was hidden. isVisible would be false anyway,
        // since the second tab is in front.
        newButtonHidden = Child<QPushButton>(sheet, "NewButton")->isHidden();
        title = frame->title();
        SaveScreenshot(sheet, QStringLiteral("slb_columns_colour_chooser"));
        Click(Child<ColourSwatch>(sheet, "Colour0"));
    });
    Click(Swatch(sheet, "BackColorBox"));
    EXPECT_EQ(preselected, QStringLiteral("Disabled Text"));
    EXPECT_TRUE(newButtonHidden);
    EXPECT_EQ(title, QStringLiteral("Choose Column BackColor"));
    EXPECT_FALSE(frame->isVisible());
    EXPECT_FALSE(Child<QPushButton>(sheet, "NewButton")->isHidden());
    EXPECT_EQ(Swatch(sheet, "BackColorBox")->Colour(), 0x80000005u);
    EXPECT_TRUE(Rows(sheet)[1].contains(QStringLiteral("|  80000005 |")));

    // 0x00800000 names no system colour: no row; "Window Text" from the drop-down.
    int row = 99;
    // row starts at 99, so a result of -1 can only have come from the drop-down and not from a
    // callback that did not run.
    During([&] {
        row = drop->currentIndex();
        UserInput::Choose(drop, QStringLiteral("Window Text"));
    });
    Click(Swatch(sheet, "ForeColorBox"));
    EXPECT_EQ(row, -1);
    EXPECT_EQ(Swatch(sheet, "ForeColorBox")->Colour(), 0x80000008u);

    // Switching tabs cancels and leaves the colour as it was; so does a click in a number box.
    During([&] { UserInput::ClickTab(Tabs(sheet), 0); });
    Click(Swatch(sheet, "BackColorBox"));
    EXPECT_EQ(Swatch(sheet, "BackColorBox")->Colour(), 0x80000005u);
    During([&] {
        SaveScreenshot(sheet, QStringLiteral("slb_columns_separator_colour"));
        // The mouse press reaches the page's event filter, which cancels the choice before the box
        // handles the press.
        Click(Box(sheet, "ColSepWidthBox"));
    });
    Click(Swatch(sheet, "RowSepColourBox"));
    EXPECT_EQ(Swatch(sheet, "RowSepColourBox")->Colour(), 0x80000011u);

    // A second choice started during the first ends both with the same pick (the chooser covers
    // the row separator's swatch, not the column separator's).
    During([&] {
        // Queued from inside the first wait, so it runs in the second one, which the next click
        // starts.
        During([&] { Click(Child<ColourSwatch>(sheet, "Colour17")); });
        Click(Swatch(sheet, "ColSepColourBox"));
    });
    Click(Swatch(sheet, "RowSepColourBox"));
    EXPECT_EQ(Swatch(sheet, "ColSepColourBox")->Colour(), 0x000000FFu);
    EXPECT_EQ(Swatch(sheet, "RowSepColourBox")->Colour(), 0x000000FFu);
    // One Apply carries all the picks made above, the column colours as well as the separator
    // colours.
    Click(sheet->applyButton());
    EXPECT_EQ(list.colSepColour, 0x000000FFu);
    EXPECT_EQ(list.rowSepColour, 0x000000FFu);
    EXPECT_EQ(list.cols[1].back, 0x80000005u);
    EXPECT_EQ(list.cols[1].fore, 0x80000008u);
}

TEST(ColumnsPageFake, AWaitingChoiceEndsWhenThePageGetsANewSelectionOrGoes)
{
    FakeColumns first(2), second(3);
    // On the heap because the sheet is deleted further down while one of its own clicks is still
    // being handled.
    auto* sheet = new PropertySheet({&first}, {new Slb::ColumnsPage});
    sheet->show();
    auto* page = sheet->findChild<Slb::ColumnsPage*>();
    // The page gets an object with three columns during the wait. The choice must end as a cancel
    // and the list must show the new object.
    During([&] { page->SetSelectedControls({&second}); });
    Click(Swatch(sheet, "ColSepColourBox"));
    EXPECT_EQ(List(sheet)->count(), 3);
    EXPECT_FALSE(Child<Slb::ColourChooser>(sheet, "ColourFrame")->isVisible());

    // Cancel hides the sheet, and the page's hideEvent ends the choice. The sheet itself lives on
    // and is shown again below.
    During([&] { Click(sheet, "cmdCancel"); });
    Click(Swatch(sheet, "ColSepColourBox"));
    EXPECT_FALSE(Child<Slb::ColourChooser>(sheet, "ColourFrame")->Waiting());

    sheet->show();
    QPointer<PropertySheet> gone(sheet);
    // Looked up beforehand, so that the lookup is not part of what happens around the deletion.
    ColourSwatch* swatch = Swatch(sheet, "RowSepColourBox");
    During([&] { delete sheet; });
    Click(swatch);  // returns into a page that is gone
    EXPECT_TRUE(gone.isNull());
    // Two cancelled choices and a deleted sheet must not have written anything to the control.
    EXPECT_EQ(second.calls, QStringList());
}

// A control deleted while its sheet is open, here during a colour choice: the pick, the Apply and a
// fresh selection that follow leave it alone instead of reaching through a stale pointer.
TEST(ColumnsPageFake, AControlThatGoesWhileTheSheetIsOpenIsLeftAlone)
{
    auto* list = new FakeColumns(2);
    Sheet sheet({list});
    ClickRow(sheet, 1);
    During([&] {
        delete list;
        Click(Swatch(sheet, "Colour5"));
    });
    Click(Swatch(sheet, "BackColorBox"));
    // The swatch and the working copy belong to the page, so the pick is still taken although the
    // control has gone.
    EXPECT_EQ(Swatch(sheet, "BackColorBox")->Colour(), Slb::PaletteColours()[5]);
    ASSERT_TRUE(sheet->applyButton()->isEnabled());
    // ApplyChanges finds no selected object and returns before it writes.
    Click(sheet->applyButton());
    auto* page = sheet->findChild<Slb::ColumnsPage*>();
    page->SetSelectedControls(page->FirstSelected() ? QList<QObject*>{page->FirstSelected()} : QList<QObject*>{});
    EXPECT_EQ(page->FirstSelected(), nullptr);
    // With nothing selected SelectionChanged returns before loading, so the two rows from the
    // deleted object are still shown.
    EXPECT_EQ(List(sheet)->count(), 2);
}

TEST_F(ColumnsPageTest, LayoutFollowsTheTwipsAndNothingIsClipped)
{
    box->SetColumns(12);
    Sheet sheet({box});
    QTabWidget* tabs = Tabs(sheet);
    const struct { const char* name; int left, top, width, height; } placed[] = {
        {"Frame1", 120, 360, 1575, 735},       {"Frame2", 1860, 360, 1575, 735}, {"NewButton", 3780, 390, 855, 315},
        {"DeleteButton", 4740, 390, 855, 315}, {"Label1", 3480, 780, 1515, 255}, {"NumColumnsBox", 5040, 750, 555, 315},
        {"Hdr1", 120, 1080, 5595, 255},        {"ColList", 60, 1560, 5655, 1860},
    };
    for (const auto& p : placed) {
        QWidget* widget = Child<QWidget>(sheet, p.name);
        // Positions are measured from the whole tab control, as the layout gives them, though each
        // widget's parent is a tab page or lies inside one. This checks the shift that TabControl
        // applies for the tab strip.
        EXPECT_EQ(QRect(widget->mapTo(tabs, QPoint()), widget->size()), TwipsRect(p.left, p.top, p.width, p.height)) << p.name;
    }
    SaveScreenshot(sheet, QStringLiteral("slb_columns_page"));
    // Opens the second tab, so that its widgets are shown and in their final places before the
    // width box is measured.
    ClickRow(sheet, 0);
    QWidget* width = Child<QWidget>(sheet, "WidthBox");
    EXPECT_EQ(QRect(width->mapTo(tabs, QPoint()), width->size()), TwipsRect(1020, 960, 795, 330));
    SaveScreenshot(sheet, QStringLiteral("slb_columns_selected_column"));

    for (QLabel* label : sheet->findChildren<QLabel*>()) {
        if (label->text().isEmpty())
            continue;
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
            << label->objectName().toStdString();
    }
    // The 16 pixels leave room for the frame's border on both sides of its title.
    for (QGroupBox* frame : sheet->findChildren<QGroupBox*>())
        EXPECT_LE(frame->fontMetrics().horizontalAdvance(frame->title()) + 16, frame->width()) << frame->objectName().toStdString();
}

// A choice ends as a cancel when the sheet, or the host's form that owns it, is hidden or closed
// (as a host does when it closes the form): nothing keeps the client from quitting.
TEST(ColumnsPageFake, AWaitingChoiceEndsWhenItsWindowOrTheHostFormGoes)
{
    // Each entry ends the wait from outside the page, by hiding or closing either the sheet or the
    // form that owns it.
    const struct
    {
        const char* road;
        std::function<void(QWidget* host, QWidget* sheet)> act;
    } roads[] = {
        {"sheet hidden", [](QWidget*, QWidget* sheet) { sheet->hide(); }},
        {"sheet closed", [](QWidget*, QWidget* sheet) { sheet->close(); }},
        {"form hidden", [](QWidget* host, QWidget*) { host->hide(); }},
        {"form closed", [](QWidget* host, QWidget*) { host->close(); }},
    };
    for (const auto& r : roads) {
        SCOPED_TRACE(r.road);
        FakeColumns list(2);
        QWidget host;
        host.resize(600, 500);
        auto* sheet = new PropertySheet({&list}, {new Slb::ColumnsPage}, &host);
        host.show();
        sheet->show();
        auto* frame = Child<Slb::ColourChooser>(sheet, "ColourFrame");
        ColourSwatch* swatch = Swatch(sheet, "ColSepColourBox");
        const uint32_t before = swatch->Colour();
        bool waited = false;
        bool stuck = false;
        During([&] {
            // Shows that a choice really was open when the window went; otherwise the checks below
            // would pass without testing anything.
            waited = frame->Waiting();
            r.act(&host, sheet);
            // If the choice does not end by itself, this records the fact after two seconds and
            // cancels it, so the test fails instead of hanging. With frame as the timer's context,
            // the timer is dropped when the host and its sheet are destroyed at the end of the
            // pass, before it could touch that pass's locals.
            QTimer::singleShot(2000, frame, [&] {
                stuck = frame->Waiting();
                frame->Cancel();
            });
        });
        UserInput::Click(swatch);
        EXPECT_TRUE(waited);
        EXPECT_FALSE(stuck);
        EXPECT_FALSE(frame->Waiting());
        // The choice must end as a cancel, so both the swatch and the control keep the colour they
        // had.
        EXPECT_EQ(swatch->Colour(), before);
        EXPECT_EQ(list.colSepColour, 0u);
    }
}

#include "SlbColumnsPage_test.moc"
