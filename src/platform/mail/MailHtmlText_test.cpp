/*
 * Tests the plain text made from HTML in two ways. A table of fixed inputs pins the exact expected
 * output, and a random run compares HtmlToPlainText and HtmlToPlainTextWithLinks with a second
 * route to the same text. That route lets libxml2 build a whole document tree, walks it depth
 * first and feeds each element and text node to an HtmlTextWriter. Both routes must agree on every
 * random input, with links and without.
 */
#include "platform/mail/MailImport.h"
#include "platform/mail/MailHtmlText.h"

#include <QRandomGenerator>
#include <cstring>
#include <libxml/HTMLparser.h>
#include <memory>

#include "testing/QtPrinters.h"

#include <gtest/gtest.h>

using namespace Outlook;

namespace {

TEST(HtmlToPlainText, CommonMarkup)
{
    struct Case
    {
        const char* html;
        const char* text;
    };
    // Each row gives the markup and the exact text, including line ends: "a<br>b" must yield
    // "a\r\nb" with CRLF, and no row expects a line end after its last word.
    const Case cases[] = {
        {"plain words", "plain words"},
        {"a<br>b<br/>c", "a\r\nb\r\nc"},
        {"<div>one</div><div>two</div>", "one\r\ntwo"},
        {"<p>one</p><p>two</p>", "one\r\n\r\ntwo"},
        {"<pre>  keep\n    spaces</pre>", "  keep\r\n    spaces"},
        {"x &lt; y &amp;&amp; z &gt; 0 &unknown; &#x41;&#66;", "x < y && z > 0 &unknown; AB"},
        {"a < b and c>d", "a < b and c>d"},
        {"<!-- hidden --><a href=\"x>y\">link</a>", "link"},
        {"<STYLE>p{}</STYLE><Script type='x'>var a = '<p>';</Script>visible", "visible"},
        // From public mail: a doctype is no text, and a doubled quote in an attribute costs
        // nothing of the body.
        {"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\"><p>Breaking news</p>", "Breaking news"},
        {"<HTML><BODY vLink=blue background=\"\"http://x.example/back.gif\" marginheight=\"0\"><table><tr><td>"
         "<a href=\"http://x.example/c?a=1&id=2\">Hello!</a> New work on sale</td></tr></table></BODY></HTML>",
         "Hello! New work on sale"},
        {"<ul><li>one</li><li>two &amp; three</li></ul><table><tr><td>a</td><td>b</td></tr></table>",
         "- one\r\n- two & three\r\na\tb"},
        // The text is read as the body's own text whatever charset a meta tag names.
        {"<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\"></head>"
         "<body>caf\xC3\xA9 \xE2\x82\xAC 5</body></html>",
         "caf\xC3\xA9 \xE2\x82\xAC 5"},
        {"<meta charset=\"big5\"><p>\xE4\xB8\xAD\xE6\x96\x87</p>", "\xE4\xB8\xAD\xE6\x96\x87"},
    };
    // Streaming the markup into the message names the failing row, since the loop itself gives no
    // index.
    for (const Case& c : cases)
        EXPECT_EQ(HtmlToPlainText(QString::fromUtf8(c.html)), QString::fromUtf8(c.text)) << c.html;
}

}  // namespace

namespace {

using Outlook::detail::HtmlTextWriter;

// Finds the attribute by a case-insensitive name match and returns the first hit. An attribute
// that is absent and one without a value both come back as an empty string.
QString Attribute(const xmlNode* node, const char* name)
{
    for (const xmlAttr* a = node->properties; a; a = a->next) {
        if (xmlStrcasecmp(a->name, reinterpret_cast<const xmlChar*>(name)) != 0)
            continue;
        // libxml2 allocates this string for the caller, so it is converted to a QString first and
        // freed afterwards.
        xmlChar* value = xmlNodeListGetString(node->doc, a->children, 1);
        const QString text = value ? QString::fromUtf8(reinterpret_cast<const char*>(value)) : QString();
        xmlFree(value);
        return text;
    }
    return {};
}

// Visits the children in document order and recurses between startElement and endElement, so the
// calls nest just as the elements do. Comments, doctypes and other node types match neither branch
// and write nothing.
void Walk(HtmlTextWriter& writer, const xmlNode* node)
{
    for (const xmlNode* child = node->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            const char* name = reinterpret_cast<const char*>(child->name);
            // The href is looked up only where the writer asks for it; other elements get a null
            // string.
            writer.startElement(name, writer.wantsHref(name) ? Attribute(child, "href") : QString());
            Walk(writer, child);
            // Every startElement needs its endElement, even for an element without children, or
            // the writer's stack of open elements would no longer match the tree.
            writer.endElement();
        } else if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
            const char* text = reinterpret_cast<const char*>(child->content);
            writer.characters(text, int(std::strlen(text)));
        }
    }
}

