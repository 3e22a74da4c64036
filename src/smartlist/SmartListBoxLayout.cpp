// Layout and scrolling of the smart list box, and the column divider drag in its header.
#include <QResizeEvent>
#include <QScrollBar>

#include "platform/win/PictureSurface.h"
#include "platform/win/Win32Gdi.h"
#include "smartlist/SlbLayout.h"
#include "smartlist/SlbPainter.h"
#include "smartlist/SlbVerticalBar.h"
#include "smartlist/SmartListBoxPrivate.h"

using namespace SlbDetail;

// ---- The layout part: the control's members forward to it ----

void SmartListBox::Place(QWidget* widget, int left, int top, int width, int height) { m_layout->Place(widget, left, top, width, height); }
int SmartListBox::WidthOf(const QWidget* widget) const { return m_layout->WidthOf(widget); }
int SmartListBox::HeightOf(const QWidget* widget) const { return m_layout->HeightOf(widget); }
int SmartListBox::LeftOf(const QWidget* widget) const { return m_layout->LeftOf(widget); }
int SmartListBox::TopOf(const QWidget* widget) const { return m_layout->TopOf(widget); }
// The layout's answer, whether the list followed the bar, is dropped here; code that needs it
// calls m_layout directly, as zEnsureVisible's own return does inside the layout.
void SmartListBox::SetVerticalValue(int value) { m_layout->SetVerticalValue(value); }
void SmartListBox::SetVerticalMaximum(int maximum) { m_layout->SetVerticalMaximum(maximum); }
void SmartListBox::zResizeAll() { m_layout->zResizeAll(); }
void SmartListBox::zResizeListBox() { m_layout->zResizeListBox(); }
void SmartListBox::zCalcListBoxWidth() { m_layout->zCalcListBoxWidth(); }
int SmartListBox::zGetHeaderFooterHeight(PictureSurface* strip) { return m_layout->zGetHeaderFooterHeight(strip); }
void SmartListBox::zCheckIfNeedHorizScrollBar() { m_layout->zCheckIfNeedHorizScrollBar(); }
void SmartListBox::zCheckIfNeedVertScrollBar() { m_layout->zCheckIfNeedVertScrollBar(); }
void SmartListBox::zCalcWindowHeight() { m_layout->zCalcWindowHeight(); }
void SmartListBox::zEnsureVisible() { m_layout->zEnsureVisible(); }
void SmartListBox::zSetTopIndex() { m_layout->zSetTopIndex(); }
void SmartListBox::zScrollUpDown() { m_layout->zScrollUpDown(); }
void SmartListBox::zScrollLeftRight(int value) { m_layout->zScrollLeftRight(value); }
// This is the height left by the last zCalcWindowHeight, not a fresh measurement, so it is right
// only once that has run after a change to the frame or the strips.
int SmartListBox::WindowHeight() const { return m_layout->m_windowHeight; }
int SmartListBox::HeaderFooterHeight() const { return m_layout->m_headerFooterHeight; }

// The layout keeps a reference to the box and owns none of its widgets through it, so the box must
// outlive the layout.
SmartListBox::Layout::Layout(SmartListBox& box) : m_box(box) {}

// ---- Twips over widget geometry ----

void SmartListBox::Layout::Place(QWidget* widget, int left, int top, int width, int height)
{
    // To the nearest pixel, halves away from zero; in 32 bits whenever that holds the sum (a
    // 64-bit division costs several times as much, and layout places widgets a few times a line).
    const auto px = [](int twips, int per) {
        // Doubling keeps the half in whole numbers: at 15 twips a pixel, 22 twips give (44 + 15) /
        // 30 = 1 pixel and 23 give 61 / 30 = 2. The sign is set aside first and put back at the
        // end, so -23 gives -2. The twips per pixel must be above zero, since they make the
        // divisor.
        const uint64_t doubled = 2 * static_cast<uint64_t>(std::abs(static_cast<int64_t>(twips))) + static_cast<uint64_t>(per);
        const uint64_t divisor = 2 * static_cast<uint64_t>(per);
        const uint64_t pixels = doubled <= UINT32_MAX ? static_cast<uint32_t>(doubled) / static_cast<uint32_t>(divisor) : doubled / divisor;
        return static_cast<int>(twips < 0 ? -static_cast<int64_t>(pixels) : static_cast<int64_t>(pixels));
    };
    // A negative size, which taking strips and bars off a small window can give, becomes 0. The
    // width also has an upper limit; the height has none here.
    const int w = std::clamp(px(width, m_box.m_tppX), 0, kCanvasMaxWidth);
    const int h = std::max(px(height, m_box.m_tppY), 0);
    const QRect rect(px(left, m_box.m_tppX), px(top, m_box.m_tppY), w, h);
    // The canvas goes through m_canvas, whose record WidthOf and its siblings read back. Other
    // widgets are moved directly, and left alone when their pixels would stay the same.
    if (widget != m_box.m_listPicture) {
        if (widget->geometry() != rect)
            widget->setGeometry(rect);
        return;
    }
    m_box.m_canvas->Set(rect);
}

