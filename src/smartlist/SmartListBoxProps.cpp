// The smart list box's control-wide colours and fonts, and its saved properties.
#include <QScopedValueRollback>

#include "platform/err/Err.h"
#include "platform/win/PictureSurface.h"
#include "platform/win/Win32Gdi.h"
#include "smartlist/SlbLayout.h"
#include "smartlist/SlbPainter.h"
#include "smartlist/SlbTrace.h"
#include "smartlist/SmartListBoxPrivate.h"

using namespace SlbDetail;

namespace {

// Key of a setting that exists once for each column: Indexed("ColWidth", 2) gives "ColWidth(2)".
// Reading and writing both build their keys here, so the two always match.
QString Indexed(const char* name, int index) { return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(index); }

// Typed reads of saved values: a value of another type fails with a type mismatch.
struct Reader
{
    // Only a reference, so a Reader must not outlive the bag it was made for.
    const PropertyBag& bag;

    QVariant Raw(const QString& key, const QVariant& fallback) const
    {
        return bag.ReadProperty(key, fallback);
    }
    // Its result is always false, so a read can raise the error and report its failure in one
    // return statement.
    [[nodiscard]] bool Fail() const
    {
        Err::Raise(Err::TypeMismatch, {}, QStringLiteral("Smart List Box"));
        return false;
    }
    // Takes a real boolean, then the words true and false in any case and with blanks around them,
    // then a whole number, where anything but 0 is true. So " TRUE " and "-1" are true, "0" is
    // false and "yes" is a type mismatch. On failure the output keeps its old value.
    bool Bool(const QString& key, bool fallback, bool& out) const
    {
        const QVariant value = Raw(key, fallback);
        if (value.typeId() == QMetaType::Bool) {
            out = value.toBool();
            return true;
        }
        if (value.typeId() == QMetaType::QString) {
            const QString text = value.toString().trimmed().toLower();
            if (text == QLatin1String("true") || text == QLatin1String("false")) {
                out = text == QLatin1String("true");
                return true;
            }
        }
        bool ok = false;
        const qlonglong number = value.toLongLong(&ok);
        if (!ok)
            return Fail();
        out = number != 0;
        return true;
    }
    // Reads any value that converts to a number, rounds it to a whole one with halves going to the
    // even neighbour (2.5 gives 2, 3.5 gives 4) and checks it against the limits. Text that is no
    // number is a type mismatch, a number outside the limits an overflow; both leave the output
    // untouched.
    bool Long(const QString& key, qlonglong fallback, qlonglong low, qlonglong high, qlonglong& out) const
    {
        const QVariant value = Raw(key, fallback);
        bool ok = false;
        const double number = value.typeId() == QMetaType::Bool ? (value.toBool() ? -1 : 0) : value.toDouble(&ok);
        if (value.typeId() != QMetaType::Bool && !ok)
            return Fail();
        const double rounded = std::nearbyint(number);
        // The limits apply to the rounded number and are tested before the cast. With a high limit
        // of 32767, 32767.4 is still accepted, while 32767.5 rounds to 32768 and overflows.
        if (rounded < low || rounded > high) {
            Err::Raise(Err::Overflow, {}, QStringLiteral("Smart List Box"));
            return false;
        }
        out = static_cast<qlonglong>(rounded);
        return true;
    }
    bool Text(const QString& key, const QString& fallback, QString& out) const
    {
        const QVariant value = Raw(key, fallback);
        if (!value.canConvert<QString>())
            return Fail();
        out = value.toString();
        return true;
    }
};

constexpr qlonglong kInt16Low = -32768, kInt16High = 32767;
// The range joins the signed and the unsigned 32-bit numbers, so a colour may be stored either
// way: -2147483643 and 2147483653 both become 0x80000005 when cast to 32 bits.
constexpr qlonglong kLongLow = -2147483648LL, kLongHigh = 4294967295LL;

// Colours are saved as signed numbers: 0x80000005 becomes -2147483643, while 255 stays 255. The
// cast to uint32_t in ReadProperties turns them back.
qlonglong SavedColour(uint32_t colour) { return static_cast<int32_t>(colour); }

}  // namespace

