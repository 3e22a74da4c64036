/*
 * Converts between raw mail and ParsedMessage with GMime, and splits mail files or folders into
 * single messages. ReadMailSource yields raw byte blocks; ParseMessage takes one such block, steps
 * over leading clutter, lets GMime parse it over borrowed memory and has Walker sort the parts
 * into body, HTML body and attachments. ComposeRfc822 goes the other way: it builds a part tree
 * and writes it with CRLF line ends. Charset trouble and parser complaints do not stop a parse but
 * become texts in the warnings of the result.
 */
#include "platform/outlook/MailImport.h"

#include "platform/err/Err.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

// Qt's "signals" keyword macro clashes with a GLib member of that name.
#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")
#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace Outlook {
namespace {

// ---------------------------------------------------------------------------------------------
// GMime plumbing

void EnsureGMime()
{
    // ParseMessage and ComposeRfc822 both call this before they touch GMime; the once flag makes
    // concurrent first calls wait until g_mime_init has finished.
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// Lets a unique_ptr hold one GObject reference. Destruction gives back that reference alone, so
// the object lives on while something else, such as a parent part, still holds one.
struct GObjectUnref
{
    void operator()(void* p) const
    {
        if (p)
            g_object_unref(p);
    }
};
template <class T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

// For strings that GLib or GMime hand over to the caller; such memory has to go back through
// g_free, not delete.
struct GFreeDeleter
{
    void operator()(void* p) const { g_free(p); }
};
using GChars = std::unique_ptr<char, GFreeDeleter>;

// True when the bytes hold nothing but white space (checked without copying them).
bool IsBlank(const char* data, qsizetype length)
{
    // An empty block counts as blank. The cast matters because isspace is undefined for negative
    // values, which bytes from 0x80 up would be where char is signed.
    for (qsizetype i = 0; i < length; ++i)
        if (!isspace(static_cast<unsigned char>(data[i])))
            return false;
    return true;
}

bool IsBlank(const QByteArray& bytes)
{
    return IsBlank(bytes.constData(), bytes.size());
}

// GMime getters answer null for an absent header or parameter. That becomes an empty QString here,
// so callers can test isEmpty without a null check of their own.
QString FromUtf8(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// A GMime memory stream over bytes the caller keeps owning, so that a large message is parsed (and
// a large attachment written) without first being copied into GMime. GMime only reads from it.
// The bytes and this object must outlive every GMime object made from the stream (parsed parts
// keep substreams that point into the same buffer).
class BorrowedStream
{
public:
    BorrowedStream(const char* data, qsizetype length)
    {
        // g_byte_array_new_take adopts the pointer without copying. Its parameter has no const
        // form, hence the cast, which is sound as long as nothing writes through the stream.
        m_array = g_byte_array_new_take(reinterpret_cast<guint8*>(const_cast<char*>(data)),
                                        static_cast<gsize>(length));
        m_stream = g_mime_stream_mem_new();
        g_mime_stream_mem_set_byte_array(GMIME_STREAM_MEM(m_stream), m_array);  // not owned
    }
    // The stream refers to the array, so it is released before the wrapper is freed.
    ~BorrowedStream()
    {
        g_object_unref(m_stream);
        g_byte_array_free(m_array, FALSE);  // frees the wrapper only, never the caller's bytes
    }
    // A copy would release the same stream and array a second time, so copying is ruled out.
    BorrowedStream(const BorrowedStream&) = delete;
    BorrowedStream& operator=(const BorrowedStream&) = delete;

    GMimeStream* get() const { return m_stream; }

private:
    GByteArray* m_array = nullptr;
    GMimeStream* m_stream = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Text and charsets

bool IsUtf8(const QByteArray& bytes, QString* text)
{
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for more input. *text is written on success alone, so a failed try leaves the caller's
    // string as it was.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder(bytes);
    if (decoder.hasError())
        return false;
    *text = std::move(decoded);
    return true;
}

// Windows-1252, the usual real charset behind mail labelled ISO-8859-1 or not labelled at all.
// Its five unassigned bytes keep their Latin-1 code points, so no byte is lost.
QString FromWindows1252(const QByteArray& bytes)
{
    // Indexed by byte - 0x80 and covering 0x80 to 0x9F, the range where Windows-1252 differs from
    // Latin-1. Byte 0x93 picks entry 19, 0x201C, a left double quotation mark; byte 0xE9 lies
    // outside and stays U+00E9.
    static const char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        out[i] = (byte >= 0x80 && byte < 0xA0) ? QChar(high[byte - 0x80]) : QChar(byte);
    }
    return text;
}

// Reads bytes that are not valid UTF-8. Text that still holds valid multi-byte UTF-8 sequences is
// damaged UTF-8 (the bad bytes become U+FFFD; *damaged is set); text without any is 8-bit text in
// Windows-1252.
QString ReadInvalidUtf8(const QByteArray& bytes, bool* damaged)
{
    // Meant for bytes that already failed IsUtf8. The bytes 63 61 66 E9 decode to "caf" plus
    // U+FFFD, which shows no valid sequence, so the whole is read again as Windows-1252 and gives
    // "café". With C3 A9 FF the first two bytes form a valid é, so the text is kept and just the
    // last byte is replaced.
    QString text = QString::fromUtf8(bytes);
    for (const QChar c : std::as_const(text)) {
        if (c.unicode() >= 0x80 && c != QChar::ReplacementCharacter) {
            *damaged = true;
            return text;
        }
    }
    *damaged = false;
    return FromWindows1252(bytes);
}

// Reads bytes whose charset is unknown: valid UTF-8 as UTF-8, else as ReadInvalidUtf8 does.
QString GuessText(const QByteArray& bytes)
{
    QString text;
    if (IsUtf8(bytes, &text))
        return text;
    // The flag is dropped here; DecodeText, which reports the difference, calls ReadInvalidUtf8
    // itself.
    bool damaged = false;
    return ReadInvalidUtf8(bytes, &damaged);
}

// Converts with iconv, putting U+FFFD for each byte that cannot be converted. Returns false when
// the charset is unknown.
bool ConvertWithIconv(const QByteArray& bytes, const char* charset, QString* text, int* badBytes)
{
    // iconv reports failure as -1 cast to its handle type, not as null.
    iconv_t cd = g_mime_iconv_open("UTF-8", charset);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    QByteArray utf8;
    // A first guess at the output size; the loop below enlarges the buffer when it proves too
    // small.
    utf8.resize(bytes.size() * 2 + 16);
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = static_cast<size_t>(bytes.size());
    size_t used = 0;
    *badBytes = 0;
    // Progress is kept as the offset used and not as a pointer, because resize may move the
    // buffer; out is worked out afresh on each turn. iconv itself advances in and lowers inLeft,
    // so a repeated call goes on where the last one stopped.
    while (inLeft > 0) {
        char* out = utf8.data() + used;
        size_t outLeft = static_cast<size_t>(utf8.size()) - used;
        const size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
        used = static_cast<size_t>(out - utf8.data());
        // A result other than -1 means that the whole input was consumed.
        if (rc != static_cast<size_t>(-1))
            break;
        // The output is full: what was converted so far stays, the buffer doubles and the
        // conversion resumes at the same input position.
        if (errno == E2BIG) {
            utf8.resize(utf8.size() * 2);
            continue;
        }
        // EILSEQ or EINVAL (a sequence cut off at the end): mark one byte and go on after it.
        if (static_cast<size_t>(utf8.size()) - used < 3)
            utf8.resize(utf8.size() * 2);
        // These three bytes are U+FFFD in UTF-8. The check above makes room for them: the buffer
        // starts with at least 16 bytes, so doubling it adds more than enough.
        memcpy(utf8.data() + used, "\xEF\xBF\xBD", 3);
        used += 3;
        ++in;
        --inLeft;
        ++*badBytes;
        // Puts the converter back into its initial state, so that a half-read sequence does not
        // affect the bytes after the skipped one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Flush any shift state.
    char* out = utf8.data() + used;
    size_t outLeft = static_cast<size_t>(utf8.size()) - used;
    iconv(cd, nullptr, nullptr, &out, &outLeft);
    used = static_cast<size_t>(out - utf8.data());
    g_mime_iconv_close(cd);
    utf8.truncate(static_cast<qsizetype>(used));
    *text = QString::fromUtf8(utf8);
    return true;
}

// Decodes text in a declared charset, best effort: an unknown or wrong charset falls back on UTF-8
// or Windows-1252 and is noted in warnings.
QString DecodeText(const QByteArray& bytes, QByteArray charset, QStringList& warnings)
{
    // The label comes from a mail header or a meta tag, so case, padding and quotes are evened out
    // before the comparisons. The size test keeps a lone quote character from counting as both the
    // opening and the closing one.
    charset = charset.trimmed().toLower();
    if (charset.startsWith('"') && charset.endsWith('"') && charset.size() >= 2)
        charset = charset.mid(1, charset.size() - 2);
    // For these labels the bytes decide and no warning is given. C3 A9 labelled iso-8859-1 is
    // valid UTF-8 and therefore yields é, not two characters.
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
    // GMime maps a charset alias to the name iconv knows; the label itself is used when it gives
    // none.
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

// All line ends as CRLF.
QString ToCrlf(const QString& text)
{
    // A CR directly followed by LF is one line end, so text already in CRLF passes unchanged, and
    // "a\rb\nc\r\n" gets three CRLF ends. ParseMessage relies on this when it sends both bodies
    // through here whatever their origin.
    QString out;
    out.reserve(text.size() + text.size() / 32 + 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            out += u"\r\n";
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else if (c == u'\n') {
            out += u"\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

// All line ends as LF (what GMime expects of text it is given to encode).
QString ToLf(const QString& text)
{
    QString out = text;
    // Pairs must be replaced before lone CRs; the other way round a CRLF would turn into two line
    // breaks.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(u'\r', u'\n');
    return out;
}

// Undoes format=flowed: soft line breaks (a line ending in a space) join the next line of the same
// quote depth; space-stuffing is removed.
QString Unflow(const QString& text, bool delSp)
{
    // Example: "> a " followed by "> b" has depth 1 on both lines. The first ends in a space, so
    // the two join and come out as "> a b". The result uses LF, which ParseMessage later turns
    // into CRLF.
    QStringList lines = ToLf(text).split(u'\n');
    // Splitting text that ends in a line break leaves an empty last element. It is removed and
    // remembered, because flush ends each paragraph with a line break and the last one has to go
    // again when the input had none. An empty text is a single element and does not count as a
    // final break.
    const bool finalBreak = lines.size() > 1 && lines.back().isEmpty();
    if (finalBreak)
        lines.removeLast();
    QString out;
    QString paragraph;
    int paragraphDepth = -1;
    // Writes out the paragraph gathered so far with its quote marks put back. A depth of -1 means
    // that no paragraph is open, so a further call adds nothing.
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
        // One space after the quote marks is stuffing or the gap after '>'. Removing it before the
        // soft-break test means that a line holding a single space counts as empty, not as soft.
        if (content.startsWith(u' '))
            content.remove(0, 1);
        // A change of quote depth ends the paragraph even if the line before asked to be joined,
        // so that quoted text and reply do not run together.
        if (paragraphDepth >= 0 && depth != paragraphDepth)
            flush();
        // "-- " is the customary signature separator, whose trailing space is no soft break. With
        // delSp the space that marks a soft break is not part of the text either: "foo " and "bar"
        // give "foobar".
        const bool soft = content.endsWith(u' ') && content != QStringLiteral("-- ");
        if (soft && delSp)
            content.chop(1);
        paragraph += content;
        paragraphDepth = depth;
        if (!soft)
            flush();
    }
    // The text may stop on a soft line, which leaves a paragraph open.
    flush();
    if (!finalBreak)
        out.chop(1);
    return out;
}

// ---------------------------------------------------------------------------------------------
// HTML to plain text

struct NamedEntity
{
    const char* name;
    char16_t code;
};

const QHash<QString, char16_t>& EntityTable()
{
    // Both lists below go into one hash, so DecodeEntity needs a single lookup. Later calls return
    // a reference to the same table.
    static const QHash<QString, char16_t> table = [] {
        QHash<QString, char16_t> t;
        static const char* latin1[96] = {
            "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",
            "uml",    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",
            "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",  "para",   "middot",
            "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest",
            "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil",
            "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",
            "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",
            "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",
            "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
            "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",
            "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
            "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};
        // Works because the names are listed in code point order from U+00A0 to U+00FF: "eacute"
        // is entry 73, and 0xA0 + 73 is 0xE9.
        for (int i = 0; i < 96; ++i)
            t.insert(QString::fromLatin1(latin1[i]), static_cast<char16_t>(0xA0 + i));
        static const NamedEntity other[] = {
            {"amp", u'&'},      {"lt", u'<'},        {"gt", u'>'},        {"quot", u'"'},
            {"apos", u'\''},    {"euro", 0x20AC},    {"hellip", 0x2026},  {"mdash", 0x2014},
            {"ndash", 0x2013},  {"lsquo", 0x2018},   {"rsquo", 0x2019},   {"sbquo", 0x201A},
            {"ldquo", 0x201C},  {"rdquo", 0x201D},   {"bdquo", 0x201E},   {"bull", 0x2022},
            {"trade", 0x2122},  {"dagger", 0x2020},  {"Dagger", 0x2021},  {"permil", 0x2030},
            {"lsaquo", 0x2039}, {"rsaquo", 0x203A},  {"ensp", 0x2002},    {"emsp", 0x2003},
            {"thinsp", 0x2009}, {"zwnj", 0x200C},    {"zwj", 0x200D},     {"lrm", 0x200E},
            {"rlm", 0x200F},    {"OElig", 0x0152},   {"oelig", 0x0153},   {"Scaron", 0x0160},
            {"scaron", 0x0161}, {"Yuml", 0x0178},    {"fnof", 0x0192},    {"circ", 0x02C6},
            {"tilde", 0x02DC},  {"larr", 0x2190},    {"rarr", 0x2192},    {"uarr", 0x2191},
            {"darr", 0x2193},   {"minus", 0x2212},   {"infin", 0x221E},   {"ne", 0x2260},
            {"le", 0x2264},     {"ge", 0x2265},      {"hearts", 0x2665},  {"check", 0x2713}};
        for (const NamedEntity& e : other)
            t.insert(QString::fromLatin1(e.name), e.code);
        return t;
    }();
    return table;
}

// Decodes the entity at html[pos] ('&'); returns the text and sets *length, or returns a lone '&'
// with *length 1 when it is not an entity.
QString DecodeEntity(const QString& html, qsizetype pos, qsizetype* length)
{
    *length = 1;
    // In "&hellip;" the semicolon is 7 places on, the name is "hellip" and *length becomes 8. A
    // semicolon more than 12 places away is not taken as the end of an entity.
    const qsizetype end = html.indexOf(u';', pos + 1);
    if (end < 0 || end - pos > 12)
        return QStringLiteral("&");
    const QString name = html.mid(pos + 1, end - pos - 1);
    if (name.isEmpty())
        return QStringLiteral("&");
    if (name[0] == u'#') {
        bool ok = false;
        // The prefix picks the base: "#x41" is read as hexadecimal and "#65" as decimal, both
        // giving 'A'. ok turns false when the digits are missing, malformed or too large for the
        // type.
        const uint code = (name.size() > 1 && (name[1] == u'x' || name[1] == u'X'))
                              ? name.mid(2).toUInt(&ok, 16)
                              : name.mid(1).toUInt(&ok, 10);
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000))
            return QStringLiteral("&");
        *length = end - pos + 1;
        if (code == 0xA0)
            return QStringLiteral(" ");
        const char32_t c = code;
        return QString::fromUcs4(&c, 1);
    }
    // Names are looked up as written, without folding case, because "Eacute" and "eacute" are
    // different letters. An unknown name stays in the text behind its ampersand.
    const auto it = EntityTable().constFind(name);
    if (it == EntityTable().constEnd())
        return QStringLiteral("&");
    *length = end - pos + 1;
    // As with the numeric form, a no-break space becomes a plain one, which the tidy step in
    // HtmlToPlainText can strip at line ends.
    if (*it == 0xA0)
        return QStringLiteral(" ");
    // Nothing is printed for a soft hyphen, yet *length is already set, so the caller steps over
    // the entity.
    if (*it == 0xAD)
        return QString();
    return QString(QChar(*it));
}

}  // namespace

// ParseMessage uses this when mail has HTML but no plain text, and ComposeRfc822 to give such a
// message a plain alternative. Tags are handled as they come, without a check that they nest;
// apart from preDepth, the layout state is what out ends with.
QString HtmlToPlainText(const QString& html)
{
    // Opening and closing tags of this set both ask for a new line; those of the next set ask for
    // a blank line as well. Names are in lower case because the name read from the tag is lowered
    // before the lookup.
    static const QSet<QString> lineBlocks = {
        QStringLiteral("div"),     QStringLiteral("tr"),      QStringLiteral("li"),
        QStringLiteral("dd"),      QStringLiteral("dt"),      QStringLiteral("ul"),
        QStringLiteral("ol"),      QStringLiteral("dl"),      QStringLiteral("table"),
        QStringLiteral("pre"),     QStringLiteral("hr"),      QStringLiteral("address"),
        QStringLiteral("section"), QStringLiteral("article"), QStringLiteral("header"),
        QStringLiteral("footer"),  QStringLiteral("center"),  QStringLiteral("form"),
        QStringLiteral("caption"), QStringLiteral("body")};
    static const QSet<QString> paragraphBlocks = {
        QStringLiteral("p"),  QStringLiteral("h1"), QStringLiteral("h2"),
        QStringLiteral("h3"), QStringLiteral("h4"), QStringLiteral("h5"),
        QStringLiteral("h6"), QStringLiteral("blockquote")};
    static const QSet<QString> hidden = {QStringLiteral("script"), QStringLiteral("style"),
                                         QStringLiteral("head"), QStringLiteral("title"),
                                         QStringLiteral("template")};

    QString out;
    out.reserve(html.size() / 2);
    int preDepth = 0;
    // Counts the line breaks at the end of out, so that breakLine can add just the missing ones.
    auto newlines = [&out] {
        int n = 0;
        for (qsizetype i = out.size() - 1; i >= 0 && out[i] == u'\n'; --i)
            ++n;
        return n;
    };
    // With "Hi" followed by two closing div tags the text gets a single line break, as the second
    // call finds one already there. Spaces are chopped first because they would end the count at
    // 0.
    auto breakLine = [&](int wanted) {
        while (!out.isEmpty() && out.back() == u' ')
            out.chop(1);
        if (out.isEmpty())
            return;
        for (int n = newlines(); n < wanted; ++n)
            out += u'\n';
    };

    qsizetype i = 0;
    const qsizetype n = html.size();
    while (i < n) {
        const QChar c = html[i];
        if (c == u'<') {
            if (html.mid(i, 4) == QStringLiteral("<!--")) {
                const qsizetype end = html.indexOf(QStringLiteral("-->"), i + 4);
                i = end < 0 ? n : end + 3;
                continue;
            }
            // Find the end of the tag, stepping over quoted attribute values.
            qsizetype j = i + 1;
            // Holds the quote character that is open, or null. The other kind of quote inside a
            // value is thus ordinary text, as in title="it's".
            QChar quote;
            while (j < n) {
                const QChar d = html[j];
                if (!quote.isNull()) {
                    if (d == quote)
                        quote = QChar();
                } else if (d == u'"' || d == u'\'') {
                    quote = d;
                } else if (d == u'>') {
                    break;
                }
                ++j;
            }
            qsizetype k = i + 1;
            const bool closing = k < n && html[k] == u'/';
            if (closing)
                ++k;
            qsizetype nameEnd = k;
            // A colon is part of the name, so "o:p" stays distinct from "p" and has no effect on
            // the layout.
            while (nameEnd < j && (html[nameEnd].isLetterOrNumber() || html[nameEnd] == u':'))
                ++nameEnd;
            if (nameEnd == k) {
                // Not a tag ("a < b"): keep the character.
                out += c;
                ++i;
                continue;
            }
            const QString name = html.mid(k, nameEnd - k).toLower();
            // Without a closing '>' j has reached n, so an unfinished tag ends the scan.
            i = j < n ? j + 1 : n;
            // The end tag is searched for as text, with no look at the markup in between, since
            // script and style content is not HTML. An element left open hides the rest of the
            // input.
            if (!closing && hidden.contains(name)) {
                const qsizetype end =
                    html.indexOf(QStringLiteral("</") + name, i, Qt::CaseInsensitive);
                if (end < 0) {
                    i = n;
                } else {
                    const qsizetype gt = html.indexOf(u'>', end);
                    i = gt < 0 ? n : gt + 1;
                }
                continue;
            }
            // A br stands for a line break of its own even after another one, where breakLine(1)
            // would add none.
            if (name == QStringLiteral("br")) {
                while (!out.isEmpty() && out.back() == u' ')
                    out.chop(1);
                out += u'\n';
            } else if (paragraphBlocks.contains(name)) {
                breakLine(2);
            } else if (lineBlocks.contains(name)) {
                breakLine(1);
                // A closing tag with no opening one leaves the depth at 0. A value of -1 would
                // cancel the next opening pre, and its white space would be folded.
                if (name == QStringLiteral("pre"))
                    preDepth = std::max(0, preDepth + (closing ? -1 : 1));
                if (name == QStringLiteral("li") && !closing)
                    out += QStringLiteral("- ");
            } else if ((name == QStringLiteral("td") || name == QStringLiteral("th")) && !closing) {
                // The first cell of a line gets no tab, so a row of "a" and "b" reads a, tab, b.
                if (!out.isEmpty() && out.back() != u'\n' && out.back() != u'\t')
                    out += u'\t';
            }
            continue;
        }
        if (c == u'&') {
            qsizetype length = 1;
            // At least one character is used up even when no entity is found, so the loop moves
            // on.
            out += DecodeEntity(html, i, &length);
            i += length;
            continue;
        }
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f') {
            // White space that is mere source layout is folded: in "a \n b" the first space is
            // added, and the characters after it find that space at the end of out. Inside pre it
            // is part of the text.
            if (preDepth > 0) {
                if (c != u'\r')
                    out += c;
            } else if (!out.isEmpty() && out.back() != u' ' && out.back() != u'\n' &&
                       out.back() != u'\t') {
                out += u' ';
            }
            ++i;
            continue;
        }
        out += c;
        ++i;
    }

    // Tidy: no spaces at line ends, at most one blank line in a row, none at either end.
    QStringList lines = out.split(u'\n');
    QStringList kept;
    // Counts blank lines since the last line with text. One is kept, further ones are skipped, and
    // blank lines before the first text are not kept at all.
    int blank = 0;
    for (QString& line : lines) {
        while (!line.isEmpty() && (line.back() == u' ' || line.back() == u'\t'))
            line.chop(1);
        if (line.isEmpty()) {
            if (kept.isEmpty() || ++blank > 1)
                continue;
        } else {
            blank = 0;
        }
        kept << line;
    }
    while (!kept.isEmpty() && kept.back().isEmpty())
        kept.removeLast();
    // CRLF goes between the lines and not after the last one.
    return kept.join(QStringLiteral("\r\n"));
}

namespace {

// ---------------------------------------------------------------------------------------------
// Parsing

struct ParseState
{
    // Points into the ParsedMessage being filled, which therefore has to outlive the parse.
    QStringList* warnings = nullptr;
    // Texts already listed, so that a complaint repeated for many parts appears once.
    QSet<QString> seen;
};

// AddWarning compares this with the length of the whole list, which includes the notes that
// DecodeText appends directly.
constexpr int kMaxWarnings = 50;

void AddWarning(ParseState* state, const QString& text)
{
    if (state->warnings->size() >= kMaxWarnings || state->seen.contains(text))
        return;
    state->seen.insert(text);
    *state->warnings << text;
}

// GMime calls this while it works, with the ParseState that ParseMessage registered as data. The
// code becomes a sentence for AddWarning, and item, which may be null, supplies the text
// complained about.
void OnParserWarning(gint64 /*offset*/, GMimeParserWarning code, const gchar* item, gpointer data)
{
    auto* state = static_cast<ParseState*>(data);
    QString what = item ? QString::fromUtf8(item).simplified() : QString();
    // Cut to 77 characters plus three dots, 80 in total, so that a long header does not swamp the
    // message.
    if (what.size() > 80)
        what = what.left(77) + QStringLiteral("...");
    QString text;
    switch (code) {
    case GMIME_WARN_DUPLICATED_HEADER:
        text = QStringLiteral("The header %1 appears more than once.").arg(what);
        break;
    case GMIME_WARN_DUPLICATED_PARAMETER:
        text = QStringLiteral("A header parameter appears more than once: %1").arg(what);
        break;
    case GMIME_WARN_UNENCODED_8BIT_HEADER:
        text = QStringLiteral("A header holds unencoded 8-bit text: %1").arg(what);
        break;
    case GMIME_WARN_INVALID_CONTENT_TYPE:
        text = QStringLiteral("Invalid content type \"%1\"; the part was read as "
                              "application/octet-stream.")
                   .arg(what);
        break;
    case GMIME_WARN_INVALID_RFC2047_HEADER_VALUE:
        text = QStringLiteral("A header holds invalid encoded words: %1").arg(what);
        break;
    case GMIME_WARN_MALFORMED_MULTIPART:
        text = QStringLiteral("A multipart section is malformed (boundary not found).");
        break;
    case GMIME_WARN_TRUNCATED_MESSAGE:
        text = QStringLiteral("The message is truncated.");
        break;
    case GMIME_WARN_MALFORMED_MESSAGE:
        text = QStringLiteral("The message is malformed.");
        break;
    case GMIME_CRIT_INVALID_HEADER_NAME:
        text = QStringLiteral("Invalid header line: %1").arg(what);
        break;
    case GMIME_CRIT_CONFLICTING_HEADER:
        text = QStringLiteral("Conflicting %1 headers.").arg(what);
        break;
    case GMIME_CRIT_CONFLICTING_PARAMETER:
        text = QStringLiteral("Conflicting header parameters: %1").arg(what);
        break;
    case GMIME_CRIT_MULTIPART_WITHOUT_BOUNDARY:
        text = QStringLiteral("A multipart section has no boundary.");
        break;
    case GMIME_WARN_INVALID_PARAMETER:
        text = QStringLiteral("Invalid header parameter: %1").arg(what);
        break;
    case GMIME_WARN_INVALID_ADDRESS_LIST:
        text = QStringLiteral("Invalid address list: %1").arg(what);
        break;
    case GMIME_CRIT_NESTING_OVERFLOW:
        text = QStringLiteral("The MIME structure is nested too deeply; the innermost parts were "
                              "not split.");
        break;
    case GMIME_WARN_PART_WITHOUT_CONTENT:
        text = QStringLiteral("A MIME part has headers but no content.");
        break;
    case GMIME_CRIT_PART_WITHOUT_HEADERS_OR_CONTENT:
        text = QStringLiteral("A MIME part has neither headers nor content.");
        break;
    // A code with no sentence of its own is still reported, by its number.
    default:
        text = QStringLiteral("MIME parser warning %1: %2").arg(int(code)).arg(what);
        break;
    }
    AddWarning(state, text);
}

// Decoded content of a leaf part, in one pass from the (encoded) source without an intermediate
// copy: base64, quoted-printable and uuencode are decoded straight into the result.
QByteArray DecodedContent(GMimePart* part)
{
    // A part without content or stream gives an empty array, the same as a part of length zero.
    GMimeDataWrapper* wrapper = g_mime_part_get_content(part);
    if (!wrapper)
        return {};
    GMimeStream* source = g_mime_data_wrapper_get_stream(wrapper);
    if (!source)
        return {};
    // The wrapper knows how its stored bytes are encoded. Encodings other than these three, such
    // as 7bit, 8bit and binary, leave the bytes as they are, so those are copied unchanged.
    const GMimeContentEncoding encoding = g_mime_data_wrapper_get_encoding(wrapper);
    const bool decode = encoding == GMIME_CONTENT_ENCODING_BASE64 ||
                        encoding == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE ||
                        encoding == GMIME_CONTENT_ENCODING_UUENCODE;
    // The stream may have been read before, so it is put back to its start before it is measured
    // and read.
    g_mime_stream_reset(source);
    const gint64 length = g_mime_stream_length(source);
    QByteArray out;
    // Base64 carries 3 bytes in 4 characters, so 400 characters reserve 304 bytes. This is a hint
    // to avoid regrowth; the loop still sizes the array itself.
    if (length > 0)
        out.reserve(static_cast<qsizetype>(
            encoding == GMIME_CONTENT_ENCODING_BASE64 ? length / 4 * 3 + 4 : length));
    GMimeEncoding state;
    // The state carries an unfinished group from one chunk to the next, since a 256 KiB read can
    // end in the middle of one.
    g_mime_encoding_init_decode(&state, encoding);
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        const ssize_t got = g_mime_stream_read(source, buffer.data(), buffer.size());
        if (got <= 0)
            break;
        if (!decode) {
            out.append(buffer.data(), got);
            continue;
        }
        const qsizetype at = out.size();
        // g_mime_encoding_outlen gives an upper bound for this chunk. The array grows by that
        // much, the decoder writes in place, and the second resize cuts back to the bytes really
        // made.
        out.resize(at + static_cast<qsizetype>(
                            g_mime_encoding_outlen(&state, static_cast<size_t>(got))));
        const size_t made = g_mime_encoding_step(&state, buffer.data(), static_cast<size_t>(got),
                                                 out.data() + at);
        out.resize(at + static_cast<qsizetype>(made));
    }
    // Lets the decoder hand out what it may still hold back after the last chunk.
    if (decode) {
        const qsizetype at = out.size();
        out.resize(at + static_cast<qsizetype>(g_mime_encoding_outlen(&state, 0)) + 4);
        const size_t made = g_mime_encoding_flush(&state, nullptr, 0, out.data() + at);
        out.resize(at + static_cast<qsizetype>(made));
    }
    return out;
}

// The result is in lower case because ExtensionFor looks it up that way. A part without a type
// counts as octet-stream.
QString MimeTypeOf(GMimeObject* object)
{
    GMimeContentType* type = g_mime_object_get_content_type(object);
    if (!type)
        return QStringLiteral("application/octet-stream");
    GChars mime(g_mime_content_type_get_mime_type(type));
    return FromUtf8(mime.get()).toLower();
}

// A bare file name: folder parts and control characters removed, so that the name can never
// point a save elsewhere.
QString SafeFileName(const QString& name)
{
    // Both separators count whatever the platform, as the name comes from the sender's system:
    // "C:\docs\a.txt" becomes "a.txt". An empty result means that no usable name was left and the
    // caller has to deal with that.
    QString base = name;
    const qsizetype cut = std::max(base.lastIndexOf(u'/'), base.lastIndexOf(u'\\'));
    if (cut >= 0)
        base = base.mid(cut + 1);
    QString clean;
    clean.reserve(base.size());
    for (const QChar c : base)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
            clean += c;
    // Trimming comes after the control characters are gone, since they may have stood outside
    // blanks at the ends. "." and ".." refer to folders and count as no name.
    clean = clean.trimmed();
    if (clean == QStringLiteral(".") || clean == QStringLiteral(".."))
        clean.clear();
    return clean;
}

// Supplies the ending for attachments that arrive without a usable name. The type must be in lower
// case; one that is not listed gets ".dat".
QString ExtensionFor(const QString& mimeType)
{
    static const QHash<QString, QString> known = {
        {QStringLiteral("text/plain"), QStringLiteral(".txt")},
        {QStringLiteral("text/html"), QStringLiteral(".htm")},
        {QStringLiteral("text/calendar"), QStringLiteral(".ics")},
        {QStringLiteral("text/csv"), QStringLiteral(".csv")},
        {QStringLiteral("image/png"), QStringLiteral(".png")},
        {QStringLiteral("image/jpeg"), QStringLiteral(".jpg")},
        {QStringLiteral("image/gif"), QStringLiteral(".gif")},
        {QStringLiteral("application/pdf"), QStringLiteral(".pdf")},
        {QStringLiteral("application/zip"), QStringLiteral(".zip")},
        {QStringLiteral("message/rfc822"), QStringLiteral(".eml")},
        {QStringLiteral("message/delivery-status"), QStringLiteral(".txt")}};
    return known.value(mimeType, QStringLiteral(".dat"));
}

// An explicit disposition decides. Without one a content id is taken as the sign of an inline
// part, since that is what HTML uses to refer to a picture sent along with it.
bool IsInlineDisposition(GMimeObject* object, const QString& contentId)
{
    const char* disposition = g_mime_object_get_disposition(object);
    if (disposition && *disposition)
        return g_ascii_strcasecmp(disposition, "inline") == 0;
    return !contentId.isEmpty();
}

// Goes through the MIME tree depth first and files the parts in m_message as a body or as
// attachments. bodyAllowed travels down the tree and says whether text found there may still
// become a body, while two flags record which bodies are taken. The flags are not reset, so one
// Walker serves one message.
class Walker
{
public:
    Walker(ParsedMessage& message, ParseState& state, GMimeParserOptions* options)
        : m_message(message), m_state(state), m_options(options)
    {
    }

    // An attached message is stored whole and not entered, so its text cannot be taken for the
    // body of the outer message. An object of none of the three kinds is passed over.
    void Visit(GMimeObject* object, bool bodyAllowed)
    {
        if (GMIME_IS_MESSAGE_PART(object)) {
            AttachMessage(GMIME_MESSAGE_PART(object));
        } else if (GMIME_IS_MULTIPART(object)) {
            VisitMultipart(GMIME_MULTIPART(object), bodyAllowed);
        } else if (GMIME_IS_PART(object)) {
            VisitLeaf(GMIME_PART(object), bodyAllowed);
        }
    }

    // Closes the body to later siblings in a mixed section. It is true once either form has been
    // found, even if its text is empty.
    bool HaveBody() const { return m_havePlain || m_haveHtml; }

private:
    void VisitMultipart(GMimeMultipart* multipart, bool bodyAllowed)
    {
        GMimeObject* object = GMIME_OBJECT(multipart);
        const int count = g_mime_multipart_get_count(multipart);
        if (count == 0) {
            // The boundary never came: whatever the section holds is left in its prologue.
            QByteArray text = QByteArray(g_mime_multipart_get_prologue(multipart));
            const char* epilogue = g_mime_multipart_get_epilogue(multipart);
            if (epilogue)
                text += epilogue;
            // A section that holds nothing but white space is dropped without a warning.
            if (IsBlank(text))
                return;
            // This second try comes before the raw text is kept. If it succeeds, the parts have
            // already been visited and nothing is left to do here.
            if (bodyAllowed && ReparseWithFoundBoundary(object, text))
                return;
            AddWarning(&m_state, QStringLiteral("A multipart section has no parts; its raw text "
                                                "was kept."));
            const QString decoded = DecodeText(
                text, g_mime_object_get_content_type_parameter(object, "charset"),
                *m_state.warnings);
            // The body takes the decoded text, while an attachment keeps the bytes as they came.
            if (bodyAllowed && !m_havePlain) {
                m_message.body = decoded;
                m_havePlain = true;
            } else {
                AddAttachment(QString(), QStringLiteral("text/plain"), text, QString(), false);
            }
            return;
        }
        GMimeContentType* type = g_mime_object_get_content_type(object);
        const bool alternative = g_mime_content_type_is_type(type, "multipart", "alternative");
        const bool related = g_mime_content_type_is_type(type, "multipart", "related");
        int root = 0;
        if (related) {
            // The root part is the one named by start=, else the first.
            const char* start = g_mime_object_get_content_type_parameter(object, "start");
            if (start && *start) {
                // The value may stand in angle brackets, but GMime returns content ids without
                // them, so they are stripped before the comparison. If no part matches, root stays
                // 0 and the first part is used.
                QByteArray id(start);
                id = id.trimmed();
                if (id.startsWith('<') && id.endsWith('>'))
                    id = id.mid(1, id.size() - 2);
                for (int i = 0; i < count; ++i) {
                    const char* cid =
                        g_mime_object_get_content_id(g_mime_multipart_get_part(multipart, i));
                    if (cid && id == cid) {
                        root = i;
                        break;
                    }
                }
            }
        }
        // The kind of section decides who may supply the body. In alternative the children are
        // forms of one text, so the permission passes to them unchanged. In related it goes to the
        // root alone, since the others are pictures and the like. Elsewhere it lasts until a body
        // is found: in mixed(alternative(plain, html), plain) the last text becomes an attachment.
        for (int i = 0; i < count; ++i) {
            GMimeObject* child = g_mime_multipart_get_part(multipart, i);
            bool allowed = bodyAllowed;
            if (related)
                allowed = bodyAllowed && i == root;
            else if (!alternative)
                allowed = bodyAllowed && !HaveBody();
            Visit(child, allowed);
        }
    }

    // A multipart whose declared boundary never appears, but whose text opens with a delimiter
    // line of another boundary (a sender that changed one and not the other): split it with that.
    bool ReparseWithFoundBoundary(GMimeObject* object, const QByteArray& text)
    {
        // Returns false when the text does not open with a usable delimiter or the new parse
        // yields no parts; the caller then keeps the raw text.
        qsizetype begin = 0;
        while (begin < text.size() && isspace(static_cast<unsigned char>(text[begin])))
            ++begin;
        qsizetype end = text.indexOf('\n', begin);
        const QByteArray first = text.mid(begin, (end < 0 ? text.size() : end) - begin).trimmed();
        // 72 is the two dashes plus 70 characters, the longest boundary MIME allows. The test for
        // a space turns away ordinary text that starts with dashes, and a quote would end the
        // quoted parameter built below.
        if (!first.startsWith("--") || first.size() < 3 || first.size() > 72 ||
            first.contains(' ') || first.contains('"'))
            return false;
        GMimeContentType* type = g_mime_object_get_content_type(object);
        // A header naming the boundary found is put before the text: an opening line "--abc" gives
        // boundary="abc". The subtype is carried over, so that VisitMultipart still recognises
        // alternative and related.
        const QByteArray section =
            QByteArray("Content-Type: multipart/") +
            (type ? g_mime_content_type_get_media_subtype(type) : "mixed") + "; boundary=\"" +
            first.mid(2) + "\"\n\n" + text;
        // This kind of memory stream copies the buffer, so section is not tied to the parsed
        // parts.
        GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(
            section.constData(), static_cast<size_t>(section.size())));
        GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
        GPtr<GMimeObject> part(g_mime_parser_construct_part(parser.get(), m_options));
        if (!part || !GMIME_IS_MULTIPART(part.get()) ||
            g_mime_multipart_get_count(GMIME_MULTIPART(part.get())) == 0)
            return false;
        AddWarning(&m_state, QStringLiteral("A multipart section did not use its declared "
                                            "boundary; it was split at the boundary it used."));
        // The caller has checked bodyAllowed, hence true. The new section has at least one part,
        // so the call goes on to its children and does not come back here for the same section.
        // The results are copied into m_message before part is released.
        VisitMultipart(GMIME_MULTIPART(part.get()), true);
        return true;
    }

    void VisitLeaf(GMimePart* part, bool bodyAllowed)
    {
        GMimeObject* object = GMIME_OBJECT(part);
        GMimeContentType* type = g_mime_object_get_content_type(object);
        const bool plain = g_mime_content_type_is_type(type, "text", "plain");
        const bool html = g_mime_content_type_is_type(type, "text", "html");
        const char* disposition = g_mime_object_get_disposition(object);
        const bool attachment = disposition && g_ascii_strcasecmp(disposition, "attachment") == 0;
        const char* fileName = g_mime_part_get_filename(part);
        const bool named = fileName && *fileName;
        // Text becomes a body when its place allows it, it is neither marked nor named as a file,
        // and no body of its kind has been taken. A second text/plain therefore goes on to the
        // attachments below. The plain and HTML slots are filled independently of each other.
        if (bodyAllowed && !attachment && !named &&
            ((plain && !m_havePlain) || (html && !m_haveHtml))) {
            const QByteArray bytes = DecodedContent(part);
            QByteArray charset = g_mime_object_get_content_type_parameter(object, "charset");
            // A charset in the part's header wins; the document's own meta tag is consulted when
            // the header names none.
            if (html && charset.isEmpty())
                charset = MetaCharset(bytes);
            QString text = DecodeText(bytes, charset, *m_state.warnings);
            if (plain) {
                // Unflowing works on characters, so it has to follow the charset decoding. It
                // applies to plain text alone.
                const char* format = g_mime_object_get_content_type_parameter(object, "format");
                if (format && g_ascii_strcasecmp(format, "flowed") == 0) {
                    const char* delsp = g_mime_object_get_content_type_parameter(object, "delsp");
                    text = Unflow(text, delsp && g_ascii_strcasecmp(delsp, "yes") == 0);
                }
                m_message.body = text;
                // Set even when the text is empty, so an empty first part still takes the slot.
                // ParseMessage then fills the body from the HTML if there is some.
                m_havePlain = true;
            } else {
                m_message.htmlBody = text;
                m_haveHtml = true;
            }
            return;
        }
        const QString contentId = FromUtf8(g_mime_object_get_content_id(object));
        AddAttachment(named ? QString::fromUtf8(fileName) : QString(), MimeTypeOf(object),
                      DecodedContent(part), contentId, IsInlineDisposition(object, contentId));
    }

    void AttachMessage(GMimeMessagePart* part)
    {
        GMimeObject* object = GMIME_OBJECT(part);
        GMimeMessage* inner = g_mime_message_part_get_message(part);
        QByteArray data;
        QString subject;
        // Without an inner message the attachment is still added, with no data, so that the part
        // shows up in the result.
        if (inner) {
            GPtr<GMimeStream> out(g_mime_stream_mem_new());
            GMimeFormatOptions* format = g_mime_format_options_new();
            g_mime_format_options_set_newline_format(format, GMIME_NEWLINE_FORMAT_DOS);
            g_mime_object_write_to_stream(GMIME_OBJECT(inner), format, out.get());
            g_mime_format_options_free(format);
            // The array belongs to the stream, which is released at the end of this block, so the
            // bytes are copied out.
            GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
            data = QByteArray(reinterpret_cast<const char*>(bytes->data),
                              static_cast<qsizetype>(bytes->len));
            subject = FromUtf8(g_mime_message_get_subject(inner));
        }
        QString name = FromUtf8(g_mime_object_get_content_disposition_parameter(object, "filename"));
        // The sender's file name comes first, then the subject with ".eml", then the numbered name
        // that AddAttachment makes. Both are tested through SafeFileName, so a subject with no
        // usable characters does not leave a file called just ".eml".
        if (SafeFileName(name).isEmpty() && !SafeFileName(subject).isEmpty())
            name = subject + QStringLiteral(".eml");
        const QString contentId = FromUtf8(g_mime_object_get_content_id(object));
        AddAttachment(name, MimeTypeOf(object), data, contentId, false);
    }

    void AddAttachment(const QString& fileName, const QString& mimeType, const QByteArray& data,
                       const QString& contentId, bool inlinePart)
    {
        ParsedAttachment attachment;
        attachment.fileName = SafeFileName(fileName);
        // The number is the position in the list, with named attachments counted too: a nameless
        // PDF after two others becomes "attachment3.pdf".
        if (attachment.fileName.isEmpty())
            attachment.fileName = QStringLiteral("attachment%1%2")
                                      .arg(m_message.attachments.size() + 1)
                                      .arg(ExtensionFor(mimeType));
        attachment.mimeType = mimeType;
        attachment.data = data;
        attachment.contentId = contentId;
        attachment.inlinePart = inlinePart;
        m_message.attachments << attachment;
    }

    // The charset an HTML document names in a meta tag, if any.
    static QByteArray MetaCharset(const QByteArray& html)
    {
        // Fits both the short form charset="x" and the older content="text/html; charset=x". The
        // [^>]* part keeps the match inside one tag.
        static const QRegularExpression meta(
            QStringLiteral("<meta[^>]*charset\\s*=\\s*[\"']?([A-Za-z0-9_.:\\-]+)"),
            QRegularExpression::CaseInsensitiveOption);
        // The search covers the first 4096 bytes, so a large document is not scanned to its end.
        // Latin-1 turns each byte into one character, which lets the ASCII pattern work before the
        // real charset is known.
        const QRegularExpressionMatch match =
            meta.match(QString::fromLatin1(html.left(4096)));
        return match.hasMatch() ? match.captured(1).toLatin1() : QByteArray();
    }

    // References to locals of ParseMessage, which must outlive the walker.
    ParsedMessage& m_message;
    ParseState& m_state;
    // Used again when a section is reparsed, so that complaints from that parse reach the same
    // callback.
    GMimeParserOptions* m_options;
    // Kept apart from the texts, because a body that was found may be empty.
    bool m_havePlain = false;
    bool m_haveHtml = false;
};

// Groups are flattened: recursion puts their members in place and the group's own name is dropped.
// A null list gives an empty result.
QList<ParsedAddress> AddressesOf(InternetAddressList* list)
{
    QList<ParsedAddress> out;
    if (!list)
        return out;
    const int count = internet_address_list_length(list);
    for (int i = 0; i < count; ++i) {
        InternetAddress* address = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_GROUP(address)) {
            out << AddressesOf(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)));
        } else if (INTERNET_ADDRESS_IS_MAILBOX(address)) {
            ParsedAddress parsed;
            parsed.name = FromUtf8(internet_address_get_name(address));
            parsed.address =
                FromUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address)));
            if (!parsed.name.isEmpty() || !parsed.address.isEmpty())
                out << parsed;
        }
    }
    return out;
}

