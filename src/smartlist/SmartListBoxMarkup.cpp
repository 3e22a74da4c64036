// The smart list box's markup decoder, measuring, colours, fonts and in-cell pictures.
#include <array>

#include "platform/err/Err.h"
#include "platform/win/PictureSurface.h"
#include "platform/win/TextClusters.h"
#include "platform/win/Win32Gdi.h"
#include "smartlist/SlbPainter.h"
#include "smartlist/SlbText.h"
#include "smartlist/SmartListBoxPrivate.h"

using namespace SlbDetail;

namespace {

// The system colours' GetSysColor indexes in the order of the control's system colour list; the
// trace names the row a code was found at.
constexpr int kSystemColourRows[25] = {10, 2, 12, 1, 15, 20, 16, 18, 9, 17, 13, 14, 11, 3, 19, 4, 7, 0, 5, 6, 8, 21, 22, 23, 24};

// Gives upper-case digits without a prefix or leading zeros, so 255 reads FF and 0 reads 0.
QString Hex(uint32_t value) { return QString::number(value, 16).toUpper(); }

}  // namespace

// Accepts a plain colour or a system colour code and gives the colour to paint with. A top byte of
// exactly 80 hex marks a system colour; with another top byte, the low 24 bits are used as they
// are.
QColor SmartListBox::zGetColour(uint32_t colour) const
{
    TraceScope trace(this, "zGetColour", " ", [&] { return QStringLiteral("Colour=") + Hex(colour); });
    uint32_t result = colour & 0x00FFFFFFu;
    if ((colour & 0xFF000000u) == 0x80000000u) {
        result = 0;
        // The low byte is the GetSysColor index, so 0x8000000F asks for index 15. Codes above
        // 0x80000018 match no known system colour and come out as 0, black.
        if (colour <= 0x80000018u) {
            const int index = static_cast<int>(colour & 0xFF);
            result = Win::GetSysColor(index);
            trace.Line([&] {
                // Indexes 0 to 24 each occur once in the table, so the search always finds a row.
                // Index 15, for instance, is found at row 4.
                const int row = static_cast<int>(std::find(std::begin(kSystemColourRows), std::end(kSystemColourRows), index) -
                                                 std::begin(kSystemColourRows));
                return QStringLiteral("Found colour at list entry %1").arg(row);
            });
            trace.Line([&] { return QStringLiteral("ColourIndex=%1").arg(index); });
            trace.Line([&] { return QStringLiteral("ActualColour=%1 ").arg(result) + Slb::DescribeColour(result); });
        } else {
            trace.Line([&] { return QStringLiteral("Can't find colour ") + Hex(colour) + QStringLiteral(" in SysCodeList!"); });
        }
    }
    trace.Note([&] { return Hex(result); });
    return Win::ColorFromRef(result);
}

// kNoColour has to be tested before zGetColour, which would otherwise treat the marker as a colour
// value and mask it.
QColor SmartListBox::ResolvedFore(uint32_t colour) const
{
    return colour == kNoColour ? zGetColour(m_foreColor) : zGetColour(colour);
}

void SmartListBox::zSetFColour(PictureSurface* box, uint32_t colour)
{
    TraceScope trace(this, "zSetFColour", " ", [&] { return box->objectName() + QStringLiteral(": Colour=H") + Slb::DescribeColour(colour); });
    box->SetForeColor(ResolvedFore(colour));
}

void SmartListBox::zSetBColour(PictureSurface* box, uint32_t colour)
{
    TraceScope trace(this, "zSetBColour", " ", [&] { return box->objectName() + QStringLiteral(": Colour=H") + Slb::DescribeColour(colour); });
    box->SetBackColor(zGetColour(colour));
}

// Keeps text readable on a highlight: a text colour equal to the highlight's background is swapped
// for another before it is set. The codes are compared as given, so a system colour code does not
// match the plain colour it resolves to.
void SmartListBox::zSetForeColor(PictureSurface* box, uint32_t colour, bool highlighted)
{
    TraceScope trace(this, "zSetForeColor", " ", [&] { return QStringLiteral("Colour=H") + Slb::DescribeColour(colour) + QStringLiteral("; Highlighted=") + TraceText(highlighted); });
    if (highlighted) {
        if (m_columns >= 2) {
            const Column& column = m_cols[static_cast<size_t>(m_painter->m_currentColumn)];
            if (colour == column.hiliteBackColor)
                colour = column.hiliteForeColor;
        } else if (colour == m_painter->m_highlightBackRef) {
            // In a list of one column the substitute is black on a white highlight and white on
            // others: with a background of 0xFFFFFF the text becomes 0, with 0x800000 it becomes
            // 0xFFFFFF.
            colour = m_painter->m_highlightBackRef == 0xFFFFFFu ? 0u : 0xFFFFFFu;
        }
    }
    zSetFColour(box, colour);
}

