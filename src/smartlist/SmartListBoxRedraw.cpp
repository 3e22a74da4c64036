// The whole redraw of the smart list box, its header and footer strips, footer totals and row
// separators.
#include <QScrollBar>
#include <QTimer>

#include "platform/win/PictureSurface.h"
#include "smartlist/SlbLayout.h"
#include "smartlist/SlbPainter.h"
#include "smartlist/SlbText.h"
#include "smartlist/SlbVerticalBar.h"
#include "smartlist/SmartListBoxPrivate.h"

using namespace SlbDetail;

// Lays out every line again from the top and then paints only the visible ones. Both scroll
// positions and the current index are saved first, since the layout runs with the bars at 0 and
// uses m_currentIndex as its counter, and they are put back before zPaintShownLines.
void SmartListBox::Painter::zRedrawWholeList()
{
    TraceScope trace(&m_box, "zRedrawWholeList", "");
    m_box.SyncCanvas();
    m_belowLastStale = false;
    const int savedCurrent = m_box.m_currentIndex;
    const int savedH = m_box.m_hScroll->value();
    m_box.m_vScroll->TakeNoted();
    const int savedV = m_box.m_vScroll->value();
    m_repaintExisting = false;
    m_box.m_listTopIndex = 0;
    // Moving the bars to 0 is only a step of the redraw, so the flag is up for just these calls
    // and the moves are not taken for scrolling by the user.
    m_box.m_scrollEventsSuppressed = true;
    m_box.m_vScroll->setEnabled(false);
    m_box.m_vScroll->setValue(0);
    m_box.m_hScroll->setValue(0);
    m_box.m_scrollEventsSuppressed = false;
    m_box.zShowScrollInfo();
    if (m_box.m_headers)
        zPrintHeaders();
    if (m_box.m_footers)
        zPrintFooters();
    // A height of 0 means it has not been worked out yet; it is needed below to decide whether the
    // vertical bar is enabled.
    if (m_box.m_layout->m_windowHeight == 0)
        m_box.zCalcWindowHeight();
    // The lines lose their tops here, so the store may not treat them as ordered by position until
    // the layout loop has placed them all again.
    m_box.m_store.SetPlacesInOrder(false);
    for (int i = 0; i < m_box.m_store.Count(); ++i) {
        Line& line = m_box.m_store[i];
        // Only positive heights are reset; a negative one is kept for the layout to find.
        if (line.height > 0)
            line.height = 0;
        line.top = -1;
    }
    m_box.m_lastLineY = 0;
    m_box.m_currentLineHeight = 0;
    m_box.m_pictures.clear();
    m_box.zShowPictureList();
    m_box.m_nextReused = 0;
    // Lines are painted again from the top, so what was painted before goes first: a removed
    // last line would otherwise stay on the canvas.
    m_box.m_listPicture->SetBackColor(m_box.zGetColour(m_box.m_backColor));
    zPaintColumnBackgrounds(false, 0, m_box.HeightOf(m_box.m_listPicture));
    zDrawSeparators(m_box.m_listPicture, false, false);
    m_box.m_paintedHeight = 0;
    // Every line is laid out again, its cells worked out again after the number of columns
    // changed; only the lines the frame shows are drawn now.
    for (int i = 0; i < m_box.m_store.Count(); ++i) {
        // Cells split for another number of columns are stale, and they must be renewed before
        // zLayoutLine measures the line.
        if (m_box.m_store[i].cellsColumns != m_box.m_columns)
            m_box.zStoreCells(i);
    }
    // The member itself is the counter, so code called from zLayoutLine sees the line being laid
    // out as the current one.
    for (m_box.m_currentIndex = 0; m_box.m_currentIndex < m_box.m_store.Count(); ++m_box.m_currentIndex)
        m_box.zLayoutLine(m_box.m_currentIndex);
    m_box.m_topsInOrder = true;
    m_box.m_store.SetPlacesInOrder(true);
    m_box.zCheckIfNeedHorizScrollBar();
    if (m_box.m_store.Count() == 0)
        m_box.m_listPicture->SetCurrentY(-m_box.m_tppY);
    // Keeps the index inside a list that has become shorter: a saved 7 with 5 lines left becomes
    // 4, and an empty list gives -1.
    m_box.m_currentIndex = std::min(savedCurrent, m_box.m_store.Count() - 1);
    if (m_box.m_lastLineY > m_box.m_layout->m_windowHeight)
        m_box.m_vScroll->setEnabled(true);
    zRedrawSepLines();
    // The positions are restored only after the layout, when the new heights are known, and before
    // the painting that depends on them.
    m_box.m_hScroll->setValue(savedH);
    m_box.m_vScroll->setValue(savedV);
    zPaintShownLines();
}

