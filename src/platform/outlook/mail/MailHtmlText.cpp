// The plain text of an HTML body, read with libxml2's HTML parser (which copes with the broken
// markup real mail carries, and decodes its entities), then written out by the rules of a mail
// reader: block elements as line breaks, paragraphs as blank lines, list items with a dash,
// table cells with tabs, scripts, styles and comments left out.
#include "platform/outlook/mail/MailImport.h"

#include <QSet>

#include <algorithm>
#include <libxml/HTMLparser.h>
#include <memory>

namespace Outlook {
namespace {

QString Name(const xmlNode* node) { return QString::fromUtf8(reinterpret_cast<const char*>(node->name)).toLower(); }

QString Attribute(const xmlNode* node, const char* name)
{
    for (const xmlAttr* a = node->properties; a; a = a->next) {
        if (xmlStrcasecmp(a->name, reinterpret_cast<const xmlChar*>(name)) != 0)
            continue;
        xmlChar* value = xmlNodeListGetString(node->doc, a->children, 1);
        const QString text = value ? QString::fromUtf8(reinterpret_cast<const char*>(value)) : QString();
        xmlFree(value);
        return text;
    }
    return {};
}

class TextWriter
{
public:
    explicit TextWriter(bool links) : m_links(links) {}

    void element(const xmlNode* node)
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
        // The head is not among them: what the parser puts there holds no text but its title (and
        // text after a leading style or script lands in it).
        static const QSet<QString> hidden = {QStringLiteral("script"), QStringLiteral("style"),
                                             QStringLiteral("title"), QStringLiteral("template")};

        const QString name = Name(node);
        if (hidden.contains(name))
            return;
        if (name == QLatin1String("br")) {
            trimSpaces();
            m_out += u'\n';
            return;
        }
        const bool paragraph = paragraphBlocks.contains(name);
        const bool line = lineBlocks.contains(name);
        const bool pre = name == QLatin1String("pre");
        if (paragraph)
            breakLine(2);
        else if (line)
            breakLine(1);
        if (name == QLatin1String("li"))
            m_out += QStringLiteral("- ");
        if ((name == QLatin1String("td") || name == QLatin1String("th")) && !m_out.isEmpty() && m_out.back() != u'\n' &&
            m_out.back() != u'\t')
            m_out += u'\t';
        m_preDepth += pre ? 1 : 0;

        // A link's address follows its text, unless the text shows it already.
        const QString href = m_links && (name == QLatin1String("a") || name == QLatin1String("area"))
                                 ? Attribute(node, "href")
                                 : QString();
        const qsizetype linkStart = m_out.size();
        children(node);
        if (!href.isEmpty() && !href.startsWith(u'#')) {
            const QString address = href.simplified();
            const QString shown = m_out.mid(linkStart).simplified();
            if (!address.isEmpty() && !shown.contains(address, Qt::CaseInsensitive)) {
                space();
                m_out += u'<' + address + QStringLiteral("> ");
            }
        }

        m_preDepth -= pre ? 1 : 0;
        if (paragraph)
            breakLine(2);
        else if (line)
            breakLine(1);
    }

    void children(const xmlNode* node)
    {
        for (const xmlNode* child = node->children; child; child = child->next) {
            if (child->type == XML_ELEMENT_NODE)
                element(child);
            else if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE)
                text(QString::fromUtf8(reinterpret_cast<const char*>(child->content)));
        }
    }

    void text(const QString& text)
    {
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u == 0xAD)
                continue;  // a soft hyphen shows only where a line is broken
            if (u == u' ' || u == u'\t' || u == u'\n' || u == u'\r' || u == u'\f' || u == 0xA0) {
                if (m_preDepth > 0) {
                    if (u != u'\r')
                        m_out += u == 0xA0 ? QChar(u' ') : c;
                } else if (u == 0xA0) {
                    m_out += u' ';
                } else {
                    space();
                }
                continue;
            }
            m_out += c;
        }
    }

    // Tidy: no spaces at line ends, at most one blank line in a row, none at either end.
    QString result() const
    {
        QStringList kept;
        int blank = 0;
        for (QString& line : m_out.split(u'\n')) {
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

private:
    // One space between words, none at the start of a line or after a cell's tab.
    void space()
    {
        if (!m_out.isEmpty() && m_out.back() != u' ' && m_out.back() != u'\n' && m_out.back() != u'\t')
            m_out += u' ';
    }
    void trimSpaces()
    {
        while (!m_out.isEmpty() && m_out.back() == u' ')
            m_out.chop(1);
    }
    void breakLine(int wanted)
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

    bool m_links;
    QString m_out;
    int m_preDepth = 0;
};

QString HtmlText(const QString& html, bool links)
{
    if (html.isEmpty())
        return {};
    const QByteArray utf8 = html.toUtf8();
    // No network, no messages on the console.
    const int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                        HTML_PARSE_COMPACT;
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        htmlReadMemory(utf8.constData(), int(std::min<qsizetype>(utf8.size(), INT_MAX)), nullptr, "UTF-8", options),
        xmlFreeDoc);
    if (!doc)
        return {};
    TextWriter writer(links);
    writer.children(reinterpret_cast<const xmlNode*>(doc.get()));
    return writer.result();
}

}  // namespace

QString HtmlToPlainText(const QString& html) { return HtmlText(html, false); }

QString HtmlToPlainTextWithLinks(const QString& html) { return HtmlText(html, true); }

}  // namespace Outlook
