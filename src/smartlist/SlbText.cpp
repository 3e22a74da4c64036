/*
 * Turns the texts of a list into what is shown and back: tags inside a line, tab-separated column
 * parts, picture references, colours, numbers and footers with totals. TagScanner recognises one
 * tag at a position and PlainText walks a text with it, while Unformatted drops whatever stands
 * between angle brackets. CValIn reads cell texts for ColumnTotals, and FooterWithTotals writes
 * the formatted result over the footer's keyword. Unreadable numbers give 0 and a missing column
 * an empty part, but a malformed picture reference comes back with an error number and text.
 */
#include "smartlist/SlbText.h"

#include <charconv>
#include <optional>

#include <QLocale>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace Slb {
namespace {

// The comparison is case-sensitive, so "<b>" does not match "<B>" and stays in the line as text.
bool At(const QString& text, int p, QLatin1StringView tag)
{
    return p + tag.size() <= text.size() && QStringView(text).mid(p, tag.size()) == tag;
}

int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Only blanks go; tabs stay, because they separate columns.
QString TrimSpaces(const QString& text)
{
    int start = 0;
    int end = static_cast<int>(text.size());
    while (start < end && text.at(start) == QLatin1Char(' '))
        ++start;
    while (end > start && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(start, end - start);
}

// An empty text counts as blank, but one made of tabs does not: it is a record whose parts are all
// empty.
bool Blank(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c == QLatin1Char(' '); });
}

// Where part `column` of a record lies (start, length); none as ColumnPart says.
std::optional<std::pair<qsizetype, qsizetype>> ColumnBounds(const QString& record, int columns, int column)
{
    if (Blank(record) || column < 0 || column >= columns)
        return std::nullopt;
    qsizetype start = 0;
    for (int part = 0; part < column; ++part) {
        const qsizetype tab = record.indexOf(QLatin1Char('\t'), start);
        if (tab < 0)
            return std::nullopt;
        start = tab + 1;
    }
    // The last column takes all that is left, further tabs included: with two columns, column 1 of
    // "a<tab>b<tab>c" starts at 2 and is 3 long.
    const qsizetype tab = column == columns - 1 ? -1 : record.indexOf(QLatin1Char('\t'), start);
    return std::pair{start, (tab < 0 ? record.size() : tab) - start};
}

// Rounds to the nearest whole number, halves to the even neighbour.
double RoundEven(double value)
{
    // Relies on the floating-point rounding mode being the default one; 2.5 gives 2 and 3.5 gives
    // 4.
    return std::nearbyint(value);
}

}  // namespace

// Reads red-green-blue hex digits into a value with red in the lowest byte, by exchanging the
// first and last pairs before reading: "#FF8000" becomes "0080FF", so 0x0080FF. Short texts are
// filled with zeros on the left first, so "FF" counts as "0000FF" and gives 0xFF0000.
uint32_t FontColourValue(const QString& quoted)
{
    QString value = quoted.startsWith(QLatin1Char('#')) ? quoted.mid(1) : quoted;
    value = value.left(4096);
    while (value.size() < 6)
        value.prepend(QLatin1Char('0'));
    const QString original = value;
    value.replace(0, 2, original.right(2));
    value.replace(4, 2, original.left(2));
    uint32_t colour = 0;
    // Eight digits fill the 32 bits. Reading ends at the first character that is no hex digit, and
    // what was read so far stands.
    for (int i = 0; i < value.size() && i < 8; ++i) {
        const int digit = HexDigit(value.at(i));
        if (digit < 0)
            break;
        colour = colour * 16 + static_cast<uint32_t>(digit);
    }
    return colour;
}

