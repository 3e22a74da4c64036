#include "platform/mail/MailCharsets.h"

#include "platform/mail/AnsiText.h"
#include "platform/mail/MailMime.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <iconv.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <vector>

namespace Outlook::detail {
namespace {

bool IsUtf8(const QByteArray& bytes, QString* text)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder(bytes);
    if (decoder.hasError())
        return false;
    *text = std::move(decoded);
    return true;
}

// Reads bytes that are not valid UTF-8. Text that still holds valid multi-byte UTF-8 sequences is
// damaged UTF-8 (the bad bytes become U+FFFD; *damaged is set); text without any is 8-bit text in
// Windows-1252.
QString ReadInvalidUtf8(const QByteArray& bytes, bool* damaged)
{
    QString text = QString::fromUtf8(bytes);
    for (const QChar c : std::as_const(text)) {
        if (c.unicode() >= 0x80 && c != QChar::ReplacementCharacter) {
            *damaged = true;
            return text;
        }
    }
    *damaged = false;
    return Win::FromWindows1252(bytes);
}

// glibc unloads a charset's conversion module soon after its last converter closes and loads it
// again (dlopen) for the next one, which for mail in a few charsets costs more than converting
// the texts. The first converter of each charset is kept open, idle, for the thread's life, so
// that its module stays loaded; every text still gets a fresh converter, as some (UTF-16) keep
// state past a reset.
class IdleConverters
{
public:
    IdleConverters() = default;
    IdleConverters(const IdleConverters&) = delete;
    IdleConverters& operator=(const IdleConverters&) = delete;
    ~IdleConverters()
    {
        for (const Kept& kept : m_kept)
            g_mime_iconv_close(kept.cd);
    }

    // Keeps cd, which converts from charset, when none of that charset is kept; else closes it.
    void Release(const char* charset, iconv_t cd)
    {
        const bool kept = std::any_of(m_kept.begin(), m_kept.end(),
                                      [charset](const Kept& k) { return k.charset == charset; });
        if (kept || m_kept.size() >= kMaxKept)
            g_mime_iconv_close(cd);
        else
            m_kept.push_back({QByteArray(charset), cd});
    }

private:
    static constexpr size_t kMaxKept = 16;
    struct Kept
    {
        QByteArray charset;
        iconv_t cd;
    };
    std::vector<Kept> m_kept;
};

// Converts with iconv, putting U+FFFD for each byte that cannot be converted. Returns false when
// the charset is unknown.
bool ConvertWithIconv(const QByteArray& bytes, const char* charset, QString* text, int* badBytes)
{
    thread_local IdleConverters idle;
    iconv_t cd = g_mime_iconv_open("UTF-8", charset);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    QByteArray utf8;
    utf8.resize(bytes.size() * 2 + 16);
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = static_cast<size_t>(bytes.size());
    size_t used = 0;
    *badBytes = 0;
    while (inLeft > 0) {
        char* out = utf8.data() + used;
        size_t outLeft = static_cast<size_t>(utf8.size()) - used;
        const size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
        used = static_cast<size_t>(out - utf8.data());
        if (rc != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG) {
            utf8.resize(utf8.size() * 2);
            continue;
        }
        // EILSEQ or EINVAL (a sequence cut off at the end): mark one byte and go on after it.
        if (static_cast<size_t>(utf8.size()) - used < 3)
            utf8.resize(utf8.size() * 2);
        memcpy(utf8.data() + used, "\xEF\xBF\xBD", 3);
        used += 3;
        ++in;
        --inLeft;
        ++*badBytes;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Flush any shift state.
    char* out = utf8.data() + used;
    size_t outLeft = static_cast<size_t>(utf8.size()) - used;
    iconv(cd, nullptr, nullptr, &out, &outLeft);
    used = static_cast<size_t>(out - utf8.data());
    idle.Release(charset, cd);
    utf8.truncate(static_cast<qsizetype>(used));
    *text = QString::fromUtf8(utf8);
    return true;
}

// The decoded bytes of an encoded word's text in "B" or "Q" encoding.
QByteArray DecodeWordText(char encoding, const QByteArray& text)
{
    if (encoding == 'B' || encoding == 'b')
        return QByteArray::fromBase64(text);
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '_') {
            out += ' ';
        } else if (c == '=' && i + 2 < text.size() && isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(text.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// ISO-2022 text with its shift state put back to the initial one at the end: a Japanese
// designation (ESC $ ...) is followed by ESC ( B, a Korean shift out (SO) by shift in (SI).
QByteArray EndInInitialState(QByteArray bytes)
{
    const qsizetype escape = bytes.lastIndexOf('\x1b');
    if (escape >= 0 && escape + 1 < bytes.size() && bytes[escape + 1] == '$')
        bytes += "\x1b(B";
    if (bytes.lastIndexOf('\x0e') > bytes.lastIndexOf('\x0f'))
        bytes += '\x0f';
    return bytes;
}

// Whether UTF-8 bytes end inside a character: a lead byte whose continuation bytes are missing.
bool EndsInsideUtf8Character(const QByteArray& bytes)
{
    qsizetype continuation = 0;
    for (qsizetype i = bytes.size() - 1; i >= 0 && continuation < 4; --i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if ((b & 0xC0) == 0x80) {
            ++continuation;
            continue;
        }
        const qsizetype needed = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 0;
        return continuation < needed;
    }
    return false;
}

bool IsUtf8Charset(const QByteArray& charset)
{
    const QByteArray name = charset.toLower();
    return name == "utf-8" || name == "utf8";
}

// The position of the first CR or LF at or after from; size when there is none. Eight characters
// are looked at a step where the processor can.
qsizetype NextLineEnd(const char16_t* text, qsizetype from, qsizetype size)
{
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi16(u'\r');
    const __m128i lf = _mm_set1_epi16(u'\n');
    for (; from + 8 <= size; from += 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from));
        const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(chunk, cr), _mm_cmpeq_epi16(chunk, lf)));
        if (mask != 0)
            return from + std::countr_zero(static_cast<unsigned>(mask)) / 2;
    }
#endif
    for (; from < size; ++from) {
        if (text[from] == u'\r' || text[from] == u'\n')
            return from;
    }
    return size;
}

}  // namespace