// The canvas's place is read from the control's own record of it.
int SmartListBox::Layout::WidthOf(const QWidget* widget) const { return (widget == m_box.m_listPicture ? m_box.m_canvas->Rect().width() : widget->width()) * m_box.m_tppX; }
// Sizes are read back as whole pixels, so they can differ from what was placed: a height of 250
// twips at 15 a pixel is placed as 17 pixels and read as 255. Placing a value that was read this
// way gives the same pixels again.
int SmartListBox::Layout::HeightOf(const QWidget* widget) const { return (widget == m_box.m_listPicture ? m_box.m_canvas->Rect().height() : widget->height()) * m_box.m_tppY; }
int SmartListBox::Layout::LeftOf(const QWidget* widget) const { return (widget == m_box.m_listPicture ? m_box.m_canvas->Rect().x() : widget->x()) * m_box.m_tppX; }
int SmartListBox::Layout::TopOf(const QWidget* widget) const { return (widget == m_box.m_listPicture ? m_box.m_canvas->Rect().y() : widget->y()) * m_box.m_tppY; }

// Returns true only when zScrollUpDown has run to its end. The bar is moved before the suppression
// flag is looked at, so under suppression the bar changes while the list stays where it is.
bool SmartListBox::Layout::SetVerticalValue(int value)
{
    // The list follows the bar here rather than through the bar's signal, which every line added
    // would otherwise pay for; it follows in the same place, just after the bar has moved.
    if (!m_box.m_vScroll->MoveTo(std::max(value, 0)) || m_box.m_scrollEventsSuppressed)
        return false;
    // Set only after zScrollUpDown returns, so an exception leaving the lambda cannot be reported
    // as a scroll done.
    bool followed = false;
    m_box.Guarded([&] {
        zScrollUpDown();
        followed = true;
    });
    return followed;
}
void SmartListBox::Layout::SetVerticalMaximum(int maximum) { m_box.m_vScroll->SetMaximum(std::max(maximum, 0)); }

// ---- Layout ----

void SmartListBox::resizeEvent(QResizeEvent*)
{
    TraceScope trace(this, "UserControl_Resize", "");
    Guarded([&] {
        // The vertical bar is dropped first because zResizeAll gives the frame its width by
        // whether that bar is hidden. The page step comes last, as it is counted from the new
        // window height.
        m_layout->DropVertScrollBarWhenAllFit();
        zResizeAll();
        m_painter->m_forceRedraw = true;
        zRedrawWholeList();
        m_layout->FollowPageInBar();
    });
}

