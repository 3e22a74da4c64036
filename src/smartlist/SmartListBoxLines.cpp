// Lines of the smart list box: adding, replacing, removing and clearing them, the per-line
// accessors, and the selection and check state.
#include <QMetaMethod>
#include <algorithm>

#include "platform/err/Err.h"
#include "platform/win/PictureSurface.h"
#include "smartlist/SlbInput.h"
#include "smartlist/SlbLayout.h"
#include "smartlist/SlbPainter.h"
#include "smartlist/SlbText.h"
#include "smartlist/SlbTrace.h"
#include "smartlist/SlbVerticalBar.h"
#include "smartlist/SmartListBoxPrivate.h"

using namespace SlbDetail;

// Callers set the store's count first and pass that count here. Clear and RemoveItem can pass 0
// and then write slot 0 straight away, so the store has to keep that slot usable even with no
// lines.
void SmartListBox::zReallocateMemory(int lines)
{
    TraceScope trace(this, "zReallocateMemory", " ", [&] { return QStringLiteral("Lines=%1").arg(lines); });
    m_store.Reallocate(lines);
}

// Starts the slot afresh from the control's current colours and font, so a line replaced through
// AddItem loses its former tag, item data, own height and selection. The enabled flag and the
// column data alone are carried over from the old record.
void SmartListBox::zStoreData(int line, const QString& text)
{
    TraceScope trace(this, "zStoreData", " ", [&] { return QStringLiteral("Line=%1; ").arg(line) + Slb::ShowControlChars(text); });
    Line& record = m_store[line];
    // Both values are copied out before the reset because record is a reference to the very slot
    // that Line{} overwrites.
    const bool enabled = record.enabled;
    const QString columnData = record.columnData;
    record = Line{};
    record.backColor = m_backColor;
    record.columnData = columnData;
    record.text = text;
    record.enabled = enabled;
    record.bold = m_fontBold;
    record.italic = m_fontItalic;
    record.fontName = m_fontName;
    record.fontSize = m_fontSize;
    record.underline = m_fontUnderline;
    zShowLineList(line);
}

// The line is tested against the store's slots, not its line count, so slot 0 can still be read
// when the list is empty. A line outside the slots gives a null string and no error.
QString SmartListBox::zGetColumnData(int line, int column) const
{
    TraceScope trace(this, "zGetColumnData", " ", [&] { return QStringLiteral("Line=%1; Column=%2").arg(line).arg(column); });
    if (line < 0 || static_cast<size_t>(line) >= m_store.Slots())
        return {};
    const QString data = Slb::ColumnPart(m_store.Cells(line), m_columns, column);
    trace.Note([&] { return data; });
    return data;
}

// Columns run from 0 to m_columns - 1: with three columns, 3 is reported as error 11 and nothing
// is stored. The line is not tested here, so the caller must pass one that has a slot.
void SmartListBox::zPutColumnData(int line, int column, const QString& text)
{
    TraceScope trace(this, "zPutColumnData", " ", [&] { return QStringLiteral("Line=%1; Column=%2; ").arg(line).arg(column) + text; });
    if (column < 0 || column > m_columns - 1) {
        zReportError(11, QStringLiteral("[SLB] Invalid column number: "));
        return;
    }
    QString& record = m_store[line].columnData;
    record = Slb::PutColumnPart(record, m_columns, column, text);
}

// The existing argument decides what happens to the line's pictures: when it is true,
// zPrintDecodePicture overwrites the entries the line already has, and when it is false it appends
// new ones. Pass true only when the text, and so its pictures, are unchanged.
void SmartListBox::RepaintLine(int line, bool highlighted, bool existing, bool direct)
{
    m_painter->m_repaintExisting = existing;
    if (direct) {
        zPrintLine(highlighted, line);
        return;
    }
    // zPrintDecode takes the line height from m_currentIndex, so the indirect path makes the
    // painted line current for the duration of the call. A direct call skips this and leaves
    // m_currentIndex to the caller.
    const int saved = m_currentIndex;
    m_currentIndex = line;
    // A destructor puts the index back, so the host's current line survives even when zPrintLine
    // leaves by an exception.
    struct Restore
    {
        int& target;
        int value;
        ~Restore() { target = value; }
    } restore{m_currentIndex, saved};
    zPrintLine(highlighted, line);
}