const QFont& SmartListBox::LineFont(const QString& name, int size, bool bold, bool italic, bool underline) const
{
    return m_fonts.Font(name, size, bold, italic, underline);
}

// Callers get the height in twips. The horizontal factor is passed for a vertical measure on
// purpose, so that the result agrees with what the surfaces report.
int SmartListBox::FontHeight(const QString& name, int size, bool bold, bool italic, bool underline) const
{
    // As the surfaces measure a line of text; they turn pixels into twips across as down.
    return m_fonts.Height(name, size, bold, italic, underline, m_tppX);
}

QFont SmartListBox::DefaultFont() const
{
    return LineFont(m_fontName, m_fontSize, m_fontBold, m_fontItalic, m_fontUnderline);
}

// An invalid line is reported as error 13, after which slot 0's font is used so that printing can
// go on. This is one reason why Clear fills slot 0 again.
void SmartListBox::zSetFont(PictureSurface* box, int line)
{
    TraceScope trace(this, "zSetFont", " ", [&] { return box->objectName() + QStringLiteral(": Line=%1").arg(line); });
    if (line < 0 || static_cast<size_t>(line) >= m_store.Slots()) {
        zReportError(13, QStringLiteral("[SLB] Invalid line number: %1").arg(line));
        line = 0;
    }
    const Line& record = m_store[line];
    box->SetSurfaceFont(LineFont(record.fontName, record.fontSize, record.bold, record.italic, record.underline));
}

// Printing one text with its markup: the state its tags change as it is read, shared by one small
// handler for each kind of tag, and the table from the kind to its handler.
class SmartListBox::MarkupPrint
{
public:
    // Lives for one call of Print. The control and the text are held by reference, so both must
    // outlast it.
    struct State
    {
        SmartListBox& box;
        PictureSurface* surface;
        const QString& text;
        bool highlighted;
        bool disabled;
        bool storePlain;
        int rightLimit;  // no character is printed past it (0: no limit)
        int startY;      // the print position's Y when the text started
        int offset;      // the text's place below startY in the line's height
        int lineHeight;
        // A highlighted cell of a list of columns: colours come from its column.
        bool highlightedColumn;
        QString run;     // characters of one style not printed yet
        // While characters are waiting in the run this is an estimate, the sum of their single
        // widths. Flush replaces it with the surface's real position, so rounding or kerning
        // differences do not add up over the text.
        double runEnd;   // where the run (or the printed text) ends
        bool stopped = false;  // the right limit was reached: what follows is not printed
        QString plain;         // the text without its tags, when it is stored
        // Set by an opening italic tag and not taken back by the closing one. The measuring
        // functions read it to add room for a slanted last character.
        bool italicUsed = false;
    };

    static void Print(State& state);

private:
    // A handler applies its tag and says whether it did: a "<" that starts no tag it applies is
    // printed as text.
    using Handler = bool (*)(State&, const Slb::Tag&);
    // The tag kind is used directly as the index, so PictureUnclosed must stay the highest kind
    // for the array to hold them all.
    static const std::array<Handler, Slb::Tag::PictureUnclosed + 1> kHandlers;

    static bool NotATag(State&, const Slb::Tag&) { return false; }
    static bool Bold(State& state, const Slb::Tag& tag);
    static bool Italic(State& state, const Slb::Tag& tag);
    static bool Underline(State& state, const Slb::Tag& tag);
    static bool FontColour(State& state, const Slb::Tag& tag);
    static bool FontEnd(State& state, const Slb::Tag& tag);
    static bool Picture(State& state, const Slb::Tag& tag);
    [[noreturn]] static bool PictureUnclosed(State& state, const Slb::Tag& tag);

