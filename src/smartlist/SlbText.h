#pragma once
#include <QLocale>
#include <limits>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

// The text rules of the smart list box that need no drawing: the inline markup's tags, picture
// references, cell splitting, sort keys, number reading and formatting, colour codes and footer
// keywords. Every function is bounded by its input's length and never fails; malformed input gets
// the quiet result or the numbered error the caller raises.
namespace Slb {

// ---- Markup ----

struct Tag
{
    enum Kind {
        None,       // not a tag: the "<" prints as text
        Bold, BoldEnd, Italic, ItalicEnd, Underline, UnderlineEnd,
        FontColour, FontEnd,
        Picture,    // "<P>" ... "</P>": reference holds the trimmed text between
        PictureUnclosed,  // "<P>" without "</P>": error 15 with detail
    };
    Kind kind = None;
    int next = 0;         // where scanning resumes (0-based)
    uint32_t colour = 0;  // FontColour: the value as a colour (0x00BBGGRR)
    QString reference;    // Picture: the reference; PictureUnclosed: the text for the error
};

// The tag that starts at p (0-based, text[p] == '<'), as the decoder applies it. Tags are upper
// case exactly; "<FONT COLOR=" needs two double quotes after it and reads at most eight hex digits.
Tag MatchTag(const QString& text, int p);

// Matches the tags of one text. The text's double quotes are listed once, at its first FONT COLOR
// tag, so a text full of such tags without quotes is not searched to its end once per tag.
class TagScanner
{
public:
    explicit TagScanner(const QString& text) : m_text(text) {}
    // Without values, a FONT COLOR tag's colour is not worked out (its extent is the same).
    Tag Match(int p, bool withValues = true);

private:
    // The first double quote at or after `at`, -1 when none.
    int QuoteFrom(int at);

    const QString& m_text;
    bool m_quotesFound = false;
    std::vector<int> m_quotes;  // positions of the text's double quotes, in order
};

// The colour value of a FONT COLOR tag's quoted text: "#" dropped, padded to six digits, red and
// blue pairs exchanged, hex digits read from the start (at most eight; none gives 0).
uint32_t FontColourValue(const QString& quoted);

// The text as the markup decoder prints it: the tags it reads (pictures too) taken out, everything
// else, a "<" that starts no tag included, kept.
QString PlainText(const QString& text);

// The text without its tags: each "<" up to the next ">" is removed; a "<" with no ">" after it
// stays with the rest of the text.
QString Unformatted(QStringView text);

// ---- Picture references ----

struct PictureReference
{
    enum Align { Top, Centre, Bottom };
    bool byKey = false;
    QString key;
    int32_t position = 0;  // counted from 1 (by number)
    Align align = Centre;
    int32_t error = 0;     // 15 syntax, 16 position past 16 bits
    QString errorText;     // the description of the error
};

// Parses the trimmed text between "<P>" and "</P>": an optional /T, /C or /B switch at the end, then
// a double-quoted key or a number counted from 0.
PictureReference ParsePictureReference(const QString& reference);

// The leading number of a text as a numeric-value conversion reads it (blanks skipped, sign,
// digits, decimal point, exponent); 0 when there is none.
double LeadingNumber(const QString& text);

// ---- Cells ----

// Part `column` of a line's column record split at tabs into at most `columns` parts (the last
// part keeps further tabs); empty for a blank record or a part that does not exist.
QString ColumnPart(const QString& record, int columns, int column);
// The same part as a view into the record, valid while the record is.
QStringView ColumnView(const QString& record, int columns, int column);
// The record with part `column` replaced (a blank record becomes `column` tabs, the text and one
// tab for each remaining column); a column outside 0 .. columns - 1 leaves the record as it is.
QString PutColumnPart(const QString& record, int columns, int column, const QString& text);

// The character type-ahead compares for a line, skipping the tags before its first shown
// character; none when the line is never found.
std::optional<QChar> TypeAheadInitial(const QString& text);

// ---- Numbers ----

// A number read out of a cell text the way footer sums need it; never fails (unreadable gives 0).
double CVal(const QString& text);
// "###,###,###,##0" for a whole value, else "###,###,###,##0.##", in the user's locale.
QString FormatNumber(double value);

// ---- Colours ----

// "#RRGGBB" of one of the 16 colour names (any case), "???????" otherwise.
QString ColorCode(const QString& name);

// ---- Footer keywords ----

struct KeywordResult
{
    QString text;
    bool keywordFound = false;
};
// The user's number format, read once for many cells: each look at the system locale costs more
// than reading a number.
struct NumberFormat
{
    NumberFormat();
    QLocale locale;
    QString name;
    QString groupSeparator;
    QString decimalPoint;
};
// CVal in that format.
double CValIn(const QString& text, const NumberFormat& format);

// A column's aggregates over its cells, counted one cell at a time in line order: the cells
// that are not blank, and (when the footer's keyword reads numbers) their sum and extremes.
struct ColumnTotals
{
    bool numbers = false;
    int count = 0;
    double sum = 0;
    double highest = -std::numeric_limits<double>::infinity();
    double lowest = std::numeric_limits<double>::infinity();

    void Add(const QString& cell, const NumberFormat& format);
};
// Whether the footer's keyword needs the cells' numbers (every keyword but &CNT).
bool FooterReadsNumbers(const QString& footer);
// The footer text trimmed, with the first of &AVG, &CNT, &MAX, &MIN, &SUM that occurs (any case)
// replaced at its first occurrence by the aggregate over the column's cells.
KeywordResult SubstituteKeyword(const QString& footer, const QStringList& cells);
KeywordResult FooterWithTotals(const QString& footer, const ColumnTotals& totals);

}  // namespace Slb