// The steps depend on each other through m_currentIndex: zTakeLineForAdding sets it, zStoreData
// fills that slot, zLayOutAddedLine measures it, and zPutAddedLineInOrder then works out the final
// place for m_newIndex.
void SmartListBox::AddItem(const QString& text, const QVariant& newIndex)
{
    TraceScope trace(this, "AddItem", " (method) ", [&] { return Slb::ShowControlChars(text); });
    const Slb::CanvasPlace::Batch adding(*m_canvas);
    const Slb::VerticalBar::Batch moving(*m_vScroll);
    Guarded([&] {
        zDefaultSingleColumnWidth();
        // The text is checked before a line is taken, so a refused text leaves the count and the
        // records as they were.
        const QString stored = zAddableText(text);
        zTakeLineForAdding(newIndex);
        zStoreData(m_currentIndex, stored);
        if (!m_vScroll->isHidden())
            SetVerticalMaximum(m_store.Count());
        zLayOutAddedLine();
        zPutAddedLineInOrder();
        zSetTopIndex();
        zBringAddedLineIntoView();
        // In a sorted list the ordering step may have moved the new line away from m_currentIndex,
        // so -1 is passed instead of an index that may name another line.
        if (m_footersHaveKeywords) {
            zCountAddedLineInTotals(m_sortMode != 0 ? -1 : m_currentIndex);
            zFootersChanged();
        }
        emit Changed();
    });
}

// Raises 20 when no column in use has a width above 0, and 21 when duplicates are forbidden and
// the sort column's key is already in the list. Otherwise it returns the text to store, with line
// breaks and vertical tabs turned into question marks.
QString SmartListBox::zAddableText(const QString& text)
{
    bool anyWidth = false;
    for (int c = 0; c < m_columns && static_cast<size_t>(c) < m_cols.size(); ++c)
        anyWidth = anyWidth || m_cols[static_cast<size_t>(c)].width > 0;
    if (!anyWidth)
        zRaise(20, QStringLiteral("[SLB] No column widths specified!"));
    QString stored = text;
    // Line feed, vertical tab and carriage return: one comparison tells most characters apart.
    const auto control = [](QChar c) {
        // The range runs from 10 to 13 and form feed, 12, is taken out of it again. A tab, 9, lies
        // below the range and stays in the text.
        const char16_t u = c.unicode();
        return u >= u'\n' && u <= u'\r' && u != u'\f';
    };
    // The search runs on the const text first because calling begin() on the shared copy makes
    // QString detach and copy its data. A text without such characters is therefore stored without
    // that copy.
    if (std::any_of(text.cbegin(), text.cend(), control))
        std::replace_if(stored.begin(), stored.end(), control, QLatin1Char('?'));
    if (m_allowDuplicates)
        return stored;
    // The key is taken from the text as it will be stored, after the replacements. A sort column
    // past the last column gives an empty key.
    const QString key = m_sortColumn > m_columns - 1 ? QString() : Slb::ColumnPart(stored, m_columns, m_sortColumn);
    // Keys compare with their markup; a one-column list's column data is the plain text, so the
    // line's own text is read.
    for (int i = 0; i < m_store.Count(); ++i) {
        const QString existing = m_columns <= 1 ? Slb::ColumnPart(m_store[i].text, m_columns, m_sortColumn)
                                                : zGetColumnData(i, m_sortColumn);
        if (existing == key)
            zRaise(21, QStringLiteral("[SLB] Cannot add line, duplicate key '%1' in column %2").arg(key).arg(m_sortColumn));
    }
    return stored;
}