    // The run printed at the text's height; the next run and the cell's width follow where its
    // laid-out text ends.
    static void Flush(State& state);
    template <typename Change> static void ChangeFont(State& state, Change change);
    // The character from p to end (a letter with its marks, an emoji with its modifiers) added
    // to the run unless the right limit stops it.
    static void AddCharacter(State& state, int p, int end);
};

// The table starts out as null pointers, and Print calls an entry without testing it. A new tag
// kind therefore needs an entry here, NotATag at the least.
const std::array<SmartListBox::MarkupPrint::Handler, Slb::Tag::PictureUnclosed + 1> SmartListBox::MarkupPrint::kHandlers = [] {
    std::array<Handler, Slb::Tag::PictureUnclosed + 1> table{};
    table[Slb::Tag::None] = NotATag;
    table[Slb::Tag::Bold] = table[Slb::Tag::BoldEnd] = Bold;
    table[Slb::Tag::Italic] = table[Slb::Tag::ItalicEnd] = Italic;
    table[Slb::Tag::Underline] = table[Slb::Tag::UnderlineEnd] = Underline;
    table[Slb::Tag::FontColour] = FontColour;
    table[Slb::Tag::FontEnd] = FontEnd;
    table[Slb::Tag::Picture] = Picture;
    table[Slb::Tag::PictureUnclosed] = PictureUnclosed;
    return table;
}();

// Characters gather in a run until a tag changes the style. With a bold tag between two letters,
// the first is printed in the old font, the font changes, and the second letter starts a new run.
void SmartListBox::MarkupPrint::Print(State& state)
{
    const QString& text = state.text;
    const int n = static_cast<int>(text.size());
    Slb::TagScanner tags(text);
    TextClusters clusters(text);
    for (int p = 0; p < n;) {
        if (text.at(p) == QLatin1Char('<')) {
            const Slb::Tag tag = tags.Match(p);
            // When the handler refuses the tag, control falls through and the "<" is printed like
            // other characters. When it accepts, the scan jumps to tag.next, which has to lie
            // beyond p or the loop would not advance.
            if (kHandlers[tag.kind](state, tag)) {
                p = tag.next;
                continue;
            }
        }
        const int end = static_cast<int>(clusters.End(p));
        AddCharacter(state, p, end);
        p = end;
    }
    Flush(state);
    // The position left on the surface is the result that zGetDataWidth and zGetTitleSize read as
    // the text's width, so it is set even when the last flush had nothing to print.
    state.surface->SetCurrentX(state.runEnd);
}

// Each handler that changes the font or colour, or places a picture, calls this first. Otherwise
// characters read before the tag would be printed in the style that comes after it.
void SmartListBox::MarkupPrint::Flush(State& state)
{
    if (state.run.isEmpty())
        return;
    // Y is set for each run because a picture in between leaves the surface at startY, without the
    // text's offset.
    state.surface->SetCurrentY(state.startY + state.offset);
    state.surface->Print(state.run, false);
    state.runEnd = state.surface->CurrentX();
    state.run.clear();
}

template <typename Change>
void SmartListBox::MarkupPrint::ChangeFont(State& state, Change change)
{
    Flush(state);
    // The font is copied, changed in one respect and set again, so that bold, italic and underline
    // combine. An end tag clears just its own property.
    QFont font = state.surface->SurfaceFont();
    change(font);
    state.surface->SetSurfaceFont(font);
}

bool SmartListBox::MarkupPrint::Bold(State& state, const Slb::Tag& tag)
{
    ChangeFont(state, [&](QFont& f) { f.setBold(tag.kind == Slb::Tag::Bold); });
    return true;
}

bool SmartListBox::MarkupPrint::Italic(State& state, const Slb::Tag& tag)
{
    state.italicUsed = state.italicUsed || tag.kind == Slb::Tag::Italic;
    ChangeFont(state, [&](QFont& f) { f.setItalic(tag.kind == Slb::Tag::Italic); });
    return true;
}

bool SmartListBox::MarkupPrint::Underline(State& state, const Slb::Tag& tag)
{
    ChangeFont(state, [&](QFont& f) { f.setUnderline(tag.kind == Slb::Tag::Underline); });
    return true;
}

