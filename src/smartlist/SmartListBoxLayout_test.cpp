// Covers SmartListBoxLayout.cpp with SlbCanvasPlace.cpp: scrolling by the wheel, the keys and the bars, and
// lists longer and wider than any widget, drawn and clicked wherever they are scrolled to.
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include "platform/win/PictureSurface.h"
#include "smartlist/SmartListFixture_test.h"
#include "testing/Screenshot.h"
#include "testing/UserInput.h"

namespace {

class SmartListScrollTest : public SmartListFixture
{
protected:
    PictureSurface* list() const { return box->findChild<PictureSurface*>(QStringLiteral("ListPicture")); }
    QWidget* frame() const { return box->findChild<QWidget*>(QStringLiteral("PictureFrame")); }
    QScrollBar* bar() const { return box->findChild<QScrollBar*>(QStringLiteral("ListVScrollBar")); }

    void Fill(int lines)
    {
        for (int i = 0; i < lines; ++i)
            box->AddItem(QStringLiteral("line %1").arg(i));
        QApplication::processEvents();
    }

    // Where the canvas's top lies in the frame (pixels): its widget shows it from the view's origin.
    int CanvasTop() const { return list()->y() - list()->ViewOrigin().y(); }

    // The line's band, where the frame shows it, holds the ink of the line's text as a list of
    // its own draws it; a click on the band makes it the current line.
    void ExpectDrawn(int line)
    {
        // The focus mark of the list's current line and its highlight (the End key selects the
        // line it goes to) are no part of the line's text.
        list()->clearFocus();
        box->SetSelected(line, false);
        QApplication::processEvents();
        const int tpp = box->TwipsPerPixelY();
        const int top = CanvasTop() + box->LineTop(line) / tpp;
        // A line brought to the bottom edge may end a pixel below it, under the frame's edge.
        const int height = std::min(box->LineHeight(line) / tpp, frame()->height() - top);
        ASSERT_GE(top, 0) << "line " << line << " top line " << box->TopIndex();
        ASSERT_GE(height, box->LineHeight(line) / tpp - 1) << "line " << line << " top line " << box->TopIndex();
        // The reference list lies below the list, as wide, with the same font and columns.
        SmartListBox reference(window);
        reference.setGeometry(box->x(), box->geometry().bottom() + 10, box->width(), 70);
        reference.SetFontSize(box->FontSize());
        reference.SetColumns(box->Columns());
        for (int c = 0; box->Columns() > 1 && c < box->Columns(); ++c)
            reference.SetColWidth(c, box->ColWidth(c));
        reference.AddItem(box->List(line));
        reference.show();
        const QImage shown = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QSize band(frame()->width(), height);
        auto* referenceList = reference.findChild<QWidget*>(QStringLiteral("ListPicture"));
        const QImage expected = Ink(shown, QRect(referenceList->mapTo(window, QPoint(0, reference.LineTop(0) / tpp)), band));
        ASSERT_FALSE(expected.isNull());
        EXPECT_EQ(Ink(shown, QRect(frame()->mapTo(window, QPoint(0, top)), band)), expected) << "line " << line;
        ASSERT_TRUE(UserInput::ClickAt(list(), list()->mapFrom(frame(), QPoint(band.width() / 2, top + height / 2))));
        EXPECT_EQ(box->ListIndex(), line);
        box->SetSelected(line, false);
    }

    // Whether the line lies inside the list window as it is shown now (a line brought to the
    // bottom edge may end one pixel below it, under the frame's edge).
    bool Shown(int line)
    {
        QApplication::processEvents();
        const int top = CanvasTop() * box->TwipsPerPixelY() + box->LineTop(line);
        return top >= 0 && top + box->LineHeight(line) <= (frame()->height() + 1) * box->TwipsPerPixelY();
    }

    // Where a part of a scroll bar (its thumb, its trough) is drawn now.
    static QRect PartOf(QScrollBar* bar, QStyle::SubControl part)
    {
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = bar->orientation();
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.sliderValue = bar->value();
        option.pageStep = bar->pageStep();
        option.singleStep = bar->singleStep();
        return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
    }

