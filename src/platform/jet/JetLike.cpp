/*
 * Matches text against LIKE patterns and compares UTF-8 strings without regard to case. Compile
 * turns a pattern into a list of items, with the members of its sets in a shared list of ranges,
 * and Matches then walks text and items together by code point. A failed Compile leaves both lists
 * empty, so its result must be checked before matching. Fold is applied to pattern and text alike,
 * so neither side has to be prepared by the caller.
 */
#include "platform/jet/JetLike.h"

#include <QChar>

namespace Jet::detail {
namespace {

// ASCII letters skip the Unicode lookup: Q (81) becomes q (113). Folding maps one code point to
// one, so it never changes how many characters an item takes.
inline char32_t Fold(char32_t c)
{
    if (c < 128)
        return (c >= u'A' && c <= u'Z') ? c + 32 : c;
    return QChar::toCaseFolded(c);
}

QList<uint> CodePoints(QStringView s)
{
    return s.toUcs4();
}

}  // namespace

bool LikePattern::Compile(QStringView pattern, QString* error)
{
    m_items.clear();
    m_ranges.clear();
    const QList<uint> p = CodePoints(pattern);
    const int n = p.size();
    int i = 0;
    while (i < n) {
        const char32_t c = p[i];
        Item item;
        if (c == u'%') {
            item.kind = Item::Many;
            // runs of % are one
            if (!m_items.isEmpty() && m_items.back().kind == Item::Many) {
                ++i;
                continue;
            }
            ++i;
        } else if (c == u'_') {
            item.kind = Item::One;
            ++i;
        } else if (c == u'[') {
            ++i;
            item.kind = Item::Set;
            // In [!] the ! is a member and not a negation, as the set would otherwise have none.
            if (i + 1 < n && p[i] == u'!' && p[i + 1] != u']') {
                item.negate = true;
                ++i;
            }
            item.firstRange = m_ranges.size();
            bool first = true;
            bool closed = false;
            while (i < n) {
                const char32_t m = p[i];
                // A ] straight after the [ is a member, so []] matches a ].
                if (m == u']' && !first) {
                    closed = true;
                    ++i;
                    break;
                }
                // A - is a range only between two members; in [a-] it stands for itself. Reversed
                // bounds are swapped, so [z-a] equals [a-z].
                if (i + 2 < n && p[i + 1] == u'-' && p[i + 2] != u']') {
                    char32_t lo = m, hi = p[i + 2];
                    if (lo > hi)
                        std::swap(lo, hi);
                    m_ranges.append({lo, hi});
                    i += 3;
                } else {
                    m_ranges.append({m, m});
                    ++i;
                }
                first = false;
            }
            if (!closed) {
                if (error)
                    *error = QStringLiteral("Invalid pattern: a [ is not closed in '%1'.").arg(pattern.toString());
                m_items.clear();
                m_ranges.clear();
                return false;
            }
            item.rangeCount = m_ranges.size() - item.firstRange;
        } else {
            item.kind = Item::Char;
            item.c = Fold(c);
            ++i;
        }
        m_items.append(item);
    }
    return true;
}

bool LikePattern::ItemMatches(const Item& item, char32_t c) const
{
    switch (item.kind) {
    case Item::Char:
        return Fold(c) == item.c;
    case Item::One:
        return true;
    case Item::Many:
        return true;
    case Item::Set: {
        // Both forms are tried. For q against [A-Z], 113 lies outside 65 to 90 but inside the
        // folded 97 to 122. [Z-a] folds to the empty range 122 to 97, so there the plain
        // comparison is needed.
        const char32_t f = Fold(c);
        bool in = false;
        for (int r = item.firstRange; r < item.firstRange + item.rangeCount && !in; ++r) {
            const Range& range = m_ranges[r];
            in = (c >= range.low && c <= range.high) || (f >= Fold(range.low) && f <= Fold(range.high));
        }
        return in != item.negate;
    }
    }
    return false;
}

bool LikePattern::Matches(QStringView textView) const
{
    const QList<uint> points = CodePoints(textView);
    return Matches(reinterpret_cast<const char32_t*>(points.constData()), int(points.size()));
}

bool LikePattern::Matches(const char32_t* text, int tn) const
{
    const int pn = m_items.size();
    int ti = 0, pi = 0, starP = -1, starT = 0;
    // Every item but % takes exactly one character, so backtracking to the last % suffices.
    while (ti < tn) {
        if (pi < pn && m_items[pi].kind == Item::Many) {
            starP = pi++;
            starT = ti;
            continue;
        }
        if (pi < pn && ItemMatches(m_items[pi], text[ti])) {
            ++pi;
            ++ti;
            continue;
        }
        // The last % takes one character more and the items after it start over. For %ab on aab,
        // the first a fits but the second is no b; with starT at 1 the rest fits.
        if (starP >= 0) {
            pi = starP + 1;
            ti = ++starT;
            continue;
        }
        return false;
    }
    // Only % can match nothing, so other items left over mean failure.
    while (pi < pn && m_items[pi].kind == Item::Many)
        ++pi;
    return pi == pn;
}

int CompareNoCase(const char* a, int la, const char* b, int lb)
{
    const int common = la < lb ? la : lb;
    int i = 0;
    for (; i < common; ++i) {
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        // The bytes before this one were ASCII in both strings, so the rest starts on a character
        // boundary and decodes whole.
        if ((ca | cb) & 0x80)
            break;
        if (ca >= 'A' && ca <= 'Z')
            ca += 32;
        if (cb >= 'A' && cb <= 'Z')
            cb += 32;
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (i == common)
        return la == lb ? 0 : (la < lb ? -1 : 1);
    const QString sa = QString::fromUtf8(a + i, la - i);
    const QString sb = QString::fromUtf8(b + i, lb - i);
    return QString::compare(sa, sb, Qt::CaseInsensitive);
}

}  // namespace Jet::detail