// The text of the document tree libxml2 builds of the same HTML, walked node by node.
QString TextOfTree(const QString& html, bool links)
{
    const QByteArray utf8 = html.toUtf8();
    // Recovery keeps a tree for broken markup, the two "no" message flags keep libxml2 quiet about
    // it, and NONET bars network access.
    const int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                        HTML_PARSE_COMPACT;
    // Naming UTF-8 here matches the bytes from toUtf8, whatever charset a meta tag in the markup
    // claims.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(htmlReadMemory(utf8.constData(), int(utf8.size()), nullptr,
                                                                      "UTF-8", options),
                                                       xmlFreeDoc);
    if (html.isEmpty() || !doc)
        return {};
    HtmlTextWriter writer(links);
    // An xmlDoc starts with the same fields as an xmlNode, children among them, so the walk can
    // begin at the document itself.
    Walk(writer, reinterpret_cast<const xmlNode*>(doc.get()));
    return writer.result();
}

// Random markup, broken as mail's often is: the text read as the parser reports it equals the text
// of the tree it would build.
TEST(HtmlToPlainText, ReadsAsTheDocumentTreeWouldForRandomMarkup)
{
    const char* const pieces[] = {
        "<p>", "</p>", "<div>", "</div>", "<br>", "<br/>", "<b>", "</b>", "<i>", "</i>", "<a href=\"http://x.example/a\">",
        "<a href='#top'>", "<A HREF=http://y.example>", "</a>", "<area href=\"http://m.example\">", "<table>", "<tr>",
        "<td>", "</td>", "<th>", "</tr>", "</table>", "<ul>", "<li>", "</li>", "</ul>", "<pre>", "</pre>", "<script>",
        "</script>", "<style>", "</style>", "<title>", "</title>", "<template>", "</template>", "<html>", "</html>",
        "<head>", "</head>", "<body>", "</body>", "<h1>", "</h1>", "<blockquote>", "</blockquote>", "<span>", "</span>",
        "<font color=red>", "</font>", "<!-- c -->", "<!--", "-->", "<!DOCTYPE html>", "<?xml x?>", "<![CDATA[ q ]]>",
        "&amp;", "&nbsp;", "&lt;", "&#x41;", "&#173;", "&shy;", "&bogus;", "&", "<", ">", "\"", " ", "  ", "\n", "\r\n",
        "\t", "\xC2\xA0", "word", "x.example", "http://x.example/a", "\xC3\xA9t\xC3\xA9", "\xE4\xB8\xAD", "<p", "<div class=",
        "</", "<hr>", "<dl><dt>t<dd>d</dl>", "<form>", "<center>", "<caption>", "<img src=x>", "<option>", "<select>",
        "<frameset>", "<o:p>", "</o:p>", "<x:div>", "<o:>", "<:p>", "<a:b:br>", "<noscript>", "<textarea>", "</textarea>", "<xmp>", "<plaintext>", "<iframe>", "<object>",
    };
    // The fixed seed gives the same sequence on each run, so a failing input can be reproduced.
    QRandomGenerator random(4912);
    for (int n = 0; n < 4000; ++n) {
        QByteArray html;
        const int count = random.bounded(1, 30);
        for (int i = 0; i < count; ++i) {
            // The range is one larger than the table: an index equal to the table's size picks the
            // extra piece below, which holds a NUL byte. Its length of 4 is passed because a C
            // string would end after "n".
            const int piece = random.bounded(int(std::size(pieces)) + 1);
            html += piece < int(std::size(pieces)) ? QByteArray(pieces[piece]) : QByteArray("n\0ul", 4);
        }
        const QString text = QString::fromUtf8(html);
        for (const bool links : {false, true}) {
            const QString expected = TextOfTree(text, links);
            // ASSERT stops at the first mismatch, so a single fault does not print thousands of
            // failures.
            ASSERT_EQ(links ? HtmlToPlainTextWithLinks(text) : HtmlToPlainText(text), expected) << html.constData();
        }
    }
}

}  // namespace