    // The thumb dragged with the left button to the bar's far end, as a user drags it.
    void DragThumbToTheEnd() { DragThumbToTheEnd(bar()); }
    static void DragThumbToTheEnd(QScrollBar* bar)
    {
        const QRect thumb = PartOf(bar, QStyle::SC_ScrollBarSlider);
        ASSERT_TRUE(UserInput::Reachable(bar, thumb.center()));
        QTest::mousePress(bar, Qt::LeftButton, {}, thumb.center());
        const QPoint end = bar->orientation() == Qt::Vertical ? QPoint(thumb.center().x(), bar->height() - 1)
                                                              : QPoint(bar->width() - 1, thumb.center().y());
        QMouseEvent move(QEvent::MouseMove, end, bar->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, end);
    }
};

}  // namespace

TEST_F(SmartListScrollTest, TheWheelScrollsThreeLinesANotch)
{
    box->SetHeaders(true);
    Fill(60);
    ASSERT_FALSE(bar()->isHidden());
    const QPoint middle = frame()->rect().center();
    // Filling left the last line in view.
    const int end = box->TopIndex();
    ASSERT_TRUE(Shown(59));

    // Away from the user scrolls up; the top line moves by three a notch, over the lines, the
    // header strip and the bar alike.
    ASSERT_TRUE(UserInput::Wheel(frame(), 1, middle));
    EXPECT_EQ(box->TopIndex(), end - 3);
    ASSERT_TRUE(UserInput::Wheel(frame(), 2, middle));
    EXPECT_EQ(box->TopIndex(), end - 9);
    auto* header = box->findChild<QWidget*>(QStringLiteral("HeaderPicture"));
    ASSERT_TRUE(UserInput::Wheel(header, -1));
    EXPECT_EQ(box->TopIndex(), end - 6);
    ASSERT_TRUE(UserInput::Wheel(bar(), -1));
    EXPECT_EQ(box->TopIndex(), end - 3);
    SaveScreenshot(window, QStringLiteral("slb_wheel"));

    // Past the top the list stays at its start with the bar at its top; past the end the last
    // line stays at the bottom edge.
    ASSERT_TRUE(UserInput::Wheel(frame(), 30, middle));
    EXPECT_EQ(box->TopIndex(), 0);
    EXPECT_EQ(bar()->value(), 0);
    EXPECT_TRUE(Shown(0));
    ASSERT_TRUE(UserInput::Wheel(frame(), 1, middle));
    EXPECT_EQ(box->TopIndex(), 0);
    ASSERT_TRUE(UserInput::Wheel(frame(), -1, middle));
    EXPECT_EQ(box->TopIndex(), 3);
    ASSERT_TRUE(UserInput::Wheel(frame(), -40, middle));
    EXPECT_EQ(box->TopIndex(), end);
    EXPECT_TRUE(Shown(59));
}

TEST_F(SmartListScrollTest, AListThatFitsIgnoresTheWheel)
{
    Fill(3);
    ASSERT_TRUE(bar()->isHidden());
    ASSERT_TRUE(UserInput::Wheel(frame(), -1, frame()->rect().center()));
    EXPECT_EQ(box->TopIndex(), 0);
    EXPECT_TRUE(Shown(0));
}