// Without an index the list grows by one line at the end. With one, the count stays as it is and
// the new text overwrites the line named.
void SmartListBox::zTakeLineForAdding(const QVariant& newIndex)
{
    if (!newIndex.isValid() || newIndex.isNull()) {
        m_store.SetCount(m_store.Count() + 1);
        m_currentIndex = m_store.Count() - 1;
        // Clear leaves the top index at -1, so the first line added has to give the list a top
        // line again.
        if (m_store.Count() == 1)
            m_listTopIndex = 0;
        zReallocateMemory(m_store.Count());
        // zStoreData keeps the slot's enabled flag, so it has to be set before that call for a new
        // line to start out enabled.
        m_store[m_currentIndex].enabled = true;
        return;
    }
    // An index names the line the new text takes the place of.
    const double wanted = newIndex.toDouble();
    // The test is made on the value before rounding. With three lines, 2 passes because 2 + 1 is
    // not above 3, while 2.4 raises error 2 because 3.4 is.
    if (wanted < 0 || wanted + 1 > m_store.Count())
        zRaise(2, QStringLiteral("[SLB] Index out of bounds: %1; Count=%2").arg(newIndex.toString()).arg(m_store.Count()));
    m_currentIndex = RoundEven(wanted);
    // A new text can change the line's height and so move the lines below it. Replacing the last
    // line moves nothing, so the order of the tops survives only in that case, and a flag already
    // false stays false.
    m_topsInOrder = m_topsInOrder && m_currentIndex == m_store.Count() - 1;
    if (!m_topsInOrder)
        m_store.SetPlacesInOrder(false);
}

void SmartListBox::zLayOutAddedLine()
{
    // The line is laid out now and drawn when it is shown: at once when the frame shows its
    // place, else at the first paint that does.
    // The line is placed before its markup is read: a line whose markup fails keeps its band,
    // partly painted, and the lines after it go below it.
    zLayoutLine(m_currentIndex);
    try {
        zStoreCells(m_currentIndex);
    } catch (const Abort&) {
        // The markup's error is taken out before the partial painting, whose own Abort is
        // swallowed, and raised again afterwards. The caller thus learns of the first failure and
        // not of one met while painting.
        const Err::Record failed = Err::Take();
        try {
            zPrintLine(false, m_currentIndex);
        } catch (const Abort&) {
        }
        m_paintedHeight = std::max(m_paintedHeight, m_lastLineY);
        Err::Raise(failed);
        throw;
    }
    if (LineShown(m_currentIndex))
        RepaintLine(m_currentIndex, false, false, true);
    m_paintedHeight = std::max(m_paintedHeight, m_lastLineY);
    // Qt sets WA_ForceDisabled on a widget that was disabled itself, not on one that merely
    // follows a disabled parent. The bar is therefore enabled again only when it was switched off
    // in its own right and the content is now taller than the window.
    if (HeightOf(m_listPicture) > m_layout->m_windowHeight && m_vScroll->testAttribute(Qt::WA_ForceDisabled))
        m_vScroll->setEnabled(true);
}

void SmartListBox::zBringAddedLineIntoView()
{
    // A list scrolled to the line has just set the bar's page; it is worked out again only when
    // a ScrollV handler may have changed the list since.
    static const QMetaMethod scrolled = QMetaMethod::fromSignal(&SmartListBox::ScrollV);
    const bool followed = m_layout->zEnsureVisible();
    if (!followed || isSignalConnected(scrolled))
        m_layout->FollowPageInBar();
}

// There are three ways to the final index: an unsorted list keeps the line where it is, a line at
// the end is inserted into the sorted lines before it, and a line replaced further up needs a full
// sort.
void SmartListBox::zPutAddedLineInOrder()
{
    m_newIndex = m_currentIndex;
    if (m_sortMode == 0) {
        zRedrawSepLines();
        return;
    }
    if (m_currentIndex == m_store.Count() - 1) {
        m_newIndex = zInsertLastInOrder();
        return;
    }
    // A line replaced among others: the whole list is sorted, and the line found by its mark.
    m_store[m_currentIndex].sortMark = true;
    zSort();
    m_newIndex = -1;
    for (int i = 0; i < m_store.Count(); ++i) {
        if (m_store[i].sortMark) {
            m_newIndex = i;
            m_store[i].sortMark = false;
            return;
        }
    }
    zRaise(10, QStringLiteral("[SLB] Program Error in AddItem: Can't find flagged line!"));
}