// An empty list gets no header titles unless m_forceRedraw is up, as it is during Refresh.
// m_currentColumn is shared with zPrintOneTitle, so it has to name the right column before each
// call and goes back to 0 afterwards.
void SmartListBox::Painter::zPrintHeaders()
{
    TraceScope trace(&m_box, "zPrintHeaders", "");
    if (!m_forceRedraw && m_box.m_store.Count() == 0)
        return;
    m_box.EnsureColumns();
    zDrawHeaderFooter(m_box.m_headerPicture);
    for (m_currentColumn = 0; m_currentColumn < m_box.m_columns; ++m_currentColumn) {
        const QString& title = m_box.m_cols[static_cast<size_t>(m_currentColumn)].header;
        if (!title.isEmpty())
            zPrintOneTitle(m_box.m_headerPicture, title);
    }
    m_currentColumn = 0;
    zDrawSeparators(m_box.m_headerPicture, true, true);
    m_box.zShowArrow();
}

// Gathers many changes into one print: the first call posts a zero timer and later ones only keep
// m_footersPending up. Adding 500 lines before control returns to the event loop thus prints the
// footers once. With the box as the timer's context, nothing fires after the box is destroyed.
void SmartListBox::zFootersChanged()
{
    m_footersPending = true;
    if (m_footersPosted)
        return;
    m_footersPosted = true;
    QTimer::singleShot(0, this, [this] {
        // Lowered before printing, so a change made during the print can post a new timer.
        m_footersPosted = false;
        Guarded([this] { zPrintPendingFooters(); });
    });
}

// Does nothing if the footers were printed since the change, for example through FooterText.
// Footers without keywords do not depend on the lines and need no new print.
void SmartListBox::zPrintPendingFooters()
{
    if (!m_footersPending)
        return;
    m_footersPending = false;
    if (m_footersHaveKeywords)
        zPrintFooters();
}

// Unlike the headers, footers with keywords are printed for an empty list too, because their
// totals must then show that no lines are left.
void SmartListBox::Painter::zPrintFooters()
{
    TraceScope trace(&m_box, "zPrintFooters", "");
    m_box.m_footersPending = false;
    if (!m_forceRedraw && m_box.m_store.Count() == 0 && !m_box.m_footersHaveKeywords)
        return;
    m_box.EnsureColumns();
    zDrawHeaderFooter(m_box.m_footerPicture);
    for (m_currentColumn = 0; m_currentColumn < m_box.m_columns; ++m_currentColumn) {
        const QString text = zSubstituteKeyword(m_box.m_cols[static_cast<size_t>(m_currentColumn)].footer, m_currentColumn);
        // Stored even when empty, so FooterText never returns the text of an earlier print.
        m_box.m_cols[static_cast<size_t>(m_currentColumn)].footerShown = text;
        if (!text.isEmpty())
            zPrintOneTitle(m_box.m_footerPicture, text);
    }
    m_currentColumn = 0;
    zDrawSeparators(m_box.m_footerPicture, true, false);
}

// Reading may print first, hence the const_cast. A column out of range gives an empty string.
QString SmartListBox::FooterText(int column) const
{
    // What is read is what the strip shows once the pending totals are printed.
    auto* self = const_cast<SmartListBox*>(this);
    self->Guarded([self] { self->zPrintPendingFooters(); });
    return column >= 0 && static_cast<size_t>(column) < m_cols.size() ? m_cols[static_cast<size_t>(column)].footerShown : QString();
}

