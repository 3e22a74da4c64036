// Painting one line of the smart list box, and the work-area geometry of cells and titles.

#include "platform/win/PictureSurface.h"
#include "platform/win/Win32Gdi.h"
#include "smartlist/SlbLayout.h"
#include "smartlist/SlbPainter.h"
#include "smartlist/SlbText.h"
#include "smartlist/SlbVerticalBar.h"
#include "smartlist/SmartListBoxPrivate.h"

using namespace SlbDetail;

// ---- The painting part: the control's drawing members forward to it ----

void SmartListBox::zPrintLine(bool highlighted, int line) { m_painter->zPrintLine(highlighted, line); }
void SmartListBox::zPaintShownLines() { m_painter->zPaintShownLines(); }
int SmartListBox::zGetLineHeight(int line) { return m_painter->zGetLineHeight(line); }
void SmartListBox::zPaintLineBackground(int line, bool highlighted, int top, int height, int width) { m_painter->zPaintLineBackground(line, highlighted, top, height, width); }
void SmartListBox::zPaintColumnBackgrounds(bool highlighted, int top, int bottom) { m_painter->zPaintColumnBackgrounds(highlighted, top, bottom); }
void SmartListBox::zDrawCheckBox(int line, bool ticked) { m_painter->zDrawCheckBox(line, ticked); }
void SmartListBox::zPrintColumns(const QString& text, bool highlighted, int line) { m_painter->zPrintColumns(text, highlighted, line); }
void SmartListBox::zDrawSeparators(PictureSurface* box, bool want3D, bool itsHeader, int fromY, int toY) { m_painter->zDrawSeparators(box, want3D, itsHeader, fromY, toY); }
bool SmartListBox::zPrintIntoWorkarea(int line, bool isTitle, bool highlighted, const QString& text, int& dataWidth, int& textHeight, int& startX, int& workX, int posY) { return m_painter->zPrintIntoWorkarea(line, isTitle, highlighted, text, dataWidth, textHeight, startX, workX, posY); }
void SmartListBox::zGetDataX(int align, int& dataWidth, int maximumWidth, int& startX, int& workX, int minimumX) { m_painter->zGetDataX(align, dataWidth, maximumWidth, startX, workX, minimumX); }
void SmartListBox::zGetDataY(int align, int& textHeight, int maximumHeight, int& startY) { m_painter->zGetDataY(align, textHeight, maximumHeight, startY); }
void SmartListBox::zCheckWorkareaSize(const QString& text, int line) { m_painter->zCheckWorkareaSize(text, line); }
void SmartListBox::zClearPictureBox(PictureSurface* box, uint32_t backColour) { m_painter->zClearPictureBox(box, backColour); }
bool SmartListBox::zCheckWidth(int startX, int dataWidth) { return m_painter->zCheckWidth(startX, dataWidth); }
void SmartListBox::zRedrawSepLines() { m_painter->zRedrawSepLines(); }
void SmartListBox::zRedrawWholeList() { m_painter->zRedrawWholeList(); }
void SmartListBox::zPrintHeaders() { m_painter->zPrintHeaders(); }
void SmartListBox::zPrintFooters() { m_painter->zPrintFooters(); }
void SmartListBox::zPrintOneTitle(PictureSurface* strip, const QString& title) { m_painter->zPrintOneTitle(strip, title); }
void SmartListBox::zDrawHeaderFooter(PictureSurface* strip) { m_painter->zDrawHeaderFooter(strip); }
QString SmartListBox::zSubstituteKeyword(const QString& footer, int column) { return m_painter->zSubstituteKeyword(footer, column); }
void SmartListBox::zPrintHorizSeparator() { m_painter->zPrintHorizSeparator(); }

// The painter works on the list box it is given by reference and keeps its own state only for
// printing, so the box has to outlive it.
SmartListBox::Painter::Painter(SmartListBox& box) : m_box(box) {}

