// Sorting the smart list box by one column, the sort arrows and the header-click sort.
#include <QApplication>
#include <algorithm>
#include <deque>

#include "platform/win/PictureSurface.h"
#include "smartlist/SlbInput.h"
#include "smartlist/SlbText.h"
#include "smartlist/SmartListBoxPrivate.h"

using namespace SlbDetail;

// Reads the sort column of each line once, then reorders the store by those keys. It neither
// paints nor emits a signal, so zSort drops the selection before calling it and redraws the list
// afterwards.
void SmartListBox::SortLines(bool ascending)
{
    m_store.ForgetPlaces();
    // Keys are read once per sort: views of the lines' cells, or their text without its tags
    // when a cell has tags.
    const int count = m_store.Count();
    std::vector<QStringView> keys(static_cast<size_t>(count));
    // Owns the strings that some of the views in keys point into. Adding at the end of a deque
    // leaves its elements where they are, and the deque has to live until Sort has read the keys.
    std::deque<QString> untagged;
    for (int i = 0; i < count; ++i) {
        if (m_debugFlag)
            zGetColumnData(i, m_sortColumn);  // the trace shows each key read, as it always has
        const QStringView cell = Slb::ColumnView(m_store.Cells(i), m_columns, m_sortColumn);
        if (std::find(cell.begin(), cell.end(), QLatin1Char('<')) != cell.end())
            keys[static_cast<size_t>(i)] = untagged.emplace_back(Slb::Unformatted(cell));
        else
            keys[static_cast<size_t>(i)] = cell;
    }
    m_store.Sort(keys, ascending);
    // Totals are summed in line order.
    zForgetTotals();
}

// Moves the line just added at the end to its sorted place by binary search and returns that
// place. The lines before it must already be in order for m_sortColumn and m_sortMode, or the
// halving looks in the wrong half.
int SmartListBox::zInsertLastInOrder()
{
    const int last = m_store.Count() - 1;
    zDeselect(m_lastSelected);
    // The place the sort of the whole list gives the line: after every line whose key it does not
    // sort before, that is after the lines with an equal key. The lines before it stay as they are.
    const QString key = Slb::Unformatted(zGetColumnData(last, m_sortColumn));
    const bool ascending = m_sortMode == 1;
    int low = 0;
    int high = last;
    // With a, b, b, d in the list and a new b, last is 4: middle 2 is equal, so low becomes 3;
    // middle 3 is d, so high becomes 3, and the line goes to 3, behind both equal keys.
    while (low < high) {
        const int middle = low + (high - low) / 2;
        const int order = QString::compare(Slb::Unformatted(zGetColumnData(middle, m_sortColumn)), key, Qt::CaseSensitive);
        if (ascending ? order <= 0 : order >= 0)
            low = middle + 1;
        else
            high = middle;
    }
    if (low < last) {
        // Worked out before the move, while index last still means the new line. A painted height
        // of 800 and a top of 750 give a shift of 50.
        const int shift = m_paintedHeight - m_store[last].top;
        for (PictureEntry& entry : m_pictures) {
            // The lines from low on get new numbers, so picture entries recorded for them would
            // point at the wrong line; entries for earlier lines stay right.
            if (entry.line >= low) {
                entry.line = -1;
                entry.visible = false;
            }
        }
        m_store.MoveLastTo(low, shift);
        // The lines that moved are drawn at their new places when the canvas is next painted.
        m_listPicture->update();
    }
    emit SortDone();
    return low;
}

void SmartListBox::zSort()
{
    TraceScope trace(this, "zSort", " ", [&] { return QStringLiteral("Sorted=%1; SortCol=%2").arg(m_sortMode).arg(m_sortColumn); });
    if (m_store.Count() == 0)
        return;
    if (m_sortMode == 1 || m_sortMode == 2) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Takes the wait cursor off again however the block is left. The block ends before
        // SortDone is emitted, so handlers run with the normal cursor.
        struct Restore
        {
            ~Restore() { QApplication::restoreOverrideCursor(); }
        } restore;
        zDeselect(m_lastSelected);
        SortLines(m_sortMode == 1);
        zRedrawWholeList();
    }
    // Mode 0 arrives here too, with the order left as it was, whereas an empty list has already
    // returned without the signal.
    emit SortDone();
}

