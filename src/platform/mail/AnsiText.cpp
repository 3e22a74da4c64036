/*
 * Maps bytes to UTF-16 units and back through one 32-entry table; outside 0x80 to 0x9F a byte
 * equals its code point. Both directions share the table, whose entries are all distinct, so
 * decoded bytes encode back to themselves.
 */
#include "platform/mail/AnsiText.h"

#include <QHash>

namespace Win {
namespace {

// The characters of bytes 0x80 to 0x9F.
constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

QString FromWindows1252(const QByteArray& bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        // Byte 0x80 takes entry 0, U+20AC; byte 0xE9 lies outside the table and becomes U+00E9.
        out[i] = (byte >= 0x80 && byte < 0xA0) ? QChar(kHigh[byte - 0x80]) : QChar(byte);
    }
    return text;
}

QByteArray ToWindows1252(const QString& text)
{
    static const QHash<char16_t, char> high = [] {
        QHash<char16_t, char> map;
        for (int i = 0; i < 32; ++i)
            map.insert(kHigh[i], static_cast<char>(0x80 + i));
        return map;
    }();
    QByteArray bytes(text.size(), Qt::Uninitialized);
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x80 || (c >= 0xA0 && c < 0x100)) {
            bytes[n++] = static_cast<char>(c);
        } else if (const auto it = high.constFind(c); it != high.cend()) {
            bytes[n++] = *it;
        } else {
            // A control such as U+0085 lands here too, as the table holds U+2026 for byte 0x85.
            bytes[n++] = '?';
            if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                ++i;  // one character, one question mark
        }
    }
    // A surrogate pair gives one byte for two units, so the buffer may be longer than needed.
    bytes.truncate(n);
    return bytes;
}

}  // namespace Win
