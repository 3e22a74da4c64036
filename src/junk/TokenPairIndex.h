#pragma once
#include <QString>
#include <cstdint>
#include <vector>

#include "junk/TokenDictionary.h"

// A good and a bad token dictionary read together: a token is looked up once in the good
// dictionary, and its good entry leads straight to its bad one, so that the score finds a token's
// two counts with one look-up (two only for a token the good dictionary lacks). The links follow
// the dictionaries: sync adds those of the entries appended since the last call and rebuilds them
// only after a removal or a clear has moved entries.
class TokenPairIndex
{
public:
    struct Counts
    {
        int32_t good = 0;  // 0 where absent
        int32_t bad = 0;
        bool known = false;  // in either dictionary
    };

    void sync(const TokenDictionary& good, const TokenDictionary& bad);
    // The counts of a folded key with its hash (TokenDictionary::HashKey).
    Counts find(QStringView folded, size_t hash) const;

private:
    const TokenDictionary* m_good = nullptr;
    const TokenDictionary* m_bad = nullptr;
    std::vector<int32_t> m_goodToBad;  // good entry -> bad entry of the same key, -1 when none
    uint64_t m_goodLayout = UINT64_MAX;
    uint64_t m_badLayout = UINT64_MAX;
    qsizetype m_goodIndexed = 0;
    qsizetype m_badIndexed = 0;
};