// The indexes and the count are reset before anything is resized or redrawn, so the calls that
// follow already see an empty list. The sort column goes back to 0, while the sort mode is not
// touched here.
void SmartListBox::Clear()
{
    TraceScope trace(this, "Clear", " (method)");
    Guarded([&] {
        m_currentIndex = -1;
        m_listTopIndex = -1;
        m_newIndex = -1;
        m_store.SetCount(0);
        zForgetTotals();
        m_sortColumn = 0;
        m_paintedHeight = 0;
        m_lastLineY = 0;
        zClearDebugPanels();
        m_vScroll->hide();
        m_vScroll->TakeNoted();
        // Resetting the bar's value and range can signal a changed value. The flag is up around
        // both calls so that no scroll event comes from a list that is only half cleared.
        m_scrollEventsSuppressed = true;
        m_vScroll->setValue(0);
        m_vScroll->setMaximum(0);
        m_scrollEventsSuppressed = false;
        // The frame takes back the room of the scroll bar just hidden.
        zResizeAll();
        zClearPictureBox(m_listPicture, m_backColor);
        zClearPictureBox(m_headerPicture, 0x8000000Fu);
        zClearPictureBox(m_footerPicture, 0x8000000Fu);
        // Picture entries carry the number of the line they belong to, so they cannot outlive the
        // lines.
        m_pictures.clear();
        zReallocateMemory(0);
        // Slot 0 gets a fresh record although the count is 0. zSetFont falls back to that slot for
        // an invalid line and zGetDataWidth clamps to it, so it must hold a usable font and
        // colours.
        zStoreData(0, QString());
        m_store[0].enabled = true;
        m_input->LinesCleared();
        Refresh();
        if (m_footersHaveKeywords)
            zFootersChanged();
        emit Changed();
    });
}

void SmartListBox::RemoveItem(int index)
{
    TraceScope trace(this, "RemoveItem", " (method) ", [&] { return QStringLiteral("Index=%1").arg(index); });
    Guarded([&] {
        if (index >= m_store.Count() || index < 0)
            zRaise(2, QStringLiteral("[SLB] Index out of bounds: %1; Count=%2").arg(index).arg(m_store.Count()));
        // Read before the records move and the count drops. It becomes the new painted height, and
        // the later std::max with 0 covers a last line whose top is -1.
        const int oldLastTop = m_store[m_store.Count() - 1].top;
        m_store.SetPlacesInOrder(false);
        for (int i = index + 1; i < m_store.Count(); ++i) {
            m_store[i - 1] = m_store[i];
            m_store[i - 1].top = -1;
        }
        m_paintedHeight = std::max(0, oldLastTop);
        m_store.SetCount(m_store.Count() - 1);
        zForgetTotals();
        SetVerticalMaximum(std::max(0, m_store.Count() - 1));
        zReallocateMemory(m_store.Count());
        if (m_store.Count() == 0)
            m_store[0] = Line{};
        m_newIndex = -1;
        m_currentIndex = index - 1;
        zShowAllLines();
        zRedrawWholeList();
        if (m_footersHaveKeywords)
            zFootersChanged();
        emit Changed();
    });
}

// An index that zCheckIndex refuses leaves the result at its initial value, here a null string.
// The other per-line getters follow the same pattern, each with its own default.
QString SmartListBox::List(int index)
{
    QString text;
    TraceScope trace(this, "List", " (Get) ", [&] { return QStringLiteral("Index=%1").arg(index); });
    Guarded([&] {
        if (zCheckIndex(index))
            text = m_store[index].text;
    });
    trace.Note([&] { return text; });
    return text;
}