// The title is first drawn into the work area, which also yields its size and position, and then
// only that rectangle is copied to the strip. The caller must have set m_currentColumn.
void SmartListBox::Painter::zPrintOneTitle(PictureSurface* strip, const QString& title)
{
    TraceScope trace(&m_box, "zPrintOneTitle", " ", [&] { return strip->objectName() + QStringLiteral(": Column=%1; ").arg(m_currentColumn) + title; });
    if (title.isEmpty())
        return;
    m_box.EnsureColumns();
    m_currentForeColour = m_box.m_foreColor;
    int dataWidth = 0, textHeight = 0, startX = 0, workX = 0;
    // Two pixels down, clear of the two lines drawn along the footer's top edge.
    const int y = 2 * m_box.m_tppY;
    if (zPrintIntoWorkarea(-1, true, false, title, dataWidth, textHeight, startX, workX, y) && dataWidth > 0)
        strip->CopyFrom(*m_box.m_workArea, workX, 0, dataWidth, textHeight, startX, y);
}

void SmartListBox::Painter::zDrawHeaderFooter(PictureSurface* strip)
{
    TraceScope trace(&m_box, "zDrawHeaderFooter", " ", [&] { return strip->objectName(); });
    // The object name alone decides which strip this is; a footer renamed without "Footer" would
    // be placed at the top.
    const bool footer = strip->objectName().contains(QLatin1String("Footer"));
    const int width = m_box.WidthOf(m_box.m_listPicture);
    const int height = m_box.zGetHeaderFooterHeight(strip);
    zClearPictureBox(strip, 0x8000000Fu);
    const int frameHeight = m_box.HeightOf(m_box.m_pictureFrame);
    const int px = m_box.m_tppX;
    const int py = m_box.m_tppY;
    if (footer) {
        m_box.Place(strip, m_box.LeftOf(strip), frameHeight - height, width, height);
    } else {
        // The top line takes the first pixel row and the strip the rest. With a height of 300 and
        // 15 twips a pixel, the strip starts at 15 and is 285 high, still ending at 300.
        m_box.Place(m_box.m_headerTopLine, 0, 0, width, py);
        m_box.m_headerTopLine->SetBackColor(m_box.zGetColour(0x80000016u));
        m_box.m_headerTopLine->Line(0, 0, width, py, m_box.zGetColour(0x80000014u), true, true);
        m_box.m_headerTopLine->show();
        m_box.Place(strip, m_box.LeftOf(strip), py, width, height - py);
    }
    strip->show();
    strip->raise();
    // Measured after placing, because the header strip is one pixel lower than the height computed
    // above.
    const int w = m_box.WidthOf(strip);
    const int h = m_box.HeightOf(strip);
    auto fill = [&](int x1, int y1, int x2, int y2, uint32_t colour) { strip->Line(x1, y1, x2, y2, m_box.zGetColour(colour), true, true); };
    if (footer) {
        fill(0, 0, w, 0, 0x80000016u);
        fill(0, py, w, py, 0x80000014u);
    }
    fill(0, 0, 0, h - py, 0x80000016u);
    fill(px, 0, px, h - 2 * py, 0x80000014u);
    fill(0, h - 2 * py, w, h - 2 * py, 0x80000010u);
    fill(0, h - py, w, h - py, 0x80000015u);
    fill(w - px, 0, w - px, h - py, 0x80000015u);
    fill(w - 2 * px, 0, w - 2 * px, h, 0x80000010u);
    strip->SetForeColor(m_box.zGetColour(m_box.m_foreColor));
    m_box.zDescribeControlPosition(strip);
}