// Answers for position p alone and does not search ahead. When no tag starts there the result
// keeps its default kind, and the caller treats the "<" as text. Otherwise next lies past the tag,
// so a caller that jumps to it always moves on.
Tag TagScanner::Match(int p, bool withValues)
{
    const QString& text = m_text;
    Tag tag;
    static const struct
    {
        QLatin1StringView text;
        Tag::Kind kind;
    } simple[] = {
        {QLatin1StringView("<B>"), Tag::Bold},       {QLatin1StringView("<I>"), Tag::Italic},
        {QLatin1StringView("<U>"), Tag::Underline},  {QLatin1StringView("</B>"), Tag::BoldEnd},
        {QLatin1StringView("</I>"), Tag::ItalicEnd}, {QLatin1StringView("</U>"), Tag::UnderlineEnd},
        {QLatin1StringView("</FONT>"), Tag::FontEnd},
    };
    for (const auto& s : simple) {
        if (At(text, p, s.text)) {
            tag.kind = s.kind;
            tag.next = p + static_cast<int>(s.text.size());
            return tag;
        }
    }
    // A picture covers everything up to its "</P>", so the reference never shows as text: "<P> 3/T
    // </P>" gives the reference "3/T" and next 12. Without the closing tag the rest of the text
    // belongs to the picture.
    if (At(text, p, QLatin1StringView("<P>"))) {
        const int close = static_cast<int>(text.indexOf(QLatin1StringView("</P>"), p + 1));
        if (close < 0) {
            tag.kind = Tag::PictureUnclosed;
            tag.reference = text.mid(p + 2);
            tag.next = static_cast<int>(text.size());
            return tag;
        }
        tag.kind = Tag::Picture;
        tag.reference = TrimSpaces(text.mid(p + 3, close - p - 3));
        tag.next = close + 4;
        return tag;
    }
    const QLatin1StringView font("<FONT COLOR=");
    if (p + font.size() + 1 <= text.size() && At(text, p, font)) {
        // The value lies between the next two quotes, wherever they stand after the "=". If either
        // is missing this is no tag.
        const int open = QuoteFrom(p + static_cast<int>(font.size()));
        const int close = open < 0 ? -1 : QuoteFrom(open + 1);
        if (close < 0)
            return tag;
        tag.kind = Tag::FontColour;
        // The colour is worked out only on request; a caller that merely skips tags saves the
        // conversion.
        if (withValues)
            tag.colour = FontColourValue(text.mid(open + 1, close - open - 1));
        // In <FONT COLOR="#FF0000"> at position 0 the quotes are at 12 and 20, so next is 22. The
        // limit keeps next inside a text that ends with the quote.
        tag.next = std::min(close + 2, static_cast<int>(text.size()));  // the ">" may be missing at the end
        return tag;
    }
    return tag;
}

// Gives the first double quote at or after a position, or -1. The positions are collected once, on
// the first call, in ascending order as the binary search needs; a text with many font tags is
// then not read to its end for each of them. They hold only as long as m_text stays the same.
int TagScanner::QuoteFrom(int at)
{
    if (!m_quotesFound) {
        m_quotesFound = true;
        for (int i = 0; i < static_cast<int>(m_text.size()); ++i) {
            if (m_text.at(i) == QLatin1Char('"'))
                m_quotes.push_back(i);
        }
    }
    const auto next = std::lower_bound(m_quotes.begin(), m_quotes.end(), at);
    return next == m_quotes.end() ? -1 : *next;
}

// The scanner, and with it the list of quotes, lasts for this one call. A loop over a text should
// keep one TagScanner, as PlainText does.
Tag MatchTag(const QString& text, int p)
{
    return TagScanner(text).Match(p);
}

// Removes only the tags Match knows, pictures with their references included. Any other "<" is
// kept: "a<b>c<B>d" gives "a<b>cd", since "<b>" in small letters is no tag.
QString PlainText(const QString& text)
{
    if (!text.contains(QLatin1Char('<')))
        return text;
    QString plain;
    plain.reserve(text.size());
    TagScanner tags(text);
    const int n = static_cast<int>(text.size());
    for (int p = 0; p < n;) {
        const Tag tag = text.at(p) == QLatin1Char('<') ? tags.Match(p, false) : Tag{};
        if (tag.kind != Tag::None) {
            p = tag.next;
            continue;
        }
        // The text up to the next "<" after this character stands as it is.
        qsizetype next = text.indexOf(QLatin1Char('<'), p + 1);
        if (next < 0)
            next = n;
        plain += QStringView(text).mid(p, next - p);
        p = static_cast<int>(next);
    }
    return plain;
}