bool SmartListBox::MarkupPrint::FontColour(State& state, const Slb::Tag& tag)
{
    Flush(state);
    SmartListBox& box = state.box;
    // The order of the tests is the order of precedence: a disabled line keeps its system colour
    // and a highlighted cell of several columns keeps its column's colour, so in both the tag's
    // own colour is ignored.
    if (state.disabled)
        box.zSetFColour(state.surface, 0x80000011u);
    else if (state.highlightedColumn)
        box.zSetFColour(state.surface, box.m_cols[static_cast<size_t>(box.m_painter->m_currentColumn)].hiliteForeColor);
    else
        box.zSetForeColor(state.surface, tag.colour, state.highlighted);
    return true;
}

// Font tags are not stacked. An end tag goes back to the cell's current text colour and not to
// that of an enclosing font tag.
bool SmartListBox::MarkupPrint::FontEnd(State& state, const Slb::Tag&)
{
    Flush(state);
    if (state.disabled)
        state.box.zSetFColour(state.surface, 0x80000011u);
    else
        state.box.zSetForeColor(state.surface, state.box.m_painter->m_currentForeColour, state.highlighted);
    return true;
}

// The flush leaves the surface at the end of the text so far, which is where zPrintDecodePicture
// takes the picture's X from. It raises 19 before looking at the reference when no images are
// stored.
bool SmartListBox::MarkupPrint::Picture(State& state, const Slb::Tag& tag)
{
    Flush(state);
    if (state.box.m_images.empty())
        state.box.zRaise(19, QStringLiteral("[SLB] Picture reference but no pictures stored!"));
    // The picture starts from startY without the text's offset, because zPrintDecodePicture works
    // out its own vertical place within the line height.
    state.surface->SetCurrentY(state.startY);
    if (!state.box.zPrintDecodePicture(state.surface, tag.reference, state.lineHeight))
        return false;
    state.runEnd = state.surface->CurrentX();
    return true;
}

// An unclosed reference is an error and not plain text: the text before it is still printed, then
// error 15 ends the decoding.
bool SmartListBox::MarkupPrint::PictureUnclosed(State& state, const Slb::Tag& tag)
{
    Flush(state);
    state.box.zRaise(15, QStringLiteral("[SLB] Syntax error in picture reference: ") + tag.reference);
}

void SmartListBox::MarkupPrint::AddCharacter(State& state, int p, int end)
{
    const bool unit = end == p + 1;  // most characters are one UTF-16 unit: no slice made
    const auto append = [&](QString& to) {
        if (unit)
            to += state.text.at(p);
        else
            to += QStringView(state.text).sliced(p, end - p);
    };
    if (!state.stopped) {
        // The characters' own widths decide where the limit stops the text; the run's printed
        // width replaces their sum when it is printed.
        const double width = state.surface->CharactersWidth(unit ? QString(state.text.at(p)) : state.text.sliced(p, end - p));
        // With a limit of 1000 and a run ending at 960, a character 40 wide still fits exactly,
        // while one 60 wide gives 1020 and stops the text. Nothing after it is printed either,
        // even a narrower character that would fit.
        if (state.rightLimit > 0 && state.runEnd + width > state.rightLimit) {
            state.stopped = true;
            Flush(state);
        } else {
            // Flush sets only Y, so X has to be placed when the first character of a run arrives.
            // It then holds until that run is printed.
            if (state.run.isEmpty())
                state.surface->SetCurrentX(state.runEnd);
            append(state.run);
            state.runEnd += width;
        }
    }
    // The plain text goes on growing after the limit is reached, so the stored column data is
    // complete even where the cell shows only its beginning.
    if (state.storePlain)
        append(state.plain);
}

