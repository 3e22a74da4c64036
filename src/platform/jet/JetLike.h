#pragma once
#include <QString>
#include <QStringView>
#include <QVector>

// Jet's LIKE patterns (internal to the database layer): % matches any run of characters, _ one
// character, [abc] one of a set, [a-z] a range, [!...] anything outside the set; a set of one
// character ([%], [_], [[], []]) makes that character literal. * ? # are ordinary characters.
// Matching ignores case, ranges included ([a-z] matches "Q").
namespace Jet::detail {

class LikePattern
{
public:
    // Compiles a pattern; false with *error set when a [ is not closed.
    bool Compile(QStringView pattern, QString* error);
    bool Matches(QStringView text) const;
    // The same over code points already decoded (the per-row path of the LIKE function).
    bool Matches(const char32_t* text, int length) const;

private:
    struct Range
    {
        char32_t low;
        char32_t high;
    };
    struct Item
    {
        enum Kind : uint8_t { Char, One, Many, Set } kind;
        bool negate = false;
        char32_t c = 0;         // folded, for Char
        int firstRange = 0;     // for Set: m_ranges[firstRange .. firstRange + rangeCount)
        int rangeCount = 0;
    };
    bool ItemMatches(const Item& item, char32_t c) const;

    QVector<Item> m_items;
    QVector<Range> m_ranges;
};

// Case-insensitive comparison for the NOCASE collation: ASCII as SQLite's own NOCASE, and every
// other letter by Unicode case folding. Arguments are UTF-8.
int CompareNoCase(const char* a, int lengthA, const char* b, int lengthB);

}  // namespace Jet::detail