// Unlike PlainText, this removes anything from a "<" to the next ">", known tag or not, and keeps
// what stands between two tags: "<P>3</P>x" gives "3x" here and "x" there. A "<" that is never
// closed stays with all that follows, so "1<2" is unchanged.
QString Unformatted(QStringView text)
{
    QString plain;
    plain.reserve(text.size());
    qsizetype p = 0;
    while (p < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('<'), p);
        if (open < 0) {
            plain += text.mid(p);
            break;
        }
        plain += text.mid(p, open - p);
        const qsizetype close = text.indexOf(QLatin1Char('>'), open + 1);
        if (close < 0) {
            plain += text.mid(open);
            break;
        }
        p = close + 1;
    }
    return plain;
}

// Reads the number a text begins with and ignores the rest: "1 234.5x" gives 1234.5. The decimal
// point is "." in any locale. Without a digit, or when the value is too large for a double, the
// result is 0.
double LeadingNumber(const QString& text)
{
    // Blanks anywhere in the number are skipped, as the numeric-value conversion does.
    QString digits;
    int i = 0;
    const int n = static_cast<int>(text.size());
    auto skip = [&] {
        while (i < n && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
            ++i;
    };
    skip();
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        digits += text.at(i++);
    bool any = false;
    bool point = false;
    for (skip(); i < n; skip()) {
        const QChar c = text.at(i);
        // isDigit also accepts the digits of other scripts; the limit of 128 leaves 0 to 9.
        if (c.isDigit() && c.unicode() < 128) {
            digits += c;
            any = true;
        } else if (c == QLatin1Char('.') && !point) {
            digits += c;
            point = true;
        } else {
            break;
        }
        ++i;
    }
    if (!any)
        return 0;
    // Either letter starts an exponent, so "2D3" is read as 2e3, 2000. Without digits after it the
    // letter is left out, and "5E" gives 5. Blanks are not skipped inside the exponent.
    if (i < n && (text.at(i).toUpper() == QLatin1Char('E') || text.at(i).toUpper() == QLatin1Char('D'))) {
        QString exponent = QStringLiteral("e");
        int j = i + 1;
        if (j < n && (text.at(j) == QLatin1Char('-') || text.at(j) == QLatin1Char('+')))
            exponent += text.at(j++);
        int expDigits = 0;
        while (j < n && text.at(j).isDigit() && text.at(j).unicode() < 128 && expDigits < 6) {
            exponent += text.at(j++);
            ++expDigits;
        }
        if (expDigits > 0)
            digits += exponent;
    }
    bool ok = false;
    const double value = digits.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0;
}

// Takes the alignment off the end first, then reads the rest as a quoted key or as a number: "3/T"
// gives Top and position 4. On a syntax or range error the function returns at once with error and
// errorText set, so callers check error before using position or key.
PictureReference ParsePictureReference(const QString& reference)
{
    PictureReference ref;
    QString rest = reference;
    if (rest.size() > 1) {
        const QString tail = rest.right(2).toUpper();
        // Only a slash as the last character but one marks an alignment; "10" passes through,
        // while "3/X" is an error.
        if (tail.startsWith(QLatin1Char('/'))) {
            if (tail == QLatin1String("/T"))
                ref.align = PictureReference::Top;
            else if (tail == QLatin1String("/C"))
                ref.align = PictureReference::Centre;
            else if (tail == QLatin1String("/B"))
                ref.align = PictureReference::Bottom;
            else {
                ref.error = 15;
                ref.errorText = QStringLiteral("[SLB] Syntax error in picture reference: ") + rest;
                return ref;
            }
            rest.chop(2);
        }
    }
    if (rest.startsWith(QLatin1Char('"'))) {
        // A lone double quote has no closing one.
        if (rest.size() < 2 || !rest.endsWith(QLatin1Char('"'))) {
            ref.error = 15;
            ref.errorText = QStringLiteral("[SLB] Syntax error in picture reference: ") + rest;
            return ref;
        }
        ref.byKey = true;
        ref.key = rest.mid(1, rest.size() - 2);
        return ref;
    }
    // References count from 0 and positions from 1. The 1 is added before rounding, which matters
    // for halves: "1.5" becomes 2.5 and then 2, where rounding first would give 3. A text without
    // a number gives position 1.
    const double position = RoundEven(LeadingNumber(rest) + 1);
    // The position must fit a signed 16-bit number, so 32766 is the highest reference accepted.
    if (position < -32768 || position > 32767) {
        ref.error = 16;
        ref.errorText = QStringLiteral("[SLB] Invalid picture key: ") + QString::number(position, 'g', 17);
        return ref;
    }
    ref.position = static_cast<int32_t>(position);
    return ref;
}

QString ColumnPart(const QString& record, int columns, int column)
{
    const auto bounds = ColumnBounds(record, columns, column);
    return bounds ? record.mid(bounds->first, bounds->second) : QString();
}

// The same part as ColumnPart gives, without copying it. The view points into the record, which
// must outlive it and stay unchanged; never pass a temporary.
QStringView ColumnView(const QString& record, int columns, int column)
{
    const auto bounds = ColumnBounds(record, columns, column);
    return bounds ? QStringView(record).mid(bounds->first, bounds->second) : QStringView();
}

// Builds the record anew with one column replaced, filling in columns it lacked: "a" with "z" put
// in column 2 of 3 becomes "a<tab><tab>z". A column out of range leaves the record as it is. The
// text should hold no tab unless it goes in the last column, or the columns after it shift.
QString PutColumnPart(const QString& record, int columns, int column, const QString& text)
{
    if (column < 0 || column >= columns)
        return record;
    // ColumnPart finds nothing in a blank record, so its blanks are dropped and only the tabs
    // around the new text are laid out.
    if (Blank(record)) {
        QString built(column, QLatin1Char('\t'));
        built += text;
        for (int c = column + 1; c < columns; ++c)
            built += QLatin1Char('\t');
        return built;
    }
    QStringList parts;
    for (int c = 0; c < columns; ++c)
        parts.append(ColumnPart(record, columns, c));
    parts[column] = text;
    return parts.join(QLatin1Char('\t'));
}

// Gives the character a line is found by when typed. Anything between "<" and ">" counts as a tag
// here, as in Unformatted; a line of nothing but tags has no initial.
std::optional<QChar> TypeAheadInitial(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    if (text.at(0) != QLatin1Char('<'))
        return text.at(0);
    if (text.size() < 2)
        return std::nullopt;
    // Every tag before the first character the line shows is passed over ("<FONT ...><U>Do"
    // is found by D).
    qsizetype at = 0;
    while (at < text.size() && text.at(at) == QLatin1Char('<')) {
        const qsizetype close = text.indexOf(QLatin1Char('>'), at + 1);
        if (close < 0)
            return at == 0 ? text.back() : text.at(at);
        at = close + 1;
    }
    if (at == text.size())
        return std::nullopt;
    return text.at(at);
}

// The texts are read from locale, so the class must declare it before them: members are
// initialised in the order of their declaration.
NumberFormat::NumberFormat()
    : name(locale.name()), groupSeparator(locale.groupSeparator()), decimalPoint(locale.decimalPoint())
{
}

namespace {

// Digits with at most one decimal point between digits: read without the locale, with the same
// correctly rounded value its reading gives. Anything else is left to the locale (nullopt).
std::optional<double> PlainDecimal(const QString& t, QChar point)
{
    char digits[64];
    qsizetype length = 0;
    bool pointSeen = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (length >= static_cast<qsizetype>(sizeof digits))
            return std::nullopt;
        if (c.unicode() >= '0' && c.unicode() <= '9') {
            // from_chars knows only "." as the decimal point, so the digits are copied and the
            // locale's point is exchanged on the way. Texts longer than the buffer go to the
            // locale.
            digits[length++] = static_cast<char>(c.unicode());
        } else if (c == point && !pointSeen && i > 0 && i + 1 < t.size()) {
            pointSeen = true;
            digits[length++] = '.';
        } else {
            return std::nullopt;
        }
    }
    double value = 0;
    const auto [end, error] = std::from_chars(digits, digits + length, value);
    // Only a reading that used all the characters counts; an empty text or a value out of range
    // ends here too.
    if (error != std::errc() || end != digits + length)
        return std::nullopt;
    return value;
}

}  // namespace