void SmartListBox::Layout::DropVertScrollBarWhenAllFit()
{
    if (m_box.m_vScroll->isHidden())
        return;
    // The room is worked out from the control's own height, since on a resize m_windowHeight still
    // belongs to the old size until zResizeAll has run. With 200 pixels at 15 twips, a bar of 255
    // and one strip of 300, lines ending at 2445 let the vertical bar go and lines ending at 2446
    // keep it.
    const int barH = !m_box.m_hScroll->isHidden() ? m_box.m_hScroll->sizeHint().height() * m_box.m_tppY : 0;
    const int strips = (m_box.m_headers ? m_headerFooterHeight : 0) + (m_box.m_footers ? m_headerFooterHeight : 0);
    if (m_box.m_lastLineY > m_box.height() * m_box.m_tppY - barH - strips)
        return;
    m_box.m_vScroll->TakeNoted();
    // The bar is reset with the flag set, the same one that stops SetVerticalValue from moving the
    // list; the canvas is put back by the placement below instead.
    m_box.m_scrollEventsSuppressed = true;
    m_box.m_vScroll->setValue(0);
    m_box.m_scrollEventsSuppressed = false;
    m_box.m_vScroll->hide();
    // Nothing can scroll the list back once the bar is gone: it is shown from its first line.
    const int top = m_box.m_headers ? m_headerFooterHeight : 0;
    // A list already at its top has not scrolled, so neither the top index is worked out again nor
    // ScrollV sent.
    if (TopOf(m_box.m_listPicture) == top)
        return;
    Place(m_box.m_listPicture, LeftOf(m_box.m_listPicture), top, WidthOf(m_box.m_listPicture), HeightOf(m_box.m_listPicture));
    // The top index is read from the canvas's position, so this has to follow the placement.
    zSetTopIndex();
    emit m_box.ScrollV();
}

void SmartListBox::Layout::zResizeAll()
{
    TraceScope trace(&m_box, "zResizeAll", "");
    const int innerW = m_box.width() * m_box.m_tppX;
    const int innerH = m_box.height() * m_box.m_tppY;
    // The size hint is used because a hidden bar may not have been given its real size yet.
    const int barW = m_box.m_vScroll->sizeHint().width() * m_box.m_tppX;
    const int barH = m_box.m_hScroll->sizeHint().height() * m_box.m_tppY;
    // A bar shown takes its room, whether or not the window is on the screen yet.
    Place(m_box.m_pictureFrame, 0, 0, innerW - (!m_box.m_vScroll->isHidden() ? barW : 0), innerH - (!m_box.m_hScroll->isHidden() ? barH : 0));
    // Both bars take their length from the frame, so the frame must already have its new size
    // here.
    Place(m_box.m_vScroll, innerW - barW, 0, barW, HeightOf(m_box.m_pictureFrame) - 2 * m_box.m_tppY);
    Place(m_box.m_hScroll, 0, innerH - barH, WidthOf(m_box.m_pictureFrame), barH);
    m_box.zDescribeControlPosition(m_box.m_pictureFrame);
    zResizeListBox();
}

void SmartListBox::Layout::zResizeListBox()
{
    TraceScope trace(&m_box, "zResizeListBox", "");
    // The left edge goes back to 0, so a list scrolled sideways returns to its first column
    // whenever the list box is laid out.
    Place(m_box.m_listPicture, 0, TopOf(m_box.m_listPicture), WidthOf(m_box.m_listPicture), HeightOf(m_box.m_listPicture));
    zCalcListBoxWidth();
    Place(m_box.m_listPicture, 0, TopOf(m_box.m_listPicture), m_listWidth, HeightOf(m_box.m_listPicture));
    int newListHeight = HeightOf(m_box.m_pictureFrame);
    if (m_box.m_headers) {
        Place(m_box.m_headerTopLine, 0, 0, WidthOf(m_box.m_headerTopLine), HeightOf(m_box.m_headerTopLine));
        Place(m_box.m_headerPicture, LeftOf(m_box.m_headerPicture), m_box.m_tppY, m_listWidth, HeightOf(m_box.m_headerPicture));
        // Only a list at its top, or with no top line, is moved under the header. A scrolled one
        // keeps its place, and with it the lines in view.
        if (m_box.m_listTopIndex < 1)
            Place(m_box.m_listPicture, 0, m_headerFooterHeight, m_listWidth, HeightOf(m_box.m_listPicture));
        newListHeight = HeightOf(m_box.m_pictureFrame) - m_headerFooterHeight + m_box.m_tppY;
    } else {
        m_box.m_headerPicture->hide();
        m_box.m_headerTopLine->hide();
        if (m_box.m_listTopIndex < 1)
            Place(m_box.m_listPicture, 0, 0, m_listWidth, HeightOf(m_box.m_listPicture));
    }
    if (m_box.m_footers) {
        Place(m_box.m_footerPicture, LeftOf(m_box.m_footerPicture), TopOf(m_box.m_footerPicture), m_listWidth, HeightOf(m_box.m_footerPicture));
        // The strip height is measured here only while it is still 0; afterwards the stored height
        // serves the header and the footer alike.
        if (m_headerFooterHeight == 0)
            m_headerFooterHeight = zGetHeaderFooterHeight(m_box.m_footerPicture);
        newListHeight -= m_headerFooterHeight;
    } else {
        m_box.m_footerPicture->hide();
    }
    m_listTop = TopOf(m_box.m_listPicture);
    // The canvas must at least reach the end of the last line, separator included, or one line of
    // text when the list is empty. Line heights can be negative, so their size is taken without
    // the sign.
    const int minHeight = m_box.m_store.Count() > 0
                              ? m_box.m_store[m_box.m_store.Count() - 1].top + std::abs(m_box.m_store[m_box.m_store.Count() - 1].height) + m_box.m_rowSeparatorWidth
                              : static_cast<int>(m_box.m_listPicture->TextHeight(QStringLiteral("A")));
    Place(m_box.m_listPicture, 0, m_listTop, m_listWidth, newListHeight < minHeight ? minHeight : newListHeight);
    zCheckIfNeedHorizScrollBar();
    zCalcWindowHeight();
    // A further window's height is added below the last line, so that the canvas still covers the
    // window when that line stands at the top. A last line at 2700, 300 high, in a window of 1500
    // needs 4500. This uses m_windowHeight and so comes after zCalcWindowHeight; it only ever
    // makes the canvas taller.
    if (m_box.m_listTopIndex >= 0 && m_box.m_store.Count() > 0) {
        const Line& last = m_box.m_store[m_box.m_store.Count() - 1];
        const int needed = last.top + std::abs(last.height) + m_windowHeight;
        if (HeightOf(m_box.m_listPicture) < needed)
            Place(m_box.m_listPicture, LeftOf(m_box.m_listPicture), TopOf(m_box.m_listPicture), WidthOf(m_box.m_listPicture), needed);
    }
    m_box.zShowWindowHeight();
}