void SmartListBox::SetList(int index, const QString& text)
{
    TraceScope trace(this, "List", " (Let) ", [&] { return QStringLiteral("Index=%1; ").arg(index) + Slb::ShowControlChars(text); });
    Guarded([&] {
        const bool valid = zCheckIndex(index);
        if (valid) {
            for (PictureEntry& entry : m_pictures) {
                // The old text's pictures are cut loose from the line and not erased, because
                // m_nextReused and the picture numbers are positions in m_pictures and erasing
                // would shift them. The repaint below passes existing as false, so the new text
                // gets entries of its own.
                if (entry.line == index)
                    entry.line = -1;
            }
            m_store[index].text = text;
            zForgetTotals();
            zStoreCells(index);
            RepaintLine(index, false, false);
        }
        // The property notification goes out even for a refused index, while Changed is emitted
        // only when the text was really replaced.
        NotifyPropertyChanged(QStringLiteral("List"));
        if (m_footersHaveKeywords)
            zFootersChanged();
        if (valid)
            emit Changed();
    });
}

int SmartListBox::ItemData(int index)
{
    int value = 0;
    TraceScope trace(this, "ItemData", " (Get) ", [&] { return QStringLiteral("Index=%1").arg(index); });
    Guarded([&] {
        if (zCheckIndex(index))
            value = m_store[index].itemData;
    });
    trace.Note([&] { return QString::number(value); });
    return value;
}

// This setter makes its own range test and raises error 2, whereas the getter relies on
// zCheckIndex and answers 0 when the index is refused.
void SmartListBox::SetItemData(int index, int value)
{
    TraceScope trace(this, "ItemData", " (Let) ", [&] { return QStringLiteral("Index=%1; Value=%2").arg(index).arg(value); });
    Guarded([&] {
        if (index < 0 || index >= m_store.Count())
            zRaise(2, QStringLiteral("[SLB] Index out of bounds: %1; ListCount=%2").arg(index).arg(m_store.Count()));
        m_store[index].itemData = value;
        NotifyPropertyChanged(QStringLiteral("ItemData"));
        emit Changed();
    });
}

QString SmartListBox::TagData(int index)
{
    QString text;
    TraceScope trace(this, "TagData", " (Get) ", [&] { return QStringLiteral("Index=%1").arg(index); });
    Guarded([&] {
        if (zCheckIndex(index))
            text = m_store[index].tag;
    });
    trace.Note([&] { return text; });
    return text;
}

void SmartListBox::SetTagData(int index, const QString& text)
{
    TraceScope trace(this, "TagData", " (Let) ", [&] { return QStringLiteral("Index=%1; ").arg(index) + text; });
    Guarded([&] {
        if (!zCheckIndex(index))
            return;
        m_store[index].tag = text;
        NotifyPropertyChanged(QStringLiteral("TagData"));
        emit Changed();
    });
}

bool SmartListBox::LineEnabled(int index)
{
    bool enabled = false;
    TraceScope trace(this, "LineEnabled", " (Get) ", [&] { return QStringLiteral("Index=%1").arg(index); });
    Guarded([&] {
        if (zCheckIndex(index))
            enabled = m_store[index].enabled;
    });
    trace.Note([&] { return TraceText(enabled); });
    return enabled;
}

void SmartListBox::SetLineEnabled(int index, bool enabled)
{
    TraceScope trace(this, "LineEnabled", " (Let) ", [&] { return QStringLiteral("Index=%1; ").arg(index) + TraceText(enabled); });
    Guarded([&] {
        if (!zCheckIndex(index))
            return;
        m_store[index].enabled = enabled;
        // The text has not changed, so the line's picture entries are reused. The new state shows
        // because zPrintDecode prints a disabled line in one system colour whatever its markup
        // says.
        RepaintLine(index, false, true);
        NotifyPropertyChanged(QStringLiteral("LineEnabled"));
    });
}