// A missing header comes back from GMime as null, which QByteArray turns into an empty array.
// Callers that must tell missing from empty ask g_mime_object_get_header directly.
QByteArray HeaderValue(GMimeObject* object, const char* name)
{
    return QByteArray(g_mime_object_get_header(object, name)).trimmed();
}

// Returns 2 for high, 1 for normal and 0 for low. The headers are asked in a fixed order and the
// first with a recognised value decides, so "Importance: low" beats "X-Priority: 1". An
// unrecognised value passes the question on to the next header.
int ImportanceOf(GMimeObject* object)
{
    const QByteArray importance = HeaderValue(object, "Importance").toLower();
    if (importance.startsWith("high"))
        return 2;
    if (importance.startsWith("low"))
        return 0;
    if (importance.startsWith("normal"))
        return 1;
    const QByteArray priority = HeaderValue(object, "X-Priority");
    if (!priority.isEmpty()) {
        // The first character is enough, since a word may follow the digit, as in the "1
        // (Highest)" that ComposeRfc822 writes.
        if (priority[0] == '1' || priority[0] == '2')
            return 2;
        if (priority[0] == '4' || priority[0] == '5')
            return 0;
        if (priority[0] == '3')
            return 1;
    }
    const QByteArray msPriority = HeaderValue(object, "X-MSMail-Priority").toLower();
    if (msPriority.startsWith("high"))
        return 2;
    if (msPriority.startsWith("low"))
        return 0;
    const QByteArray plainPriority = HeaderValue(object, "Priority").toLower();
    if (plainPriority == "urgent")
        return 2;
    if (plainPriority == "non-urgent")
        return 0;
    return 1;
}