void SmartListBox::Layout::zCalcListBoxWidth()
{
    TraceScope trace(&m_box, "zCalcListBoxWidth", "");
    trace.Result([this] { return QStringLiteral("ListWidth=%1").arg(m_listWidth); });
    // With several columns the width is the sum of theirs, even if that is less than the frame.
    // The loop stops at the shorter of m_columns and m_cols, since the count may be ahead of the
    // column records.
    if (m_box.m_columns > 1 && !m_box.m_cols.empty()) {
        m_listWidth = 0;
        for (int c = 0; c < m_box.m_columns && static_cast<size_t>(c) < m_box.m_cols.size(); ++c)
            m_listWidth += m_box.m_cols[static_cast<size_t>(c)].width;
    } else {
        // A single column does not shrink here: after a frame of 6000, one of 4500 leaves the list
        // at 6000, and zCheckIfNeedHorizScrollBar then finds it too wide.
        m_listWidth = std::max(m_listWidth, WidthOf(m_box.m_pictureFrame));
    }
    // A width of ten pixels stands in when the columns add up to nothing, so that the canvas never
    // gets an empty width.
    if (m_listWidth <= 0)
        m_listWidth = 10 * m_box.m_tppX;
}

int SmartListBox::Layout::zGetHeaderFooterHeight(PictureSurface* strip)
{
    TraceScope trace(&m_box, "zGetHeaderFooterHeight", " ", [&] { return strip->objectName(); });
    // The font is set before measuring, because the text height depends on it.
    strip->SetSurfaceFont(m_box.DefaultFont());
    const int height = static_cast<int>(1.4 * strip->TextHeight(QStringLiteral("A")));
    Place(strip, LeftOf(strip), TopOf(strip), WidthOf(strip), height);
    trace.Note([&] { return QStringLiteral("Height=%1").arg(HeightOf(strip)); });
    // The height is read back after placing, so callers get whole pixels: a text height of 192
    // gives 268, which at 15 twips is 18 pixels, returned as 270.
    return HeightOf(strip);
}

