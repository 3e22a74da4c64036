/*
 * Runs HtmlToPlainText over a table of HTML fragments and compares each result, line ends and tabs
 * included, with the exact text expected.
 */
#include "platform/outlook/mail/MailImport.h"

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
    // Lines are parted by CR LF, as the writer joins them. In the two-paragraph case the first
    // closing tag leaves two line feeds and the second opening tag finds them already there, so
    // one blank line results, not two.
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
    };
    // EXPECT_EQ lets the loop go on after a mismatch, and the streamed markup tells which case
    // failed.
    for (const Case& c : cases)
        EXPECT_EQ(HtmlToPlainText(QString::fromUtf8(c.html)), QString::fromUtf8(c.text)) << c.html;
}

}  // namespace