// ---- Colours and fonts ----

uint SmartListBox::BackColor() const
{
    if (m_debugFlag)
        zTrace(QStringLiteral("[BackColor] (Get) "));
    // Asks the list area for the colour it has now instead of returning m_backColor, which is the
    // value that WriteProperties saves.
    const uint colour = Win::RefFromColor(m_listPicture->BackColor());
    if (m_debugFlag)
        zTrace(QStringLiteral("Exiting [BackColor] (Get) ") + Slb::DescribeColour(colour));
    return colour;
}

void SmartListBox::SetBackColor(uint colour)
{
    if (m_debugFlag)
        zTrace(QStringLiteral("[BackColor] (Let) ") + Slb::DescribeColour(colour));
    m_backColor = colour;
    zSetBColour(m_listPicture, colour);
    // The new colour cleared the list area; the lines there are drawn again, each on its own
    // background. The redraw is not traced: the trace shows what the property itself does.
    if (m_store.Count() > 0) {
        // The flag comes back when this block ends, so the exit line below is traced again.
        // Guarded ends an aborted redraw quietly, and the notification is still sent.
        const QScopedValueRollback untraced(m_debugFlag, false);
        Guarded([this] { zRedrawWholeList(); });
    }
    NotifyPropertyChanged(QStringLiteral("BackColor"));
    if (m_debugFlag)
        zTrace(QStringLiteral("Exiting [BackColor] (Let) "));
}

uint SmartListBox::ForeColor() const
{
    if (m_debugFlag)
        zTrace(QStringLiteral("[ForeColor] (Get) ListCurrentIndex=%1").arg(m_currentIndex));
    // The list's colour is the starting point. An index past the last line gives 0, a current line
    // with a colour of its own gives that one, and a negative index or a line without its own
    // colour leaves the list's. The upper bound has to be tested first, because the other branch
    // indexes the store.
    uint colour = m_foreColor;
    if (m_currentIndex >= m_store.Count())
        colour = 0;
    else if (m_currentIndex >= 0 && m_store[m_currentIndex].foreColor != kNoColour)
        colour = m_store[m_currentIndex].foreColor;
    if (m_debugFlag)
        zTrace(QStringLiteral("Exiting [ForeColor] (Get) ") + Slb::DescribeColour(colour));
    return colour;
}

void SmartListBox::SetForeColor(uint colour)
{
    if (m_debugFlag)
        zTrace(QStringLiteral("[ForeColor] (Let) ") + Slb::DescribeColour(colour));
    // Unlike the font setters this leaves the stored lines alone. While the current line has its
    // own colour, ForeColor() goes on returning that one and not the value set here.
    m_foreColor = colour;
    NotifyPropertyChanged(QStringLiteral("ForeColor"));
    if (m_debugFlag)
        zTrace(QStringLiteral("Exiting [ForeColor] (Let) "));
}

template <typename T>
T SmartListBox::TracedLineGet(const char* name, T lineValue, T listValue) const
{
    if (m_debugFlag)
        zTrace(QStringLiteral("[%1] (Get) ListCurrentIndex=%2").arg(QLatin1String(name)).arg(m_currentIndex));
    // Picks the line's value only for an index inside the store. The caller has worked out both
    // values beforehand, so lineValue is merely a filler when there is no current line.
    const T result = m_currentIndex >= 0 && m_currentIndex < m_store.Count() ? lineValue : listValue;
    if (m_debugFlag)
        zTrace(QStringLiteral("Exiting [%1] (Get) ").arg(QLatin1String(name)) + TraceText(result));
    return result;
}

bool SmartListBox::FontBold() const
{
    // A named local, because CurrentLineOr may return a reference to it; it has to live until the
    // value has been read.
    const Line none;
    return TracedLineGet("FontBold", CurrentLineOr(none).bold, m_fontBold);
}

// Returns a reference either into the store or to the argument. Use it at once: it is good only as
// long as the fallback lives and the store is not changed.
const SmartListBox::Line& SmartListBox::CurrentLineOr(const Line& fallback) const
{
    return m_currentIndex >= 0 && m_currentIndex < m_store.Count() ? m_store[m_currentIndex] : fallback;
}