// Expects the line without its LF. A CR may still be there, because ParseMessage passes lines that
// were not stripped.
bool IsBlankLine(const char* line, qsizetype length)
{
    return length == 0 || (length == 1 && line[0] == '\r');
}

// Lines of a byte block with their line ends normalised to CRLF.
QByteArray LinesToCrlf(const char* data, qsizetype length)
{
    // A last line without a line end gets one too: "a\nb" becomes "a\r\nb\r\n". A length of 0
    // gives an empty array.
    QByteArray out;
    out.reserve(length + length / 20 + 2);
    qsizetype pos = 0;
    while (pos < length) {
        const char* nl = static_cast<const char*>(memchr(data + pos, '\n', length - pos));
        qsizetype end = nl ? nl - data : length;
        qsizetype lineEnd = end;
        // One CR before the LF belongs to the line end and is left out; CRs elsewhere in the line
        // are kept.
        if (lineEnd > pos && data[lineEnd - 1] == '\r')
            --lineEnd;
        out.append(data + pos, lineEnd - pos);
        out.append("\r\n", 2);
        // When no LF is left this lands one past length, which ends the loop.
        pos = end + 1;
    }
    return out;
}

// Where the message proper starts: after a byte-order mark, blank lines before the first header,
// and a leading mbox "From " envelope line.
qsizetype MessageStart(const QByteArray& raw)
{
    qsizetype pos = 0;
    if (raw.startsWith("\xEF\xBB\xBF"))
        pos = 3;
    qsizetype afterBlank = pos;
    while (afterBlank < raw.size() && (raw[afterBlank] == '\r' || raw[afterBlank] == '\n'))
        ++afterBlank;
    // Blank lines are skipped when the line after them has a colon past its first character, as a
    // header would. Otherwise they stay and keep their meaning as the end of an empty header
    // block, which makes the text after them the body. For two CRLFs followed by "Subject: x" pos
    // becomes 4.
    if (afterBlank > pos && afterBlank < raw.size()) {
        const qsizetype colon = raw.indexOf(':', afterBlank);
        const qsizetype nl = raw.indexOf('\n', afterBlank);
        if (colon > afterBlank && (nl < 0 || colon < nl))
            pos = afterBlank;
    }
    // The envelope line belongs to the mbox format and is not a header. If nothing follows it, the
    // result is the end of the data, and ParseMessage reports an empty message.
    if (raw.size() - pos >= 5 && memcmp(raw.constData() + pos, "From ", 5) == 0) {
        const qsizetype nl = raw.indexOf('\n', pos);
        pos = nl < 0 ? raw.size() : nl + 1;
    }
    return pos;
}