void SmartListBox::Layout::zCheckIfNeedHorizScrollBar()
{
    TraceScope trace(&m_box, "zCheckIfNeedHorizScrollBar", " ", [&] { return QStringLiteral("ListWidth=%1").arg(m_listWidth); });
    if (WidthOf(m_box.m_pictureFrame) >= m_listWidth) {
        if (!m_box.m_hScroll->isHidden())
            DropHorizScrollBar();
        return;
    }
    Place(m_box.m_hScroll, LeftOf(m_box.m_hScroll), TopOf(m_box.m_hScroll), WidthOf(m_box.m_pictureFrame), HeightOf(m_box.m_hScroll));
    // A bar is not brought up for a list that is itself hidden.
    if (m_box.m_listPicture->isHidden())
        return;
    // When the bar is already shown the frame has given up its room, so only the vertical bar is
    // matched to the frame's height.
    if (m_box.m_hScroll->isVisible() || !m_box.m_hScroll->isHidden()) {
        Place(m_box.m_vScroll, LeftOf(m_box.m_vScroll), TopOf(m_box.m_vScroll), WidthOf(m_box.m_vScroll), HeightOf(m_box.m_pictureFrame));
        return;
    }
    const int barH = m_box.m_hScroll->sizeHint().height() * m_box.m_tppY;
    Place(m_box.m_hScroll, 0, m_box.height() * m_box.m_tppY - barH, WidthOf(m_box.m_pictureFrame), barH);
    // The bar is shown before the vertical check below, which asks whether it is hidden before it
    // narrows a one-column list.
    m_box.m_hScroll->show();
    Place(m_box.m_pictureFrame, 0, 0, WidthOf(m_box.m_pictureFrame), m_box.height() * m_box.m_tppY - barH);
    // The frame has just lost the bar's height, so the window height is worked out again; lines
    // that fitted before may now need the vertical bar, hence the check at the end.
    zCalcWindowHeight();
    if (m_box.m_footers)
        Place(m_box.m_footerPicture, LeftOf(m_box.m_footerPicture), HeightOf(m_box.m_pictureFrame) - HeightOf(m_box.m_footerPicture),
              WidthOf(m_box.m_footerPicture), HeightOf(m_box.m_footerPicture));
    zCheckIfNeedVertScrollBar();
}

void SmartListBox::Layout::DropHorizScrollBar()
{
    m_box.m_hScroll->hide();
    // The frame takes back the bar's room, the footer strip going down with it.
    Place(m_box.m_pictureFrame, 0, 0, WidthOf(m_box.m_pictureFrame), m_box.height() * m_box.m_tppY);
    // The window height is taken from the frame, so it has to follow the frame's growth.
    zCalcWindowHeight();
    if (m_box.m_footers)
        Place(m_box.m_footerPicture, LeftOf(m_box.m_footerPicture), HeightOf(m_box.m_pictureFrame) - HeightOf(m_box.m_footerPicture),
              WidthOf(m_box.m_footerPicture), HeightOf(m_box.m_footerPicture));
}

void SmartListBox::Layout::zCheckIfNeedVertScrollBar()
{
    TraceScope trace(&m_box, "zCheckIfNeedVertScrollBar", " ", [&] { return QStringLiteral("LastLineY=%1; WindowHeight=%2").arg(m_box.m_lastLineY).arg(m_windowHeight); });
    if (!m_box.m_vScroll->isHidden()) {
        // The bar keeps its place and takes the frame's height (most lines added change neither).
        if (m_box.m_vScroll->height() != m_box.m_pictureFrame->height())
            Place(m_box.m_vScroll, LeftOf(m_box.m_vScroll), TopOf(m_box.m_vScroll), WidthOf(m_box.m_vScroll), HeightOf(m_box.m_pictureFrame));
        return;
    }
    if (m_box.m_lastLineY <= m_windowHeight)
        return;
    const int barW = m_box.m_vScroll->sizeHint().width() * m_box.m_tppX;
    // The frame stops one pixel short of the bar: a control 300 pixels wide at 15 twips with a 17
    // pixel bar puts the bar at 4245 and makes the frame 4230 wide.
    const int barLeft = m_box.width() * m_box.m_tppX - barW;
    Place(m_box.m_pictureFrame, 0, TopOf(m_box.m_pictureFrame), barLeft - m_box.m_tppX, HeightOf(m_box.m_pictureFrame));
    Place(m_box.m_hScroll, LeftOf(m_box.m_hScroll), TopOf(m_box.m_hScroll), barLeft - m_box.m_tppX, HeightOf(m_box.m_hScroll));
    Place(m_box.m_vScroll, barLeft, TopOf(m_box.m_pictureFrame), barW, HeightOf(m_box.m_pictureFrame));
    m_box.m_vScroll->show();
    // The maximum is the line count, one past the last index; zScrollUpDown brings that value back
    // to the last line.
    SetVerticalMaximum(m_box.m_store.Count());
    if (m_box.m_columns == 1 && m_box.m_hScroll->isHidden()) {
        // The width is set directly, since zCalcListBoxWidth would keep the wider value and the
        // list would then need a horizontal bar merely because the vertical one appeared.
        m_listWidth = WidthOf(m_box.m_pictureFrame);
        Place(m_box.m_listPicture, LeftOf(m_box.m_listPicture), TopOf(m_box.m_listPicture), m_listWidth, HeightOf(m_box.m_listPicture));
        // The strips are drawn again at the narrower width with their titles, which drawing
        // their edges clears.
        if (m_box.m_headers)
            m_box.zPrintHeaders();
        if (m_box.m_footers)
            m_box.zPrintFooters();
    }
    zEnsureVisible();
}

