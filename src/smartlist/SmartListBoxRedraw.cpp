// The whole redraw of the smart list box, its header and footer strips, footer totals and row
// separators.
#include <QScrollBar>

#include "platform/win/PictureSurface.h"
#include "smartlist/SlbText.h"
#include "smartlist/SlbLayout.h"
#include "smartlist/SmartListBoxPrivate.h"

using namespace SlbDetail;

void SmartListBox::zRedrawWholeList()
{
    TraceScope trace(this, "zRedrawWholeList", "");
    SyncCanvas();
    m_belowLastStale = false;
    const int savedCurrent = m_currentIndex;
    const int savedH = m_hScroll->value();
    const int savedV = m_vScroll->value();
    m_repaintExisting = false;
    m_listTopIndex = 0;
    m_scrollEventsSuppressed = true;
    m_vScroll->setEnabled(false);
    m_vScroll->setValue(0);
    m_hScroll->setValue(0);
    m_scrollEventsSuppressed = false;
    zShowScrollInfo();
    if (m_headers)
        zPrintHeaders();
    if (m_footers)
        zPrintFooters();
    if (m_layout->m_windowHeight == 0)
        zCalcWindowHeight();
    for (int i = 0; i < m_store.Count(); ++i) {
        Line& line = m_store[i];
        if (line.height > 0)
            line.height = 0;
        line.top = -1;
    }
    m_lastLineY = 0;
    m_currentLineHeight = 0;
    m_pictures.clear();
    zShowPictureList();
    m_nextReused = 0;
    // Lines are painted again from the top, so what was painted before goes first: a removed
    // last line would otherwise stay on the canvas.
    m_listPicture->SetBackColor(zGetColour(m_backColor));
    zPaintColumnBackgrounds(false, 0, HeightOf(m_listPicture));
    zDrawSeparators(m_listPicture, false, false);
    m_paintedHeight = 0;
    // Every line is laid out again, its cells worked out again after the number of columns
    // changed; only the lines the frame shows are drawn now.
    for (int i = 0; i < m_store.Count(); ++i) {
        if (m_store[i].cellsColumns != m_columns)
            zStoreCells(i);
    }
    for (m_currentIndex = 0; m_currentIndex < m_store.Count(); ++m_currentIndex)
        zLayoutLine(m_currentIndex);
    m_topsInOrder = true;
    zCheckIfNeedHorizScrollBar();
    if (m_store.Count() == 0)
        m_listPicture->SetCurrentY(-m_tppY);
    m_currentIndex = std::min(savedCurrent, m_store.Count() - 1);
    if (m_lastLineY > m_layout->m_windowHeight)
        m_vScroll->setEnabled(true);
    zRedrawSepLines();
    m_hScroll->setValue(savedH);
    m_vScroll->setValue(savedV);
    zPaintShownLines();
}

void SmartListBox::zPrintHeaders()
{
    TraceScope trace(this, "zPrintHeaders", "");
    if (!m_forceRedraw && m_store.Count() == 0)
        return;
    EnsureColumns();
    zDrawHeaderFooter(m_headerPicture);
    for (m_currentColumn = 0; m_currentColumn < m_columns; ++m_currentColumn) {
        const QString& title = m_cols[static_cast<size_t>(m_currentColumn)].header;
        if (!title.isEmpty())
            zPrintOneTitle(m_headerPicture, title);
    }
    m_currentColumn = 0;
    zDrawSeparators(m_headerPicture, true, true);
    zShowArrow();
}

void SmartListBox::zPrintFooters()
{
    TraceScope trace(this, "zPrintFooters", "");
    if (!m_forceRedraw && m_store.Count() == 0 && !m_footersHaveKeywords)
        return;
    EnsureColumns();
    zDrawHeaderFooter(m_footerPicture);
    for (m_currentColumn = 0; m_currentColumn < m_columns; ++m_currentColumn) {
        const QString text = zSubstituteKeyword(m_cols[static_cast<size_t>(m_currentColumn)].footer, m_currentColumn);
        m_cols[static_cast<size_t>(m_currentColumn)].footerShown = text;
        if (!text.isEmpty())
            zPrintOneTitle(m_footerPicture, text);
    }
    m_currentColumn = 0;
    zDrawSeparators(m_footerPicture, true, false);
}