GDateTime* ToGDateTime(const QDateTime& when)
{
    // An invalid time is replaced by the present one. The instant is set in UTC and then moved to
    // the offset of the value, so that the Date header shows the sender's local time and zone. The
    // caller owns the result and has to unref it.
    const QDateTime value = when.isValid() ? when : QDateTime::currentDateTime();
    GDateTime* utc = g_date_time_new_from_unix_utc(value.toSecsSinceEpoch());
    GTimeZone* zone = g_time_zone_new_offset(value.offsetFromUtc());
    GDateTime* local = g_date_time_to_timezone(utc, zone);
    g_time_zone_unref(zone);
    g_date_time_unref(utc);
    return local;
}

}  // namespace

// Blank input, and text that GMime rejects, come back as a ParsedMessage with a warning rather
// than as an error. For other mail the headers are copied out first, then Walker files the parts,
// and last the line ends of both bodies are made CRLF.
ParsedMessage ParseMessage(const QByteArray& rfc822)
{
    EnsureGMime();
    ParsedMessage message;
    // The size as received, which includes a byte-order mark or envelope line skipped below.
    message.size = rfc822.size();
    ParseState state;
    state.warnings = &message.warnings;

    const qsizetype start = MessageStart(rfc822);
    const char* data = rfc822.constData() + start;
    const qsizetype length = rfc822.size() - start;
    if (IsBlank(data, length)) {
        message.warnings << QStringLiteral("The message is empty.");
        return message;
    }

    std::unique_ptr<GMimeParserOptions, void (*)(GMimeParserOptions*)> options(
        g_mime_parser_options_new(), g_mime_parser_options_free);
    // GMime tries these for header text that carries raw 8-bit bytes; the null marks the end of
    // the list.
    static const char* fallback[] = {"UTF-8", "windows-1252", nullptr};
    g_mime_parser_options_set_fallback_charsets(options.get(), fallback);
    // The loose modes make the parser accept addresses, parameters and encoded words that break
    // the strict rules, as mail in circulation often does.
    g_mime_parser_options_set_address_compliance_mode(options.get(), GMIME_RFC_COMPLIANCE_LOOSE);
    g_mime_parser_options_set_parameter_compliance_mode(options.get(), GMIME_RFC_COMPLIANCE_LOOSE);
    g_mime_parser_options_set_rfc2047_compliance_mode(options.get(), GMIME_RFC_COMPLIANCE_LOOSE);
    g_mime_parser_options_set_allow_addresses_without_domain(options.get(), TRUE);
    // state is a local whose address goes to the callback, so the options must not be used once
    // this function has returned; they are freed with it.
    g_mime_parser_options_set_warning_callback(options.get(), OnParserWarning, &state);

    // Declared in this order so that the message goes first and the borrowed bytes last.
    BorrowedStream stream(data, length);
    GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    // Plain message format fits here because MessageStart has already stepped over a leading mbox
    // line.
    g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
    // With a persistent stream the parts refer to ranges of the borrowed bytes instead of holding
    // copies.
    g_mime_parser_set_persist_stream(parser.get(), TRUE);
    GPtr<GMimeMessage> parsed(g_mime_parser_construct_message(parser.get(), options.get()));
    if (!parsed) {
        message.warnings << QStringLiteral("The text is not a mail message; it was kept as the "
                                           "body.");
        message.body = ToCrlf(GuessText(QByteArray(data, length)));
        return message;
    }

    const gint64 headersBegin = g_mime_parser_get_headers_begin(parser.get());
    const gint64 headersEnd = g_mime_parser_get_headers_end(parser.get());
    // The offsets count from the start of the stream, that is from data and not from the start of
    // rfc822. An unset, empty or overlong range goes to the other branch.
    if (headersBegin >= 0 && headersEnd > headersBegin && headersEnd <= length) {
        qsizetype end = static_cast<qsizetype>(headersEnd);
        // Drop the blank line that closes the block, if the parser counted it.
        QByteArray block = LinesToCrlf(data + headersBegin, end - headersBegin);
        // Takes one CRLF off at a time until a single one is left, so "A: b" with two CRLFs behind
        // it keeps one.
        while (block.endsWith("\r\n\r\n"))
            block.chop(2);
        message.rawHeaders = block;
    } else {
        // The parser gives no offsets for a message that is all header: take up to the first
        // blank line.
        qsizetype end = 0;
        // Stops at the start of the first blank line, which is thus left out. If there is none,
        // end reaches length and the whole text counts as headers.
        while (end < length) {
            const char* nl = static_cast<const char*>(memchr(data + end, '\n', length - end));
            const qsizetype next = nl ? (nl - data) + 1 : length;
            if (IsBlankLine(data + end, (nl ? nl - data : length) - end))
                break;
            end = next;
        }
        message.rawHeaders = LinesToCrlf(data, end);
    }

    GMimeMessage* msg = parsed.get();
    GMimeObject* object = GMIME_OBJECT(msg);

    message.subject = FromUtf8(g_mime_message_get_subject(msg));
    message.to = AddressesOf(g_mime_message_get_to(msg));
    message.cc = AddressesOf(g_mime_message_get_cc(msg));
    message.bcc = AddressesOf(g_mime_message_get_bcc(msg));
    message.replyTo = AddressesOf(g_mime_message_get_reply_to(msg));

    // From may list several people; the first is kept. The Sender header stands in when From
    // yields nobody.
    QList<ParsedAddress> from = AddressesOf(g_mime_message_get_from(msg));
    if (from.isEmpty())
        from = AddressesOf(g_mime_message_get_sender(msg));
    if (!from.isEmpty())
        message.sender = from.first();
    else if (g_mime_object_get_header(object, "From"))
        AddWarning(&state, QStringLiteral("The From header could not be read: %1")
                               .arg(QString::fromUtf8(HeaderValue(object, "From"))));
    else
        AddWarning(&state, QStringLiteral("The message has no From header."));

    if (GDateTime* date = g_mime_message_get_date(msg)) {
        // GLib gives the offset in microseconds: +02:00 is 7,200,000,000, which divided by
        // 1,000,000 makes 7200 seconds. Storing it keeps the sender's local time as well as the
        // instant.
        message.sentOn = QDateTime::fromSecsSinceEpoch(
            g_date_time_to_unix(date), Qt::OffsetFromUTC,
            static_cast<int>(g_date_time_get_utc_offset(date) / G_TIME_SPAN_SECOND));
    } else if (g_mime_object_get_header(object, "Date")) {
        AddWarning(&state, QStringLiteral("The Date header could not be read: %1")
                               .arg(QString::fromUtf8(HeaderValue(object, "Date"))));
    } else {
        AddWarning(&state, QStringLiteral("The message has no Date header."));
    }

    // GMime returns the id without angle brackets, so they are put back. An id it cannot read is
    // kept as the header has it.
    if (const char* id = g_mime_message_get_message_id(msg); id && *id)
        message.messageId = QStringLiteral("<%1>").arg(QString::fromUtf8(id));
    else if (const QByteArray raw = HeaderValue(object, "Message-ID"); !raw.isEmpty())
        message.messageId = QString::fromUtf8(raw);

    message.importance = ImportanceOf(object);
    // The presence of one of these headers is enough; the address in it is not looked at.
    message.readReceiptRequested = g_mime_object_get_header(object, "Disposition-Notification-To") ||
                                   g_mime_object_get_header(object, "Return-Receipt-To") ||
                                   g_mime_object_get_header(object, "X-Confirm-Reading-To");

    Walker walker(message, state, options.get());
    // At the top of the tree a body is allowed; Walker narrows that on the way down.
    if (GMimeObject* body = g_mime_message_get_mime_part(msg))
        walker.Visit(body, true);

    // Covers both a missing plain part and one that was found empty. The text made here already
    // has CRLF line ends, which ToCrlf leaves alone.
    if (message.body.isEmpty() && !message.htmlBody.isEmpty())
        message.body = HtmlToPlainText(message.htmlBody);
    message.body = ToCrlf(message.body);
    message.htmlBody = ToCrlf(message.htmlBody);
    return message;
}