// Reads a cell as a number, forgiving what follows it: with "," for groups and "." as the point,
// "1,234.50 EUR" is cut to "1,234.50", then becomes "1234.50" and gives 1234.5. What stands in
// front is not forgiven: "+5", ".5" and "- 5" give 0, because the first character, after a minus
// sign, lies below "0".
double CValIn(const QString& text, const NumberFormat& format)
{
    QString t = TrimSpaces(text);
    if (t.isEmpty())
        return 0;
    bool negative = false;
    if (t.at(0) == QLatin1Char('-')) {
        negative = true;
        t.remove(0, 1);
        if (t.isEmpty())
            return 0;
    }
    if (t.at(0).unicode() < '0')
        return 0;
    // Cutting back to the last digit also takes units, percent signs and a trailing point.
    while (!t.isEmpty() && !(t.back().unicode() >= '0' && t.back().unicode() <= '9'))
        t.chop(1);
    if (t.isEmpty())
        return 0;
    if (!format.groupSeparator.isEmpty() && t.contains(format.groupSeparator))
        t.remove(format.groupSeparator);
    double value = 0;
    if (const auto plain = format.decimalPoint.size() == 1 ? PlainDecimal(t, format.decimalPoint.at(0)) : std::nullopt) {
        value = *plain;
    } else {
        bool ok = false;
        value = format.locale.toDouble(t, &ok);
        if (!ok)
            return 0;
    }
    if (!std::isfinite(value))
        return 0;
    return negative ? -value : value;
}