// Prints one cell or title at the surface's current position and leaves X at the end of the text.
// textHeight works both ways: 0 asks for it to be measured here, another value is used as it is.
void SmartListBox::zPrintDecode(const QString& text, PictureSurface* box, bool highlighted, bool storePlain,
                                bool disabled, int rightLimit, bool& italicUsed, int& textHeight, bool title)
{
    TraceScope trace(this, "zPrintDecode", " ", [&] { return Slb::ShowControlChars(text); });
    trace.Result([&] { return QStringLiteral("TextHeight=%1").arg(textHeight); });
    const int startY = static_cast<int>(box->CurrentY());
    m_picturesInCell = 0;
    // Measured before the tags are read, so the height belongs to the line's own font and not to a
    // style that the markup switches to.
    if (textHeight == 0)
        textHeight = static_cast<int>(box->TextHeight(QStringLiteral("A")));
    // The height comes from m_currentIndex and not from the printed line, which is why RepaintLine
    // makes its line current first. Without a valid current line, one line of text is taken as the
    // height.
    const int lineHeight = m_currentIndex >= 0 && static_cast<size_t>(m_currentIndex) < m_store.Slots()
                               ? std::abs(m_store[m_currentIndex].height)
                               : static_cast<int>(box->TextHeight(QStringLiteral("A")));
    int offset = 0;
    if (!title) {
        int y = startY;
        const int align = static_cast<size_t>(m_painter->m_currentColumn) < m_cols.size() ? m_cols[static_cast<size_t>(m_painter->m_currentColumn)].alignVert : 0;
        zGetDataY(align, textHeight, lineHeight, y);
        // zGetDataY moves a copy of startY, and the difference is kept as the text's offset: a
        // start of 100 moved to 145 gives 45. Titles skip this and stay at the start.
        offset = y - startY;
    }
    italicUsed = false;

    // Also false when the current column lies outside m_cols, so the branches below index the
    // column only when it exists.
    const bool multi = m_columns >= 2 && static_cast<size_t>(m_painter->m_currentColumn) < m_cols.size();
    if (disabled)
        zSetFColour(box, 0x80000011u);
    else if (highlighted && !multi)
        box->SetForeColor(m_painter->m_highlightForeColour);
    else if (highlighted)
        zSetForeColor(box, m_cols[static_cast<size_t>(m_painter->m_currentColumn)].hiliteForeColor, true);
    else
        zSetForeColor(box, m_painter->m_currentForeColour, false);

    MarkupPrint::State state{.box = *this, .surface = box, .text = text, .highlighted = highlighted, .disabled = disabled,
                             .storePlain = storePlain, .rightLimit = rightLimit, .startY = startY, .offset = offset,
                             .lineHeight = lineHeight, .highlightedColumn = highlighted && multi, .run = {},
                             .runEnd = box->CurrentX(), .plain = {}};
    MarkupPrint::Print(state);
    italicUsed = state.italicUsed;
    // Stored under m_printedLine, which need not be the current line. Measuring passes storePlain
    // as false and so leaves the stored column data alone.
    if (storePlain)
        zPutColumnData(m_painter->m_printedLine, m_painter->m_currentColumn, state.plain);
    // Y goes back to the cell's start so that neither text offset nor picture carries over to what
    // is printed next.
    box->SetCurrentY(startY);
}

// Measures a text by printing it on the hidden work area and reading where the print position
// ends. Markup, fonts and pictures thus count exactly as they do when the line is painted.
void SmartListBox::zGetDataWidth(int line, bool highlighted, const QString& text, int rightLimit, int& textHeight,
                                 bool title, int& width)
{
    TraceScope trace(this, "zGetDataWidth", " ", [&] { return QStringLiteral("Line=%1; ").arg(line) + Slb::ShowControlChars(text); });
    trace.Result([&] { return QStringLiteral("DataWidth=%1; TextHeight=%2").arg(width).arg(textHeight); });
    // Both the line and the column are clamped, so a line of -1 measures with slot 0 and does not
    // index outside the store.
    const Line& record = m_store[std::clamp(line, 0, static_cast<int>(m_store.Slots()) - 1)];
    const Column& column = m_cols[static_cast<size_t>(std::clamp(m_painter->m_currentColumn, 0, static_cast<int>(m_cols.size()) - 1))];
    // A highlighted cell takes its column's highlight colour, another cell the line's own colour
    // if one was set, and failing that its column's.
    uint32_t back = highlighted ? column.hiliteBackColor : record.hasBackColor ? record.backColor : column.backColor;
    m_workArea->SetBackColor(zGetColour(back));  // also erases it and puts the print position at 0, 0
    zSetFont(m_workArea, line);
    zCheckWorkareaSize(text, line);
    textHeight = static_cast<int>(m_workArea->TextHeight(QStringLiteral("A")));
    bool italicUsed = false;
    zPrintDecode(text, m_workArea, highlighted, false, !record.enabled, rightLimit, italicUsed, textHeight, title);
    width = static_cast<int>(m_workArea->CurrentX());
    // A slanted last letter leans past its own width, so half the width of the text's last
    // character is added: 120 twips give 60 more. An italic tag anywhere in the text is enough.
    if (italicUsed && !text.isEmpty())
        width += static_cast<int>(m_workArea->TextWidth(text.right(1))) / 2;
    // The width is already known here, so the larger work area serves the texts measured later. It
    // is capped at kWorkAreaMaxWidth, and the frame around it is widened but never narrowed.
    if (width > m_workArea->ScaleWidth()) {
        const int pixels = std::min(kWorkAreaMaxWidth, m_workArea->ToPixels(width + 100));
        m_workArea->resize(pixels, m_workArea->height());
        m_workareaFrame->resize(std::max(m_workareaFrame->width(), pixels + 8), m_workareaFrame->height());
    }
}

