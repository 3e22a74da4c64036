// The plain text of an HTML body: libxml2's HTML parser (which copes with the broken markup real
// mail carries, and decodes its entities) reports elements and text as it reads them, and the
// writer turns them into text at once, without a document tree.
#include "platform/mail/MailHtmlText.h"

#include <algorithm>
#include <cstring>
#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>
#include <memory>
#include <string_view>

#include "platform/mail/MailImport.h"

namespace Outlook {
namespace detail {
namespace {

// What an element is to the text, by its name.
enum ElementKind : unsigned
{
    kLineBlock = 1,       // a line of its own
    kParagraphBlock = 2,  // a paragraph: a blank line before and after
    kHidden = 4,          // what it holds is not shown
    kBreak = 8,
    kListItem = 16,
    kCell = 32,
    kPre = 64,
};

// The head is not among the hidden: what the parser puts there holds no text but its title (and
// text after a leading style or script lands in it).
struct NamedKind
{
    const char* name;
    unsigned kind;
};
constexpr NamedKind kKinds[] = {
    {"address", kLineBlock}, {"article", kLineBlock}, {"blockquote", kParagraphBlock}, {"body", kLineBlock},
    {"br", kBreak}, {"caption", kLineBlock}, {"center", kLineBlock}, {"dd", kLineBlock}, {"div", kLineBlock},
    {"dl", kLineBlock}, {"dt", kLineBlock}, {"footer", kLineBlock}, {"form", kLineBlock}, {"h1", kParagraphBlock},
    {"h2", kParagraphBlock}, {"h3", kParagraphBlock}, {"h4", kParagraphBlock}, {"h5", kParagraphBlock},
    {"h6", kParagraphBlock}, {"header", kLineBlock}, {"hr", kLineBlock}, {"li", kLineBlock | kListItem},
    {"ol", kLineBlock}, {"p", kParagraphBlock}, {"pre", kLineBlock | kPre}, {"script", kHidden},
    {"section", kLineBlock}, {"style", kHidden}, {"table", kLineBlock}, {"td", kCell}, {"template", kHidden},
    {"th", kCell}, {"title", kHidden}, {"tr", kLineBlock}, {"ul", kLineBlock},
};

static_assert(std::is_sorted(std::begin(kKinds), std::end(kKinds), [](const NamedKind& a, const NamedKind& b) {
    return std::string_view(a.name) < std::string_view(b.name);
}));

unsigned KindOf(const char* name)
{
    const auto at = std::lower_bound(std::begin(kKinds), std::end(kKinds), name,
                                     [](const NamedKind& k, const char* n) { return std::strcmp(k.name, n) < 0; });
    return at != std::end(kKinds) && std::strcmp(at->name, name) == 0 ? at->kind : 0;
}

bool IsWhiteSpace(char16_t u)
{
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\r' || u == u'\f' || u == 0xA0;
}

}  // namespace

bool HtmlTextWriter::wantsHref(const char* name) const
{
    return m_links && m_hiddenDepth == 0 && (std::strcmp(name, "a") == 0 || std::strcmp(name, "area") == 0);
}

void HtmlTextWriter::startElement(const char* name, const QString& href)
{
    Open open;
    const unsigned kind = KindOf(name);
    if (m_hiddenDepth > 0 || (kind & kHidden)) {
        open.hides = true;
        ++m_hiddenDepth;
        m_open.push_back(open);
        return;
    }
    if (kind & kBreak) {
        trimSpaces();
        m_out += u'\n';
        open.hides = true;  // what the parser puts in a line break is not shown
        ++m_hiddenDepth;
        m_open.push_back(open);
        return;
    }
    open.paragraph = kind & kParagraphBlock;
    open.line = kind & kLineBlock;
    open.pre = kind & kPre;
    if (open.paragraph)
        breakLine(2);
    else if (open.line)
        breakLine(1);
    if (kind & kListItem)
        m_out += QStringLiteral("- ");
    if ((kind & kCell) && !m_out.isEmpty() && m_out.back() != u'\n' && m_out.back() != u'\t')
        m_out += u'\t';
    m_preDepth += open.pre ? 1 : 0;
    open.href = href;
    open.linkStart = m_out.size();
    m_open.push_back(std::move(open));
}

void HtmlTextWriter::endElement()
{
    if (m_open.empty())
        return;
    const Open open = std::move(m_open.back());
    m_open.pop_back();
    if (open.hides) {
        --m_hiddenDepth;
        return;
    }
    // A link's address follows its text, unless the text shows it already.
    if (!open.href.isEmpty() && !open.href.startsWith(u'#')) {
        const QString address = open.href.simplified();
        const QString shown = m_out.mid(open.linkStart).simplified();
        if (!address.isEmpty() && !shown.contains(address, Qt::CaseInsensitive)) {
            space();
            m_out += u'<' + address + QStringLiteral("> ");
        }
    }
    m_preDepth -= open.pre ? 1 : 0;
    if (open.paragraph)
        breakLine(2);
    else if (open.line)
        breakLine(1);
}

void HtmlTextWriter::characters(const char* utf8, int length)
{
    // Text outside every element (after the root was closed) is not part of the document.
    if (m_hiddenDepth > 0 || m_open.empty())
        return;
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8);
    if (std::all_of(bytes, bytes + length, [](unsigned char b) { return b < 0x80; }))
        append(bytes, length);
    else if (const QString text = QString::fromUtf8(utf8, length); !text.isEmpty())
        append(reinterpret_cast<const char16_t*>(text.constData()), text.size());
}

// Writes the characters onto the end of the text, each run of white space as one space (kept as
// it is inside pre, but for CR), a no-break space as a space, and no soft hyphen.
template <typename Char>
void HtmlTextWriter::append(const Char* text, qsizetype length)
{
    const qsizetype start = m_out.size();
    m_out.resize(start + length);
    QChar* const out = m_out.data();
    qsizetype end = start;
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t u = text[i];
        if (u == 0xAD)
            continue;  // a soft hyphen shows only where a line is broken
        if (!IsWhiteSpace(u)) {
            out[end++] = QChar(u);
        } else if (m_preDepth > 0) {
            if (u != u'\r')
                out[end++] = QChar(u == 0xA0 ? u' ' : u);
        } else if (u == 0xA0) {
            out[end++] = QChar(u' ');
        } else if (end > 0 && out[end - 1] != u' ' && out[end - 1] != u'\n' && out[end - 1] != u'\t') {
            out[end++] = QChar(u' ');  // one space between words, none at the start of a line or after a tab
        }
    }
    m_out.resize(end);
}

