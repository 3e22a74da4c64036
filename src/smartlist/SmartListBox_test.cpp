/*
 * Tests the list box from outside, through its public members, signals, child widgets and grabbed
 * pictures. Positions and sizes are in twips, 15 to the pixel, except where a widget is asked
 * directly. Refused calls leave a number and a text in Err, which stay until cleared, so tests
 * clear them before checking the next call. Several tests compare two lists filled by different
 * routes, one sorted while it is filled and one sorted at the end, and expect the same order and
 * the same picture.
 */
#include "smartlist/SmartListBox.h"

#include <QApplication>
#include <QFontInfo>
#include <QLocale>
#include <QScrollBar>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "platform/err/Err.h"
#include "platform/win/PictureSurface.h"
#include "smartlist/SmartListFixture_test.h"
#include "testing/DialogAnswerer.h"
#include "testing/Screenshot.h"

namespace {

// Adds nothing to the shared fixture, but gives these tests a suite name of their own.
class SmartListBoxTest : public SmartListFixture
{
};

}  // namespace

TEST_F(SmartListBoxTest, ScreenAndFontArePinned)
{
    // Later tests use the factor 15 as a plain number, for example when they turn a pixel width
    // into twips, so a different screen setting should fail here first.
    EXPECT_EQ(box->TwipsPerPixelX(), 15);
    EXPECT_EQ(box->TwipsPerPixelY(), 15);
    // Arial has to resolve to this font, or line heights and pictures would depend on the fonts of
    // the machine.
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("Arial"))).family(), QStringLiteral("Liberation Sans"));
}

TEST_F(SmartListBoxTest, NewInstanceStartsWithTheCreationValues)
{
    EXPECT_EQ(box->ListCount(), 0);
    // -1 stands for no line, both for the current line and for the newest one.
    EXPECT_EQ(box->ListIndex(), -1);
    EXPECT_EQ(box->NewIndex(), -1);
    EXPECT_EQ(box->TopIndex(), 0);  // laid out and redrawn once shown: an empty list shows from line 0
    EXPECT_TRUE(box->AllowDuplicates());
    EXPECT_EQ(box->FontName(), QStringLiteral("Arial"));
    EXPECT_EQ(box->FontSize(), 10);
    EXPECT_EQ(box->ForeColor(), 0x80000008u);
    EXPECT_EQ(box->ColSeparatorWidth(), 15);
    EXPECT_EQ(box->RowSeparatorWidth(), 0);
    EXPECT_EQ(box->RowSeparatorColor(), 0x80000011u);
    EXPECT_EQ(box->Columns(), 1);
    // The fore colour of a column starts as the marker for no colour of its own, unlike the back
    // colour, which starts as a system colour.
    EXPECT_EQ(box->ColForeColor(0), SmartListBox::kNoColour);
    EXPECT_EQ(box->ColBackColor(0), 0x80000005u);
    EXPECT_EQ(box->Version(), QStringLiteral("1.9.0"));
    // Members are reachable by name.
    EXPECT_EQ(box->GetPropertyByName(QStringLiteral("Columns")).toInt(), 1);
    EXPECT_TRUE(box->SetPropertyByName(QStringLiteral("FontSize"), 12));
    EXPECT_EQ(box->FontSize(), 12);
    int width = 0;
    // The call goes by method name through the meta-object, so it also fails if ColWidth can no
    // longer be invoked that way.
    EXPECT_TRUE(QMetaObject::invokeMethod(box, "ColWidth", Q_RETURN_ARG(int, width), Q_ARG(int, 0)));
    EXPECT_GT(width, 0);
}

TEST_F(SmartListBoxTest, AddedLinesStackWithAndWithoutRowSeparators)
{
    box->ColWidth(0);
    for (const char* text : {"one", "two", "three"})
        box->AddItem(QString::fromLatin1(text));
    const int h = box->LineHeight(0);
    EXPECT_GT(h, 0);
    EXPECT_EQ(box->LineTop(0), 0);
    EXPECT_EQ(box->LineTop(1), h);
    EXPECT_EQ(box->LineTop(2), 2 * h);
    EXPECT_EQ(box->NewIndex(), 2);
    EXPECT_EQ(box->ListIndex(), 2);

    box->Clear();
    box->SetRowSeparatorWidth(30);
    for (const char* text : {"one", "two", "three"})
        box->AddItem(QString::fromLatin1(text));
    EXPECT_EQ(box->LineTop(1), h + 2 * 30);
    EXPECT_EQ(box->LineTop(2), 2 * h + 4 * 30);
}

