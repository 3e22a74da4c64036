#pragma once
#include <QStringView>
#include <cstdint>
#include <vector>

// The distinct tokens of one text, in the order of their first occurrence, each with its folded
// key, the key's hash (TokenDictionary::HashKey) and how often it occurs. A text repeats most of
// its tokens; counted here, in a table the size of the text that stays in cache, the repeats cost
// the score no search of the corpora's large tables, which then see each token once.
class TokenTally
{
public:
    struct Token
    {
        size_t hash = 0;
        uint32_t keyOffset = 0;
        uint32_t keyLength = 0;
        int32_t occurrences = 0;  // stops at the 32-bit maximum
    };

    // Forgets the tokens of the last text; the buffers are kept for the next.
    void clear();
    // Counts one occurrence of a token.
    void add(QStringView token);

    const std::vector<Token>& tokens() const { return m_tokens; }
    QStringView key(const Token& token) const
    {
        return QStringView(m_keys.data() + token.keyOffset, qsizetype(token.keyLength));
    }

private:
    // A slot of the index over m_tokens: empty unless stamped with the current text's number.
    struct Slot
    {
        uint32_t text = 0;
        int32_t token = -1;
    };
    static constexpr size_t kInitialSlots = 256;

    void grow();

    std::vector<Token> m_tokens;
    std::vector<char16_t> m_keys;  // the folded keys, one after another, in the first m_used
    size_t m_used = 0;
    std::vector<Slot> m_slots = std::vector<Slot>(kInitialSlots);  // a power of two, at most half full
    uint32_t m_text = 1;
};