QString DecodeHeaderText(const QByteArray& raw)
{
    // Folding: a line end followed by white space is only the line end.
    QByteArray value;
    value.reserve(raw.size());
    for (const char c : raw) {
        if (c != '\r' && c != '\n')
            value += c;
    }
    if (!value.contains("=?"))  // no encoded word: the matching below would find none
        return GuessText(value).trimmed();
    static const QRegularExpression word(QStringLiteral("=\\?([^?*\\s]+)(\\*[^?\\s]*)?\\?([bq])\\?([^?\\s]*)\\?="),
                                         QRegularExpression::CaseInsensitiveOption);
    const QString latin = QString::fromLatin1(value);
    QStringList ignored;  // a charset that cannot be read is already reported by the parser
    QString out;
    QByteArray pending;  // UTF-8 bytes of words that stop inside a character
    const auto flush = [&] {
        if (!pending.isEmpty())
            out += DecodeText(pending, "UTF-8", ignored);
        pending.clear();
    };
    qsizetype copied = 0;
    bool afterWord = false;
    for (const QRegularExpressionMatch& m : word.globalMatch(latin)) {
        const QByteArray between = value.mid(copied, m.capturedStart() - copied);
        const bool onlySpace = std::all_of(between.begin(), between.end(), [](char c) { return c == ' ' || c == '\t'; });
        if (!afterWord || !onlySpace) {
            flush();
            out += GuessText(between);
        }
        const QByteArray charset = m.captured(1).toLatin1();
        QByteArray bytes = DecodeWordText(m.captured(3).at(0).toLatin1(), m.captured(4).toLatin1());
        if (IsUtf8Charset(charset)) {
            bytes.prepend(pending);
            pending.clear();
            if (EndsInsideUtf8Character(bytes))
                pending = bytes;
            else
                out += DecodeText(bytes, charset, ignored);
        } else {
            flush();
            if (charset.toLower().startsWith("iso-2022-"))
                bytes = EndInInitialState(bytes);
            out += DecodeText(bytes, charset, ignored);
        }
        copied = m.capturedEnd();
        afterWord = true;
    }
    flush();
    out += GuessText(value.mid(copied));
    return out.trimmed();
}

QByteArray SelfContainedIso2022Words(const QByteArray& header, bool* changed)
{
    *changed = false;
    if (!header.contains("=?") || !header.toLower().contains("iso-2022-"))
        return header;
    static const QRegularExpression word(
        QStringLiteral("=\\?(iso-2022-[^?*\\s]*)(\\*[^?\\s]*)?\\?([bq])\\?([^?\\s]*)\\?="),
        QRegularExpression::CaseInsensitiveOption);
    const QString text = QString::fromLatin1(header);
    QByteArray out;
    qsizetype copied = 0;
    for (const QRegularExpressionMatch& m : word.globalMatch(text)) {
        const QByteArray raw = m.captured(4).toLatin1();
        const QByteArray bytes = DecodeWordText(m.captured(3).at(0).toLatin1(), raw);
        const QByteArray ended = EndInInitialState(bytes);
        if (ended == bytes)
            continue;
        out += header.mid(copied, m.capturedStart() - copied);
        out += "=?" + m.captured(1).toLatin1() + m.captured(2).toLatin1() + "?B?" + ended.toBase64() + "?=";
        copied = m.capturedEnd();
        *changed = true;
    }
    if (!*changed)
        return header;
    out += header.mid(copied);
    return out;
}