void SmartListBox::zShowArrow()
{
    TraceScope trace(this, "zShowArrow", "");
    m_upArrow->hide();
    m_downArrow->hide();
    if (m_sortMode == 0 || m_cols.empty() || m_sortColumn >= static_cast<int>(m_cols.size()))
        return;
    const Column& column = m_cols[static_cast<size_t>(m_sortColumn)];
    const int w = WidthOf(m_downArrow);
    // The column must be more than twice as wide as the arrow: an arrow of 120 twips is left out
    // at a width of 240 and shown at 255.
    if (2 * w >= column.width)
        return;
    // A right-aligned column gets its arrow at the left, clear of the text. With start 1200, width
    // 900, an arrow of 120 and 15 twips per pixel, x is 1260 there and 1920 otherwise.
    const int x = column.alignHoriz == 1 ? column.start + 4 * m_tppX : column.start + column.width - w - 4 * m_tppX;
    const int y = (HeightOf(m_headerPicture) - HeightOf(m_downArrow)) / 2;
    PictureSurface* arrow = m_sortMode == 1 ? m_upArrow : m_downArrow;
    Place(arrow, x, y, WidthOf(arrow), HeightOf(arrow));
    arrow->show();
    arrow->raise();
}

void SmartListBox::SetSorted(int mode)
{
    TraceScope trace(this, "Sorted", " (Let) ", [&] { return QString::number(mode); });
    Guarded([&] {
        if (mode < 0 || mode > 2) {
            zReportError(6, QStringLiteral("[SLB] Sorted property must be 0-None, 1-Ascending, or 2-Descending"));
            return;
        }
        m_upArrow->hide();
        m_downArrow->hide();
        const int old = m_sortMode;
        m_sortMode = static_cast<int16_t>(mode);
        zShowArrow();
        zSort();
        // Setting the same mode again still sorts and notifies, but does not count as a change.
        if (m_sortMode != old)
            emit Changed();
        NotifyPropertyChanged(QStringLiteral("Sorted"));
    });
}

void SmartListBox::SetSortCol(int column)
{
    TraceScope trace(this, "SortCol", " (Let) ", [&] { return QString::number(column); });
    Guarded([&] {
        if (column < 0 || column > m_columns - 1) {
            zReportError(11, QStringLiteral("[SLB] Invalid column number: "));
            return;
        }
        m_upArrow->hide();
        m_downArrow->hide();
        m_sortColumn = static_cast<int16_t>(column);
        zShowArrow();
        zSort();
        emit Changed();
        NotifyPropertyChanged(QStringLiteral("SortCol"));
    });
}

void SmartListBox::zClickSort()
{
    TraceScope trace(this, "zClickSort", " (method) ", [&] { return QStringLiteral("X=%1").arg(m_input->HeaderDownX()); });
    Guarded([&] {
        // The loop below indexes m_cols up to m_columns - 1, so the column entries have to exist
        // first.
        EnsureColumns();
        if (m_sortMode == 0) {
            m_sortMode = 1;
            NotifyPropertyChanged(QStringLiteral("Sorted"));
        }
        int column = m_columns - 1;
        // The first column that starts to the right of the click ends the search, and the one
        // before it was hit. With starts 0, 500 and 1200, x=700 gives column 1, and x=1500 finds
        // none and keeps the last column.
        for (int c = 1; c < m_columns; ++c) {
            if (m_input->HeaderDownX() < m_cols[static_cast<size_t>(c)].start) {
                column = c - 1;
                break;
            }
        }
        if (column == m_sortColumn)
            m_sortMode = m_sortMode == 1 ? 2 : 1;
        else
            m_sortMode = 1;
        m_sortColumn = static_cast<int16_t>(column);
        zShowArrow();
        zSort();
        emit Changed();
        NotifyPropertyChanged(QStringLiteral("SortCol"));
    });
}

int SmartListBox::Sorted() const { return TracedGet("Sorted", static_cast<int>(m_sortMode)); }
int SmartListBox::SortCol() const { return TracedGet("SortCol", static_cast<int>(m_sortColumn)); }