TEST_F(SmartListBoxTest, AddItemErrorsLeaveTheListAsItWas)
{
    // Two columns have no width until one is given.
    box->SetColumns(2);
    // Refused with error 20 because neither of the two columns has a width yet, and the line must
    // not be half added.
    box->AddItem(QStringLiteral("x"));
    EXPECT_EQ(Err::Number(), 20);
    EXPECT_EQ(Err::Source(), QStringLiteral("Smart List Box"));
    EXPECT_EQ(box->ListCount(), 0);
    Err::Clear();

    box->SetColWidth(0, 1000);
    box->SetColWidth(1, 1000);
    box->SetAllowDuplicates(false);
    // The sort column also supplies the key for the duplicate check, even though the list is not
    // sorted. "a\tx" and "b\tx" differ in column 0 but share x in column 1, so the second is
    // refused.
    box->SetSortCol(1);
    box->AddItem(QStringLiteral("a\tx"));
    box->AddItem(QStringLiteral("b\tx"));
    EXPECT_EQ(Err::Number(), 21);
    EXPECT_EQ(Err::Description(), QStringLiteral("[SLB] Cannot add line, duplicate key 'x' in column 1"));
    Err::Clear();
    box->AddItem(QStringLiteral("b\tX"));  // letter case counts
    EXPECT_EQ(Err::Number(), 0);
    EXPECT_EQ(box->ListCount(), 2);

    box->AddItem(QStringLiteral("c\ty"), 5);
    EXPECT_EQ(Err::Number(), 2);
    EXPECT_EQ(Err::Description(), QStringLiteral("[SLB] Index out of bounds: 5; Count=2"));
    EXPECT_EQ(box->ListCount(), 2);
}

TEST_F(SmartListBoxTest, ControlCharactersAreStoredAsQuestionMarks)
{
    box->ColWidth(0);
    // The carriage return and the line feed are replaced one by one, so the pair gives two
    // question marks.
    box->AddItem(QStringLiteral("a\r\nb"));
    EXPECT_EQ(box->List(0), QStringLiteral("a??b"));
    // Only the line breaks: a form feed and a tab beside a vertical tab stay.
    box->AddItem(QStringLiteral("\f\v\t\x0E"));
    EXPECT_EQ(box->List(1), QStringLiteral("\f?\t\x0E"));
}

TEST_F(SmartListBoxTest, IndexErrorsTakeBothRoutes)
{
    box->SetColumns(3);
    box->SetColHeader(5, QStringLiteral("x"));
    EXPECT_EQ(Err::Number(), 2);
    EXPECT_EQ(Err::Description(), QStringLiteral("[SLB] Index out of bounds: 5; max=2"));
    Err::Clear();
    // A bad index gives back an empty text and also raises the error.
    EXPECT_EQ(box->List(7), QString());
    EXPECT_EQ(Err::Description(), QStringLiteral("[SLB] Index out of bounds: 7; ListCount=0"));
    Err::Clear();

    // At design time the control reports through a critical box and goes on.
    box->SetAmbientUserMode(false);
    {
        // Has to exist before the call, because the message box waits for an answer and would hold
        // the test up.
        DialogAnswerer boxes;
        boxes.messageBox(vbOK).titled(QStringLiteral("Smart List Box")).containing(QStringLiteral("Error 9: [SLB] Invalid number of columns: 0"));
        box->SetColumns(0);
    }
    // The refused value has changed nothing, and since the box has already reported the error, Err
    // stays empty.
    EXPECT_EQ(box->Columns(), 3);
    EXPECT_EQ(Err::Number(), 0);
    // A bad line index is ignored silently at design time.
    EXPECT_EQ(box->List(7), QString());
    // Direct errors reach the caller at design time too.
    box->SetItemData(-1, 4);
    EXPECT_EQ(Err::Number(), 2);
}