bool SmartListBox::FontItalic() const
{
    const Line none;
    return TracedLineGet("FontItalic", CurrentLineOr(none).italic, m_fontItalic);
}

bool SmartListBox::FontUnderline() const
{
    const Line none;
    return TracedLineGet("FontUnderline", CurrentLineOr(none).underline, m_fontUnderline);
}

int SmartListBox::FontSize() const
{
    const Line none;
    // The type is named so that both values arrive as int and match the return type, whatever the
    // width of the two fields.
    return TracedLineGet<int>("FontSize", CurrentLineOr(none).fontSize, m_fontSize);
}

QString SmartListBox::FontName() const
{
    const Line none;
    return TracedLineGet("FontName", CurrentLineOr(none).fontName, m_fontName);
}

void SmartListBox::SetFontName(const QString& name)
{
    if (m_debugFlag)
        zTrace(QStringLiteral("[FontName] (Let)") + name);
    m_fontName = name;
    // Sent before the lines are rewritten. A FontName() call made at this moment still returns the
    // old name if there is a current line.
    NotifyPropertyChanged(QStringLiteral("FontName"));
    // The name goes into each stored line, so a line that had a font name of its own loses it.
    for (int i = 0; i < m_store.Count(); ++i)
        m_store[i].fontName = name;
    // Worked out again once the new name is in place. Nothing is redrawn here.
    m_layout->m_headerFooterHeight = zGetHeaderFooterHeight(m_headerPicture);
    if (m_debugFlag)
        zTrace(QStringLiteral("Exiting [FontName] (Let)"));
}

void SmartListBox::SetFontBold(bool wanted)
{
    // The scope writes the entry line now and the exit line when the function returns, so it has
    // to be declared first to enclose the rest. The lambda runs only while tracing is on.
    TraceScope trace(this, "FontBold", " (Let) ", [&] { return TraceText(wanted); });
    m_fontBold = wanted;
    NotifyPropertyChanged(QStringLiteral("FontBold"));
    // Overwrites the setting of each line, as SetFontName does with the name.
    for (int i = 0; i < m_store.Count(); ++i)
        m_store[i].bold = wanted;
    m_layout->m_headerFooterHeight = zGetHeaderFooterHeight(m_headerPicture);
}

void SmartListBox::SetFontItalic(bool wanted)
{
    TraceScope trace(this, "FontItalic", " (Let) ", [&] { return TraceText(wanted); });
    m_fontItalic = wanted;
    NotifyPropertyChanged(QStringLiteral("FontItalic"));
    for (int i = 0; i < m_store.Count(); ++i)
        m_store[i].italic = wanted;
    m_layout->m_headerFooterHeight = zGetHeaderFooterHeight(m_headerPicture);
}

void SmartListBox::SetFontUnderline(bool wanted)
{
    TraceScope trace(this, "FontUnderline", " (Let) ", [&] { return TraceText(wanted); });
    m_fontUnderline = wanted;
    NotifyPropertyChanged(QStringLiteral("FontUnderline"));
    for (int i = 0; i < m_store.Count(); ++i)
        m_store[i].underline = wanted;
    m_layout->m_headerFooterHeight = zGetHeaderFooterHeight(m_headerPicture);
}

void SmartListBox::SetFontSize(int size)
{
    // Declared outside Guarded and given the size as the caller passed it, so the trace shows the
    // wanted value even if the narrowing ends the change.
    TraceScope trace(this, "FontSize", " (Let) ", [&] { return QString::number(size); });
    Guarded([&] {
        // Done before anything is stored: should it abort, the old size stays, the lines are
        // untouched and no notification goes out.
        const int16_t narrow = Narrow16(size);
        m_fontSize = narrow;
        NotifyPropertyChanged(QStringLiteral("FontSize"));
        for (int i = 0; i < m_store.Count(); ++i)
            m_store[i].fontSize = narrow;
        m_layout->m_headerFooterHeight = zGetHeaderFooterHeight(m_headerPicture);
    });
}