uint SmartListBox::LineBackColor(int line)
{
    uint colour = m_backColor;
    TraceScope trace(this, "LineBackColor", " (Get) ", [&] { return QStringLiteral("Line=%1").arg(line); });
    Guarded([&] {
        CheckNegativeLine(line);
        if (zCheckIndex(line))
            colour = m_store[line].backColor;
    });
    trace.Note([&] { return Slb::DescribeColour(colour); });
    return colour;
}

void SmartListBox::SetLineBackColor(int line, uint colour)
{
    TraceScope trace(this, "LineBackColor", " (Let) ", [&] { return QStringLiteral("Line=%1; Colour=H").arg(line) + Slb::DescribeColour(colour); });
    Guarded([&] {
        CheckNegativeLine(line);
        if (zCheckIndex(line)) {
            m_store[line].backColor = colour;
            // The flag, not the colour value, makes zGetDataWidth prefer the line's colour to its
            // column's. Setting backColor alone, as zStoreData does, would leave the column's
            // colour in force.
            m_store[line].hasBackColor = true;
        }
        NotifyPropertyChanged(QStringLiteral("LineBackColor"));
    });
}

uint SmartListBox::LineForeColor(int line)
{
    uint colour = m_foreColor;
    TraceScope trace(this, "LineForeColor", " (Get) ", [&] { return QStringLiteral("Line=%1").arg(line); });
    Guarded([&] {
        CheckNegativeLine(line);
        // kNoColour marks a line without a colour of its own, for which the control's text colour
        // is returned, the same fallback that ResolvedFore uses for painting.
        if (zCheckIndex(line) && m_store[line].foreColor != kNoColour)
            colour = m_store[line].foreColor;
    });
    trace.Note([&] { return Slb::DescribeColour(colour); });
    return colour;
}

void SmartListBox::SetLineForeColor(int line, uint colour)
{
    TraceScope trace(this, "LineForeColor", " (Let) ", [&] { return QStringLiteral("Line=%1; Colour=H").arg(line) + Slb::DescribeColour(colour); });
    Guarded([&] {
        CheckNegativeLine(line);
        if (zCheckIndex(line)) {
            m_store[line].foreColor = colour;
            RepaintLine(line, false, false, true);
        }
        NotifyPropertyChanged(QStringLiteral("LineForeColor"));
    });
}

int SmartListBox::LineHeight(int line)
{
    int height = 0;
    TraceScope trace(this, "LineHeight", " (Get) ", [&] { return QStringLiteral("Line=%1").arg(line); });
    Guarded([&] {
        CheckNegativeLine(line);
        // A height set by the host is stored with a minus sign, so readers take the absolute
        // value: 300 is kept as -300 and read back as 300.
        if (zCheckIndex(line))
            height = std::abs(m_store[line].height);
    });
    trace.Note([&] { return QString::number(height); });
    return height;
}

void SmartListBox::SetLineHeight(int line, int height)
{
    TraceScope trace(this, "LineHeight", " (Let) ", [&] { return QStringLiteral("Line=%1; Height=%2").arg(line).arg(height); });
    Guarded([&] {
        CheckNegativeLine(line);
        const int16_t narrow = Narrow16(height);
        if (zCheckIndex(line)) {
            if (narrow < 0)
                zRaise(18, QStringLiteral("[SLB] Line height cannot be negative: %1").arg(height));
            // The sign test above works on the narrowed 16-bit value, and the negated value is
            // what gets stored. A height of 0 has no sign to carry.
            m_store[line].height = static_cast<int16_t>(-narrow);
            // A different height moves the lines below, so the recorded tops can no longer be
            // taken as being in order.
            m_store.SetPlacesInOrder(false);
            zShowLineList(line);
        }
        NotifyPropertyChanged(QStringLiteral("LineHeight"));
    });
}

// ---- Selection and check state ----