TEST_F(SmartListBoxTest, ColumnModelKeepsSettingsAcrossResizes)
{
    box->SetColumns(3);
    box->SetColWidth(0, 500);
    box->SetColWidth(1, 700);
    box->SetColWidth(2, 900);
    box->SetColBackColor(1, 0xFFu);
    box->SetColBackColor(2, 0xFF00u);
    // A column starts where the widths before it end: 500 + 700 = 1200.
    EXPECT_EQ(box->ColStart(2), 1200);
    // Going down to two columns throws column 2 away, so going back up makes a new one with the
    // default back colour and width 0. Columns 0 and 1 keep what they had.
    box->SetColumns(2);
    box->SetColumns(3);
    EXPECT_EQ(box->ColBackColor(1), 0xFFu);
    EXPECT_EQ(box->ColBackColor(2), 0x80000005u);
    EXPECT_EQ(box->ColWidth(2), 0);
    EXPECT_EQ(box->ColStart(1), 500);

    // 7 is not a known alignment and turns into 0, without an error being expected.
    box->SetColAlignmentHoriz(0, 7);
    EXPECT_EQ(box->ColAlignmentHoriz(0), 0);
    box->SetColAlignmentHoriz(0, 2);
    // 40000 does not fit into 16 bits, whose largest value is 32767, so the call raises an
    // overflow and the 2 set before stays.
    box->SetColAlignmentHoriz(0, 40000);
    EXPECT_EQ(Err::Number(), Err::Overflow);
    EXPECT_EQ(box->ColAlignmentHoriz(0), 2);
    Err::Clear();
    box->SetColSeparatorWidth(-1);
    EXPECT_EQ(Err::Description(), QStringLiteral("[SLB] Invalid width; ColSeparatorWidth=-1"));
    Err::Clear();
    // Zero is the smallest width allowed; only negative values are refused.
    box->SetColSeparatorWidth(0);
    EXPECT_EQ(Err::Number(), 0);

    box->SetColumns(2);
    // With fewer columns than cells the last column takes the rest of the line, tabs included.
    box->AddItem(QStringLiteral("a\tb\tc"));
    EXPECT_EQ(box->ColData(0, 0), QStringLiteral("a"));
    EXPECT_EQ(box->ColData(0, 1), QStringLiteral("b\tc"));
    EXPECT_EQ(box->ColData(0, 2), QString());
}

TEST_F(SmartListBoxTest, SingleColumnWidthDefaultsToTheFrame)
{
    // A new list takes its first line before anything reads the width.
    box->AddItem(QStringLiteral("first"));
    EXPECT_EQ(Err::Number(), 0);
    EXPECT_EQ(box->ListCount(), 1);
    const int width = box->ColWidth(0);
    // The frame is measured in pixels and the column in twips, hence the factor 15.
    EXPECT_EQ(width, box->findChild<QWidget*>(QStringLiteral("PictureFrame"))->width() * 15);
}

TEST_F(SmartListBoxTest, CheckBoxListTicksThroughSelectedWithItemCheckThenChanged)
{
    box->SetStyle(1);
    box->ColWidth(0);
    for (int i = 0; i < 5; ++i)
        box->AddItem(QStringLiteral("line %1").arg(i));
    // Both signals write into one list, so the comparison also covers their order relative to each
    // other.
    QStringList events;
    QObject::connect(box, &SmartListBox::ItemCheck, box, [&](int index) { events << QStringLiteral("ItemCheck %1").arg(index); });
    QObject::connect(box, &SmartListBox::Changed, box, [&] { events << QStringLiteral("Changed"); });
    box->SetSelected(1, true);
    box->SetSelected(3, true);
    box->SetSelected(2, false);
    EXPECT_EQ(events, (QStringList{"ItemCheck 1", "Changed", "ItemCheck 3", "Changed", "ItemCheck 2", "Changed"}));
    EXPECT_TRUE(box->Selected(1));
    EXPECT_TRUE(box->Selected(3));
    EXPECT_EQ(box->SelCount(), 2);
    // In a check box list the current line is separate from the ticks, so moving it leaves the
    // count at 2.
    box->SetListIndex(4);
    EXPECT_EQ(box->SelCount(), 2);
    EXPECT_EQ(box->ListIndex(), 4);
}