QString GuessText(const QByteArray& bytes)
{
    QString text;
    if (IsUtf8(bytes, &text))
        return text;
    bool damaged = false;
    return ReadInvalidUtf8(bytes, &damaged);
}

QString DecodeText(const QByteArray& bytes, QByteArray charset, QStringList& warnings)
{
    charset = charset.trimmed().toLower();
    if (charset.startsWith('"') && charset.endsWith('"') && charset.size() >= 2)
        charset = charset.mid(1, charset.size() - 2);
    if (charset.isEmpty() || charset == "us-ascii" || charset == "ascii" ||
        charset == "iso-8859-1" || charset == "latin1" || charset == "windows-1252" ||
        charset == "cp1252")
        return GuessText(bytes);
    if (charset == "utf-8" || charset == "utf8") {
        QString text;
        if (IsUtf8(bytes, &text))
            return text;
        bool damaged = false;
        text = ReadInvalidUtf8(bytes, &damaged);
        warnings << (damaged ? QStringLiteral("Text declared as UTF-8 holds invalid bytes; they "
                                              "were replaced.")
                             : QStringLiteral("Text declared as UTF-8 is not valid UTF-8; it was "
                                              "read as Windows-1252."));
        return text;
    }
    QString text;
    int bad = 0;
    EnsureGMime();  // its charset names and converters
    const char* iconvName = g_mime_charset_iconv_name(charset.constData());
    if (!ConvertWithIconv(bytes, iconvName ? iconvName : charset.constData(), &text, &bad)) {
        warnings << QStringLiteral("Unknown charset \"%1\"; the text was read as UTF-8 or "
                                   "Windows-1252.")
                        .arg(QString::fromLatin1(charset));
        return GuessText(bytes);
    }
    if (bad > 0)
        warnings << QStringLiteral("%1 byte(s) of text in charset \"%2\" could not be converted.")
                        .arg(bad)
                        .arg(QString::fromLatin1(charset));
    return text;
}

QString ToCrlf(const QString& text)
{
    // Two passes over the line ends: the first counts those to mend, the second copies the text a
    // line at a time with each line end written as CR LF. A text already in CRLF is shared as it is.
    const char16_t* const begin = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype size = text.size();
    // The position after a line end at at, and whether it is a pair already.
    auto endOf = [begin, size](qsizetype at, bool* pair) {
        *pair = begin[at] == u'\r' && at + 1 < size && begin[at + 1] == u'\n';
        return at + (*pair ? 2 : 1);
    };
    qsizetype mended = 0;
    bool pair = false;
    for (qsizetype at = NextLineEnd(begin, 0, size); at < size;) {
        const qsizetype next = endOf(at, &pair);
        mended += pair ? 0 : 1;
        at = NextLineEnd(begin, next, size);
    }
    if (mended == 0)
        return text;
    QString out(size + mended, Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    qsizetype from = 0;
    for (qsizetype at = NextLineEnd(begin, 0, size); at < size; at = NextLineEnd(begin, from, size)) {
        d = std::copy(begin + from, begin + at, d);
        *d++ = u'\r';
        *d++ = u'\n';
        from = endOf(at, &pair);
    }
    std::copy(begin + from, begin + size, d);
    return out;
}

QString ToLf(const QString& text)
{
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(u'\r', u'\n');
    return out;
}

QString Unflow(const QString& text, bool delSp)
{
    QStringList lines = ToLf(text).split(u'\n');
    const bool finalBreak = lines.size() > 1 && lines.back().isEmpty();
    if (finalBreak)
        lines.removeLast();
    QString out;
    QString paragraph;
    int paragraphDepth = -1;
    auto flush = [&] {
        if (paragraphDepth >= 0) {
            out += QString(paragraphDepth, u'>');
            if (paragraphDepth > 0 && !paragraph.isEmpty())
                out += u' ';
            out += paragraph;
            out += u'\n';
        }
        paragraph.clear();
        paragraphDepth = -1;
    };
    for (const QString& raw : lines) {
        int depth = 0;
        while (depth < raw.size() && raw[depth] == u'>')
            ++depth;
        QString content = raw.mid(depth);
        if (content.startsWith(u' '))
            content.remove(0, 1);
        if (paragraphDepth >= 0 && depth != paragraphDepth)
            flush();
        const bool soft = content.endsWith(u' ') && content != QStringLiteral("-- ");
        if (soft && delSp)
            content.chop(1);
        paragraph += content;
        paragraphDepth = depth;
        if (!soft)
            flush();
    }
    flush();
    if (!finalBreak)
        out.chop(1);
    return out;
}

}  // namespace Outlook::detail