// Must run after each change of the frame's height. Both strips share one height: a frame of 6000
// with a header and a footer of 300 leaves 5400 for lines.
void SmartListBox::Layout::zCalcWindowHeight()
{
    TraceScope trace(&m_box, "zCalcWindowHeight", "");
    trace.Result([this] { return QStringLiteral("WindowHeight=%1").arg(m_windowHeight); });
    m_windowHeight = HeightOf(m_box.m_pictureFrame) - (m_box.m_headers ? m_headerFooterHeight : 0) - (m_box.m_footers ? m_headerFooterHeight : 0);
    m_box.zShowScrollInfo();
}

bool SmartListBox::Layout::zEnsureVisible()
{
    TraceScope trace(&m_box, "zEnsureVisible", " ", [&] { return QStringLiteral("ListCurrentIndex=%1; ListTopIndex=%2").arg(m_box.m_currentIndex).arg(m_box.m_listTopIndex); });
    const int cur = m_box.m_currentIndex;
    const int top = m_box.m_listTopIndex;
    if (cur < 0 || cur >= m_box.m_store.Count())
        return false;
    // The top index is set at once, but if the list follows the bar, zSetTopIndex replaces it with
    // the line really at the top, as the bar's value names the line at the bottom.
    if (cur < top) {
        m_box.m_listTopIndex = cur;
        return SetVerticalValue(cur);
    }
    // The test is on the end of the list, not the current line: with the top line at 600 and a
    // window of 1500, a list ending at 2100 stays put, while one ending at 2115 sends the bar to
    // the current line. A negative top is caught first, before it can be used as an index.
    if (top < 0 || !(m_box.m_lastLineY <= m_box.m_store[top].top + m_windowHeight))
        return SetVerticalValue(cur);
    return false;
}

void SmartListBox::Layout::zSetTopIndex()
{
    TraceScope trace(&m_box, "zSetTopIndex", "");
    trace.Result([this] { return QStringLiteral("ListTopIndex=%1").arg(m_box.m_listTopIndex); });
    // This is how much of the canvas is scrolled above the window: a canvas at -450 under a header
    // of 300 gives 750. The canvas must have been placed beforehand.
    const int y = -(TopOf(m_box.m_listPicture) - (m_box.m_headers ? m_headerFooterHeight : 0));
    // Lines lie top to bottom, so the line at y is found by halving.
    m_box.m_listTopIndex = m_box.m_store.LastStartingAtOrAbove(y);
    m_box.zShowScrollInfo();
}