// Draws one stored line into the list canvas: places it if it has no top yet, grows the canvas,
// fills the background, then prints the text directly (one column) or cell by cell through
// zPrintColumns. The order matters, because later steps read the top, height and text start that
// earlier ones set. An index below zero or past the last line draws nothing.
void SmartListBox::Painter::zPrintLine(bool highlighted, int which)
{
    TraceScope trace(&m_box, "zPrintLine", " ", [&] { return QStringLiteral("WhichLine=%1").arg(which); });
    trace.Result([&] { return QStringLiteral("LastLineY=%1").arg(m_box.m_lastLineY); });
    // The request to reuse existing picture entries holds for one print. The destructor clears it
    // on each way out, including the early returns for a bad index, so the next line does not
    // overwrite entries by mistake.
    struct ClearFlag
    {
        bool& flag;
        ~ClearFlag() { flag = false; }
    } clearFlag{m_repaintExisting};
    if (which < 0)
        trace.Line([] { return QStringLiteral("Bypassed because List Index is negative"); });
    if (which < 0 || which >= m_box.m_store.Count())
        return;
    m_box.SyncCanvas();
    m_box.m_picturesInLine = 0;
    m_box.m_lineHasPictures = false;
    m_printedLine = which;
    // A height of zero stands for not yet calculated, so the window height is worked out on the
    // first print that finds it so.
    if (m_box.m_layout->m_windowHeight == 0)
        m_box.zCalcWindowHeight();
    // Finds the first picture entry that belongs to this line. When an existing line is repainted,
    // its pictures take over the entries from here on instead of adding new ones. If the line has
    // no entry the index stays 0.
    m_box.m_nextReused = 0;
    for (size_t i = 0; i < m_box.m_pictures.size(); ++i) {
        if (m_box.m_pictures[i].line == which) {
            m_box.m_nextReused = static_cast<int>(i);
            break;
        }
    }
    Line& line = m_box.m_store[which];
    // A negative top marks a line that has no place yet. It goes directly below what has been laid
    // out so far; a line that already has a top is redrawn where it was.
    if (line.top < 0)
        line.top = m_box.m_paintedHeight;
    m_box.m_lastLineY = line.top;
    m_box.m_listPicture->SetCurrentY(m_box.m_lastLineY);
    m_box.m_currentLineHeight = zGetLineHeight(which);
    m_box.zSetFont(m_box.m_listPicture, which);

    // The space taken by a line includes two row separator widths. With top 0, height 240 and a
    // separator of 15, the bottom is 270, and that becomes the top of the next line without a
    // place.
    const int bottom = m_box.m_lastLineY + m_box.m_currentLineHeight + (m_box.m_rowSeparatorWidth > 0 ? 2 * m_box.m_rowSeparatorWidth : 0);
    m_box.m_paintedHeight = std::max(m_box.m_paintedHeight, bottom);
    // The canvas has to reach the line's bottom before anything is painted there. Since this may
    // resize the list surface, SyncCanvas is called a second time after it.
    m_box.zGrowCanvas(bottom);
    m_box.SyncCanvas();
    line.painted = true;
    const QString text = line.text;
    const int width = m_box.WidthOf(m_box.m_listPicture);
    zPaintLineBackground(which, highlighted, m_box.m_lastLineY, m_box.m_currentLineHeight, width);
    if (!line.enabled)
        m_box.zSetFColour(m_box.m_listPicture, 0x80000011u);
    else if (highlighted)
        m_box.zSetFColour(m_box.m_listPicture, 0x8000000Eu);
    else
        m_box.zSetFColour(m_box.m_listPicture, line.foreColor);
    // The same choice as above, kept for the printing code: disabled wins over highlighted,
    // highlighted over the line's own colour, and a line without a colour takes the list's. With
    // several columns zPrintColumns replaces this value for each cell.
    m_currentForeColour = line.enabled ? (highlighted ? 0x8000000Eu : (line.foreColor == kNoColour ? m_box.m_foreColor : line.foreColor))
                                       : 0x80000011u;
    m_box.m_listPicture->SetCurrentX(m_box.m_leftMargin);
    // Drawing the check box also sets m_textStartX to a point right of the box, so it has to come
    // before the print position is taken from that field below.
    if (m_box.m_style == 1)
        zDrawCheckBox(which, line.selected);
    m_box.m_listPicture->SetCurrentX(m_box.m_textStartX);
    m_box.m_listPicture->SetCurrentY(m_box.m_lastLineY);

    // With one column the text is printed straight into the list and the work area is not copied
    // from. The width must be known before printing, since right and centre alignment depend on
    // it, hence a measuring pass first.
    if (m_box.m_columns <= 1) {
        m_currentColumn = 0;
        m_box.m_store[which].columnData = text;
        m_box.m_store[which].cellsStale = false;
        m_box.m_store[which].cellsColumns = m_box.m_columns;
        int textHeight = 0;
        int w = 0;
        // Measuring makes no picture entries: the entries come from the print into the list.
        const size_t before = m_box.m_pictures.size();
        // Measuring runs through the same picture handling as printing, so both the number of
        // entries and the reuse index are put back afterwards. Otherwise the real print would
        // start at the wrong entry.
        const int reuseBefore = m_box.m_nextReused;
        m_box.zGetDataWidth(which, highlighted, text, 0, textHeight, false, w);
        m_box.m_pictures.resize(before);
        m_box.m_nextReused = reuseBefore;
        m_box.zSetFont(m_box.m_listPicture, which);
        // This may widen the canvas, so the surface width used for alignment is read after it.
        zCheckWidth(0, w);
        const int surfaceWidth = m_box.WidthOf(m_box.m_listPicture);
        // Example with a surface of 3000, text of 1000 and a text start of 60: right alignment
        // starts at 3000 - 1000 - 60 = 1940, centre at (3000 - 1000) / 2 = 1000. Left alignment
        // keeps the position set earlier.
        if (m_box.m_alignment == 1)
            m_box.m_listPicture->SetCurrentX(surfaceWidth - w - m_box.m_textStartX);
        else if (m_box.m_alignment == 2)
            m_box.m_listPicture->SetCurrentX((surfaceWidth - w) / 2);
        // Marks where this line's picture entries begin. On a repaint they are the reused ones,
        // counted by m_nextReused; otherwise they are appended at the end of the list. The
        // matching end is taken the same way after printing.
        const size_t first = m_repaintExisting ? static_cast<size_t>(m_box.m_nextReused) : m_box.m_pictures.size();
        bool italicUsed = false;
        m_box.zPrintDecode(text, m_box.m_listPicture, highlighted, true, !line.enabled, 0, italicUsed, textHeight, false);
        // The list width is the widest line printed so far; a shorter line does not reduce it.
        m_box.m_layout->m_listWidth = std::max(m_box.m_layout->m_listWidth, w);
        // Pictures printed straight into the list: their rectangles are the line's own.
        const size_t last = m_repaintExisting ? static_cast<size_t>(m_box.m_nextReused) : m_box.m_pictures.size();
        for (size_t i = first; i < last && i < m_box.m_pictures.size(); ++i) {
            PictureEntry& entry = m_box.m_pictures[i];
            // Printing straight into the list gave canvas positions. The line's top is taken off
            // first, because zPictureAdjust is handed that top as a separate argument.
            entry.fromY -= line.top;
            entry.toY -= line.top;
            m_box.zPictureAdjust(which, entry, 0, surfaceWidth, 0, line.top);
        }
    } else {
        zPrintColumns(text, highlighted, which);
    }
    m_box.zCheckIfNeedHorizScrollBar();
    m_box.m_listPicture->SetCurrentX(0);
    m_box.m_listPicture->SetCurrentY(m_box.m_lastLineY + m_box.m_listPicture->TextHeight(QStringLiteral("A")));
    // The height is read from the store again, not from m_currentLineHeight, because zPrintColumns
    // may have raised it for a tall cell. It is negative for an exact height set by the user,
    // hence the absolute value.
    m_box.m_lastLineY = std::abs(m_box.m_store[which].height) + m_box.m_store[which].top + m_box.m_rowSeparatorWidth;
    m_box.zShowLineList(which);
    // The separators through the line and the row separators above and below it (drawn over the
    // one above, as a full-height separator drawn now would be); the last line's go on down to
    // the bottom of the canvas.
    if (m_box.m_columns >= 2) {
        const Line& drawn = m_box.m_store[which];
        // With top 270, height 240 and a row separator of 15, rows is 30 and the column separators
        // are drawn from 240 to 540, so they also cross the row separators on both sides of the
        // line.
        const int rows = 2 * std::max(0, static_cast<int>(m_box.m_rowSeparatorWidth));
        const int below = which == m_box.m_store.Count() - 1 ? m_box.HeightOf(m_box.m_listPicture) : drawn.top + std::abs(drawn.height) + rows;
        zDrawSeparators(m_box.m_listPicture, false, false, std::max(0, drawn.top - rows), below);
    }
    if (m_box.m_rowSeparatorWidth > 0)
        zPrintHorizSeparator();
    m_box.zCheckIfNeedVertScrollBar();
    if (!m_repaintExisting && m_box.m_lineHasPictures)
        m_box.zShowPictureSeparator();
}

// Makes the list canvas at least as high as bottom and does nothing if it already is, so the
// canvas is not shrunk here. Position and width stay as they are.
void SmartListBox::zGrowCanvas(int bottom)
{
    if (bottom <= HeightOf(m_listPicture))
        return;
    Place(m_listPicture, LeftOf(m_listPicture), TopOf(m_listPicture), WidthOf(m_listPicture), bottom);
    zCheckIfNeedVertScrollBar();
    // A scroll bar standing at its end is moved on by one along with its maximum, so it stays at
    // the end as the list grows. The maximum goes up before the value so that the new value lies
    // within the range.
    if (m_vScroll->Value() == m_vScroll->maximum()) {
        SetVerticalMaximum(m_vScroll->Value() + 1);
        SetVerticalValue(m_vScroll->Value() + 1);
    }
}