TEST_F(SmartListBoxTest, NormalListSingleSelection)
{
    box->ColWidth(0);
    for (int i = 0; i < 6; ++i)
        box->AddItem(QStringLiteral("line %1").arg(i));
    box->SetSelected(5, true);
    // Selecting a second line takes the place of the first one, so the count stays at 1.
    box->SetSelected(2, true);
    EXPECT_EQ(box->SelCount(), 1);
    EXPECT_TRUE(box->Selected(2));
    // The number of lines is itself one past the last index, which makes it the nearest value that
    // must fail.
    box->SetListIndex(box->ListCount());
    EXPECT_EQ(Err::Description(), QStringLiteral("[SLB] Index out of bounds: 6; ListCount=6"));
    Err::Clear();
    // -1 is accepted and means that no line is selected.
    box->SetListIndex(-1);
    EXPECT_EQ(box->SelCount(), 0);
    box->SetMultiSelect(1);
    EXPECT_EQ(Err::Number(), 1);
}

TEST_F(SmartListBoxTest, ClearAndRemoveItem)
{
    box->ColWidth(0);
    for (int i = 0; i < 3; ++i)
        box->AddItem(QStringLiteral("line %1").arg(i));
    box->SetLineBackColor(2, 0xFFu);
    box->RemoveItem(0);
    EXPECT_EQ(box->ListCount(), 2);
    EXPECT_EQ(box->LineBackColor(1), 0xFFu);
    EXPECT_EQ(box->ListIndex(), -1);
    // Two lines are left, so index 2 has become out of range.
    box->RemoveItem(2);
    EXPECT_EQ(Err::Number(), 2);
    Err::Clear();
    box->SetSorted(2);
    box->Clear();
    EXPECT_EQ(box->ListCount(), 0);
    EXPECT_EQ(box->SelCount(), 0);
    EXPECT_EQ(box->SortCol(), 0);
    // Clearing removes the lines but leaves the sort mode as it was set.
    EXPECT_EQ(box->Sorted(), 2);
    EXPECT_EQ(box->List(0), QString());
    EXPECT_EQ(Err::Number(), 2);
}

TEST_F(SmartListBoxTest, LineAccessors)
{
    box->ColWidth(0);
    box->AddItem(QStringLiteral("a"));
    // A line without a colour of its own reports the colour of the control.
    EXPECT_EQ(box->LineForeColor(0), box->ForeColor());
    box->SetLineForeColor(0, 0xFFu);
    EXPECT_EQ(box->LineForeColor(0), 0xFFu);
    box->SetLineHeight(0, 300);
    EXPECT_EQ(box->LineHeight(0), 300);
    box->SetLineHeight(0, -1);
    EXPECT_EQ(Err::Number(), 18);
    Err::Clear();
    // A negative index is reported with a shorter message that does not name the number of lines.
    box->LineHeight(-1);
    EXPECT_EQ(Err::Description(), QStringLiteral("[SLB] Index out of bounds: -1"));
    Err::Clear();
    box->SetTagData(0, QStringLiteral("tag"));
    box->SetItemData(0, 42);
    EXPECT_EQ(box->TagData(0), QStringLiteral("tag"));
    EXPECT_EQ(box->ItemData(0), 42);
    // Giving an index puts the new text in place of that line and does not insert it. The count
    // stays at 1, and the data and tag of the old line are gone.
    box->AddItem(QStringLiteral("b"), 0);
    EXPECT_EQ(box->ItemData(0), 0);
    EXPECT_EQ(box->TagData(0), QString());
    EXPECT_EQ(box->ListCount(), 1);
}