// Sets up a NumberFormat on each call; for many cells make one and call CValIn, as
// SubstituteKeyword does.
double CVal(const QString& text)
{
    return CValIn(text, NumberFormat());
}

QString FormatNumber(double value)
{
    const QLocale locale;
    if (!std::isfinite(value))
        return QString::number(value);
    const bool whole = value == std::trunc(value);
    const double rounded = whole ? value : std::round(value * 100) / 100;
    // Taken from the rounded value, so -0.001 gets no minus sign.
    const bool negative = rounded < 0;
    const double magnitude = std::fabs(rounded);
    // Keeps llround within a long long. The factor of 100 is no danger below this limit, as
    // doubles with a fraction stay under about 4.5e15.
    if (magnitude >= 1e17)
        return locale.toString(rounded, 'f', 0);
    const long long hundredths = std::llround(magnitude * (whole ? 1 : 100));
    const long long integral = whole ? hundredths : hundredths / 100;
    QString digits = QString::number(integral);
    QString grouped;
    for (int i = 0; i < digits.size(); ++i) {
        // A separator goes in wherever a multiple of three digits remains: in 1234567 before the 2
        // and the 5.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += locale.groupSeparator();
        grouped += digits.at(i);
    }
    if (!whole) {
        grouped += locale.decimalPoint();
        int fraction = static_cast<int>(hundredths % 100);
        if (fraction != 0) {
            QString decimals = QStringLiteral("%1").arg(fraction, 2, 10, QLatin1Char('0'));
            if (decimals.endsWith(QLatin1Char('0')))
                decimals.chop(1);
            grouped += decimals;
        }
    }
    if (negative && (integral != 0 || !whole))
        grouped.prepend(locale.negativeSign());
    return grouped;
}