QString HtmlTextWriter::result() const
{
    QString out;
    out.reserve(m_out.size() + m_out.size() / 16);
    bool blankBefore = false;
    qsizetype start = 0;
    while (start <= m_out.size()) {
        qsizetype end = m_out.indexOf(u'\n', start);
        if (end < 0)
            end = m_out.size();
        qsizetype last = end;
        while (last > start && (m_out[last - 1] == u' ' || m_out[last - 1] == u'\t'))
            --last;
        if (last == start) {
            blankBefore = !out.isEmpty();
        } else {
            if (!out.isEmpty())
                out += blankBefore ? QStringLiteral("\r\n\r\n") : QStringLiteral("\r\n");
            out += QStringView(m_out).mid(start, last - start);
            blankBefore = false;
        }
        start = end + 1;
    }
    return out;
}

// One space between words, none at the start of a line or after a cell's tab.
void HtmlTextWriter::space()
{
    if (!m_out.isEmpty() && m_out.back() != u' ' && m_out.back() != u'\n' && m_out.back() != u'\t')
        m_out += u' ';
}

void HtmlTextWriter::trimSpaces()
{
    while (!m_out.isEmpty() && m_out.back() == u' ')
        m_out.chop(1);
}

void HtmlTextWriter::breakLine(int wanted)
{
    trimSpaces();
    if (m_out.isEmpty())
        return;
    int have = 0;
    for (qsizetype i = m_out.size() - 1; i >= 0 && m_out[i] == u'\n'; --i)
        ++have;
    for (; have < wanted; ++have)
        m_out += u'\n';
}

}  // namespace detail

namespace {

// The element's name without its namespace prefix ("o:p" is a "p"), as a document tree names it.
const char* LocalName(const char* name)
{
    const char* colon = name[0] == ':' ? nullptr : std::strchr(name, ':');
    return colon && colon[1] != 0 ? colon + 1 : name;
}

void StartElement(void* context, const xmlChar* name, const xmlChar** attributes)
{
    auto* writer = static_cast<detail::HtmlTextWriter*>(context);
    const char* tag = LocalName(reinterpret_cast<const char*>(name));
    QString href;
    if (attributes && writer->wantsHref(tag)) {
        for (const xmlChar** a = attributes; a[0]; a += 2) {
            if (xmlStrcasecmp(a[0], reinterpret_cast<const xmlChar*>("href")) == 0) {
                href = a[1] ? QString::fromUtf8(reinterpret_cast<const char*>(a[1])) : QString();
                break;
            }
        }
    }
    writer->startElement(tag, href);
}

void EndElement(void* context, const xmlChar*) { static_cast<detail::HtmlTextWriter*>(context)->endElement(); }

void Characters(void* context, const xmlChar* text, int length)
{
    static_cast<detail::HtmlTextWriter*>(context)->characters(reinterpret_cast<const char*>(text), length);
}

QString HtmlText(const QString& html, bool links)
{
    if (html.isEmpty())
        return {};
    const QByteArray utf8 = html.toUtf8();
    std::unique_ptr<htmlParserCtxt, decltype(&htmlFreeParserCtxt)> context(
        htmlCreateMemoryParserCtxt(utf8.constData(), int(std::min<qsizetype>(utf8.size(), INT_MAX))),
        htmlFreeParserCtxt);
    if (!context)
        return {};
    detail::HtmlTextWriter writer(links);
    // Only the elements and the text are wanted: no document is built.
    htmlSAXHandler handler{};
    handler.startElement = StartElement;
    handler.endElement = EndElement;
    handler.characters = Characters;
    handler.cdataBlock = Characters;
    *context->sax = handler;
    context->userData = &writer;
    // No network, no messages on the console. The text is all read as UTF-8 the moment the
    // parser is switched to it, before any markup, so a charset a meta tag names could change
    // nothing: it is ignored rather than a converter opened for it.
    htmlCtxtUseOptions(context.get(), HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET
                                          | HTML_PARSE_IGNORE_ENC);
    if (xmlCharEncodingHandlerPtr utf8Handler = xmlFindCharEncodingHandler("UTF-8"))
        xmlSwitchToEncoding(context.get(), utf8Handler);
    htmlParseDocument(context.get());
    return writer.result();
}

}  // namespace

QString HtmlToPlainText(const QString& html) { return HtmlText(html, false); }

QString HtmlToPlainTextWithLinks(const QString& html) { return HtmlText(html, true); }

}  // namespace Outlook