void SmartListBox::Layout::zScrollUpDown()
{
    TraceScope trace(&m_box, "zScrollUpDown", " ", [&] { return QStringLiteral("Value=%1").arg(m_box.m_vScroll->Value()); });
    if (m_box.m_store.Count() > 0) {
        // The bar's value names the line to stand at the bottom of the window, and values past the
        // last line count as the last.
        const int v = std::clamp(m_box.m_vScroll->Value(), 0, m_box.m_store.Count() - 1);
        const Line& line = m_box.m_store[v];
        const int h = m_box.m_headers ? m_headerFooterHeight : 0;
        const int bottom = line.top + std::abs(line.height) + m_box.m_rowSeparatorWidth;
        const int limit = m_windowHeight + m_box.m_tppY;
        // With a header of 300, a window of 1500 and 15 twips a pixel, the limit is 1515. A line
        // ending at 2415 puts the canvas at 300 + 1515 - 2415 = -600; a line ending at 1515 or
        // sooner leaves the list at its start.
        if (bottom > limit)
            Place(m_box.m_listPicture, LeftOf(m_box.m_listPicture), h + limit - bottom, WidthOf(m_box.m_listPicture), HeightOf(m_box.m_listPicture));
        else
            Place(m_box.m_listPicture, LeftOf(m_box.m_listPicture), h, WidthOf(m_box.m_listPicture), HeightOf(m_box.m_listPicture));
        zSetTopIndex();
        // Lines may differ in height, so the number in a page can change with each scroll.
        FollowPageInBar();
    }
    // The signal is sent for an empty list too, though nothing was moved.
    emit m_box.ScrollV();
}

int SmartListBox::Layout::LastLineShownWhole() const
{
    // This turns zScrollUpDown's sum around: a canvas at -600 under a header of 300 gives a top of
    // 900 and, with a window of 1500, a limit of 2415, where the bottom line ended.
    const int top = -(TopOf(m_box.m_listPicture) - (m_box.m_headers ? m_headerFooterHeight : 0));
    const int limit = top + m_windowHeight + m_box.m_tppY;
    const int past = m_box.m_store.FirstReachingBelow(limit, m_box.m_rowSeparatorWidth);
    // The result is 0 both for an empty list and when even the first line is too tall to fit, so
    // callers must check the count before using it as an index.
    return std::clamp(past - 1, 0, std::max(0, m_box.m_store.Count() - 1));
}

int SmartListBox::Layout::PageLines() const
{
    // The lookup below needs at least one line.
    if (m_box.m_store.Count() == 0)
        return 1;
    const int y = -(TopOf(m_box.m_listPicture) - (m_box.m_headers ? m_headerFooterHeight : 0));
    int first = m_box.m_store.LastStartingAtOrAbove(y);
    if (m_box.m_store[first].top < y)
        ++first;
    return std::max(1, LastLineShownWhole() - first + 1);
}

void SmartListBox::Layout::FollowPageInBar() { m_box.m_vScroll->setPageStep(PageLines()); }

// Moves are counted from the last line shown whole, as that is what the bar's value means. True
// says that a scroll was asked for; SetVerticalValue's own answer is not passed on.
bool SmartListBox::Layout::ScrollByLines(int lines)
{
    if (lines == 0 || m_box.m_store.Count() == 0 || m_box.m_vScroll->isHidden() || !m_box.m_vScroll->isEnabled())
        return false;
    const bool atTop = TopOf(m_box.m_listPicture) >= (m_box.m_headers ? m_headerFooterHeight : 0);
    if (lines < 0 && atTop)
        return false;
    const int shown = LastLineShownWhole();
    int target = std::clamp(shown + lines, 0, m_box.m_store.Count() - 1);
    if (target == shown)
        return false;
    // A line that ends inside the first window shows the list from its start: the bar goes back
    // to its top with it.
    const Line& line = m_box.m_store[target];
    if (line.top + std::abs(line.height) + m_box.m_rowSeparatorWidth <= m_windowHeight + m_box.m_tppY)
        target = 0;
    SetVerticalValue(target);
    return true;
}

bool SmartListBox::Layout::ScrollForKey(int key)
{
    const int page = PageLines();
    switch (key) {
    case Qt::Key_PageDown: return ScrollByLines(page);
    case Qt::Key_PageUp: return ScrollByLines(-page);
    case Qt::Key_Home: return ScrollByLines(-m_box.m_store.Count());
    case Qt::Key_End:
        if (m_box.m_vScroll->isHidden() || !m_box.m_vScroll->isEnabled())
            return false;
        // The maximum can lie past the last index; zScrollUpDown clamps it.
        SetVerticalValue(m_box.m_vScroll->maximum());
        return true;
    default: return false;
    }
}

