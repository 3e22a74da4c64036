/*
 * Turns HTML mail text into readable plain text in one forward pass, without building a document
 * tree. HtmlToPlainText walks the characters by index, drops comments and hidden elements, maps
 * block tags to line breaks and hands an ampersand to DecodeEntity, which looks names up in a
 * table built on first use. Line breaking depends on what the output string already ends with, so
 * that string is both result and state. A last pass over the finished lines removes surplus blanks
 * and joins them with CRLF.
 */
#include "platform/outlook/MailImport.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace Outlook {
namespace {

struct NamedEntity
{
    const char* name;
    char16_t code;
};

// The lambda fills the table on the first call, and the language guarantees a single run even with
// concurrent callers. Keys carry no '&' or ';' and are case-sensitive, since "dagger" and "Dagger"
// name different characters.
const QHash<QString, char16_t>& EntityTable()
{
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
        // The order of the 96 names is the data: index i stands for code point 0xA0 + i, so "copy"
        // at index 9 becomes 0xA9. A name inserted or left out would shift those after it.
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
    // The distance limit keeps the name to 11 characters and stops a plain ampersand from pairing
    // with a semicolon far along in the text. For "&amp;" end - pos is 4, the name is "amp" and
    // *length becomes 5.
    const qsizetype end = html.indexOf(u';', pos + 1);
    if (end < 0 || end - pos > 12)
        return QStringLiteral("&");
    const QString name = html.mid(pos + 1, end - pos - 1);
    if (name.isEmpty())
        return QStringLiteral("&");
    if (name[0] == u'#') {
        bool ok = false;
        const uint code = (name.size() > 1 && (name[1] == u'x' || name[1] == u'X'))
                              ? name.mid(2).toUInt(&ok, 16)
                              : name.mid(1).toUInt(&ok, 10);
        // Zero, values past the Unicode range and surrogates are not characters in their own
        // right. *length is still 1 here, so the caller prints the ampersand and reads the digits
        // as ordinary text.
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000))
            return QStringLiteral("&");
        *length = end - pos + 1;
        if (code == 0xA0)
            return QStringLiteral(" ");
        const char32_t c = code;
        return QString::fromUcs4(&c, 1);
    }
    const auto it = EntityTable().constFind(name);
    if (it == EntityTable().constEnd())
        return QStringLiteral("&");
    *length = end - pos + 1;
    if (*it == 0xA0)
        return QStringLiteral(" ");
    // A soft hyphen merely hints where a word may be split, so nothing is printed, while *length
    // still covers the entity.
    if (*it == 0xAD)
        return QString();
    return QString(QChar(*it));
}

}  // namespace

// Appends to out while index i moves through html; each branch of the loop advances i, which is
// what ends it. Input without text gives an empty string.
QString HtmlToPlainText(const QString& html)
{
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
    auto newlines = [&out] {
        int n = 0;
        for (qsizetype i = out.size() - 1; i >= 0 && out[i] == u'\n'; --i)
            ++n;
        return n;
    };
    // Makes out end in at least the wanted number of line breaks, counting those already there.
    // After "a", a closing and an opening p both ask for 2: the first adds two, the second adds
    // none. Trailing spaces go first because they would hide the breaks from the count, and an
    // empty out stays empty so that the text has no leading gap.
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
            // A null QChar means outside quotes. Inside them a '>' does not end the tag, as in
            // alt="a > b".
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
            while (nameEnd < j && (html[nameEnd].isLetterOrNumber() || html[nameEnd] == u':'))
                ++nameEnd;
            if (nameEnd == k) {
                // Not a tag ("a < b"): keep the character.
                out += c;
                ++i;
                continue;
            }
            const QString name = html.mid(k, nameEnd - k).toLower();
            i = j < n ? j + 1 : n;
            // The content of these elements must not reach the text, so the scan jumps past the
            // end tag, found without regard to case. If there is none, the rest of the input is
            // dropped.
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
            // Unlike breakLine this adds a line break unconditionally, so two br in a row leave a
            // blank line.
            if (name == QStringLiteral("br")) {
                while (!out.isEmpty() && out.back() == u' ')
                    out.chop(1);
                out += u'\n';
            } else if (paragraphBlocks.contains(name)) {
                breakLine(2);
            } else if (lineBlocks.contains(name)) {
                breakLine(1);
                if (name == QStringLiteral("pre"))
                    preDepth = std::max(0, preDepth + (closing ? -1 : 1));
                if (name == QStringLiteral("li") && !closing)
                    out += QStringLiteral("- ");
            } else if ((name == QStringLiteral("td") || name == QStringLiteral("th")) && !closing) {
                // Cells are parted by one tab; none is written at the start of a line or straight
                // after another tab.
                if (!out.isEmpty() && out.back() != u'\n' && out.back() != u'\t')
                    out += u'\t';
            }
            continue;
        }
        if (c == u'&') {
            qsizetype length = 1;
            // Decoded text is not scanned again, so "&amp;lt;" comes out as the text "&lt;" and
            // not as '<'.
            out += DecodeEntity(html, i, &length);
            i += length;
            continue;
        }
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f') {
            // Inside pre, white space is kept except for CR, so that CRLF counts as one break.
            // Elsewhere a run shrinks to one space, and none follows a line break, a tab or the
            // start of the text.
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
    // Number of blank lines since the last line with text: "a", "", "", "b" is kept as "a", "",
    // "b".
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
    return kept.join(QStringLiteral("\r\n"));
}

}  // namespace Outlook