void SmartListBox::zGetTitleSize(const QString& text, int& textHeight, int& width)
{
    TraceScope trace(this, "zGetTitleSize", " ", [&] { return text; });
    trace.Result([&] { return QStringLiteral("Width=%1; TextHeight=%2").arg(width).arg(textHeight); });
    zClearPictureBox(m_workArea, 0x8000000Fu);
    zCheckWorkareaSize(text, -1);
    width = 0;
    // A blank title returns width 0 and leaves textHeight as the caller passed it.
    if (text.trimmed().isEmpty())
        return;
    bool italicUsed = false;
    // A right limit of 0 means no limit, so the full title is measured. The title flag turns off
    // the vertical alignment that belongs to cells.
    zPrintDecode(text, m_workArea, false, false, false, 0, italicUsed, textHeight, true);
    width = static_cast<int>(m_workArea->CurrentX());
    if (italicUsed)
        width += static_cast<int>(m_workArea->TextWidth(text.right(1))) / 2;
}

// ---- In-cell pictures ----

const SmartListBox::Image* SmartListBox::FindImage(const QString& key, int index) const
{
    // Without a key the index counts from 1: 1 gives the first image, while 0 or a number past the
    // last gives null. With a key the index is ignored and an exact match is needed.
    if (key.isEmpty())
        return index >= 1 && index <= static_cast<int>(m_images.size()) ? &m_images[static_cast<size_t>(index - 1)] : nullptr;
    for (const Image& image : m_images) {
        if (image.key == key)
            return &image;
    }
    return nullptr;
}

bool SmartListBox::zPrintDecodePicture(PictureSurface* target, const QString& reference, int lineHeight)
{
    TraceScope trace(this, "zPrintDecodePicture", " ", [&] { return reference; });
    PictureEntry* entry = nullptr;
    // A repaint of unchanged text overwrites the entry it made before, at m_nextReused, so
    // repeated painting does not lengthen m_pictures. Otherwise an entry is appended, and the
    // pointer to it holds only until the next one is.
    if (m_painter->m_repaintExisting && m_nextReused >= 0 && static_cast<size_t>(m_nextReused) < m_pictures.size()) {
        entry = &m_pictures[static_cast<size_t>(m_nextReused)];
    } else {
        m_pictures.emplace_back();
        entry = &m_pictures.back();
    }
    const int x = static_cast<int>(target->CurrentX());
    const int y = static_cast<int>(target->CurrentY());
    // Image sizes are in pixels and positions in twips: 16 pixels at 15 twips each make 240.
    const int width = m_imageWidth * m_tppX;
    const int height = m_imageHeight * m_tppY;
    *entry = PictureEntry{};
    entry->line = m_painter->m_printedLine;
    entry->fromX = x;
    entry->fromY = y;
    const Slb::PictureReference ref = Slb::ParsePictureReference(reference);
    if (ref.error)
        zRaise(ref.error, ref.errorText);
    int offset = 0;
    if (ref.align == Slb::PictureReference::Bottom)
        offset = lineHeight - height;
    else if (ref.align == Slb::PictureReference::Centre)
        offset = (lineHeight - height) / 2;
    entry->fromY += offset;
    // The end coordinates name the last pixel inside the picture, not the one after it: from 300
    // with a width of 240 and 15 twips per pixel, toX is 525.
    entry->toX = entry->fromX + width - m_tppX;
    entry->toY = entry->fromY + height - m_tppY;
    if (ref.byKey)
        entry->key = ref.key;
    else
        entry->index = static_cast<int16_t>(ref.position);
    const int number = static_cast<int>(entry - m_pictures.data());
    if (trace.On()) {
        zTrace(ref.byKey ? QStringLiteral("Picture Key=") + ref.key : QStringLiteral("Picture Index=%1").arg(ref.position));
        zTrace(QStringLiteral("Picture %1 definition:").arg(number));
        zTrace(QStringLiteral("    from=") + Slb::FormatPoint(entry->fromX, entry->fromY));
        zTrace(QStringLiteral("      to=") + Slb::FormatPoint(entry->toX, entry->toY));
        zTrace(QStringLiteral("    relative to start of cell"));
    }
    // A reference by position leaves the entry's key empty, which is how FindImage knows that it
    // should use the index.
    const Image* image = FindImage(entry->key, entry->index);
    if (!image)
        zRaise(16, QStringLiteral("[SLB] Invalid picture key: ") + (ref.byKey ? ref.key : QString::number(ref.position)));
    target->PaintPicture(image->normal, entry->fromX, entry->fromY, width, height);
    // Text after the picture starts two pixels beyond it: 300 + 240 + 30 = 570 with the numbers
    // above.
    target->SetCurrentX(x + width + 2 * m_tppX);
    target->SetCurrentY(y);
    // Advanced whether the entry was reused or appended, so the next picture of the same line
    // takes the following entry.
    ++m_nextReused;
    m_lineHasPictures = true;
    trace.Line([&] { return zFormatPictureEntry(*entry, number); });
    ++m_picturesInCell;
    ++m_picturesInLine;
    zShowPictureRow(number);
    return true;
}