// Gives a line its top and height and reserves its room on the canvas without drawing it. It
// mirrors the bookkeeping of zPrintLine, so the two must agree on how much space a line takes. The
// index is not checked here.
void SmartListBox::zLayoutLine(int which)
{
    Line& line = m_store[which];
    if (line.top < 0)
        line.top = m_paintedHeight;
    // This is what makes zPaintShownLines draw the line once it comes into view.
    line.painted = false;
    const int height = zGetLineHeight(which);
    const int bottom = line.top + height + (m_rowSeparatorWidth > 0 ? 2 * m_rowSeparatorWidth : 0);
    m_paintedHeight = std::max(m_paintedHeight, bottom);
    // As after drawing the line and the row separator under it.
    m_lastLineY = line.top + height + 2 * std::max(0, static_cast<int>(m_rowSeparatorWidth));
    zGrowCanvas(bottom);
    zCheckIfNeedVertScrollBar();
    zShowLineList(which);
}

// Fills in a line's cell text and checks its picture references without drawing, so that a line
// that is only laid out still reports bad markup. The result for several columns is the text with
// enough tabs for one cell per column.
void SmartListBox::zStoreCells(int which)
{
    Line& line = m_store[which];
    const QString& text = line.text;
    // Records the column count that this cell data was made for, as zPrintLine and zPrintColumns
    // also do.
    line.cellsColumns = m_columns;
    if (m_columns <= 1) {
        // Pictures are checked now, as drawing would; the plain text waits until it is read.
        zCheckCellMarkup(text);
        // Text without "<" has no markup, so it serves as the cell data as it stands. Text with
        // "<" is marked stale and its cell data left empty.
        line.cellsStale = text.contains(QLatin1Char('<'));
        line.columnData = line.cellsStale ? QString() : text;
        return;
    }
    // The cells split at tabs, the last taking the rest; missing cells are empty. A cell in a
    // column narrower than its margins is not drawn, so its markup is not read.
    int tabs = 0;
    qsizetype p = 0;
    const qsizetype n = text.size();
    // p may equal n: that is the empty cell after a tab at the very end. Empty text skips the loop
    // altogether.
    for (int c = 0; c < m_columns && p <= n && n > 0; ++c) {
        const bool last = c == m_columns - 1;
        // The cell's tab (-1 for the last cell, or when no tab follows) and whether a "<" is in it,
        // in one pass over its characters.
        qsizetype tab = -1;
        bool tagged = false;
        for (qsizetype i = p; i < n; ++i) {
            const char16_t u = text[i].unicode();
            // In the last column a tab does not end the cell, so fields beyond the column count
            // stay part of it.
            if (u == u'\t' && !last) {
                tab = i;
                break;
            }
            tagged = tagged || u == u'<';
        }
        if (tab >= 0)
            ++tabs;
        const Column& column = m_cols[static_cast<size_t>(c)];
        // These margins must match the ones zPrintIntoWorkarea takes off the column width, or
        // markup would be checked in cells that are not drawn, or missed in cells that are. With a
        // separator of 30 and 15 twips per pixel the first column gives 15 + 60 + 30 = 105, the
        // others 30 + 60 + 60 = 150.
        const int margins = c == 0 ? m_colSeparatorWidth / 2 + 4 * m_tppX + (m_colSeparatorWidth > 0 ? 2 * m_tppX : 0)
                                   : m_colSeparatorWidth + 4 * m_tppX + (m_colSeparatorWidth > 0 ? 4 * m_tppX : 0);
        if (column.width - margins >= 0 && tagged) {
            QString shown = tab < 0 ? text.mid(p) : text.mid(p, tab - p);
            // The same replacement as in zPrintColumns, so the check sees the text that will be
            // printed.
            if (last)
                shown.replace(QLatin1Char('\t'), QLatin1Char('|'));
            zCheckCellMarkup(shown);
        }
        if (tab < 0)
            break;
        p = tab + 1;
    }
    line.cellsStale = false;
    line.columnData = text;
    // Adds the tabs for the missing cells. For "a", tab, and three columns, one tab was counted,
    // so one more is added and the text holds three cells, two of them empty.
    if (!text.isEmpty() && tabs < m_columns - 1)
        line.columnData += QString(m_columns - 1 - tabs, QLatin1Char('\t'));
}

// Checks the picture references in one cell and raises an error for a reference that is not
// closed, cannot be parsed, names no known picture, or is used while no pictures are stored. Other
// markup passes without comment.
void SmartListBox::zCheckCellMarkup(const QString& cell)
{
    // Most cells have no picture: their "<" are looked at, not their every letter.
    const auto picture = [&cell] {
        for (qsizetype p = cell.indexOf(QLatin1Char('<')); p >= 0; p = cell.indexOf(QLatin1Char('<'), p + 1)) {
            // The test is for a capital P only, and the length check comes first so that a "<"
            // near the end of the cell does not read past it.
            if (p + 2 < cell.size() && cell[p + 1] == QLatin1Char('P') && cell[p + 2] == QLatin1Char('>'))
                return true;
        }
        return false;
    };
    if (!picture())
        return;
    // The scanner is built only for cells that passed the quick test above.
    Slb::TagScanner tags(cell);
    for (qsizetype p = cell.indexOf(QLatin1Char('<')); p >= 0;) {
        const Slb::Tag tag = tags.Match(static_cast<int>(p), false);
        if (tag.kind == Slb::Tag::PictureUnclosed)
            zRaise(15, QStringLiteral("[SLB] Syntax error in picture reference: ") + tag.reference);
        if (tag.kind == Slb::Tag::Picture) {
            if (m_images.empty())
                zRaise(19, QStringLiteral("[SLB] Picture reference but no pictures stored!"));
            const Slb::PictureReference ref = Slb::ParsePictureReference(tag.reference);
            if (ref.error)
                zRaise(ref.error, ref.errorText);
            // A reference names its picture either by key or by position. The one not used is
            // passed as an empty key or as -1.
            if (!FindImage(ref.byKey ? ref.key : QString(), ref.byKey ? -1 : ref.position))
                zRaise(16, QStringLiteral("[SLB] Invalid picture key: ") + (ref.byKey ? ref.key : QString::number(ref.position)));
        }
        // After a recognised tag the search goes on behind it, so a "<" inside its reference is
        // not taken for a new tag. A "<" that starts no tag is stepped over by one character.
        p = cell.indexOf(QLatin1Char('<'), tag.kind == Slb::Tag::None ? p + 1 : tag.next);
    }
}