// Names are matched without regard to case. The codes have the form FontColourValue reads; the
// question marks for an unknown name hold no hex digit, so it reads them as 0.
QString ColorCode(const QString& name)
{
    static const std::array<std::pair<const char*, const char*>, 16> names{{
        {"Black", "#000000"},   {"Blue", "#0000FF"},     {"BrightGreen", "#00FF00"}, {"Brown", "#990000"},
        {"Cream", "#FAFFA5"},   {"Cyan", "#00FFFF"},     {"DarkBlue", "#000099"},    {"DarkGreen", "#009900"},
        {"Gold", "#FFCC00"},    {"Khaki", "#999900"},    {"Magenta", "#FF00FF"},     {"Purple", "#990099"},
        {"Red", "#FF0000"},     {"Turquoise", "#009999"}, {"White", "#FFFFFF"},      {"Yellow", "#FFFF00"},
    }};
    const QString wanted = name.toUpper();
    for (const auto& [colourName, code] : names) {
        if (QString::fromLatin1(colourName).toUpper() == wanted)
            return QString::fromLatin1(code);
    }
    return QStringLiteral("???????");
}

namespace {

// The order decides which keyword counts when a footer holds several: "&SUM &AVG" is treated as
// &AVG. FooterWithTotals relies on each being four characters long.
constexpr const char* kKeywords[] = {"&AVG", "&CNT", "&MAX", "&MIN", "&SUM"};

// The first keyword of the list that the text holds, and where; null when none.
const char* FirstKeyword(const QString& text, qsizetype& at)
{
    for (const char* keyword : kKeywords) {
        at = text.indexOf(QLatin1String(keyword), 0, Qt::CaseInsensitive);
        if (at >= 0)
            return keyword;
    }
    return nullptr;
}

}  // namespace

// Blank cells are left out of the count, and so out of the average. Other texts that are no number
// count as 0: "10" and "abc" average 5. numbers must be set before the first cell is added, since
// earlier cells are not read again.
void ColumnTotals::Add(const QString& cell, const NumberFormat& format)
{
    if (TrimSpaces(cell).isEmpty())
        return;
    ++count;
    if (!numbers)
        return;
    const double value = CValIn(cell, format);
    sum += value;
    highest = std::max(highest, value);
    lowest = std::min(lowest, value);
}

// A count needs no values, so with &CNT the cells need not be converted.
bool FooterReadsNumbers(const QString& footer)
{
    qsizetype at = 0;
    const char* keyword = FirstKeyword(footer, at);
    return keyword && QLatin1StringView(keyword) != QLatin1StringView("&CNT");
}

// Does the whole job for cells at hand; a footer without a keyword leaves them unread. A caller
// that gathers ColumnTotals itself can go straight to FooterWithTotals, with numbers set for the
// same footer.
KeywordResult SubstituteKeyword(const QString& footer, const QStringList& cells)
{
    ColumnTotals totals;
    totals.numbers = FooterReadsNumbers(footer);
    qsizetype at = 0;
    if (FirstKeyword(footer, at)) {
        const NumberFormat format;
        for (const QString& cell : cells)
            totals.Add(cell, format);
    }
    return FooterWithTotals(footer, totals);
}

// Replaces one keyword and keeps the text around it: "Total: &sum kg" with a sum of 12 gives
// "Total: 12 kg". The footer is trimmed before the search, so that the position found fits the
// text being cut.
KeywordResult FooterWithTotals(const QString& footer, const ColumnTotals& totals)
{
    KeywordResult result;
    result.text = TrimSpaces(footer);
    if (result.text.isEmpty())
        return result;
    qsizetype at = 0;
    const char* keyword = FirstKeyword(result.text, at);
    if (!keyword)
        return result;
    result.keywordFound = true;
    const QLatin1StringView word(keyword);
    const int count = totals.count;
    QString value;
    if (word == QLatin1StringView("&CNT"))
        value = QString::number(count);
    else if (word == QLatin1StringView("&SUM"))
        value = FormatNumber(totals.sum);
    else if (word == QLatin1StringView("&AVG"))
        value = FormatNumber(count ? totals.sum / count : 0);
    else if (word == QLatin1StringView("&MAX"))
        value = FormatNumber(count ? totals.highest : 0);
    else
        value = FormatNumber(count ? totals.lowest : 0);
    result.text = result.text.left(at) + value + result.text.mid(at + 4);
    return result;
}

}  // namespace Slb