TEST_F(SmartListScrollTest, EveryLineOfAHundredThousandCanBeReached)
{
    constexpr int kLines = 100'000;
    Fill(kLines);
    EXPECT_EQ(bar()->maximum(), kLines);

    // The thumb dragged to the end shows the last line.
    DragThumbToTheEnd();
    EXPECT_EQ(bar()->value(), bar()->maximum());
    EXPECT_TRUE(Shown(kLines - 1)) << "top line " << box->TopIndex();
    SaveScreenshot(window, QStringLiteral("slb_last_of_100000"));

    // Home and End on the focused list, and the wheel from there.
    ASSERT_TRUE(UserInput::ClickAt(list(), list()->mapFrom(frame(), frame()->rect().center())));
    ASSERT_TRUE(UserInput::PressKey(window, Qt::Key_Home));
    EXPECT_EQ(box->TopIndex(), 0);
    ASSERT_TRUE(UserInput::PressKey(window, Qt::Key_End));
    EXPECT_TRUE(Shown(kLines - 1));
    ASSERT_TRUE(UserInput::Wheel(frame(), 1, frame()->rect().center()));
    EXPECT_TRUE(Shown(kLines - 4));
    EXPECT_FALSE(Shown(kLines - 1));
    // PageUp moves the current line a page up, the view following it once it passes the top.
    const int top = box->TopIndex();
    ASSERT_TRUE(UserInput::PressKey(window, Qt::Key_PageUp));
    ASSERT_TRUE(UserInput::PressKey(window, Qt::Key_PageUp));
    EXPECT_LT(box->TopIndex(), top);
    EXPECT_GT(box->TopIndex(), top - 20);

    // A late line chosen by the host is brought into view.
    box->SetListIndex(70'000);
    EXPECT_TRUE(Shown(70'000)) << "top line " << box->TopIndex();
    box->SetListIndex(5);
    EXPECT_TRUE(Shown(5));
}

// Lines a long way down a list taller than any widget are drawn wherever they are scrolled to:
// by TopIndex, by the End key and by the thumb dragged to the end, in a small font and a large.
TEST_F(SmartListScrollTest, EveryLineOfALongListIsDrawnWhereverItIsScrolledTo)
{
    window->resize(320, 300);
    const struct
    {
        int fontSize;
        int lines;
    } lists[] = {{10, 250'000}, {20, 120'000}, {20, 1'000'000}};
    for (const auto& l : lists) {
        SCOPED_TRACE(l.fontSize);
        box->Clear();
        box->SetFontSize(l.fontSize);
        Fill(l.lines);
        const int last = l.lines - 1;
        const struct
        {
            const char* road;
            std::function<void()> scroll;
            int line;
        } roads[] = {
            {"TopIndex 0", [&] { box->SetTopIndex(0); }, 0},
            {"TopIndex in the middle", [&] { box->SetTopIndex(l.lines / 2); }, l.lines / 2},
            {"TopIndex at the last line", [&] { box->SetTopIndex(last); }, last},
            {"End key",
             [&] {
                 box->SetTopIndex(0);
                 ASSERT_TRUE(UserInput::ClickAt(list(), list()->mapFrom(frame(), frame()->rect().center())));
                 ASSERT_TRUE(UserInput::PressKey(window, Qt::Key_End));
             },
             last},
            {"thumb at the end",
             [&] {
                 box->SetTopIndex(0);
                 DragThumbToTheEnd();
             },
             last},
        };
        for (const auto& r : roads) {
            SCOPED_TRACE(r.road);
            r.scroll();
            ExpectDrawn(r.line);
        }
        SaveScreenshot(window, QStringLiteral("slb_last_of_%1_at_%2pt").arg(l.lines).arg(l.fontSize));
    }
}

// A list scrolled while it was small shows its first line again when it is made large enough for
// every line and its vertical bar goes.
TEST_F(SmartListScrollTest, AListMadeLargeAgainShowsItsFirstLineWhenItsBarGoes)
{
    window->resize(420, 400);
    box->setGeometry(10, 10, 400, 300);
    box->SetColumns(3);
    for (int c = 0; c < 3; ++c)
        box->SetColWidth(c, 1800);
    for (int i = 0; i < 12; ++i)
        box->AddItem(QStringLiteral("row %1\tfrom %1\t%1").arg(i));
    auto* sideways = box->findChild<QScrollBar*>(QStringLiteral("ListHScrollBar"));
    box->resize(200, 100);
    QApplication::processEvents();
    ASSERT_FALSE(bar()->isHidden());
    ASSERT_FALSE(sideways->isHidden());
    ASSERT_GT(box->TopIndex(), 0);

    box->resize(400, 300);
    QApplication::processEvents();
    EXPECT_TRUE(bar()->isHidden());
    EXPECT_EQ(box->TopIndex(), 0);
    ExpectDrawn(0);
    ExpectDrawn(5);  // the sixth line shown
    SaveScreenshot(window, QStringLiteral("slb_small_and_large_again"));
}

// Columns past 32,767 twips from the list's left edge lie where their widths put them: scrolled
// to, their titles and cells are drawn, and a click or a divider drag there acts on them.
TEST_F(SmartListScrollTest, ColumnsFarToTheRightAreDrawnAndWorkedWhereTheyLie)
{
    window->resize(320, 320);
    constexpr int kColumns = 12;
    constexpr int kWidth = 3500;
    box->SetColumns(kColumns);
    for (int c = 0; c < kColumns; ++c) {
        box->SetColWidth(c, kWidth);
        box->SetColHeader(c, QStringLiteral("Title %1").arg(c));
    }
    box->SetHeaders(true);
    for (int r = 0; r < 4; ++r) {
        QStringList line;
        for (int c = 0; c < kColumns; ++c)
            line << QStringLiteral("r%1 c%2").arg(r).arg(c);
        box->AddItem(line.join(QLatin1Char('\t')));
    }
    for (int c = 0; c < kColumns; ++c)
        EXPECT_EQ(box->ColStart(c), c * kWidth) << c;

    auto* sideways = box->findChild<QScrollBar*>(QStringLiteral("ListHScrollBar"));
    ASSERT_FALSE(sideways->isHidden());
    DragThumbToTheEnd(sideways);
    ASSERT_EQ(sideways->value(), sideways->maximum());
    QApplication::processEvents();

    // The last column's title and first cell look as the second column of a list of two shows
    // the same texts (inside the separators at the columns' edges).
    SmartListBox reference(window);
    reference.setGeometry(box->x(), box->geometry().bottom() + 10, box->width(), 90);
    reference.SetColumns(2);
    reference.SetColWidth(0, 600);
    reference.SetColWidth(1, kWidth);
    reference.SetColHeader(1, QStringLiteral("Title 11"));
    reference.SetHeaders(true);
    reference.AddItem(QStringLiteral("\tr0 c11"));
    reference.show();
    const QImage shown = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const auto inside = [&](SmartListBox& list, int column, const char* strip, int top, int height) {
        auto* surface = list.findChild<PictureSurface*>(QString::fromLatin1(strip));
        const QPoint at = surface->mapTo(window, QPoint((list.ColStart(column) + 7) / 15, top) - surface->ViewOrigin());
        return Ink(shown, QRect(at + QPoint(3, 2), QSize(kWidth / 15 - 6, height - 4)));
    };
    const auto title = [&](SmartListBox& list, int column) { return inside(list, column, "HeaderPicture", 0, list.HeaderFooterHeight() / 15); };
    const auto cell = [&](SmartListBox& list, int column) { return inside(list, column, "ListPicture", list.LineTop(0) / 15, list.LineHeight(0) / 15); };
    ASSERT_FALSE(title(reference, 1).isNull());
    ASSERT_FALSE(cell(reference, 1).isNull());
    EXPECT_EQ(title(*box, 11), title(reference, 1));
    EXPECT_EQ(cell(*box, 11), cell(reference, 1));
    SaveScreenshot(window, QStringLiteral("slb_columns_far_right"));

    // A click on the last column's cell of line 2 is a click on that cell.
    QList<std::pair<int, int>> clicked;
    QObject::connect(box, &SmartListBox::CellClick, box, [&](int column, int row) { clicked << std::pair(column, row); });
    const QPoint inCell((11 * kWidth + kWidth / 2) / 15, (box->LineTop(2) + box->LineHeight(2) / 2) / 15);
    ASSERT_TRUE(UserInput::ClickAt(list(), inCell - list()->ViewOrigin()));
    EXPECT_EQ(clicked, (QList<std::pair<int, int>>{{11, 2}}));

    // The divider between the last two columns dragged 20 pixels right widens the one left of it.
    auto* header = box->findChild<PictureSurface*>(QStringLiteral("HeaderPicture"));
    const int boundary = box->ColStart(11) / 15;
    QTest::mousePress(header, Qt::LeftButton, {}, QPoint(boundary - 1, 5));
    QTest::mouseMove(header, QPoint(boundary + 20, 5));
    QTest::mouseRelease(header, Qt::LeftButton, {}, QPoint(boundary + 20, 5));
    const int widened = (boundary + 20) * 15 - 10 * kWidth;
    EXPECT_GT(widened, kWidth);
    EXPECT_EQ(box->ColWidth(10), widened);
    EXPECT_EQ(box->ColStart(11), 10 * kWidth + widened);
}

// A click in the vertical bar's trough moves the list by a page, the lines the frame shows, at
// any length of list; the thumb is as long as a page makes it.
TEST_F(SmartListScrollTest, ATroughClickMovesAPage)
{
    constexpr int kLines = 300'000;
    Fill(kLines);
    // Filling left the last line at the bottom edge; a page is the lines shown whole.
    const int top = box->TopIndex();
    int page = 0;
    for (int i = top; i < kLines; ++i)
        page += Shown(i);
    ASSERT_GT(page, 3);
    EXPECT_EQ(bar()->pageStep(), page);
    const QRect thumb = PartOf(bar(), QStyle::SC_ScrollBarSlider);
    ASSERT_GT(thumb.top(), PartOf(bar(), QStyle::SC_ScrollBarGroove).top() + 2);

    // A click above the thumb shows the page above: the line at the top comes to the bottom.
    ASSERT_TRUE(UserInput::ClickAt(bar(), QPoint(thumb.center().x(), thumb.top() - 2)));
    EXPECT_EQ(box->TopIndex(), top - page);
    EXPECT_TRUE(Shown(top));
    EXPECT_FALSE(Shown(top + 1));
    // In the middle, a click below the thumb shows the page below: the line at the bottom goes
    // to the top.
    box->SetTopIndex(kLines / 2);
    int bottom = box->TopIndex();
    while (Shown(bottom + 1))
        ++bottom;
    const QRect middle = PartOf(bar(), QStyle::SC_ScrollBarSlider);
    ASSERT_TRUE(UserInput::ClickAt(bar(), QPoint(middle.center().x(), middle.bottom() + 2)));
    EXPECT_EQ(box->TopIndex(), bottom);
    EXPECT_TRUE(Shown(bottom + page));
    EXPECT_FALSE(Shown(bottom + page + 1));
}

// A list filled before its window is first shown, longer and wider than its frame, keeps its
// footer strip above its horizontal bar once shown, its vertical bar's range holds every line,
// and its last line can be scrolled to; made narrow again, it gives the bar's room back.
TEST_F(SmartListScrollTest, AListFilledBeforeItsWindowShowsIsLaidOutForItsBars)
{
    delete window;
    window = new QWidget;
    window->resize(320, 220);
    box = new SmartListBox(window);
    box->setGeometry(10, 10, 300, 200);
    box->SetColumns(12);
    for (int c = 0; c < 12; ++c)
        box->SetColWidth(c, 3500);
    box->SetColFooter(0, QStringLiteral("&CNT lines"));
    box->SetFooters(true);
    constexpr int kLines = 3000;
    for (int i = 0; i < kLines; ++i)
        box->AddItem(QStringLiteral("line %1\tfrom %1").arg(i));
    window->show();
    QApplication::processEvents();
    // The bar shown, its range took in every line added, shown on the screen or not.
    EXPECT_EQ(bar()->maximum(), kLines);
    auto* footer = box->findChild<QWidget*>(QStringLiteral("FooterPicture"));
    auto* sideways = box->findChild<QScrollBar*>(QStringLiteral("ListHScrollBar"));
    ASSERT_TRUE(sideways->isVisible());
    EXPECT_TRUE(UserInput::Reachable(footer, QPoint(20, footer->height() - 3)));
    EXPECT_LE(footer->mapTo(box, QPoint(0, footer->height())).y(), sideways->y());
    SaveScreenshot(window, QStringLiteral("slb_filled_before_shown"));
    DragThumbToTheEnd();
    EXPECT_TRUE(Shown(kLines - 1)) << "top line " << box->TopIndex();

    // Its columns made narrow enough for the frame, the bar goes and its room with it: the
    // footer strip ends at the list's bottom edge.
    for (int c = 0; c < 12; ++c)
        box->SetColWidth(c, 300);
    QApplication::processEvents();
    EXPECT_TRUE(sideways->isHidden());
    EXPECT_EQ(footer->mapTo(box, QPoint(0, footer->height())).y(), box->height());
    SaveScreenshot(window, QStringLiteral("slb_bar_gone_with_its_room"));
}

// Each line added to a list longer than its frame is brought to the bottom edge: right after the
// AddItem the bar's thumb stands on the line and its range spans the count, the top line has moved
// on by one, and one ScrollV told of it seeing the same; the bar drawn then shows it there. The
// wheel, the bar's arrow and the keys used at once, with no turn of the event loop between, go on
// from there.
TEST_F(SmartListScrollTest, EachLineAddedLeavesTheBarTheTopLineAndScrollVInStep)
{
    struct Seen
    {
        int top, value, maximum, page;
        bool operator==(const Seen&) const = default;
    };
    const auto now = [&] { return Seen{box->TopIndex(), bar()->sliderPosition(), bar()->maximum(), bar()->pageStep()}; };
    std::vector<Seen> told;
    QObject::connect(box, &SmartListBox::ScrollV, box, [&] { told.push_back(now()); });
    const auto add = [&](int i) {
        told.clear();
        box->AddItem(QStringLiteral("line %1").arg(i));
        return now();
    };
    constexpr int kLines = 40;
    int top = -1;
    for (int i = 0; i < kLines; ++i) {
        const Seen after = add(i);
        if (bar()->isHidden()) {
            EXPECT_TRUE(told.empty()) << i;
            continue;
        }
        EXPECT_EQ(after.value, i) << i;
        EXPECT_EQ(after.maximum, i + 1) << i;
        if (top >= 0) {
            EXPECT_EQ(after.top, top + 1) << i;
        }
        top = after.top;
        ASSERT_EQ(told.size(), 1u) << i;
        EXPECT_EQ(told[0], after) << i;
    }
    ASSERT_GT(top, 0);

    told.clear();
    ASSERT_TRUE(UserInput::Wheel(frame(), 1, frame()->rect().center()));
    EXPECT_EQ(box->TopIndex(), top - 3);
    EXPECT_EQ(bar()->value(), kLines - 1 - 3);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], now());

    Seen after = add(kLines);
    EXPECT_EQ(after.value, kLines);
    EXPECT_EQ(after.top, top + 1);
    ASSERT_EQ(told.size(), 1u);
    told.clear();
    ASSERT_TRUE(UserInput::ClickAt(bar(), PartOf(bar(), QStyle::SC_ScrollBarSubLine).center()));
    EXPECT_EQ(bar()->value(), kLines - 1);
    EXPECT_EQ(box->TopIndex(), top);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], now());

    after = add(kLines + 1);
    EXPECT_EQ(after.value, kLines + 1);
    ASSERT_TRUE(UserInput::ClickAt(list(), list()->mapFrom(frame(), frame()->rect().center())));
    ASSERT_TRUE(UserInput::PressKey(window, Qt::Key_Home));
    EXPECT_EQ(box->TopIndex(), 0);
    EXPECT_EQ(bar()->value(), 0);
    EXPECT_TRUE(Shown(0));
    after = add(kLines + 2);
    EXPECT_EQ(after.value, kLines + 2);
    // Drawn at once, the bar is the bar the event loop shows afterwards.
    const QImage drawn = bar()->grab().toImage();
    EXPECT_TRUE(Shown(kLines + 2));
    EXPECT_EQ(bar()->value(), kLines + 2);
    EXPECT_EQ(bar()->grab().toImage(), drawn);
    SaveScreenshot(window, QStringLiteral("slb_added_lines_in_view"));
}