// Returns the top and bottom of the visible part in canvas coordinates. With a frame of 3000, a
// header strip of 300, no footer and the list moved up to -900, the band runs from 300 + 900 =
// 1200 to 3000 + 900 = 3900, or to the canvas bottom if that is less.
std::pair<int, int> SmartListBox::ShownBand() const
{
    // The part of the canvas between the header and footer strips.
    const int windowTop = m_headers ? m_layout->m_headerFooterHeight : 0;
    const int windowBottom = HeightOf(m_pictureFrame) - (m_footers ? m_layout->m_headerFooterHeight : 0);
    const int top = std::max(0, windowTop - TopOf(m_listPicture));
    const int bottom = std::min(HeightOf(m_listPicture), windowBottom - TopOf(m_listPicture));
    return {top, bottom};
}

// Tells whether some part of the line, with one row separator below it, lies in the visible band.
// A line that merely touches an edge of the band does not count. The index must be valid.
bool SmartListBox::LineShown(int which) const
{
    const Line& line = m_store[which];
    const auto [top, bottom] = ShownBand();
    return line.top < bottom && line.top + std::abs(line.height) + m_rowSeparatorWidth > top;
}

// Draws the lines that are in view but not painted yet, which is how lines placed by zLayoutLine
// get their picture. Lines already painted are skipped, so repeated calls while scrolling cost
// little.
void SmartListBox::Painter::zPaintShownLines()
{
    // Printing can resize the canvas and move the scroll bar, so a call that arrives while lines
    // are being painted returns at once instead of starting a second pass.
    if (m_paintingShown || m_box.m_store.Count() == 0)
        return;
    m_paintingShown = true;
    // Drawing a line moves the print position and the last line's Y; what the list was doing
    // stays as it was.
    const int lastLineY = m_box.m_lastLineY;
    const int current = m_box.m_currentIndex;
    const int column = m_currentColumn;
    // Puts the saved values back and lifts the guard when the method is left, whichever way that
    // happens.
    struct Restore
    {
        Painter* painter;
        int lastLineY, current, column;
        ~Restore()
        {
            painter->m_box.m_lastLineY = lastLineY;
            painter->m_box.m_currentIndex = current;
            painter->m_currentColumn = column;
            painter->m_paintingShown = false;
        }
    } restore{this, lastLineY, current, column};
    // The canvas is rasterised in bands of whole tiles, so every line of a tile that shows is
    // drawn before the tile is rasterised: scrolling on within the tile then draws nothing.
    const int tile = SurfaceTiles::kBandHeight * m_box.m_tppY;
    const auto [shownTop, shownBottom] = m_box.ShownBand();
    // The band is widened outwards to tile borders. With a tile of 3840 twips, a band from 5000 to
    // 9000 becomes 3840 to 11520.
    const int top = shownTop / tile * tile;
    const int bottom = (shownBottom + tile - 1) / tile * tile;
    // This has to run before the loop: zRedrawSepLines starts from m_lastLineY, and printing lines
    // changes that value.
    if (m_belowLastStale)
        zRedrawSepLines();
    // True for a line that ends at or above the top of the band, which therefore needs no drawing.
    const auto below = [&](const Line& line) { return line.top + std::abs(line.height) + m_box.m_rowSeparatorWidth <= top; };
    // If tops rise with the index, the store can supply the starting line and the loop can stop at
    // the first line past the band. Otherwise the whole list is walked and each line is tested by
    // itself.
    const int first = m_box.m_topsInOrder ? m_box.m_store.FirstReachingBelow(top, m_box.m_rowSeparatorWidth) : 0;
    for (int i = first; i < m_box.m_store.Count(); ++i) {
        const Line& line = m_box.m_store[i];
        if (m_box.m_topsInOrder && line.top >= bottom)
            break;
        if (line.painted || line.top >= bottom || below(line))
            continue;
        // The current index follows the line being printed for the length of the print; the
        // Restore object puts the real one back.
        m_box.m_currentIndex = i;
        // These lines are drawn anew, so their pictures are added as new entries rather than
        // written over existing ones.
        m_repaintExisting = false;
        // Selection shows as a highlight only in style 0. In style 1 zPrintLine shows it as a tick
        // in the check box.
        zPrintLine(m_box.m_style == 0 && line.selected, i);
    }
}

// Returns the line's height in twips as a positive number. The stored sign tells its origin:
// negative is an exact height set by the user and is left alone, zero is not measured yet,
// positive was measured. A stored -300 thus returns 300.
int SmartListBox::Painter::zGetLineHeight(int which)
{
    TraceScope trace(&m_box, "zGetLineHeight", " ", [&] { return QStringLiteral("WhichLine=%1").arg(which); });
    Line& line = m_box.m_store[which];
    if (line.height >= 0) {
        // A height that is not fixed is measured from the line's font on each call, plus the
        // padding, and capped at 32767 so that it fits the 16-bit field. This also replaces a
        // height that zPrintColumns had raised for a tall cell, until that cell is printed again.
        const auto measured = static_cast<int16_t>(std::min(32767, RoundEven(m_box.FontHeight(line.fontName, line.fontSize, line.bold, line.italic, line.underline) + m_box.m_linePadding)));
        // A line measured again at another height no longer ends where its layout put it.
        if (line.height > 0 && line.height != measured)
            m_box.m_store.SetPlacesInOrder(false);
        line.height = measured;
    }
    const int height = std::abs(line.height);
    trace.Note([&] { return QStringLiteral("Height=%1").arg(height); });
    return height;
}

// Chooses what lies behind a line. With one column it is the highlight colour or the line's
// colour. With several, a line with its own back colour uses that even when highlighted, and other
// lines are painted column by column.
void SmartListBox::Painter::zPaintLineBackground(int which, bool highlighted, int top, int height, int width)
{
    TraceScope trace(&m_box, "zPaintLineBackground", " ", [&] { return QStringLiteral("WhichLine=%1; Top=%2; Height=%3; Width=%4").arg(which).arg(top).arg(height).arg(width); });
    const Line& line = m_box.m_store[which];
    if (m_box.m_columns <= 1) {
        // The highlight begins one pixel left of the text, so the strip further left, where the
        // check box goes, is not filled with it.
        if (highlighted)
            m_box.m_listPicture->Line(m_box.m_textStartX - m_box.m_tppX, top, width, top + height, m_box.zGetColour(0x8000000Du), true, true);
        else
            m_box.m_listPicture->Line(0, top, width, top + height, m_box.zGetColour(line.backColor), true, true);
    } else if (line.hasBackColor) {
        m_box.m_listPicture->Line(0, top, width, top + height, m_box.zGetColour(line.backColor), true, true);
    } else {
        zPaintColumnBackgrounds(highlighted, top, top + height);
    }
}