// Also raises m_footersHaveKeywords, which decides whether later line changes reprint the footers.
QString SmartListBox::Painter::zSubstituteKeyword(const QString& footer, int column)
{
    TraceScope trace(&m_box, "zSubstituteKeyword", " ", [&] { return QStringLiteral("Column=%1; ").arg(column) + footer; });
    const Slb::KeywordResult result = Slb::FooterWithTotals(footer, m_box.zColumnTotals(column));
    if (result.keywordFound)
        m_box.m_footersHaveKeywords = true;
    trace.Note([&] { return result.text; });
    return result.text;
}

// Returns cached totals, recounting all lines when the line count, the columns, the locale or a
// footer's need for numbers has changed. The reference points into m_totals and does not outlast
// the next recount.
const Slb::ColumnTotals& SmartListBox::zColumnTotals(int column)
{
    const auto readsNumbers = [this](size_t c) { return c < m_cols.size() && Slb::FooterReadsNumbers(m_cols[c].footer); };
    // Compares the number of lines, not their contents, so an edited line does not by itself cause
    // a recount here.
    bool current = m_totalsLines == m_store.Count() && m_totals.size() == static_cast<size_t>(m_columns) &&
                   m_numberFormat && m_numberFormat->name == QLocale().name();
    for (size_t c = 0; current && c < m_totals.size(); ++c)
        current = m_totals[c].numbers == readsNumbers(c);
    if (!current) {
        m_numberFormat = std::make_unique<Slb::NumberFormat>();
        m_totals.assign(static_cast<size_t>(std::max<int>(1, m_columns)), Slb::ColumnTotals{});
        for (size_t c = 0; c < m_totals.size(); ++c)
            m_totals[c].numbers = readsNumbers(c);
        // The loop has no step of its own: zCountNextLineInTotals advances m_totalsLines.
        for (m_totalsLines = 0; m_totalsLines < m_store.Count();)
            zCountNextLineInTotals();
    }
    return m_totals[static_cast<size_t>(std::clamp(column, 0, static_cast<int>(m_totals.size()) - 1))];
}

// Needs m_numberFormat set and m_totalsLines below the store's count.
void SmartListBox::zCountNextLineInTotals()
{
    const QString& cells = m_store.Cells(m_totalsLines);
    for (size_t c = 0; c < m_totals.size(); ++c)
        m_totals[c].Add(Slb::ColumnPart(cells, m_columns, static_cast<int>(c)), *m_numberFormat);
    ++m_totalsLines;
}

void SmartListBox::zCountAddedLineInTotals(int line)
{
    if (m_totalsLines < 0 || line != m_totalsLines || line != m_store.Count() - 1)
        zForgetTotals();
    else
        zCountNextLineInTotals();
}

void SmartListBox::Painter::zPrintHorizSeparator()
{
    TraceScope trace(&m_box, "zPrintHorizSeparator", " ", [&] { return QStringLiteral("LastLineY=%1").arg(m_box.m_lastLineY); });
    if (m_box.m_rowSeparatorWidth <= 0)
        return;
    // The end coordinates are included, hence one pixel less. At 15 twips a pixel, a width of 30
    // from 300 fills up to 315, which is two pixel rows, and the next line starts at 330.
    m_box.m_listPicture->Line(0, m_box.m_lastLineY, m_box.WidthOf(m_box.m_listPicture) - m_box.m_tppX, m_box.m_lastLineY + m_box.m_rowSeparatorWidth - m_box.m_tppY,
                        m_box.zGetColour(m_box.m_rowSeparatorColor), true, true);
    m_box.m_lastLineY += m_box.m_rowSeparatorWidth;
    m_box.m_paintedHeight = std::max(m_box.m_paintedHeight, m_box.m_lastLineY);
}

// Raises m_forceRedraw so that the header and footer strips are drawn even for an empty list.
void SmartListBox::Refresh()
{
    TraceScope trace(this, "Refresh", "");
    Guarded([&] {
        m_painter->m_forceRedraw = true;
        // The destructor lowers the flag on every way out, including an exception from the redraw.
        struct Lower
        {
            bool& flag;
            ~Lower() { flag = false; }
        } lower{m_painter->m_forceRedraw};
        zRedrawWholeList();
    });
}