// -------------------------------------------------------------------------------------------------
// Reading mail sources

namespace {

// A header name is printable ASCII without spaces, followed by a colon: "Subject: x" passes, while
// "Dear all: x" stops at the space. The two bounds turn away bytes from 0x80 up whether char is
// signed or not.
bool LooksLikeHeader(const char* line, qsizetype length)
{
    qsizetype i = 0;
    while (i < length && line[i] > ' ' && line[i] < 127 && line[i] != ':')
        ++i;
    return i > 0 && i < length && line[i] == ':';
}

// A From_ line with the usual asctime date: "From sender Www Mmm dd hh:mm".
bool HasEnvelopeDate(const char* line, qsizetype length)
{
    static const QRegularExpression date(QStringLiteral(
        "^From \\S*\\s+[A-Za-z]{3}\\s+[A-Za-z]{3}\\s+\\d{1,2}\\s+\\d{1,2}:\\d{2}"));
    // The date stands near the start of an envelope line, so the match is limited to 200 bytes and
    // stays cheap on very long lines.
    return date.match(QString::fromLatin1(line, std::min<qsizetype>(length, 200))).hasMatch();
}

// Holds offsets into the block that LineAt was given, not pointers.
struct Line
{
    qsizetype begin;
    qsizetype end;   // before the line end
    qsizetype next;  // start of the next line
};

// pos must lie inside the block. next is then greater than pos, which is what lets the callers'
// loops end. On a last line without LF next is size.
Line LineAt(const char* data, qsizetype size, qsizetype pos)
{
    const char* nl = static_cast<const char*>(memchr(data + pos, '\n', size - pos));
    Line line;
    line.begin = pos;
    line.next = nl ? (nl - data) + 1 : size;
    line.end = nl ? nl - data : size;
    if (line.end > line.begin && data[line.end - 1] == '\r')
        --line.end;
    return line;
}

// One mbox entry: the closing blank line dropped and ">From " lines unquoted (mboxrd: one '>' is
// removed from any run of '>' before "From ").
QByteArray MboxEntry(const char* data, qsizetype begin, qsizetype end)
{
    // Drops one line end if the entry closes with two, so that the last text line keeps its own:
    // "x\n\n" becomes "x\n". In the CRLF case four bytes are compared and two dropped.
    if (end - begin >= 2 && data[end - 1] == '\n') {
        if (data[end - 2] == '\n')
            end -= 1;
        else if (end - begin >= 4 && data[end - 2] == '\r' && data[end - 3] == '\n' &&
                 data[end - 4] == '\r')
            end -= 2;
    }
    QByteArray out;
    out.reserve(end - begin);
    // Marks the first byte not yet output. Text is appended in long stretches that stop before a
    // '>' to be left out, so ">>From x" becomes ">From x".
    qsizetype copied = begin;
    for (qsizetype pos = begin; pos < end;) {
        // Passing end as the size keeps the line from running into the next entry.
        const Line line = LineAt(data, end, pos);
        if (data[pos] == '>') {
            qsizetype k = pos;
            while (k < line.end && data[k] == '>')
                ++k;
            if (line.end - k >= 5 && memcmp(data + k, "From ", 5) == 0) {
                out.append(data + copied, pos - copied);
                copied = pos + 1;
            }
        }
        pos = line.next;
    }
    out.append(data + copied, end - copied);
    return out;
}

// Blank lines before the first "From " are allowed, and SplitMbox passes over them too.
// ReadMailSource uses this test to choose between splitting a file and taking it as one message.
bool IsMbox(const char* data, qsizetype size)
{
    qsizetype pos = 0;
    while (pos < size && (data[pos] == '\r' || data[pos] == '\n'))
        ++pos;
    return size - pos >= 5 && memcmp(data + pos, "From ", 5) == 0;
}

// Splits an mbox file. A "From " line separates messages when two of three hold: a blank line (or
// the start of the file) before it, a header line after it, and an asctime date in it. So a
// message cut short (no blank line before the next separator) does not swallow the next one, and an
// unquoted "From " in a body does not split a message.
QList<QByteArray> SplitMbox(const char* data, qsizetype size)
{
    QList<QByteArray> messages;
    // Stays -1 until a separator is accepted; text ahead of the first one belongs to no message
    // and is left out.
    qsizetype messageStart = -1;
    bool previousBlank = true;
    for (qsizetype pos = 0; pos < size;) {
        const Line line = LineAt(data, size, pos);
        const qsizetype length = line.end - line.begin;
        if (length >= 5 && memcmp(data + line.begin, "From ", 5) == 0) {
            bool nextHeader = false;
            // Looks one line ahead. A separator at the very end of the data has no line after it
            // and so cannot score on this point.
            if (line.next < size) {
                const Line next = LineAt(data, size, line.next);
                nextHeader = LooksLikeHeader(data + next.begin, next.end - next.begin);
            }
            const bool dated = HasEnvelopeDate(data + line.begin, length);
            // In a body, "From " after a blank line, with ordinary text below it and no date,
            // scores 1 and stays text. A dated separator followed by a header scores 2 even if the
            // blank line before it is missing.
            if (int(previousBlank) + int(nextHeader) + int(dated) >= 2) {
                // The new separator closes the message before it. The separator lines themselves
                // go into no message, and an entry of mere white space is skipped.
                if (messageStart >= 0) {
                    QByteArray entry = MboxEntry(data, messageStart, line.begin);
                    if (!IsBlank(entry))
                        messages << entry;
                }
                messageStart = line.next;
                // The line after a separator does not follow a blank line, so it cannot score for
                // one.
                previousBlank = false;
                pos = line.next;
                continue;
            }
        }
        previousBlank = IsBlankLine(data + line.begin, length);
        pos = line.next;
    }
    // No separator follows the last message, so it is closed here.
    if (messageStart >= 0 && messageStart < size) {
        QByteArray entry = MboxEntry(data, messageStart, size);
        if (!IsBlank(entry))
            messages << entry;
    }
    return messages;
}

// Compares file names with runs of digits taken as numbers ("9" before "10").
bool NaturalLess(const QString& a, const QString& b)
{
    // Digit runs are compared as text: once leading zeros are gone the longer run is the larger
    // number, and runs of equal length compare character by character. Nothing is converted to an
    // integer, so long numbers cannot overflow. "msg2" goes before "msg10" because its run has one
    // digit against two.
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            QStringView da = QStringView(a).mid(i, ei - i);
            QStringView db = QStringView(b).mid(j, ej - j);
            // At least one digit is left, so "000" compares as "0".
            while (da.size() > 1 && da[0] == u'0')
                da = da.mid(1);
            while (db.size() > 1 && db[0] == u'0')
                db = db.mid(1);
            if (da.size() != db.size())
                return da.size() < db.size();
            if (const int c = da.compare(db); c != 0)
                return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j];
        ++i;
        ++j;
    }
    // One name has run out, so the one with less left goes first. When both end together they
    // differ at most in leading zeros, like "a01" and "a1", and a plain comparison settles the
    // order so that different names do not count as equal.
    if (a.size() - i != b.size() - j)
        return a.size() - i < b.size() - j;
    return a < b;
}