// Fills the given band with the colours of the columns, highlighted or plain. It does nothing with
// one column or when no columns are defined.
void SmartListBox::Painter::zPaintColumnBackgrounds(bool highlighted, int top, int bottom)
{
    TraceScope trace(&m_box, "zPaintColumnBackgrounds", " ", [&] { return QStringLiteral("Top=%1; Bottom=%2").arg(top).arg(bottom); });
    if (m_box.m_columns <= 1 || m_box.m_cols.empty())
        return;
    int end = 0;
    uint32_t colour = 0;
    for (int c = 0; c < m_box.m_columns && static_cast<size_t>(c) < m_box.m_cols.size(); ++c) {
        const Column& column = m_box.m_cols[static_cast<size_t>(c)];
        colour = highlighted ? column.hiliteBackColor : column.backColor;
        end = column.start + column.width;
        m_box.m_listPicture->Line(column.start, top, end, bottom, m_box.zGetColour(colour), true, true);
        if (m_box.m_debugFlag && !m_box.m_headers)
            m_box.zDebugPrintInPicture(m_box.m_listPicture, column.start + column.width / 2, top,
                                 QStringLiteral("S=%1 W=%2").arg(column.start).arg(column.width), end);
    }
    // After the loop, end and colour still belong to the last column, so the space to its right is
    // filled in that column's colour up to the canvas edge.
    if (end < m_box.WidthOf(m_box.m_listPicture))
        m_box.m_listPicture->Line(end, top, m_box.WidthOf(m_box.m_listPicture), bottom, m_box.zGetColour(colour), true, true);
}

// Draws the check box of a line and sets m_textStartX, which zPrintLine then uses as the start of
// the text. The line must already have its top and height.
void SmartListBox::Painter::zDrawCheckBox(int which, bool ticked)
{
    TraceScope trace(&m_box, "zDrawCheckBox", " ", [&] { return QStringLiteral("WhichLine=%1; Ticked=").arg(which) + TraceText(ticked); });
    const Line& line = m_box.m_store[which];
    const int s = RoundEven(0.75 * m_box.m_listPicture->TextHeight(QStringLiteral("A")));
    const int m = m_box.m_leftMargin;
    const int t = RoundEven(((std::abs(line.height) - s) / 2) * 0.66 + line.top);
    m_box.m_checkBoxSize = s;
    m_box.m_checkBoxRight = s + m;
    m_box.m_listPicture->Line(m, t, m + s, t + s, m_box.ResolvedFore(line.foreColor), true, false);
    if (line.enabled) {
        // The filling is inset by one pixel on each side so that the outline just drawn stays
        // visible.
        m_box.m_listPicture->Line(m + m_box.m_tppX, t + m_box.m_tppY, m + s - m_box.m_tppX, t + s - m_box.m_tppY, m_box.zGetColour(line.backColor), true, true);
        if (ticked) {
            const QColor cross = m_box.ResolvedFore(line.foreColor);
            m_box.m_listPicture->Line(m, t, m + s, t + s, cross);
            m_box.m_listPicture->Line(m, t + s, m + s, t, cross);
        }
    } else {
        // A disabled line gets a box filled with the disabled colour and no cross, even if it is
        // ticked.
        m_box.m_listPicture->Line(m + m_box.m_tppX, t + m_box.m_tppY, m + s - m_box.m_tppX, t + s - m_box.m_tppY, m_box.zGetColour(0x80000011u), true, true);
    }
    // Leaves two margins and half a box width for spacing. With a margin of 30 and a box of 180
    // the text starts at 60 + 270 = 330, while the box ends at 210.
    m_box.m_textStartX = RoundEven(2 * m + 1.5 * s);
    m_box.m_listPicture->SetCurrentX(m_box.m_textStartX);
}

// Splits the text at tabs and prints one cell per column: the cell is stored, prepared in the work
// area by zPrintIntoWorkarea and copied to its place in the list. The line's cell data is emptied
// first and rebuilt on the way. Empty text prints no cells.
void SmartListBox::Painter::zPrintColumns(const QString& text, bool highlighted, int which)
{
    TraceScope trace(&m_box, "zPrintColumns", " ", [&] { return QStringLiteral("WhichLine=%1; ").arg(which) + Slb::ShowControlChars(text); });
    m_currentColumn = 0;
    m_box.m_store[which].columnData.clear();
    m_box.m_store[which].cellsStale = false;
    m_box.m_store[which].cellsColumns = m_box.m_columns;
    const int n = static_cast<int>(text.size());
    int p = 0;
    while (p < n) {
        Line& line = m_box.m_store[which];
        // The text colour is chosen per cell: disabled first, then the line's own colour, then the
        // column's, then a fixed default.
        if (!line.enabled)
            m_currentForeColour = 0x80000011u;
        else if (line.foreColor != kNoColour)
            m_currentForeColour = line.foreColor;
        else if (m_box.m_cols[static_cast<size_t>(m_currentColumn)].foreColor != kNoColour)
            m_currentForeColour = m_box.m_cols[static_cast<size_t>(m_currentColumn)].foreColor;
        else
            m_currentForeColour = 0x80000008u;
        const bool last = m_currentColumn == m_box.m_columns - 1;
        const int tab = last ? -1 : static_cast<int>(text.indexOf(QLatin1Char('\t'), p));
        QString cell = tab < 0 ? text.mid(p) : text.mid(p, tab - p);
        // The cell is stored before its tabs are replaced. With three columns and the fields A, B,
        // C, D, the last cell is stored as C, tab, D but printed as "C|D".
        m_box.zPutColumnData(which, m_currentColumn, cell);
        // Fields past the last column print in the last column, their tabs shown as "|".
        if (last)
            cell.replace(QLatin1Char('\t'), QLatin1Char('|'));
        int dataWidth = 0, textHeight = 0, startX = 0, workX = 0;
        m_box.m_listPicture->SetCurrentY(line.top);
        const bool drawn = zPrintIntoWorkarea(which, false, highlighted, cell, dataWidth, textHeight, startX, workX, line.top);
        Line& painted = m_box.m_store[which];
        // A cell taller than the line raises a measured height, and the places are marked as out
        // of order because the line now ends lower than its layout said. An exact height is
        // negative, so it stays as it is and the copy below cuts the cell to it.
        if (painted.height >= 0 && textHeight > painted.height) {
            painted.height = static_cast<int16_t>(textHeight);
            m_box.m_store.SetPlacesInOrder(false);
        }
        // A column narrower than its margins draws nothing, so nothing is copied: the work area
        // still holds the previous cell.
        if (drawn && dataWidth > 0)
            m_box.m_listPicture->CopyFrom(*m_box.m_workArea, workX, 0, dataWidth, std::abs(painted.height), startX, painted.top);
        if (m_box.m_debugFlag) {
            const Column& column = m_box.m_cols[static_cast<size_t>(m_currentColumn)];
            m_box.zDebugPrintInPicture(m_box.m_listPicture, column.start, painted.top + std::abs(painted.height) / 2,
                                 QStringLiteral("S=%1 W=%2 H=%3 V=%4").arg(column.start).arg(column.width)
                                     .arg(column.alignHoriz).arg(column.alignVert),
                                 column.start + column.width);
        }
        if (tab < 0)
            break;
        p = tab + 1;
        ++m_currentColumn;
    }
}