// ---- Saved properties ----

void SmartListBox::InitProperties()
{
    // A new instance keeps its creation values; the host's name for it is set by the host.
    TraceScope trace(this, "UserControl_InitProperties", "");
}

// Loads the settings in a fixed order, then traces them, lays out the control and draws the list.
// The order carries meaning: the trace flag comes first, the fonts before the header height, and
// the column count before the columns.
void SmartListBox::ReadProperties(const PropertyBag& bag)
{
    const Reader read{bag};
    qlonglong number = 0;
    bool allocatedColumns = false;
    // The frame is placed for the control's present size first: a single column's missing width
    // is the frame's.
    Guarded([&] { zResizeAll(); });
    // Each read stops the loading at its first failure; what was read before stays.
    const auto loaded = [&]() -> bool {
        // Read first so that tracing is already switched as saved for the rest of the loading.
        if (!read.Bool(QStringLiteral("DebugFlag"), false, m_debugFlag) ||
            !read.Bool(QStringLiteral("AllowDuplicates"), true, m_allowDuplicates))
            return false;
        if (!read.Long(QStringLiteral("BackColor"), SavedColour(0x80000005u), kLongLow, kLongHigh, number))
            return false;
        // The conversion to 32 bits wraps a negative number back to its colour, the reverse of
        // SavedColour.
        m_backColor = static_cast<uint32_t>(number);
        zSetBColour(m_listPicture, m_backColor);
        if (!read.Long(QStringLiteral("ForeColor"), SavedColour(0x80000008u), kLongLow, kLongHigh, number))
            return false;
        m_foreColor = static_cast<uint32_t>(number);
        if (!read.Text(QStringLiteral("FontName"), QStringLiteral("Arial"), m_fontName))
            return false;
        if (!read.Long(QStringLiteral("FontSize"), 10, kInt16Low, kInt16High, number))
            return false;
        m_fontSize = static_cast<int16_t>(number);
        if (!read.Bool(QStringLiteral("FontBold"), false, m_fontBold) || !read.Bool(QStringLiteral("FontItalic"), false, m_fontItalic) ||
            !read.Bool(QStringLiteral("FontUnderline"), false, m_fontUnderline))
            return false;
        // Has to follow the five font settings, which are complete only at this point.
        m_layout->m_headerFooterHeight = zGetHeaderFooterHeight(m_headerPicture);
        // Three lists that belong together by position: the member, its key and its default. An
        // addition has to go into all of them and into the loop's limit of 5. Columns is the one
        // setting here that defaults to 1.
        int16_t* shorts[] = {&m_multiSelect, &m_sortMode, &m_sortColumn, &m_style, &m_columns};
        const char* shortKeys[] = {"MultiSelect", "Sorted", "SortCol", "Style", "Columns"};
        const int shortDefaults[] = {0, 0, 0, 0, 1};
        for (int i = 0; i < 5; ++i) {
            if (!read.Long(QString::fromLatin1(shortKeys[i]), shortDefaults[i], kInt16Low, kInt16High, number))
                return false;
            *shorts[i] = static_cast<int16_t>(number);
        }
        int count = m_columns;
        // Noted before the allocation, which is what it reports on; the trace of the settings
        // below needs it.
        allocatedColumns = !m_columnsAllocated;
        // The loop over the columns indexes m_cols without a size check, so the arrays have to
        // exist before it. The count is taken back into m_columns afterwards.
        zAllocateColumnMemory(count);
        m_columns = static_cast<int16_t>(count);
        if (!read.Long(QStringLiteral("ColSeparatorColor"), 0, kLongLow, kLongHigh, number))
            return false;
        m_colSeparatorColor = static_cast<uint32_t>(number);
        if (!read.Long(QStringLiteral("ColSeparatorWidth"), m_tppX, kInt16Low, kInt16High, number))
            return false;
        m_colSeparatorWidth = static_cast<int16_t>(number);
        // A single column without a saved width takes the width of the frame; with several columns
        // each one gets 1000.
        const qlonglong widthDefault = m_columns == 1 ? std::lround(static_cast<double>(WidthOf(m_pictureFrame))) : 1000;
        for (int i = 0; i < m_columns; ++i) {
            Column& column = m_cols[static_cast<size_t>(i)];
            const Column fresh;
            // The seven numbers are collected first and stored only when all of them have been
            // read. A bad ColWidth(2) thus leaves column 2 as it was, while columns 0 and 1
            // already have their new values.
            qlonglong values[7];
            const char* keys[] = {"ColAlignmentHoriz", "ColAlignmentVert", "ColBackColor", "ColForeColor",
                                  "ColHiliteBackColor", "ColHiliteForeColor", "ColWidth"};
            const qlonglong defaults[] = {0, 0, SavedColour(fresh.backColor), SavedColour(fresh.foreColor),
                                          SavedColour(fresh.hiliteBackColor), SavedColour(fresh.hiliteForeColor), widthDefault};
            for (int k = 0; k < 7; ++k) {
                // Position 6 is ColWidth, which is kept in 16 bits and so gets the narrower
                // limits. The others take the full 32-bit range.
                const qlonglong high = k == 6 ? kInt16High : kLongHigh;
                const qlonglong low = k == 6 ? kInt16Low : kLongLow;
                if (!read.Long(Indexed(keys[k], i), defaults[k], low, high, values[k]))
                    return false;
            }
            column.alignHoriz = static_cast<int32_t>(values[0]);
            column.alignVert = static_cast<int32_t>(values[1]);
            column.backColor = static_cast<uint32_t>(values[2]);
            column.foreColor = static_cast<uint32_t>(values[3]);
            column.hiliteBackColor = static_cast<uint32_t>(values[4]);
            column.hiliteForeColor = static_cast<uint32_t>(values[5]);
            column.width = static_cast<int16_t>(values[6]);
            // These two go straight into the column, so a footer already read stays even if the
            // header then fails.
            if (!read.Text(Indexed("ColFooter", i), QString(), column.footer) || !read.Text(Indexed("ColHeader", i), QString(), column.header))
                return false;
        }
        if (!read.Long(QStringLiteral("RowSeparatorColor"), SavedColour(0x80000011u), kLongLow, kLongHigh, number))
            return false;
        m_rowSeparatorColor = static_cast<uint32_t>(number);
        if (!read.Long(QStringLiteral("RowSeparatorWidth"), m_tppX, kInt16Low, kInt16High, number))
            return false;
        m_rowSeparatorWidth = static_cast<int16_t>(number);
        // The last two reads decide the result: Footers is read only if Headers succeeded.
        return read.Bool(QStringLiteral("Headers"), false, m_headers) && read.Bool(QStringLiteral("Footers"), false, m_footers);
    };
    // After a failed read the function stops here, without the trace of the settings, the new
    // layout and the redraw. The error raised by the read is left for the caller.
    if (!loaded())
        return;
    zTraceSettings(false, allocatedColumns);
    Guarded([&] {
        // In style 1 the text starts to the right of the check box. With a margin of 60, a box of
        // 195 and an m_tppX of 15, that is 60 + 195 + 4 * 15 = 315; in other styles it is the
        // margin alone.
        m_textStartX = m_style == 1 ? m_leftMargin + m_checkBoxSize + 4 * m_tppX : m_leftMargin;
        m_painter->m_forceRedraw = true;
        // Column positions come first, then the sizes, and the drawing last, as it has to find the
        // new geometry in place.
        zInitColumnLocations();
        zResizeAll();
        zRedrawWholeList();
        m_painter->m_forceRedraw = false;
    });
}

