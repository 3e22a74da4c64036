#include "junk/TokenPairIndex.h"

#include <algorithm>

void TokenPairIndex::sync(const TokenDictionary& good, const TokenDictionary& bad)
{
    if (&good != m_good || &bad != m_bad || good.layout() != m_goodLayout || bad.layout() != m_badLayout
        || good.size() < m_goodIndexed || bad.size() < m_badIndexed) {
        m_good = &good;
        m_bad = &bad;
        m_goodLayout = good.layout();
        m_badLayout = bad.layout();
        m_goodIndexed = 0;
        m_badIndexed = 0;
        m_goodToBad.clear();
    }
    const auto& goodKeys = good.keys();
    const auto& badKeys = bad.keys();
    // Good entries appended since: each finds its bad entry, if any.
    m_goodToBad.reserve(goodKeys.size());
    for (auto i = static_cast<size_t>(m_goodIndexed); i < goodKeys.size(); ++i)
        m_goodToBad.push_back(static_cast<int32_t>(bad.positionFolded(goodKeys[i])));
    // Bad entries appended since: a good entry indexed before them gains its link. (A good entry
    // appended in this same call found them already.)
    const auto goodBefore = static_cast<qsizetype>(m_goodIndexed);
    for (auto j = static_cast<size_t>(m_badIndexed); j < badKeys.size(); ++j) {
        const qsizetype g = good.positionFolded(badKeys[j]);
        if (g >= 0 && g < goodBefore)
            m_goodToBad[static_cast<size_t>(g)] = static_cast<int32_t>(j);
    }
    m_goodIndexed = good.size();
    m_badIndexed = bad.size();
}

TokenPairIndex::Counts TokenPairIndex::find(QStringView folded, size_t hash) const
{
    const qsizetype g = m_good->positionFolded(folded, hash);
    if (g >= 0) {
        const qsizetype b = m_goodToBad[static_cast<size_t>(g)];
        return {m_good->countAt(g), b < 0 ? 0 : m_bad->countAt(b), true};
    }
    const qsizetype b = m_bad->positionFolded(folded, hash);
    if (b >= 0)
        return {0, m_bad->countAt(b), true};
    return {};
}