void SmartListBox::zDeselect(int line)
{
    TraceScope trace(this, "zDeselect", " ", [&] { return QStringLiteral("Line=%1").arg(line); });
    // Doing nothing for a line out of range lets callers pass m_lastSelected unchecked, including
    // -1 for no selection.
    if (line < 0 || line >= m_store.Count())
        return;
    // In a check-box list a line's selection is its tick, which only the user or the host
    // changes: deselecting takes the highlight off and leaves the tick.
    if (m_style != 1)
        m_store[line].selected = false;
    RepaintLine(line, false, true);
}

void SmartListBox::zDeselectAll()
{
    TraceScope trace(this, "zDeselectAll", "");
    for (int i = 0; i < m_store.Count(); ++i) {
        // Lines that are not selected cost no repaint. Unlike zDeselect this clears the flag in
        // either style, so in a check-box list it removes the ticks too.
        if (m_store[i].selected) {
            RepaintLine(i, false, true);
            m_store[i].selected = false;
        }
    }
}

// Flips the flag without painting; the caller has to repaint the line, as SetListIndex does.
void SmartListBox::zToggleSelection(int line)
{
    TraceScope trace(this, "zToggleSelection", " ", [&] { return QStringLiteral("Line=%1").arg(line); });
    if (line >= 0 && line < m_store.Count())
        m_store[line].selected = !m_store[line].selected;
}

// Takes the highlight off the screen but leaves the selected flag as it is. It acts only in single
// selection, where m_lastSelected names the one line that can be highlighted.
void SmartListBox::zUnhighlight()
{
    TraceScope trace(this, "zUnhighlight", " ", [&] { return QStringLiteral("LastSelected=%1").arg(m_lastSelected); });
    if (m_multiSelect == 0 && m_lastSelected >= 0 && m_lastSelected < m_store.Count())
        RepaintLine(m_lastSelected, false, true);
}

bool SmartListBox::Selected(int index)
{
    bool selected = false;
    TraceScope trace(this, "Selected", " (Get) ", [&] { return QStringLiteral("Index=%1").arg(index); });
    Guarded([&] {
        if (zCheckIndex(index))
            selected = m_store[index].selected;
    });
    trace.Note([&] { return TraceText(selected); });
    return selected;
}

void SmartListBox::SetSelected(int index, bool selected)
{
    TraceScope trace(this, "Selected", " (Let) ", [&] { return QStringLiteral("Index=%1; ").arg(index) + TraceText(selected); });
    Guarded([&] {
        if (!zCheckIndex(index))
            return;
        Line& line = m_store[index];
        // With check boxes the flag is a tick: other lines keep theirs, and the line becomes
        // m_lastSelected even when it is being unticked. In the plain style the flag is the
        // highlight, and deselecting sets m_lastSelected to -1.
        if (m_style == 1) {
            zUnhighlight();
            line.selected = selected;
            m_lastSelected = index;
            RepaintLine(index, false, true, true);
            emit ItemCheck(index);
        } else {
            // The former line is deselected before the new flag is written. When both are the same
            // line, the next assignment selects it again; in the opposite order it would end up
            // unselected.
            if (m_multiSelect == 0 && selected)
                zDeselect(m_lastSelected);
            m_store[index].selected = selected;
            m_lastSelected = selected ? index : -1;
            RepaintLine(index, selected, true, true);
        }
        NotifyPropertyChanged(QStringLiteral("Selected"));
        emit Changed();
    });
}

int SmartListBox::SelCount() const
{
    int count = 0;
    TraceScope trace(this, "SelCount", " (Get) ", [&] { return QString(); });
    for (int i = 0; i < m_store.Count(); ++i)
        count += m_store[i].selected ? 1 : 0;
    trace.Note([&] { return QString::number(count); });
    return count;
}