// Draws the vertical lines between columns, either as four shaded lines side by side (3D) or as
// one bar in the separator colour. For the plain bar, fromY and toY limit the drawing to a band;
// if fromY is not less than toY, the full height is drawn. Nothing is drawn without a separator
// width or columns.
void SmartListBox::Painter::zDrawSeparators(PictureSurface* box, bool want3D, bool itsHeader, int fromY, int toY)
{
    TraceScope trace(&m_box, "zDrawSeparators", " ", [&] { return box->objectName() + QStringLiteral(": 3D=") + TraceText(want3D); });
    const int w = m_box.m_colSeparatorWidth;
    if (w <= 0 || m_box.m_cols.empty())
        return;
    const int h = static_cast<int>(box->ScaleHeight());
    const int y0 = itsHeader ? 0 : m_box.m_tppY;
    auto vline = [&](int x, int top, int bottom, uint32_t colour) { box->Line(x, top, x, bottom, m_box.zGetColour(colour), true, true); };
    // Starts at column 1, since a separator belongs to the left edge of its column and the first
    // column needs none.
    for (int c = 1; c < m_box.m_columns && static_cast<size_t>(c) < m_box.m_cols.size(); ++c) {
        int x = m_box.m_cols[static_cast<size_t>(c)].start;
        if (x <= 0)
            continue;
        if (want3D) {
            vline(x - m_box.m_tppX, y0, h, 0x80000010u);
            vline(x, 0, h, 0x80000015u);
            vline(x + m_box.m_tppX, 0, h - m_box.m_tppY, 0x80000016u);
            vline(x + 2 * m_box.m_tppX, m_box.m_tppY, h - 2 * m_box.m_tppY, 0x80000014u);
        } else {
            // A bar wider than one pixel is centred on the column's start. With a width of 45 and
            // a start of 3000 it begins at 3000 - 22 = 2978.
            if (w > m_box.m_tppX)
                x -= w / 2;
            if (fromY < toY)
                box->Line(x, fromY, x + w - m_box.m_tppX, std::min(h, toY), m_box.zGetColour(m_box.m_colSeparatorColor), true, true);
            else
                box->Line(x, 0, x + w - m_box.m_tppX, h, m_box.zGetColour(m_box.m_colSeparatorColor), true, true);
        }
    }
    // In 3D the right edge of the last column is closed too, with the first two of the four lines.
    if (want3D) {
        const Column& last = m_box.m_cols[static_cast<size_t>(std::min<int>(m_box.m_columns, static_cast<int>(m_box.m_cols.size())) - 1)];
        const int x = last.start + last.width;
        if (x > 0) {
            vline(x - m_box.m_tppX, y0, h, 0x80000010u);
            vline(x, 0, h, 0x80000015u);
        }
    }
}

// Prepares one cell or title in the work area and works out where it goes. On true, dataWidth is
// the width to copy, workX the left edge in the work area and startX the place on the canvas. On
// false the column is narrower than its margins and there is nothing to copy. The caller sets
// m_currentColumn first, and it must be a valid column.
bool SmartListBox::Painter::zPrintIntoWorkarea(int which, bool isTitle, bool highlighted, const QString& text, int& dataWidth,
                                      int& textHeight, int& startX, int& workX, int posY)
{
    TraceScope trace(&m_box, "zPrintIntoWorkarea", " ", [&] { return QStringLiteral("WhichLine=%1; ").arg(which) + Slb::ShowControlChars(text); });
    if (trace.On()) {
        m_box.zTrace(isTitle ? QStringLiteral("It's a title") : QStringLiteral("It's not a title"));
        const int stored = which >= 0 && static_cast<size_t>(which) < m_box.m_store.Slots() ? m_box.m_store[which].height : 0;
        if (stored < 0)
            m_box.zTrace(QStringLiteral("User has specified exact line height=%1").arg(-stored));
        else if (stored == 0)
            m_box.zTrace(QStringLiteral("Line height is not known yet; assuming %1").arg(m_box.m_currentLineHeight));
    }
    const int px = m_box.m_tppX;
    const Column& column = m_box.m_cols[static_cast<size_t>(m_currentColumn)];
    const int firstColumnX = 2 * px;
    int minimumX = firstColumnX;
    int maximumWidth = 0;
    if (m_box.m_columns <= 1) {
        maximumWidth = m_box.WidthOf(m_box.m_listPicture);
    } else if (m_currentColumn == 0) {
        // With a width of 2000, a separator of 30 and 15 twips per pixel, 2000 - 15 - 30 - 30 - 30
        // leaves 1895. zStoreCells uses the same sum.
        maximumWidth = column.width - m_box.m_colSeparatorWidth / 2 - 2 * px - minimumX - (m_box.m_colSeparatorWidth > 0 ? 2 * px : 0);
    } else {
        // The start is rounded down to a whole pixel. A column at 2000 with a separator of 30 and
        // 15 twips per pixel gives 2000 + 15 + 45 = 2060, which becomes 2055.
        minimumX = (column.start + m_box.m_colSeparatorWidth / 2 + 3 * px) / px * px;
        maximumWidth = column.width - m_box.m_colSeparatorWidth - 4 * px - (m_box.m_colSeparatorWidth > 0 ? 4 * px : 0);
    }
    startX = minimumX;
    trace.Line([&] { return QStringLiteral("MinimumPosnX=%1").arg(minimumX); });
    trace.Line([&] { return QStringLiteral("MinimumPosnY=%1").arg(posY); });
    trace.Line([&] { return QStringLiteral("MaximumWidth=%1").arg(maximumWidth); });
    // A width of exactly zero still goes on. Below zero only the plain text size is returned, and
    // startX stays at the column's minimum.
    if (maximumWidth < 0) {
        dataWidth = static_cast<int>(m_box.m_workArea->TextWidth(text));
        textHeight = static_cast<int>(m_box.m_workArea->TextHeight(text));
        return false;
    }
    const size_t entriesBefore = m_box.m_pictures.size();
    // The work area holds a cell from its left edge, wherever its column lies: the text stops
    // where it would in the first column, so that right-to-left text, whose start is on the
    // right, shows the same part in every column.
    if (isTitle)
        m_box.zGetTitleSize(text, textHeight, dataWidth);
    else
        m_box.zGetDataWidth(which, highlighted, text, firstColumnX + maximumWidth, textHeight, false, dataWidth);
    trace.Line([&] { return QStringLiteral("DataWidth=%1").arg(dataWidth); });
    workX = 0;
    zGetDataX(column.alignHoriz, dataWidth, maximumWidth, startX, workX, minimumX);
    // The first column moves right to leave room for the check box, after the alignment has been
    // applied. Titles move as well, as isTitle is not asked here. It comes before the pictures are
    // adjusted, because they are placed from startX.
    if (m_box.m_style == 1 && m_currentColumn == 0)
        startX += m_box.m_defaultLineHeight / 2 + 4 * px;
    if (m_box.m_picturesInCell > 0) {
        trace.Line([] { return QStringLiteral("Adjusting picture positions"); });
        // On a repaint m_nextReused has already moved past this cell's pictures, so they are the
        // last m_picturesInCell entries before it: with an index of 5 and two pictures, entries 3
        // and 4. Otherwise they are the ones added since entriesBefore.
        const size_t first = m_repaintExisting ? static_cast<size_t>(std::max(0, m_box.m_nextReused - m_box.m_picturesInCell)) : entriesBefore;
        const size_t end = m_repaintExisting ? static_cast<size_t>(m_box.m_nextReused) : m_box.m_pictures.size();
        for (size_t i = first; i < end && i < m_box.m_pictures.size(); ++i) {
            if (m_box.m_pictures[i].line == which)
                m_box.zPictureAdjust(which, m_box.m_pictures[i], workX, maximumWidth, startX, posY);
        }
    }
    m_box.m_listPicture->SetCurrentX(startX);
    m_box.m_listPicture->SetCurrentY(posY);
    if (trace.On()) {
        m_box.zTrace(QStringLiteral("Will print column %1 at").arg(m_currentColumn) + Slb::FormatPoint(startX, posY) + QStringLiteral(" twips;"));
        m_box.zTrace(QStringLiteral("; TextDataHeight=%1").arg(textHeight));
        m_box.zTrace(QStringLiteral("StartXposn=%1").arg(startX));
    }
    return true;
}

