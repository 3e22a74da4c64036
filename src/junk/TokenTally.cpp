/*
 * Counts a text's distinct tokens through a hash index whose slots carry the number of the text
 * that filled them. Raising that number in clear empties the index without visiting it. Call clear
 * between texts; add then folds, hashes and probes each token, and grow doubles the index when it
 * becomes more than half full.
 */
#include "junk/TokenTally.h"

#include <QString>
#include <algorithm>
#include <bit>
#include <limits>
#include <string>

#include "junk/TokenDictionary.h"

void TokenTally::clear()
{
    // A table left large by a long text is made small again, so that short texts keep theirs in
    // cache.
    const size_t fits = std::max(kInitialSlots, std::bit_ceil(2 * m_tokens.size() + 2));
    // The size was worked out above, before the tokens go: 1000 tokens give 2048, and only a table
    // above 8192 slots is cut down.
    m_tokens.clear();
    m_used = 0;
    if (m_slots.size() > 4 * fits) {
        m_slots.assign(fits, Slot{});
        m_text = 1;
    } else if (++m_text == 0) {  // wrapped: no slot may seem stamped with a number used before
        std::fill(m_slots.begin(), m_slots.end(), Slot{});
        m_text = 1;
    }
}

void TokenTally::add(QStringView token)
{
    // The key is folded onto the end of m_keys and taken back off when the token is there already.
    const size_t offset = m_used;
    // Resizing may move the buffer, which is why tokens keep offsets and not pointers.
    if (m_keys.size() < offset + static_cast<size_t>(token.size()))
        m_keys.resize(2 * (offset + static_cast<size_t>(token.size())));
    if (TokenDictionary::FoldAscii(token, m_keys.data() + offset)) {
        m_used = offset + static_cast<size_t>(token.size());
    } else {
        const QString folded = TokenDictionary::Fold(token.toString());
        // The folded form may differ in length from the token, so the room is checked again.
        if (m_keys.size() < offset + static_cast<size_t>(folded.size()))
            m_keys.resize(2 * (offset + static_cast<size_t>(folded.size())));
        std::copy(folded.utf16(), folded.utf16() + folded.size(), m_keys.data() + offset);
        m_used = offset + static_cast<size_t>(folded.size());
    }
    const auto length = static_cast<uint32_t>(m_used - offset);
    const QStringView key(m_keys.data() + offset, qsizetype(length));
    const size_t hash = TokenDictionary::HashKey(key);

    const size_t mask = m_slots.size() - 1;
    size_t i = hash & mask;
    // A slot stamped by an earlier text counts as empty and ends the search.
    for (; m_slots[i].text == m_text; i = (i + 1) & mask) {
        Token& seen = m_tokens[static_cast<size_t>(m_slots[i].token)];
        if (seen.hash == hash && seen.keyLength == length
            && std::char_traits<char16_t>::compare(m_keys.data() + seen.keyOffset, key.utf16(), length) == 0) {
            if (seen.occurrences < std::numeric_limits<int32_t>::max())
                ++seen.occurrences;
            m_used = offset;
            return;
        }
    }
    m_slots[i] = {m_text, static_cast<int32_t>(m_tokens.size())};
    m_tokens.push_back({hash, static_cast<uint32_t>(offset), length, 1});
    // The 129th distinct token gives 258 > 256, so the index goes to 512 slots.
    if (2 * m_tokens.size() > m_slots.size())
        grow();
}

void TokenTally::grow()
{
    // New slots bear the number 0, which m_text never keeps, so they read as empty.
    std::vector<Slot> grown(2 * m_slots.size());
    const size_t mask = grown.size() - 1;
    for (size_t t = 0; t < m_tokens.size(); ++t) {
        // The tokens are known to be distinct, so a free slot is enough and no keys are compared.
        size_t i = m_tokens[t].hash & mask;
        while (grown[i].text == m_text)
            i = (i + 1) & mask;
        grown[i] = {m_text, static_cast<int32_t>(t)};
    }
    m_slots.swap(grown);
}