void SmartListBox::SetListIndex(int index)
{
    TraceScope trace(this, "ListIndex", " (Let) ", [&] { return QString::number(index); });
    Guarded([&] {
        // Only the upper bound is an error. A negative index is a valid request for no current
        // line and is handled below.
        if (index >= m_store.Count())
            zRaise(2, QStringLiteral("[SLB] Index out of bounds: %1; ListCount=%2").arg(index).arg(m_store.Count()));
        m_currentIndex = index;
        m_input->LinePlaced();
        const bool lastValid = m_lastSelected >= 0 && m_lastSelected < m_store.Count();
        if (index < 0) {
            if (lastValid && m_style == 0) {
                zDeselect(m_lastSelected);
            } else if (lastValid) {
                // In a check-box list the highlight goes but the tick stays, so the line is
                // repainted without touching its selected flag.
                RepaintLine(m_lastSelected, false, true);
                m_currentIndex = -1;
                m_lastSelected = -1;
            }
        } else {
            zEnsureVisible();
            if (m_style == 0) {
                zDeselect(m_lastSelected);
                zToggleSelection(index);
                RepaintLine(index, true, false);
                m_lastSelected = index;
            } else {
                if (lastValid)
                    RepaintLine(m_lastSelected, false, true);
                m_lastSelected = index;
            }
        }
        NotifyPropertyChanged(QStringLiteral("ListIndex"));
        emit Changed();
    });
}

void SmartListBox::SetMultiSelect(int mode)
{
    TraceScope trace(this, "MultiSelect", " (Let) ", [&] { return QString::number(mode); });
    Guarded([&] {
        // In user mode the property is read only and raises error 1. The problems below are only
        // reported, and the old value stays.
        if (AmbientUserMode())
            zRaise(1, QStringLiteral("[SLB] Can't assign to read only property: MultiSelect"));
        if (m_style == 1) {
            if (mode != 0)
                zReportError(5, QStringLiteral("[SLB] MultiSelect property must be 0-None when Style is 1-Checkbox"));
            // Left without a notification for mode 0 as well, since SetStyle has already put
            // m_multiSelect at 0 for this style.
            return;
        }
        if (mode < 0 || mode > 2) {
            zReportError(7, QStringLiteral("[SLB] MultiSelect property must be 0-None, 1-Simple, or 2-Extended"));
            return;
        }
        m_multiSelect = static_cast<int16_t>(mode);
        NotifyPropertyChanged(QStringLiteral("MultiSelect"));
    });
}

void SmartListBox::SetStyle(int style)
{
    TraceScope trace(this, "Style", " (Let) ", [&] { return QString::number(style); });
    Guarded([&] {
        if (style != 0 && style != 1) {
            zReportError(4, QStringLiteral("[SLB] Style property invalid: %1").arg(style));
            // An invalid style is reported and then treated as 0, so the rest of the setter still
            // runs with a known value.
            style = 0;
        }
        m_style = static_cast<int16_t>(style);
        if (m_style == 1) {
            m_multiSelect = 0;
            NotifyPropertyChanged(QStringLiteral("MultiSelect"));
        }
        // Check boxes push the text right by the box and a gap of four pixels. With a margin of
        // 30, a box of 195 and 15 twips per pixel, text starts at 30 + 195 + 60 = 285; in the
        // plain style it starts at 30.
        m_textStartX = m_style == 1 ? m_leftMargin + m_checkBoxSize + 4 * m_tppX : m_leftMargin;
        zRedrawWholeList();
        NotifyPropertyChanged(QStringLiteral("Style"));
    });
}

int SmartListBox::ListCount() const { return TracedGet("ListCount", m_store.Count()); }
int SmartListBox::ListIndex() const { return TracedGet("ListIndex", m_currentIndex); }
// After AddItem this is the line's place once sorting is done, which can differ from where it was
// first stored. Clear and RemoveItem set it back to -1.
int SmartListBox::NewIndex() const { return TracedGet("NewIndex", m_newIndex); }
int SmartListBox::MultiSelect() const { return TracedGet("MultiSelect", static_cast<int>(m_multiSelect)); }
int SmartListBox::Style() const { return TracedGet("Style", static_cast<int>(m_style)); }