// Aligns data within a column: 1 is right, 2 is centre, anything else left. Data that fits moves
// startX; data that is too wide is cut to maximumWidth and workX tells how much to skip on its
// left. In that case right and centre keep the startX passed in, so the caller must set it
// beforehand.
void SmartListBox::Painter::zGetDataX(int align, int& dataWidth, int maximumWidth, int& startX, int& workX, int minimumX)
{
    TraceScope trace(&m_box, "zGetDataX", " ",
                     [&] { return QStringLiteral("DataWidth=%1; MaximumWidth=%2").arg(dataWidth).arg(maximumWidth); });
    trace.Result([&] { return QStringLiteral("StartXposn=%1; WorkXposn=%2").arg(startX).arg(workX); });
    const bool tooWide = dataWidth > maximumWidth;
    trace.Line([&] {
        const QString how = align == 1 ? QStringLiteral("Right justify") : align == 2 ? QStringLiteral("Centre justify") : QStringLiteral("Left justify");
        return tooWide ? how + QStringLiteral(", but data width greater than column width") : how;
    });
    workX = 0;
    if (align == 1) {
        if (dataWidth <= maximumWidth) {
            // With a minimum of 30, room for 1895 and data of 500, the start is 30 + 1895 - 500 =
            // 1425.
            startX = minimumX + maximumWidth - dataWidth;
        } else {
            // Data of 2000 in room for 1895 skips the first 105, so its right end stays visible.
            // The skip must be worked out before dataWidth is cut.
            workX = dataWidth - maximumWidth;
            dataWidth = maximumWidth;
            trace.Line([&] { return QStringLiteral("Truncating %1 twips on left").arg(workX); });
        }
    } else if (align == 2) {
        if (dataWidth <= maximumWidth) {
            startX = minimumX + (maximumWidth - dataWidth) / 2;
        } else {
            // Half of the excess is skipped on the left and the rest falls off on the right: 2000
            // in 1895 skips 52.
            workX += (dataWidth - maximumWidth) / 2;
            dataWidth = maximumWidth;
            trace.Line([&] { return QStringLiteral("Truncating %1 twips on left and right").arg(workX); });
        }
    } else {
        startX = minimumX;
        if (dataWidth > maximumWidth)
            dataWidth = maximumWidth;
    }
    if (startX < minimumX)
        startX = minimumX;
}

// Aligns data vertically: 0 is centre, 2 is top, anything else bottom, so the codes differ from
// those in zGetDataX. startY comes in as the top of the cell and is moved from there; textHeight
// is cut to the cell's height.
void SmartListBox::Painter::zGetDataY(int align, int& textHeight, int maximumHeight, int& startY)
{
    TraceScope trace(&m_box, "zGetDataY", " ",
                     [&] { return QStringLiteral("TextDataHeight=%1; MaximumHeight=%2").arg(textHeight).arg(maximumHeight); });
    trace.Result([&] { return QStringLiteral("StartYposn=%1").arg(startY); });
    const int excess = textHeight - maximumHeight;
    trace.Line([&] {
        const QString how = align == 0 ? QStringLiteral("Align Centre") : align == 2 ? QStringLiteral("Top Align") : QStringLiteral("Align Bottom");
        return excess > 0 ? how + QStringLiteral(", but data height greater than cell height") : how;
    });
    if (excess > 0)
        trace.Line([&] {
            return align == 0 ? QStringLiteral("Truncating %1 twips on top and bottom").arg(excess / 2)
                              : QStringLiteral("Truncating %1 twips from bottom").arg(excess);
        });
    if (align == 0) {
        if (textHeight <= maximumHeight) {
            // With a cell at 600 that is 300 high and text of 200, centring gives 650; bottom
            // alignment further down gives 700.
            startY += (maximumHeight - textHeight) / 2;
        } else {
            startY -= (textHeight - maximumHeight) / 2;
            textHeight = maximumHeight;
        }
    } else if (align == 2) {
        if (textHeight > maximumHeight)
            textHeight = maximumHeight;
    } else {
        // The shift uses the full text height, so it has to come before the cut below. For text
        // higher than the cell it is negative and startY moves up.
        startY += maximumHeight - textHeight;
        if (textHeight > maximumHeight)
            textHeight = maximumHeight;
    }
}

// Makes the work area large enough for the text and for the line's height. It grows in steps with
// some room to spare, up to fixed limits, and is not made smaller for a short text.
void SmartListBox::Painter::zCheckWorkareaSize(const QString& text, int which)
{
    TraceScope trace(&m_box, "zCheckWorkareaSize", "");
    const int margin = 4;
    // Text is measured in twips but the widgets are sized in pixels, so the comparison is made in
    // pixels.
    const int textWidth = m_box.m_workArea->ToPixels(m_box.m_workArea->TextWidth(text));
    if (textWidth > m_box.m_workArea->width()) {
        // A text of 800 pixels gives a frame of 1000 and, less the margin of 4 on both sides, a
        // work area of 992. Text beyond the limit stays wider than the work area.
        const int frame = std::min(kWorkAreaMaxWidth + 2 * margin, static_cast<int>(textWidth * 1.25));
        m_box.m_workareaFrame->resize(frame, m_box.m_workareaFrame->height());
        m_box.m_workArea->setGeometry(margin, m_box.m_workArea->y(), std::max(1, frame - 2 * margin), m_box.m_workArea->height());
        trace.Line([&] { return QStringLiteral("Increased workarea width to %1").arg(m_box.WidthOf(m_box.m_workArea)); });
    }
    // Uses the stored height when the index is within the store. With no such line, or a height
    // still at zero, the height of one text row is used instead.
    int needed = which >= 0 && static_cast<size_t>(which) < m_box.m_store.Slots() ? std::abs(m_box.m_store[which].height) : 0;
    if (needed == 0)
        needed = static_cast<int>(m_box.m_workArea->TextHeight(QStringLiteral("A")));
    const int neededPixels = m_box.m_workArea->ToPixels(needed);
    if (neededPixels > m_box.m_workArea->height()) {
        const int height = std::min(kWorkAreaMaxHeight, static_cast<int>(neededPixels * 1.4));
        m_box.m_workArea->setGeometry(m_box.m_workArea->x(), m_box.m_workArea->y(), m_box.m_workArea->width(), height);
        // The frame is resized after the work area so that it encloses the new height plus the
        // margin.
        m_box.m_workareaFrame->resize(m_box.m_workareaFrame->width(), m_box.m_workArea->y() + height + margin);
        trace.Line([&] { return QStringLiteral("Increased workarea height to %1").arg(m_box.HeightOf(m_box.m_workArea)); });
    }
}

