#pragma once
#include <QString>
#include <vector>

// The plain text of an HTML body, written from the elements and text of libxml2's HTML parser in
// the order the parser reports them, by the rules of a mail reader: block elements as line breaks,
// paragraphs as blank lines, list items with a dash, table cells with tabs, scripts, styles and
// comments left out.
namespace Outlook::detail {

class HtmlTextWriter
{
public:
    explicit HtmlTextWriter(bool links) : m_links(links) {}

    // Whether startElement wants the element's href (a link or an image map's area, with links).
    bool wantsHref(const char* name) const;
    // name is the parser's lower-case element name; href as wantsHref asked for it.
    void startElement(const char* name, const QString& href = {});
    void endElement();
    void characters(const char* utf8, int length);
    // Tidy: no spaces at line ends, at most one blank line in a row, none at either end; CRLF.
    QString result() const;

private:
    struct Open
    {
        bool paragraph = false;
        bool line = false;
        bool pre = false;
        bool hides = false;  // what it holds is not shown
        QString href;
        qsizetype linkStart = 0;
    };

    void space();
    template <typename Char>
    void append(const Char* text, qsizetype length);
    void trimSpaces();
    void breakLine(int wanted);

    bool m_links;
    QString m_out;
    std::vector<Open> m_open;
    int m_preDepth = 0;
    int m_hiddenDepth = 0;
};

}  // namespace Outlook::detail