// A Maildir file name without its info part (":2,FLAGS", or "!2," / ";2," where ':' is not
// allowed), which changes when a message is read and says nothing about its order.
QString MaildirKey(const QString& fileName)
{
    // For "123.host:2,S" the key is "123.host". The test at > 0 keeps the key from becoming empty
    // when the name starts with the separator.
    for (const QChar separator : {u':', u'!', u';'}) {
        const qsizetype at = fileName.lastIndexOf(QString(separator) + QStringLiteral("2,"));
        if (at > 0)
            return fileName.left(at);
    }
    return fileName;
}

// Reports a failure by both routes and returns the empty list, so that callers can write return
// Fail(...). The text is stored before the raise, so it is set whatever Err::Raise does.
QList<QByteArray> Fail(QString* error, int32_t number, const QString& text)
{
    if (error)
        *error = text;
    Err::Raise(number, text, QStringLiteral("ReadMailSource"));
    return {};
}

}  // namespace

// Accepts a Maildir, a folder of .eml files, an mbox or a single message; a lone file is judged by
// its content, not its name. The messages come back as raw bytes for ParseMessage. A result with
// messages and an error text means that some files could not be read.
QList<QByteArray> ReadMailSource(const QString& path, QString* error)
{
    if (error)
        error->clear();
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return Fail(error, Err::FileNotFound, QStringLiteral("Mail source not found: %1").arg(path));

    if (info.isDir()) {
        const QDir dir(info.absoluteFilePath());
        // One of the two subfolders is enough for a Maildir. Its third folder, tmp, holds
        // deliveries still being written and is not read.
        const bool maildir = QFileInfo(dir.filePath(QStringLiteral("cur"))).isDir() ||
                             QFileInfo(dir.filePath(QStringLiteral("new"))).isDir();
        struct Entry
        {
            QString key;
            QString path;
        };
        QList<Entry> entries;
        if (maildir) {
            // Mail programs move a message from new to cur, so both are gathered into one list and
            // sorted together.
            for (const QString& sub : {QStringLiteral("cur"), QStringLiteral("new")}) {
                const QDir folder(dir.filePath(sub));
                for (const QFileInfo& file : folder.entryInfoList(QDir::Files, QDir::Name))
                    entries << Entry{MaildirKey(file.fileName()), file.absoluteFilePath()};
            }
        } else {
            for (const QFileInfo& file : dir.entryInfoList(QDir::Files, QDir::Name))
                if (file.suffix().compare(QStringLiteral("eml"), Qt::CaseInsensitive) == 0)
                    entries << Entry{file.fileName(), file.absoluteFilePath()};
            // A folder without .eml files is a failure, whereas an empty Maildir gives an empty
            // list and no error.
            if (entries.isEmpty())
                return Fail(error, Err::FileNotFound,
                            QStringLiteral("%1 is neither a Maildir folder nor a folder of .eml "
                                           "files.")
                                .arg(path));
        }
        // The sort is stable, so entries with equal keys stay as they were listed, cur before new.
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            return NaturalLess(a.key, b.key);
        });
        QList<QByteArray> messages;
        QStringList unreadable;
        for (const Entry& entry : entries) {
            QFile file(entry.path);
            if (!file.open(QIODevice::ReadOnly)) {
                unreadable << QFileInfo(entry.path).fileName();
                continue;
            }
            messages << file.readAll();
        }
        if (!unreadable.isEmpty()) {
            // path and the list of names go into a single arg call, so a "%1" in a folder name is
            // not taken for a place marker.
            const QString text =
                QStringLiteral("Could not read %1 of %2 mail file(s) in %3: %4")
                    .arg(unreadable.size())
                    .arg(entries.size())
                    .arg(path, unreadable.join(QStringLiteral(", ")));
            // With nothing read this is a failure and is raised. Otherwise the text is a note for
            // the caller beside the messages that could be read.
            if (messages.isEmpty())
                return Fail(error, Err::PermissionDenied, text);
            if (error)
                *error = text;
        }
        return messages;
    }

    QFile file(info.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return Fail(error, Err::PermissionDenied,
                    QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    const qint64 size = file.size();
    // An empty file gets an error of its own here, before the attempt to map it.
    if (size == 0)
        return Fail(error, Err::InputPastEnd, QStringLiteral("%1 is empty.").arg(path));

    // Map the file so that a large mbox is not held twice (file and messages).
    QByteArray whole;
    const char* data = nullptr;
    // The mapping lasts as long as file does, and both returns below copy their bytes out of it
    // first. Where mapping fails the file is read as usual, and a length that differs from size is
    // an error.
    if (uchar* mapped = file.map(0, size))
        data = reinterpret_cast<const char*>(mapped);
    else {
        whole = file.readAll();
        if (whole.size() != size)
            return Fail(error, Err::DeviceIOError,
                        QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
        data = whole.constData();
    }
    if (IsMbox(data, size))
        return SplitMbox(data, size);
    // The whole file is one message; a byte-order mark or leading blank lines are left for
    // MessageStart to step over.
    return {QByteArray(data, size)};
}

// -------------------------------------------------------------------------------------------------
// Composing

namespace {

// Returns a new part that the caller owns. Text that is empty or ends in a line break is simply
// set, while other text is encoded here by hand.
GMimeObject* NewTextPart(const char* subtype, const QString& text)
{
    GMimeTextPart* part = g_mime_text_part_new_with_subtype(subtype);
    const QString lf = ToLf(text);
    if (lf.isEmpty() || lf.endsWith(u'\n')) {
        g_mime_text_part_set_text(part, lf.toUtf8().constData());
        return GMIME_OBJECT(part);
    }
    // Text without a final line break would gain one when the message is written. In
    // quoted-printable it can end in a soft line break instead, and so comes back exactly.
    const QByteArray utf8 = lf.toUtf8();
    GMimeEncoding state;
    g_mime_encoding_init_encode(&state, GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
    QByteArray encoded;
    encoded.resize(static_cast<qsizetype>(
        g_mime_encoding_outlen(&state, static_cast<size_t>(utf8.size())) + 16));
    // The text is all in memory, so a single flush call encodes it; the value returned is the
    // length really written, and the array is cut to it.
    encoded.resize(static_cast<qsizetype>(g_mime_encoding_flush(
        &state, utf8.constData(), static_cast<size_t>(utf8.size()), encoded.data())));
    // Whether the encoder leaves "Hi" with or without a line break, the result is "Hi=" and a line
    // break. The equals sign makes that a soft break, which decodes to nothing.
    if (encoded.endsWith('\n'))
        encoded.chop(1);
    encoded += "=\n";
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(encoded.constData(),
                                                                static_cast<size_t>(encoded.size())));
    // The wrapper declares its bytes as already encoded and the part gets the same encoding, so
    // they are not encoded a second time on writing.
    GPtr<GMimeDataWrapper> content(
        g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE));
    g_mime_part_set_content(GMIME_PART(part), content.get());
    g_mime_part_set_content_encoding(GMIME_PART(part), GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
    // Has to be stated here because the content was supplied as ready bytes, made from UTF-8.
    g_mime_text_part_set_charset(part, "utf-8");
    return GMIME_OBJECT(part);
}

// Takes over the caller's references: g_mime_multipart_add takes its own and the one passed in is
// dropped. The parts keep the order of the list, which has a meaning in alternative and related
// sections. The caller owns the multipart returned.
GMimeMultipart* NewMultipart(const char* subtype, std::initializer_list<GMimeObject*> parts)
{
    GMimeMultipart* multipart = g_mime_multipart_new_with_subtype(subtype);
    for (GMimeObject* part : parts) {
        g_mime_multipart_add(multipart, part);
        g_object_unref(part);
    }
    return multipart;
}

// An entry with neither name nor address is skipped, as it would leave an empty mailbox in the
// header.
void AddMailboxes(GMimeMessage* message, GMimeAddressType type, const QList<ParsedAddress>& list)
{
    for (const ParsedAddress& address : list)
        if (!address.address.isEmpty() || !address.name.isEmpty())
            g_mime_message_add_mailbox(message, type, address.name.toUtf8().constData(),
                                       address.address.toUtf8().constData());
}

}  // namespace

// The counterpart of ParseMessage. Headers are set first, then the tree is built from the inside
// out, and its fullest form is mixed(alternative(plain, related(html, pictures)), files). Levels
// with nothing to hold are left out, so mail with plain text alone is a single part.
QByteArray ComposeRfc822(const ParsedMessage& in)
{
    EnsureGMime();
    // Attachment bytes are lent to GMime; they must outlive the message, so they are declared first.
    std::vector<std::unique_ptr<BorrowedStream>> lent;
    GPtr<GMimeMessage> message(g_mime_message_new(TRUE));
    GMimeMessage* msg = message.get();
    GMimeObject* object = GMIME_OBJECT(msg);

    if (!in.sender.address.isEmpty() || !in.sender.name.isEmpty())
        AddMailboxes(msg, GMIME_ADDRESS_TYPE_FROM, {in.sender});
    AddMailboxes(msg, GMIME_ADDRESS_TYPE_REPLY_TO, in.replyTo);
    AddMailboxes(msg, GMIME_ADDRESS_TYPE_TO, in.to);
    AddMailboxes(msg, GMIME_ADDRESS_TYPE_CC, in.cc);
    AddMailboxes(msg, GMIME_ADDRESS_TYPE_BCC, in.bcc);
    if (!in.subject.isEmpty())
        g_mime_message_set_subject(msg, in.subject.toUtf8().constData(), "utf-8");

    GDateTime* date = ToGDateTime(in.sentOn);
    g_mime_message_set_date(msg, date);
    g_date_time_unref(date);

    // GMime expects the id without angle brackets and writes them itself.
    QString id = in.messageId.trimmed();
    if (id.startsWith(u'<') && id.endsWith(u'>'))
        id = id.mid(1, id.size() - 2);
    if (id.isEmpty()) {
        // section takes what follows the first '@' of the sender's address; localhost stands in
        // when there is nothing there.
        QByteArray domain = in.sender.address.section(u'@', 1).toUtf8();
        if (domain.isEmpty())
            domain = "localhost";
        GChars made(g_mime_utils_generate_message_id(domain.constData()));
        id = QString::fromUtf8(made.get());
    }
    g_mime_message_set_message_id(msg, id.toUtf8().constData());

    // ImportanceOf reads these values back as 2 and 0. Normal importance writes no header, which
    // reads back as 1.
    if (in.importance == 2) {
        g_mime_object_set_header(object, "Importance", "high", nullptr);
        g_mime_object_set_header(object, "X-Priority", "1 (Highest)", nullptr);
    } else if (in.importance == 0) {
        g_mime_object_set_header(object, "Importance", "low", nullptr);
        g_mime_object_set_header(object, "X-Priority", "5 (Lowest)", nullptr);
    }
    // The receipt is requested for the sender's own address, so without one no header is written.
    if (in.readReceiptRequested && !in.sender.address.isEmpty()) {
        InternetAddressList* receipt = internet_address_list_new();
        InternetAddress* mailbox = internet_address_mailbox_new(
            in.sender.name.toUtf8().constData(), in.sender.address.toUtf8().constData());
        // The list takes its own reference, so the local one is released.
        internet_address_list_add(receipt, mailbox);
        g_object_unref(mailbox);
        GChars value(internet_address_list_to_string(receipt, nullptr, TRUE));
        g_object_unref(receipt);
        g_mime_object_set_header(object, "Disposition-Notification-To", value.get(), nullptr);
    }

    // Makes the part for one attachment and gives the caller its reference. The bytes are lent and
    // not copied, so in.attachments must stay unchanged until the message has been written.
    auto attachmentPart = [&lent](const ParsedAttachment& attachment) {
        QString type = attachment.mimeType.trimmed().toLower();
        // The type is later split at the slash, so a value without one is replaced by the general
        // binary type.
        if (!type.contains(u'/'))
            type = QStringLiteral("application/octet-stream");
        // BorrowedStream can be neither copied nor moved, so the vector holds pointers to the
        // streams.
        lent.push_back(
            std::make_unique<BorrowedStream>(attachment.data.constData(), attachment.data.size()));
        GMimeObject* object = nullptr;
        if (type == QStringLiteral("message/rfc822")) {
            // An attached message travels as a message (it may not be base64 encoded).
            GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(lent.back()->get()));
            GPtr<GMimeMessage> inner(g_mime_parser_construct_message(parser.get(), nullptr));
            if (inner) {
                // Its 8-bit parts are re-encoded for a 7-bit transport; raw 8-bit headers, which
                // cannot be, are declared.
                g_mime_message_foreach(
                    inner.get(),
                    [](GMimeObject*, GMimeObject* child, gpointer) {
                        if (GMIME_IS_PART(child))
                            g_mime_part_set_content_encoding(
                                GMIME_PART(child),
                                g_mime_part_get_best_content_encoding(
                                    GMIME_PART(child), GMIME_ENCODING_CONSTRAINT_7BIT));
                    },
                    nullptr);
                // The new part takes its own reference to inner, which lets it outlast the GPtr of
                // this block.
                object = GMIME_OBJECT(g_mime_message_part_new_with_message("rfc822", inner.get()));
                GChars headers(g_mime_object_get_headers(GMIME_OBJECT(inner.get()), nullptr));
                if (headers && g_mime_utils_text_is_8bit(
                                   reinterpret_cast<const unsigned char*>(headers.get()),
                                   strlen(headers.get())))
                    g_mime_object_set_header(object, "Content-Transfer-Encoding", "8bit", nullptr);
            } else {
                // Bytes that GMime does not accept as a message are sent as an ordinary file:
                // object is still null, so the branch below handles them.
                type = QStringLiteral("application/octet-stream");
            }
        }
        if (!object) {
            GMimePart* part = g_mime_part_new_with_type(
                type.section(u'/', 0, 0).toUtf8().constData(),
                type.section(u'/', 1).toUtf8().constData());
            // The wrapper describes the stored bytes as not encoded, while the part asks for
            // base64; the conversion takes place when the message is written.
            GPtr<GMimeDataWrapper> content(g_mime_data_wrapper_new_with_stream(
                lent.back()->get(), GMIME_CONTENT_ENCODING_DEFAULT));
            g_mime_part_set_content(part, content.get());
            g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
            object = GMIME_OBJECT(part);
        }
        g_mime_object_set_disposition(object, attachment.inlinePart ? "inline" : "attachment");
        const QByteArray name = SafeFileName(attachment.fileName).toUtf8();
        if (!name.isEmpty()) {
            // A GMimePart has a setter for its file name. The message part made above is not a
            // GMimePart, so the name goes directly into the disposition parameter, which is where
            // AttachMessage looks for it.
            if (GMIME_IS_PART(object))
                g_mime_part_set_filename(GMIME_PART(object), name.constData());
            else
                g_mime_object_set_content_disposition_parameter(object, "filename",
                                                                name.constData());
        }
        if (!attachment.contentId.isEmpty())
            g_mime_object_set_content_id(object, attachment.contentId.toUtf8().constData());
        return object;
    };

    const bool hasHtml = !in.htmlBody.isEmpty();
    // Mail with HTML alone gets a plain text made from it. With neither, the message still has a
    // plain part, which is empty.
    const QString plain = in.body.isEmpty() && hasHtml ? HtmlToPlainText(in.htmlBody) : in.body;
    GMimeObject* content = NewTextPart("plain", plain);
    QList<const ParsedAttachment*> related, mixed;
    for (const ParsedAttachment& attachment : in.attachments) {
        // HTML can refer to an inline part by its content id, so such a part belongs beside the
        // HTML. Without an id, or without HTML, there is nothing to refer to it, and it goes with
        // the files.
        if (hasHtml && attachment.inlinePart && !attachment.contentId.isEmpty())
            related << &attachment;
        else
            mixed << &attachment;
    }
    if (hasHtml) {
        GMimeObject* html = NewTextPart("html", in.htmlBody);
        if (!related.isEmpty()) {
            // The HTML goes in first because the first part of a related section is its root when
            // no start parameter is given, as VisitMultipart also assumes.
            GMimeMultipart* group = NewMultipart("related", {html});
            for (const ParsedAttachment* attachment : related) {
                GMimeObject* part = attachmentPart(*attachment);
                g_mime_multipart_add(group, part);
                g_object_unref(part);
            }
            html = GMIME_OBJECT(group);
        }
        // Alternatives are ordered from the simplest to the richest, and mail programs show the
        // last one they can handle; hence plain text before HTML.
        content = GMIME_OBJECT(NewMultipart("alternative", {content, html}));
    }
    if (!mixed.isEmpty()) {
        // The text goes in ahead of the files, so that a reader such as Walker meets the body
        // first.
        GMimeMultipart* group = NewMultipart("mixed", {content});
        for (const ParsedAttachment* attachment : mixed) {
            GMimeObject* part = attachmentPart(*attachment);
            g_mime_multipart_add(group, part);
            g_object_unref(part);
        }
        content = GMIME_OBJECT(group);
    }
    g_mime_message_set_mime_part(msg, content);
    // The message holds its own reference by now, so the local one is given up.
    g_object_unref(content);
    // Picks transfer encodings that bring 8-bit content down to 7 bits. It has to run after the
    // tree is complete and before the message is written.
    g_mime_object_encode(object, GMIME_ENCODING_CONSTRAINT_7BIT);

    GMimeFormatOptions* format = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(format, GMIME_NEWLINE_FORMAT_DOS);
    GPtr<GMimeStream> out(g_mime_stream_mem_new());
    g_mime_object_write_to_stream(object, format, out.get());
    g_mime_format_options_free(format);
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
    // The array belongs to the stream, which is released on return, so the bytes are copied.
    return QByteArray(reinterpret_cast<const char*>(bytes->data), static_cast<qsizetype>(bytes->len));
}

}  // namespace Outlook