// Turns an entry's place within its cell into the rectangle used for hits, clipped to the part of
// the cell that shows. The lost amounts are written only when something is cut off, so the entry
// has to arrive freshly reset, as zPrintDecodePicture leaves it.
void SmartListBox::zPictureAdjust(int line, PictureEntry& entry, int visStart, int visWidth, int cellX, int cellY)
{
    const int number = static_cast<int>(&entry - m_pictures.data());
    TraceScope trace(this, "zPictureAdjust", " ", [&] { return QStringLiteral("PictureNumber=%1").arg(number); });
    // A line outside the list counts as having no height, so a picture starting at 0 or below is
    // then treated as not visible.
    const int lineH = line >= 0 && line < m_store.Count() ? std::abs(m_store[line].height) : 0;
    // The last visible pixel, inclusive like toX: a start of 0 and a width of 600 at 15 twips per
    // pixel end at 585.
    const int visEnd = visStart + visWidth - m_tppX;
    if (trace.On()) {
        zTrace(QStringLiteral("    Width=%1; Height=%2").arg(entry.toX - entry.fromX + m_tppX).arg(entry.toY - entry.fromY + m_tppY));
        zTrace(QStringLiteral("Visible area is from") + Slb::FormatPoint(visStart, 0) + QStringLiteral(" to") +
               Slb::FormatPoint(visEnd, lineH));
    }
    bool visible = true;
    const char* hidden = nullptr;  // why the picture is not visible, for the trace
    const auto losing = [&](int twips, const char* where) {
        if (trace.On()) {
            zTrace(QStringLiteral("Picture %1 is partially visible in this cell, ;").arg(number));
            zTrace(QStringLiteral("losing %1").arg(twips) + QLatin1String(where));
        }
    };
    if (entry.toY >= lineH) {
        if (entry.fromY >= lineH) {
            visible = false;
            hidden = "because it starts beyond line height";
        } else {
            entry.lostBottom = static_cast<int16_t>(entry.toY - lineH);
            losing(entry.lostBottom, " twips from bottom");
        }
    }
    if (visible) {
        // Tested in this order, a picture cut at both sides records only its loss at the left. The
        // rectangle below is still clipped on both sides, because it uses the limits and not these
        // amounts.
        if (entry.toX < visStart) {
            visible = false;
            hidden = "because picture ends before visible area starts";
        } else if (entry.fromX >= visEnd && entry.toX > visEnd) {
            visible = false;
            hidden = "because picture starts after visible area ends";
        } else if (entry.fromX < visStart) {
            entry.lostLeft = static_cast<int16_t>(visStart - entry.fromX);
            losing(entry.lostLeft, " twips at left");
        } else if (entry.toX > visEnd) {
            entry.lostRight = static_cast<int16_t>(entry.toX - visEnd);
            losing(entry.lostRight, " twips at right");
        }
    }
    entry.visible = visible;
    if (!visible) {
        // An empty rectangle wipes the place of an earlier painting, so a hidden picture does not
        // keep its old hit area.
        entry.hitLeft = entry.hitTop = entry.hitRight = entry.hitBottom = 0;
        if (trace.On()) {
            zTrace(QStringLiteral("Picture %1 is not visible in this cell ;").arg(number));
            zTrace(QLatin1String(hidden));
        }
    } else {
        // With the cell at 1000 and the visible part from 90 to 585, a picture from 30 to 255
        // loses 60 at the left. Its rectangle runs from 1000 + 90 - 90 = 1000 to 1000 + 255 - 90 =
        // 1165.
        entry.hitLeft = cellX + std::max(entry.fromX, visStart) - visStart;
        entry.hitRight = cellX + std::min(entry.toX, visEnd) - visStart;
        entry.hitTop = cellY + entry.fromY;
        entry.hitBottom = cellY + entry.toY - entry.lostBottom;
    }
    trace.Line([&] { return zFormatPictureEntry(entry, number); });
    zShowPictureRow(number);
}

