#pragma once
#include <QHash>
#include <QString>
#include <cstdint>

#include "junk/TokenDictionary.h"

// A good and a bad token dictionary under one key: each folded token leads to its entries in
// both, so that the score finds a token's two counts with one look-up. The index follows the
// dictionaries: sync adds the entries appended since the last call and rebuilds only after a
// removal or a clear has moved entries.
class TokenPairIndex
{
public:
    struct Slot
    {
        qsizetype good = -1;  // position in the good dictionary's entries, -1 when absent
        qsizetype bad = -1;
        uint32_t seen = 0;  // the pass that last met the token
    };
    using Iterator = QHash<QString, Slot>::iterator;

    void sync(const TokenDictionary& good, const TokenDictionary& bad);
    Iterator find(const QString& folded) { return m_slots.find(folded); }
    Iterator end() { return m_slots.end(); }
    // A number not given to any slot's seen yet, so that one pass over a text meets each token once.
    uint32_t nextPass();

private:
    static void add(QHash<QString, Slot>& table, const TokenDictionary& dictionary, qsizetype from,
                    qsizetype Slot::*side);

    QHash<QString, Slot> m_slots;
    uint64_t m_goodLayout = UINT64_MAX;
    uint64_t m_badLayout = UINT64_MAX;
    qsizetype m_goodIndexed = 0;
    qsizetype m_badIndexed = 0;
    uint32_t m_pass = 0;
};
