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
    struct Found
    {
        int32_t good = 0;  // the counts, 0 where absent
        int32_t bad = 0;
        bool known = false;  // in either dictionary
        bool firstTime = false;  // not met before in this pass
        const QString* key = nullptr;  // the dictionary's own copy of the key, when known
    };

    void sync(const TokenDictionary& good, const TokenDictionary& bad);
    // Starts a pass over one text: each token is then reported as met for the first time once.
    void startPass();
    // The counts of a folded key, and whether this pass met it before.
    Found find(const QString& folded);

private:
    const TokenDictionary* m_good = nullptr;
    const TokenDictionary* m_bad = nullptr;
    std::vector<qsizetype> m_goodToBad;  // good entry -> bad entry of the same key, -1 when none
    std::vector<uint32_t> m_goodSeen;    // the pass that last met each good entry
    std::vector<uint32_t> m_badSeen;     // the same for bad entries met without a good one
    uint64_t m_goodLayout = UINT64_MAX;
    uint64_t m_badLayout = UINT64_MAX;
    qsizetype m_goodIndexed = 0;
    qsizetype m_badIndexed = 0;
    uint32_t m_pass = 0;
};