void SmartListBox::AddImage(const QString& key, const QPixmap& normalImage, const QPixmap& downImage)
{
    TraceScope trace(this, "AddImage", " (method) ", [&] { return key; });
    trace.Result([this] { return QStringLiteral("%1 images").arg(m_images.size()); });
    Guarded([&] {
        // Several images may have an empty key; they can be reached by position only. A key
        // already in use raises 35602 before anything is stored.
        if (!key.isEmpty() && FindImage(key, 0))
            zRaise(35602, QStringLiteral("Key is not unique in collection"));
        // The first image gives the common size only when neither dimension has been set. Later
        // images are painted at that size, whatever their own.
        if (m_images.empty() && m_imageWidth == 0 && m_imageHeight == 0) {
            m_imageWidth = normalImage.width();
            m_imageHeight = normalImage.height();
        }
        m_images.push_back({key, normalImage, downImage});
    });
}

// The common image size stays as it was, so the next first image does not set it again. With the
// collection empty, the size and mask colour can be changed once more.
void SmartListBox::ImagesClear()
{
    TraceScope trace(this, "ImagesClear", " (method)");
    m_images.clear();
}

int SmartListBox::ImagesCount() const
{
    TraceScope trace(this, "ImagesCount", "");
    trace.Note([this] { return QStringLiteral(" %1").arg(m_images.size()); });
    return static_cast<int>(m_images.size());
}

int SmartListBox::ImageWidth() const { return TracedGet("ImageWidth", m_imageWidth); }
int SmartListBox::ImageHeight() const { return TracedGet("ImageHeight", m_imageHeight); }
uint SmartListBox::ImageMaskColor() const { return TracedColourGet("ImageMaskColor", m_imageMaskColor); }

void SmartListBox::SetImageWidth(int width)
{
    TraceScope trace(this, "ImageWidth", " (Let) ", [&] { return QStringLiteral("Width=%1").arg(width); });
    Guarded([&] {
        // One size applies to the whole collection and to the picture places worked out from it,
        // so it can be changed only while no images are stored. Afterwards error 14 is raised and
        // the old width stays.
        if (!m_images.empty())
            zRaise(14, QStringLiteral("[SLB] Can't change image size after images added!"));
        m_imageWidth = Narrow16(width);
        NotifyPropertyChanged(QStringLiteral("ImageWidth"));
    });
}

void SmartListBox::SetImageHeight(int height)
{
    TraceScope trace(this, "ImageHeight", " (Let) ", [&] { return QStringLiteral("Height=%1").arg(height); });
    Guarded([&] {
        if (!m_images.empty())
            zRaise(14, QStringLiteral("[SLB] Can't change image size after images added!"));
        // Kept in 16 bits like the width. Leaving both at 0 lets AddImage take the size from the
        // first image.
        m_imageHeight = Narrow16(height);
        NotifyPropertyChanged(QStringLiteral("ImageHeight"));
    });
}

void SmartListBox::SetImageMaskColor(uint colour)
{
    TraceScope trace(this, "ImageMaskColor", " (Let) ", [&] { return QStringLiteral("Colour=H") + Slb::DescribeColour(colour); });
    Guarded([&] {
        // Locked by the first image just as the size is, but under its own error number, 17.
        if (!m_images.empty())
            zRaise(17, QStringLiteral("[SLB] Can't change image mask color after images added!"));
        m_imageMaskColor = colour;
        NotifyPropertyChanged(QStringLiteral("ImageMaskColor"));
    });
}
