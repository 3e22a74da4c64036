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
        m_goodSeen.clear();
        m_badSeen.clear();
        m_pass = 0;
    }
    const auto& goodKeys = good.keys();
    const auto& badKeys = bad.keys();
    // Good entries appended since: each finds its bad entry, if any.
    m_goodToBad.reserve(goodKeys.size());
    for (auto i = static_cast<size_t>(m_goodIndexed); i < goodKeys.size(); ++i)
        m_goodToBad.push_back(bad.positionFolded(goodKeys[i]));
    // Bad entries appended since: a good entry indexed before them gains its link. (A good entry
    // appended in this same call found them already.)
    const auto goodBefore = static_cast<qsizetype>(m_goodIndexed);
    for (auto j = static_cast<size_t>(m_badIndexed); j < badKeys.size(); ++j) {
        const qsizetype g = good.positionFolded(badKeys[j]);
        if (g >= 0 && g < goodBefore)
            m_goodToBad[static_cast<size_t>(g)] = static_cast<qsizetype>(j);
    }
    m_goodIndexed = good.size();
    m_badIndexed = bad.size();
    m_goodSeen.resize(goodKeys.size(), 0);
    m_badSeen.resize(badKeys.size(), 0);
}

void TokenPairIndex::startPass()
{
    if (++m_pass == 0) {  // wrapped: forget every earlier pass
        std::fill(m_goodSeen.begin(), m_goodSeen.end(), 0);
        std::fill(m_badSeen.begin(), m_badSeen.end(), 0);
        m_pass = 1;
    }
}

TokenPairIndex::Found TokenPairIndex::find(const QString& folded)
{
    Found found;
    const size_t hash = TokenDictionary::HashKey(folded);
    const qsizetype g = m_good->positionFolded(folded, hash);
    if (g >= 0) {
        const auto gi = static_cast<size_t>(g);
        const qsizetype b = m_goodToBad[gi];
        found.known = true;
        found.good = m_good->entries()[gi].count;
        found.bad = b < 0 ? 0 : m_bad->entries()[static_cast<size_t>(b)].count;
        found.firstTime = m_goodSeen[gi] != m_pass;
        found.key = &m_good->keys()[gi];
        m_goodSeen[gi] = m_pass;
        return found;
    }
    const qsizetype b = m_bad->positionFolded(folded, hash);
    if (b >= 0) {
        const auto bi = static_cast<size_t>(b);
        found.known = true;
        found.bad = m_bad->entries()[bi].count;
        found.firstTime = m_badSeen[bi] != m_pass;
        found.key = &m_bad->keys()[bi];
        m_badSeen[bi] = m_pass;
    }
    return found;
}