TEST_F(SmartListBoxTest, FontDefaultsFollowTheCurrentLine)
{
    box->ColWidth(0);
    for (int i = 0; i < 5; ++i)
        box->AddItem(QStringLiteral("x"));
    // No line is current when the size changes, so the height compared here is the one that
    // belongs to the list's own font.
    box->SetListIndex(-1);
    const int before = box->HeaderFooterHeight();
    box->SetFontSize(20);
    EXPECT_GT(box->HeaderFooterHeight(), before);
    box->SetFontBold(true);
    EXPECT_TRUE(box->FontBold());
    box->AddItem(QStringLiteral("y"));
    EXPECT_TRUE(box->FontBold());  // the new line is current and bold
    EXPECT_EQ(box->FontSize(), 20);
}

TEST_F(SmartListBoxTest, ClearLaysTheFrameOutAgainWithoutTheScrollBar)
{
    box->ColWidth(0);
    for (int i = 0; i < 40; ++i)
        box->AddItem(QStringLiteral("line %1").arg(i));
    auto* bar = box->findChild<QScrollBar*>(QStringLiteral("ListVScrollBar"));
    auto* frame = box->findChild<QWidget*>(QStringLiteral("PictureFrame"));
    // isHidden reports whether the bar itself was hidden, whatever the state of its parents, so it
    // works in a window that is not on the screen.
    ASSERT_FALSE(bar->isHidden());
    // The visible bar must take at least part of the width from the frame, or the check after
    // Clear would prove nothing.
    ASSERT_LT(frame->width(), box->width() - 10);
    box->Clear();
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(frame->width(), box->width());
    // Where the scroll bar was, the empty list shows its back colour, as in the middle.
    const QImage shown = box->grab().toImage();
    const QColor middle = shown.pixelColor(box->width() / 2, box->height() / 2);
    // Tests the strip of 15 pixels at the right edge, one pixel at a time, at half height.
    for (int x = box->width() - 15; x < box->width(); ++x)
        EXPECT_EQ(shown.pixelColor(x, box->height() / 2), middle) << "x=" << x;
}

TEST_F(SmartListBoxTest, TheVerticalBarGoesWhenAResizeLetsEveryLineShow)
{
    for (int i = 0; i < 8; ++i)
        box->AddItem(QStringLiteral("line %1").arg(i));
    auto* bar = box->findChild<QScrollBar*>(QStringLiteral("ListVScrollBar"));
    auto* frame = box->findChild<QWidget*>(QStringLiteral("PictureFrame"));
    ASSERT_TRUE(bar->isHidden());
    const QSize full = box->size();

    // Sixty pixels are too low for eight lines, so the bar has to appear and narrow the frame.
    box->resize(full.width(), 60);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_LT(frame->width(), full.width() - 10);
    box->resize(full);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(frame->width(), full.width());
    EXPECT_EQ(box->TopIndex(), 0);
    SaveScreenshot(window, QStringLiteral("slb_resized_back"));
}

TEST_F(SmartListBoxTest, OneColumnDuplicateKeysCompareWithTheirMarkup)
{
    box->ColWidth(0);
    box->SetAllowDuplicates(false);
    box->AddItem(QStringLiteral("<B>x</B>"));
    ASSERT_EQ(Err::Number(), 0);
    // The rows build on each other: the first plain x is accepted, and that is why the second one
    // is refused.
    const struct
    {
        const char* text;
        int error;
    } cases[] = {
        {"<B>x</B>", 21},  // the same text with the same markup
        {"x", 0},          // the same plain text, other markup
        {"x", 21},
        {"<I>x</I>", 0},
        {"X", 0},          // letter case counts
    };
    // Starts at 1 for the line added before the loop and grows only with the cases that are
    // accepted, so a refused line that was stored anyway would show.
    int count = 1;
    for (const auto& c : cases) {
        Err::Clear();
        box->AddItem(QString::fromLatin1(c.text));
        EXPECT_EQ(Err::Number(), c.error) << c.text;
        count += c.error == 0 ? 1 : 0;
        EXPECT_EQ(box->ListCount(), count) << c.text;
    }
    Err::Clear();
    box->AddItem(QStringLiteral("<B>x</B>"));
    EXPECT_EQ(Err::Description(), QStringLiteral("[SLB] Cannot add line, duplicate key '<B>x</B>' in column 0"));
}

