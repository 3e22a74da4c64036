#pragma once
#include <QStringView>
#include <array>

// Cuts a text into the spam filter's tokens, left to right, as views into the text: a token begins
// with an ASCII letter, "[" or "<", goes on with one or more ASCII letters, digits or - ' $ £ ],
// and ends with every ">" that follows. These are the tokens of clsCorpus::kTokenPattern, found
// without a regular expression and without copying. Any other character, an unpaired surrogate
// included, only separates tokens.
class TokenScanner
{
public:
    explicit TokenScanner(QStringView text) : m_text(text) {}

    // The next token; false at the end of the text.
    bool next(QStringView& token)
    {
        const char16_t* const s = m_text.utf16();
        const qsizetype n = m_text.size();
        while (m_at + 1 < n) {
            const qsizetype start = m_at++;
            if (!IsFirst(s[start]) || !IsInner(s[m_at]))
                continue;
            ++m_at;
            while (m_at < n && IsInner(s[m_at]))
                ++m_at;
            while (m_at < n && s[m_at] == u'>')
                ++m_at;
            token = m_text.sliced(start, m_at - start);
            return true;
        }
        m_at = n;
        return false;
    }

    static bool IsFirst(char16_t c) { return c < 128 && Classes()[c] & kFirst; }
    static bool IsInner(char16_t c) { return c < 128 ? (Classes()[c] & kInner) != 0 : c == u'\u00A3'; }

private:
    static constexpr unsigned char kFirst = 1;
    static constexpr unsigned char kInner = 2;

    static const std::array<unsigned char, 128>& Classes()
    {
        static constexpr std::array<unsigned char, 128> table = [] {
            std::array<unsigned char, 128> t{};
            for (char c = 'a'; c <= 'z'; ++c)
                t[static_cast<size_t>(c)] = t[static_cast<size_t>(c - 'a' + 'A')] = kFirst | kInner;
            for (char c = '0'; c <= '9'; ++c)
                t[static_cast<size_t>(c)] = kInner;
            for (char c : {'-', '\'', '$', ']'})
                t[static_cast<size_t>(c)] = kInner;
            t['['] = t['<'] = kFirst;
            return t;
        }();
        return table;
    }

    QStringView m_text;
    qsizetype m_at = 0;
};