void SmartListBox::Layout::zScrollLeftRight(int value)
{
    TraceScope trace(&m_box, "zScrollLeftRight", " ", [&] { return QStringLiteral("Value=%1").arg(value); });
    // The value is a percentage of the width that does not fit: a list of 9000 in a frame of 6000
    // hides 3000, so 50 puts the left edge at -1500 and 100 at -3000, lining up the right edges.
    // The product is formed in 64 bits, as a wide list could overflow 32.
    const int hidden = WidthOf(m_box.m_listPicture) - WidthOf(m_box.m_pictureFrame);
    const int left = -static_cast<int>(static_cast<int64_t>(value) * hidden / 100);
    Place(m_box.m_listPicture, left, TopOf(m_box.m_listPicture), WidthOf(m_box.m_listPicture), HeightOf(m_box.m_listPicture));
    // The strips take the same left edge as the canvas, which keeps their columns over and under
    // the list's.
    if (m_box.m_headers)
        Place(m_box.m_headerPicture, left, TopOf(m_box.m_headerPicture), WidthOf(m_box.m_headerPicture), HeightOf(m_box.m_headerPicture));
    if (m_box.m_footers)
        Place(m_box.m_footerPicture, left, TopOf(m_box.m_footerPicture), WidthOf(m_box.m_footerPicture), HeightOf(m_box.m_footerPicture));
    emit m_box.ScrollH();
}

// ---- Properties of the layout ----

bool SmartListBox::VscrollVisible() const { return TracedGet("VscrollVisible", !m_vScroll->isHidden()); }

// Only the bar's own state changes here; the frame makes room for it, or takes the room back, when
// zResizeAll next looks at that state.
void SmartListBox::SetVscrollVisible(bool wanted)
{
    TraceScope trace(this, "VscrollVisible", " (Let) ", [&] { return TraceText(wanted); });
    m_vScroll->setVisible(wanted);
}

bool SmartListBox::HscrollVisible() const { return TracedGet("HscrollVisible", !m_hScroll->isHidden()); }

void SmartListBox::SetHscrollVisible(bool wanted)
{
    TraceScope trace(this, "HscrollVisible", " (Let) ", [&] { return TraceText(wanted); });
    m_hScroll->setVisible(wanted);
}

bool SmartListBox::Headers() const { return TracedGet("Headers", m_headers); }
bool SmartListBox::Footers() const { return TracedGet("Footers", m_footers); }
int SmartListBox::TopIndex() const { return TracedGet("TopIndex", m_listTopIndex); }

void SmartListBox::SetHeaders(bool wanted)
{
    TraceScope trace(this, "Headers", " (Let) ", [&] { return TraceText(wanted); });
    Guarded([&] {
        // The flag must change before the layout runs, since zResizeListBox and zCalcWindowHeight
        // both read it; the forced redraw then follows the new geometry.
        m_headers = wanted;
        zResizeListBox();
        m_painter->m_forceRedraw = true;
        zRedrawWholeList();
        NotifyPropertyChanged(QStringLiteral("Headers"));
    });
}

void SmartListBox::SetFooters(bool wanted)
{
    TraceScope trace(this, "Footers", " (Let) ", [&] { return TraceText(wanted); });
    Guarded([&] {
        // As with the header, the flag comes first, and the layout may measure the strip height
        // now if nothing has done so before.
        m_footers = wanted;
        zResizeListBox();
        m_painter->m_forceRedraw = true;
        zRedrawWholeList();
        NotifyPropertyChanged(QStringLiteral("Footers"));
    });
}

void SmartListBox::SetTopIndex(int index)
{
    TraceScope trace(this, "TopIndex", " (Let) ", [&] { return QString::number(index); });
    Guarded([&] {
        // Valid indexes run from 0 to the count less one, so an empty list accepts none, not even
        // 0.
        if (index < 0 || index >= m_store.Count())
            zRaise(2, QStringLiteral("[SLB] Index out of bounds: %1; ListCount=%2").arg(index).arg(m_store.Count()));
        m_listTopIndex = index;
        const int top = index > 0 ? -m_store[index].top - 1 : m_layout->m_listTop;
        Place(m_listPicture, LeftOf(m_listPicture), top, WidthOf(m_listPicture), HeightOf(m_listPicture));
        SetVerticalValue(index);
        NotifyPropertyChanged(QStringLiteral("TopIndex"));
        emit Changed();
    });
}