// Gives a surface the wanted back colour and the list's default font and text colour, so that
// later printing does not start from settings left by an earlier line or title.
void SmartListBox::Painter::zClearPictureBox(PictureSurface* box, uint32_t backColour)
{
    TraceScope trace(&m_box, "zClearPictureBox", " ", [&] {
        return box->objectName() + QStringLiteral(": ")
               + Slb::DescribeFont(m_box.m_fontName, m_box.m_fontSize, m_box.m_fontBold, m_box.m_fontItalic, m_box.m_fontUnderline);
    });
    box->SetBackColor(m_box.zGetColour(backColour));
    box->SetSurfaceFont(m_box.DefaultFont());
    box->SetForeColor(m_box.zGetColour(m_box.m_foreColor));
}

// Widens the list canvas if data starting at startX would run past its right edge, and returns
// true if it did so. The header and footer strips get the same width so that they stay in line
// with the list.
bool SmartListBox::Painter::zCheckWidth(int startX, int dataWidth)
{
    TraceScope trace(&m_box, "zCheckWidth", "");
    // The print position is saved here and put back at the end, because callers go on printing
    // after the canvas has been resized and filled.
    const double x = m_box.m_listPicture->CurrentX();
    const double y = m_box.m_listPicture->CurrentY();
    const int width = m_box.WidthOf(m_box.m_listPicture);
    if (startX + dataWidth <= width)
        return false;
    // Four pixels are left to the right of the data. At 15 twips per pixel, data of 3200 from 0
    // gives a width of 3260, unless the canvas limit is lower.
    const int grown = std::min(kCanvasMaxWidth * m_box.m_tppX, startX + dataWidth + 4 * m_box.m_tppX);
    trace.Line([&] { return QStringLiteral("Increased width to %1").arg(grown); });
    m_box.Place(m_box.m_listPicture, m_box.LeftOf(m_box.m_listPicture), m_box.TopOf(m_box.m_listPicture), grown, m_box.HeightOf(m_box.m_listPicture));
    m_box.SyncCanvas();
    if (m_box.m_headers)
        m_box.Place(m_box.m_headerPicture, m_box.LeftOf(m_box.m_headerPicture), m_box.TopOf(m_box.m_headerPicture), grown, m_box.HeightOf(m_box.m_headerPicture));
    if (m_box.m_footers)
        m_box.Place(m_box.m_footerPicture, m_box.LeftOf(m_box.m_footerPicture), m_box.TopOf(m_box.m_footerPicture), grown, m_box.HeightOf(m_box.m_footerPicture));
    // The new strip continues the colour of the last column, or the list's back colour if there
    // are no columns. It is filled over the full canvas height, beside the lines already drawn.
    const uint32_t colour = m_box.m_cols.empty() ? m_box.m_backColor : m_box.m_cols[static_cast<size_t>(std::max(0, std::min<int>(m_box.m_columns, static_cast<int>(m_box.m_cols.size())) - 1))].backColor;
    m_box.m_listPicture->Line(width, 0, grown, m_box.HeightOf(m_box.m_listPicture), m_box.zGetColour(colour), true, true);
    m_box.m_listPicture->SetCurrentX(x);
    m_box.m_listPicture->SetCurrentY(y);
    return true;
}

// Paints the empty part of the canvas below the last line: column colours, column separators and
// evenly spaced row separators, so that it looks like empty rows. It starts at m_lastLineY and
// does nothing when that is zero or less, or already at the canvas bottom.
void SmartListBox::Painter::zRedrawSepLines()
{
    TraceScope trace(&m_box, "zRedrawSepLines", " ", [&] { return QStringLiteral("RowSeparatorWidthTwips=%1").arg(m_box.m_rowSeparatorWidth); });
    if (m_box.m_rowSeparatorWidth <= 0) {
        trace.Line([] { return QStringLiteral("Horizontal separator lines are not wanted"); });
        return;
    }
    const int h = m_box.HeightOf(m_box.m_listPicture);
    int y = m_box.m_lastLineY;
    trace.Line([&] { return QStringLiteral("List height=%1").arg(h); });
    trace.Line([&] { return QStringLiteral("We are currently at CurrentY=%1").arg(y); });
    if (y <= 0 || y >= h) {
        trace.Line([] { return QStringLiteral("Horizontal separator lines are not needed"); });
        return;
    }
    trace.Line([] { return QStringLiteral("We need to re-paint list below current line"); });
    // Drawn when the frame shows some of it.
    const auto [shownTop, shownBottom] = m_box.ShownBand();
    // If that part is out of view the work is put off: the flag stays set and zPaintShownLines
    // calls this method again on its next pass. Once the part is in view the flag is cleared and
    // the painting goes ahead.
    m_belowLastStale = y >= shownBottom || h <= shownTop;
    if (m_belowLastStale)
        return;
    m_box.SyncCanvas();
    zPaintColumnBackgrounds(false, y, h);
    zDrawSeparators(m_box.m_listPicture, false, false);
    // Empty rows take the height of the last line. An empty list has none, so a text row plus
    // three pixels is used.
    const int step = m_box.m_store.Count() == 0 ? static_cast<int>(m_box.m_listPicture->TextHeight(QStringLiteral("A"))) + 3 * m_box.m_tppY
                                      : std::abs(m_box.m_store[m_box.m_store.Count() - 1].height);
    const int width = m_box.WidthOf(m_box.m_listPicture);
    while (y < h) {
        // The line's lower edge is one pixel short of the separator width, so a separator one
        // pixel wide starts and ends at the same y.
        m_box.m_listPicture->Line(0, y, width - m_box.m_tppX, y + m_box.m_rowSeparatorWidth - m_box.m_tppY, m_box.zGetColour(m_box.m_rowSeparatorColor), true, true);
        // With a step of 240, a separator of 15 and 15 twips per pixel, the lines are 270 apart.
        // The separator width is above zero here, so y rises on each pass and the loop ends.
        y += step + m_box.m_rowSeparatorWidth + m_box.m_tppY;
    }
}