QString SmartListBox::FooterText(int column) const
{
    return column >= 0 && static_cast<size_t>(column) < m_cols.size() ? m_cols[static_cast<size_t>(column)].footerShown : QString();
}

void SmartListBox::zPrintOneTitle(PictureSurface* strip, const QString& title)
{
    TraceScope trace(this, "zPrintOneTitle", " ", [&] { return strip->objectName() + QStringLiteral(": Column=%1; ").arg(m_currentColumn) + title; });
    if (title.isEmpty())
        return;
    EnsureColumns();
    m_currentForeColour = m_foreColor;
    int dataWidth = 0, textHeight = 0, startX = 0, workX = 0;
    const int y = 2 * m_tppY;
    if (zPrintIntoWorkarea(-1, true, false, title, dataWidth, textHeight, startX, workX, y) && dataWidth > 0)
        strip->CopyFrom(*m_workArea, workX, 0, dataWidth, textHeight, startX, y);
}

void SmartListBox::zDrawHeaderFooter(PictureSurface* strip)
{
    TraceScope trace(this, "zDrawHeaderFooter", " ", [&] { return strip->objectName(); });
    const bool footer = strip->objectName().contains(QLatin1String("Footer"));
    const int width = WidthOf(m_listPicture);
    const int height = zGetHeaderFooterHeight(strip);
    zClearPictureBox(strip, 0x8000000Fu);
    const int frameHeight = HeightOf(m_pictureFrame);
    const int px = m_tppX;
    const int py = m_tppY;
    if (footer) {
        Place(strip, LeftOf(strip), frameHeight - height, width, height);
    } else {
        Place(m_headerTopLine, 0, 0, width, py);
        m_headerTopLine->SetBackColor(zGetColour(0x80000016u));
        m_headerTopLine->Line(0, 0, width, py, zGetColour(0x80000014u), true, true);
        m_headerTopLine->show();
        Place(strip, LeftOf(strip), py, width, height - py);
    }
    strip->show();
    strip->raise();
    const int w = WidthOf(strip);
    const int h = HeightOf(strip);
    auto fill = [&](int x1, int y1, int x2, int y2, uint32_t colour) { strip->Line(x1, y1, x2, y2, zGetColour(colour), true, true); };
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
    strip->SetForeColor(zGetColour(m_foreColor));
    zDescribeControlPosition(strip);
}

QString SmartListBox::zSubstituteKeyword(const QString& footer, int column)
{
    TraceScope trace(this, "zSubstituteKeyword", " ", [&] { return QStringLiteral("Column=%1; ").arg(column) + footer; });
    QStringList cells;
    cells.reserve(m_store.Count());
    for (int i = 0; i < m_store.Count(); ++i)
        cells.append(Slb::ColumnPart(m_store.WithCells(i).columnData, m_columns, column));
    const Slb::KeywordResult result = Slb::SubstituteKeyword(footer, cells);
    if (result.keywordFound)
        m_footersHaveKeywords = true;
    trace.Note([&] { return result.text; });
    return result.text;
}

void SmartListBox::zPrintHorizSeparator()
{
    TraceScope trace(this, "zPrintHorizSeparator", " ", [&] { return QStringLiteral("LastLineY=%1").arg(m_lastLineY); });
    if (m_rowSeparatorWidth <= 0)
        return;
    m_listPicture->Line(0, m_lastLineY, WidthOf(m_listPicture) - m_tppX, m_lastLineY + m_rowSeparatorWidth - m_tppY,
                        zGetColour(m_rowSeparatorColor), true, true);
    m_lastLineY += m_rowSeparatorWidth;
    m_paintedHeight = std::max(m_paintedHeight, m_lastLineY);
}

void SmartListBox::Refresh()
{
    TraceScope trace(this, "Refresh", "");
    Guarded([&] {
        m_forceRedraw = true;
        struct Lower
        {
            bool& flag;
            ~Lower() { flag = false; }
        } lower{m_forceRedraw};
        zRedrawWholeList();
    });
}