// The last argument of each write repeats the fallback that ReadProperties uses for the same key.
// Change the two together: a key absent from the bag is read back as that fallback. The order of
// the writes is free, because values are found by key.
void SmartListBox::WriteProperties(PropertyBag& bag) const
{
    // Saving gives the column settings their arrays when none exist yet, as reading them does.
    const_cast<SmartListBox*>(this)->EnsureColumns();
    zTraceSettings(true, false);
    bag.WriteProperty(QStringLiteral("AllowDuplicates"), m_allowDuplicates, true);
    // Saves the colour that was set, not the one BackColor() reads from the list area.
    bag.WriteProperty(QStringLiteral("BackColor"), SavedColour(m_backColor), SavedColour(0x80000005u));
    bag.WriteProperty(QStringLiteral("DebugFlag"), m_debugFlag, false);
    bag.WriteProperty(QStringLiteral("FontName"), m_fontName, QStringLiteral("Arial"));
    bag.WriteProperty(QStringLiteral("FontSize"), static_cast<int>(m_fontSize), 10);
    bag.WriteProperty(QStringLiteral("FontBold"), m_fontBold, false);
    bag.WriteProperty(QStringLiteral("FontItalic"), m_fontItalic, false);
    bag.WriteProperty(QStringLiteral("FontUnderline"), m_fontUnderline, false);
    bag.WriteProperty(QStringLiteral("ForeColor"), SavedColour(m_foreColor), SavedColour(0x80000008u));
    bag.WriteProperty(QStringLiteral("MultiSelect"), static_cast<int>(m_multiSelect), 0);
    bag.WriteProperty(QStringLiteral("Sorted"), static_cast<int>(m_sortMode), 0);
    bag.WriteProperty(QStringLiteral("SortCol"), static_cast<int>(m_sortColumn), 0);
    bag.WriteProperty(QStringLiteral("Style"), static_cast<int>(m_style), 0);
    bag.WriteProperty(QStringLiteral("Columns"), static_cast<int>(m_columns), 1);
    bag.WriteProperty(QStringLiteral("ColSeparatorColor"), SavedColour(m_colSeparatorColor), 0LL);
    bag.WriteProperty(QStringLiteral("ColSeparatorWidth"), static_cast<int>(m_colSeparatorWidth), m_tppX);
    // The same rule as in ReadProperties. For a single column the default depends on the frame's
    // present width, so it varies with the size of the control.
    const int widthDefault = m_columns == 1 ? WidthOf(m_pictureFrame) : 1000;
    // An untouched column supplies the default colours, so these are defined in one place for both
    // reading and writing.
    const Column fresh;
    // Stops at the shorter of the two, so a column count larger than the array writes only the
    // columns that exist.
    for (int i = 0; i < m_columns && static_cast<size_t>(i) < m_cols.size(); ++i) {
        const Column& column = m_cols[static_cast<size_t>(i)];
        bag.WriteProperty(Indexed("ColAlignmentHoriz", i), static_cast<qlonglong>(column.alignHoriz), 0LL);
        bag.WriteProperty(Indexed("ColAlignmentVert", i), static_cast<qlonglong>(column.alignVert), 0LL);
        bag.WriteProperty(Indexed("ColBackColor", i), SavedColour(column.backColor), SavedColour(fresh.backColor));
        bag.WriteProperty(Indexed("ColForeColor", i), SavedColour(column.foreColor), SavedColour(fresh.foreColor));
        bag.WriteProperty(Indexed("ColHiliteBackColor", i), SavedColour(column.hiliteBackColor), SavedColour(fresh.hiliteBackColor));
        bag.WriteProperty(Indexed("ColHiliteForeColor", i), SavedColour(column.hiliteForeColor), SavedColour(fresh.hiliteForeColor));
        bag.WriteProperty(Indexed("ColWidth", i), static_cast<int>(column.width), widthDefault);
        bag.WriteProperty(Indexed("ColFooter", i), column.footer, QString());
        bag.WriteProperty(Indexed("ColHeader", i), column.header, QString());
    }
    bag.WriteProperty(QStringLiteral("RowSeparatorColor"), SavedColour(m_rowSeparatorColor), SavedColour(0x80000011u));
    bag.WriteProperty(QStringLiteral("RowSeparatorWidth"), static_cast<int>(m_rowSeparatorWidth), m_tppX);
    bag.WriteProperty(QStringLiteral("Headers"), m_headers, false);
    bag.WriteProperty(QStringLiteral("Footers"), m_footers, false);
}
