#include "junk/TokenPairIndex.h"

#include <algorithm>

void TokenPairIndex::sync(const TokenDictionary& good, const TokenDictionary& bad)
{
    if (good.layout() != m_goodLayout || bad.layout() != m_badLayout || good.size() < m_goodIndexed
        || bad.size() < m_badIndexed) {
        m_slots.clear();
        m_slots.reserve(std::max(good.size(), bad.size()));
        m_goodLayout = good.layout();
        m_badLayout = bad.layout();
        m_goodIndexed = 0;
        m_badIndexed = 0;
        m_pass = 0;
    }
    add(m_slots, good, m_goodIndexed, &Slot::good);
    add(m_slots, bad, m_badIndexed, &Slot::bad);
    m_goodIndexed = good.size();
    m_badIndexed = bad.size();
}

uint32_t TokenPairIndex::nextPass()
{
    if (++m_pass == 0) {  // wrapped: forget every earlier pass
        for (Slot& slot : m_slots)
            slot.seen = 0;
        m_pass = 1;
    }
    return m_pass;
}

void TokenPairIndex::add(QHash<QString, Slot>& table, const TokenDictionary& dictionary, qsizetype from,
                         qsizetype Slot::*side)
{
    const auto& entries = dictionary.entries();
    for (auto i = static_cast<size_t>(from); i < entries.size(); ++i)
    {
        Slot& slot = table[TokenDictionary::Fold(entries[i].token)];
        slot.*side = static_cast<qsizetype>(i);
    }
}