// A FONT COLOR tag without quotes prints as text; 80,000 of them in one line are read in one
// pass, not one search to the end of the line per tag (that took seconds per line).
// The quadratic read of unquoted colour tags this input once took (seconds per AddItem) is
// measured by the smart list benchmark; here the same input must come out as text.
TEST_F(SmartListBoxTest, UnquotedColourTagsArePrintedAsText)
{
    box->ColWidth(0);
    // Sixteen characters repeated 80,000 times make a single line of 1,280,000 characters.
    const QString line = QStringLiteral("<FONT COLOR=red>").repeated(80'000);
    box->AddItem(line);
    // Forces the long line to be painted again, so the drawing code has to cope with it as well.
    box->Refresh();
    EXPECT_EQ(Err::Number(), 0);
    EXPECT_EQ(box->List(0), line);
    EXPECT_EQ(box->ColData(0, 0), line);  // every tag printed as text
}

// Lines the frame does not show take the new number of columns at the next redraw, as the lines
// it shows do.
TEST_F(SmartListBoxTest, CellsFollowANewNumberOfColumnsAtTheNextRedraw)
{
    box->SetColumns(2);
    box->SetColWidth(0, 1500);
    box->SetColWidth(1, 1500);
    for (int i = 0; i < 40; ++i)
        box->AddItem(QStringLiteral("a<B>x</B>\tb%1").arg(i));
    // Checks the last line before the change, so that a later difference comes from the new number
    // of columns.
    ASSERT_EQ(box->ColData(39, 1), QStringLiteral("b39"));
    box->SetColumns(1);
    box->Refresh();
    for (int line : {0, 39})
        EXPECT_EQ(box->ColData(line, 0), QStringLiteral("ax\tb%1").arg(line)) << line;
    box->SetColumns(3);
    box->Refresh();
    // The tags are back, which shows that the line's original text was kept while one column was
    // in use.
    EXPECT_EQ(box->ColData(39, 0), QStringLiteral("a<B>x</B>"));
    EXPECT_EQ(box->ColData(39, 2), QString());
}

TEST_F(SmartListBoxTest, FooterTotalsFollowEveryChangeOfTheLines)
{
    box->SetColumns(2);
    box->SetColWidth(0, 1500);
    box->SetColWidth(1, 1500);
    box->SetColFooter(0, QStringLiteral("&CNT rows"));
    box->SetColFooter(1, QStringLiteral("&SUM"));
    box->SetFooters(true);
    const auto totals = [&] { return box->FooterText(0) + QStringLiteral(" | ") + box->FooterText(1); };
    for (const char* text : {"a\t1.5", "b\t2", "c\t"})
        box->AddItem(QString::fromLatin1(text));
    // The empty cell of c adds nothing to the sum, but its line counts as a row: 1.5 + 2 = 3.5
    // over 3 rows.
    EXPECT_EQ(totals(), QStringLiteral("3 rows | 3.5"));
    // Lines added once the totals are shown are counted into them.
    box->AddItem(QStringLiteral("d\t10"));
    box->AddItem(QStringLiteral("e\t1,000"));
    // "1,000" is read as a thousand: 3.5 + 10 + 1000 = 1013.5.
    EXPECT_EQ(totals(), QStringLiteral("5 rows | 1,013.5"));
    box->SetList(0, QStringLiteral("a\t100"));
    // Replacing 1.5 by 100 gives 1013.5 - 1.5 + 100 = 1112.
    EXPECT_EQ(totals(), QStringLiteral("5 rows | 1,112"));
    box->AddItem(QStringLiteral("B\t1"), 1);  // in place of line 1
    EXPECT_EQ(totals(), QStringLiteral("5 rows | 1,111"));
    box->RemoveItem(4);
    EXPECT_EQ(totals(), QStringLiteral("4 rows | 111"));
    box->SetSorted(2);
    box->AddItem(QStringLiteral("z\t7"));
    // Sorting moves the lines without changing the totals, and the new line then adds 7 to 111.
    EXPECT_EQ(totals(), QStringLiteral("5 rows | 118"));

    box->SetColFooter(1, QStringLiteral("&MAX"));
    box->Refresh();
    EXPECT_EQ(box->FooterText(1), QStringLiteral("100"));
    box->SetColFooter(1, QStringLiteral("&CNT"));
    box->Refresh();
    // There are five lines but the answer is 4, because the count of a column leaves out the line
    // whose cell is empty.
    EXPECT_EQ(box->FooterText(1), QStringLiteral("4"));
    box->Clear();
    // Column 1 still has &CNT as its footer, so it shows a bare 0.
    EXPECT_EQ(totals(), QStringLiteral("0 rows | 0"));
}

// A sorted list puts each added line where sorting the whole list puts it: after the lines whose
// key it does not sort before, so after those with an equal key, which keep their order.
TEST_F(SmartListBoxTest, ASortedListPutsEachNewLineWhereSortingTheWholeListWould)
{
    // Chosen for awkward comparisons: repeated keys, letters that differ only in case, "10" and
    // "9" compared as text, a tagged key, a lone "<" that opens no tag, and an empty key.
    const char* const keys[] = {"b", "a", "B", "10", "9", "<B>zeta</B>", "a", "<x", "b", "", "a", "Z"};
    for (const int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        SmartListBox sorted(window);
        SmartListBox whole(window);
        for (SmartListBox* list : {&sorted, &whole}) {
            list->SetColumns(2);
            list->SetColWidth(0, 1500);
            list->SetColWidth(1, 1500);
        }
        // Only this list is sorted while it is filled; the other gets the same lines unsorted and
        // is sorted once after the loop.
        sorted.SetSorted(mode);
        QSignalSpy sortDone(&sorted, &SmartListBox::SortDone);
        for (int i = 0; i < static_cast<int>(std::size(keys)); ++i) {
            const QString line = QString::fromLatin1(keys[i]) + QStringLiteral("\t%1").arg(i);
            sorted.AddItem(line);
            whole.AddItem(line);
            // Column 1 holds the order of arrival, so reading it at NewIndex shows whether
            // NewIndex really points to the line just added.
            EXPECT_EQ(sorted.ColData(sorted.NewIndex(), 1), QString::number(i)) << keys[i];
            // Unlike NewIndex, the current index is the last line of the list, wherever the new
            // line went.
            EXPECT_EQ(sorted.ListIndex(), i);
        }
        // One signal for each added line, also when the line was already in the right place.
        EXPECT_EQ(sortDone.count(), static_cast<int>(std::size(keys)));
        whole.SetSorted(mode);
        QStringList sortedKeys, wholeKeys, arrivalsOfA;
        for (int i = 0; i < sorted.ListCount(); ++i) {
            sortedKeys << sorted.ColData(i, 0);
            wholeKeys << whole.ColData(i, 0);
            if (sorted.ColData(i, 0) == QStringLiteral("a"))
                arrivalsOfA << sorted.ColData(i, 1);
        }
        EXPECT_EQ(sortedKeys, wholeKeys);
        // The key a was added as numbers 1, 6 and 10. Ascending or descending, equal keys must
        // keep that order, so descending is not simply ascending turned round.
        EXPECT_EQ(arrivalsOfA, QStringList({"1", "6", "10"}));
        EXPECT_EQ(Err::Number(), 0);
    }
}

// Lines added after the last, before the first, over and over at one place among others, and
// anywhere, in a list long enough that each lands among hundreds of earlier lines: every line
// ends where sorting the whole list puts it, on the canvas where the line before it ends, and a
// line removed afterwards takes only itself away.
TEST_F(SmartListBoxTest, ALongSortedFillKeepsEveryLineInSortedOrderAndInItsPlace)
{
    // Keys all differ, so the order is the sort's whatever it does with equal keys.
    const auto keyOf = [](int i) {
        // Rising even numbers from 10000 to 11398, so each of these lines belongs after the one
        // before it.
        if (i < 700)
            return QString::number(10000 + 2 * i);
        if (i < 750)
            return QString::number(i);
        // Falls from 10600-850 to 10600-001. Each key sorts just before the one added last,
        // between 10600 and 10602, so the insertions pile up at one place.
        if (i < 1600)
            return QStringLiteral("10600-%1").arg(1600 - i, 3, 10, QLatin1Char('0'));
        // Odd numbers only, so they cannot equal the even ones. 7919 and 5000 share no factor, so
        // these 400 values all differ; i=1600 gives 400 * 2 + 10001 = 10801.
        return QString::number((i * 7919) % 5000 * 2 + 10001);
    };
    SmartListBox whole(window);
    for (SmartListBox* list : {box, &whole}) {
        list->setGeometry(10, 10, 300, 200);
        list->SetColumns(2);
        list->SetColWidth(0, 1500);
        list->SetColWidth(1, 1500);
        list->show();
    }
    box->SetSorted(1);
    for (int i = 0; i < 2000; ++i) {
        const QString line = keyOf(i) + QStringLiteral("\t%1").arg(i);
        box->AddItem(line);
        whole.AddItem(line);
    }
    whole.SetSorted(1);
    const auto shown = [](SmartListBox& list) {
        QStringList lines;
        for (int k = 0; k < list.ListCount(); ++k)
            lines << list.ColData(k, 0) + QLatin1Char(' ') + list.ColData(k, 1);
        return lines;
    };
    QStringList expected = shown(whole);
    // Compared inside EXPECT_TRUE so that a failure does not print two lists of 2000 lines.
    EXPECT_TRUE(shown(*box) == expected);
    const int height = box->LineHeight(0);
    int misplaced = 0;
    for (int k = 0; k < box->ListCount(); ++k)
        misplaced += box->LineTop(k) != k * height;
    EXPECT_EQ(misplaced, 0);

    // Both lists scroll to the same line deep in the list, so the pictures show lines that were
    // moved many times.
    for (SmartListBox* list : {box, &whole})
        list->SetTopIndex(1200);
    // The two lists lie at the same place in the window, so only one is shown at a time while its
    // picture is taken.
    whole.hide();
    QApplication::processEvents();
    const auto frameOf = [](SmartListBox* list) { return list->findChild<QWidget*>(QStringLiteral("PictureFrame")); };
    const QImage filled = frameOf(box)->grab().toImage();
    SaveScreenshot(window, QStringLiteral("slb_long_sorted_fill"));
    box->hide();
    whole.show();
    QApplication::processEvents();
    EXPECT_EQ(filled, frameOf(&whole)->grab().toImage());

    // Removing one line from the middle checks that the store's order still holds up after so many
    // moves.
    box->RemoveItem(900);
    expected.removeAt(900);
    EXPECT_TRUE(shown(*box) == expected);
    EXPECT_EQ(Err::Number(), 0);
}

TEST_F(SmartListBoxTest, ASortedFillShowsWhatSortingTheFilledListShows)
{
    SmartListBox whole(window);
    for (SmartListBox* list : {box, &whole}) {
        list->setGeometry(10, 10, 300, 200);
        list->SetColumns(2);
        list->SetColWidth(0, 1500);
        list->SetColWidth(1, 1500);
        list->SetHeaders(true);
        list->show();
    }
    box->SetSorted(1);
    for (int i = 0; i < 300; ++i) {
        // 7919 and 300 share no factor, so all 300 keys differ. They are padded to three digits,
        // which makes their order as text the same as their order as numbers.
        const QString line = QStringLiteral("key %1\t<B>%2</B>").arg((i * 7919) % 300, 3, 10, QLatin1Char('0')).arg(i);
        box->AddItem(line);
        whole.AddItem(line);
    }
    whole.SetSorted(1);
    // Scrolls to the middle, where the visible lines arrived at widely separate times.
    for (SmartListBox* list : {box, &whole})
        list->SetTopIndex(140);
    whole.hide();
    QApplication::processEvents();
    // What the list window shows (the bars' page sizes follow the adding, not the order).
    const auto frameOf = [](SmartListBox* list) { return list->findChild<QWidget*>(QStringLiteral("PictureFrame")); };
    const QImage filled = frameOf(box)->grab().toImage();
    box->hide();
    whole.show();
    QApplication::processEvents();
    EXPECT_EQ(filled, frameOf(&whole)->grab().toImage());
    SaveScreenshot(window, QStringLiteral("slb_sorted_fill"));
}
