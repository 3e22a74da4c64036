/*
 * Feeds hand-written mail to ParseMessage and checks the fields, attachments and warnings that
 * come back. The rows of MailCases() pair raw bytes with a check function, and two parameterized
 * tests walk that table by index. One runs the row's own check, the other compares the default
 * reading with the MIME tree reading of the same bytes, so a new row is covered by both without
 * further code. A separate test parses generated, deeply nested multiparts on a thread with a
 * small stack, which the table tests do not do.
 */
#include "platform/mail/MailImport.h"
#include "platform/mail/MailReading.h"

#include "platform/mail/MailTesting_test.h"
#include "testing/QtPrinters.h"

#include <QThread>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <functional>

using namespace Outlook;
using MailTesting::Crlf;
using MailTesting::NestedMultiparts;

namespace {

// Matches part of a warning and ignores case, so a check names only the words that matter and the
// rest of the wording can change. One match in the list is enough.
bool HasWarning(const ParsedMessage& message, const QString& part)
{
    for (const QString& warning : message.warnings)
        if (warning.contains(part, Qt::CaseInsensitive))
            return true;
    return false;
}

// One row of the table. The name labels failures and goes into the generated test name. An ASSERT_
// that fails inside check leaves only that function, not the test that called it.
struct MailCase
{
    const char* name;
    QByteArray raw;
    std::function<void(const ParsedMessage&)> check;
};

// The table is a function-local static: it is built on the first call, and the reference stays
// valid afterwards. googletest also calls this while it registers the tests, before any of them
// runs. A row is known by its position, so inserting one shifts the index of the rows after it.
const QList<MailCase>& MailCases()
{
    static const QList<MailCase> cases = {
        {"plain",
         Crlf("Return-Path: <anna@example.org>\n"
              "From: Anna Berg <anna@example.org>\n"
              "To: Bo Lind <bo@example.net>, carla@example.com\n"
              "Cc: \"Dahl, Dora\" <dora@example.com>\n"
              "Reply-To: replies@example.org\n"
              "Subject: Quarterly figures\n"
              "Date: Tue, 14 Nov 2023 09:30:05 +0100\n"
              "Message-ID: <q3.figures@example.org>\n"
              "MIME-Version: 1.0\n"
              "Content-Type: text/plain; charset=us-ascii\n"
              "\n"
              "Hello Bo,\n"
              "the figures are attached.\n"),
         [](const ParsedMessage& m) {
             EXPECT_EQ(m.subject, "Quarterly figures");
             EXPECT_EQ(m.sender.name, "Anna Berg");
             EXPECT_EQ(m.sender.address, "anna@example.org");
             ASSERT_EQ(m.to.size(), 2);
             EXPECT_EQ(m.to[0].name, "Bo Lind");
             EXPECT_EQ(m.to[0].address, "bo@example.net");
             // An address without a display name leaves the name empty; the address is not copied
             // into it.
             EXPECT_EQ(m.to[1].name, "");
             EXPECT_EQ(m.to[1].address, "carla@example.com");
             ASSERT_EQ(m.cc.size(), 1);
             // The comma stands inside quotes, so it belongs to the name and does not split the
             // entry into two recipients. The quotes themselves are removed.
             EXPECT_EQ(m.cc[0].name, "Dahl, Dora");
             ASSERT_EQ(m.replyTo.size(), 1);
             EXPECT_EQ(m.replyTo[0].address, "replies@example.org");
             EXPECT_TRUE(m.bcc.isEmpty());
             // 09:30:05 at +0100 is 08:30:05 in UTC.
             EXPECT_EQ(m.sentOn.toUTC(), QDateTime(QDate(2023, 11, 14), QTime(8, 30, 5), Qt::UTC));
             // The sender's offset has to survive as well. The UTC comparison above would still
             // pass if the time had been converted and the offset lost.
             EXPECT_EQ(m.sentOn.offsetFromUtc(), 3600);
             EXPECT_EQ(m.messageId, "<q3.figures@example.org>");
             // Body text comes back with CRLF line ends, including the one after the last line,
             // because no boundary follows to claim it.
             EXPECT_EQ(m.body, "Hello Bo,\r\nthe figures are attached.\r\n");
             EXPECT_TRUE(m.htmlBody.isEmpty());
             EXPECT_TRUE(m.attachments.isEmpty());
             // 1 is the value when no header speaks of importance; the cases further down expect 2
             // for high and 0 for low.
             EXPECT_EQ(m.importance, 1);
             EXPECT_FALSE(m.readReceiptRequested);
             EXPECT_TRUE(m.rawHeaders.startsWith("Return-Path: <anna@example.org>\r\nFrom: "));
             // The raw headers include the blank line that ends them, hence the two CRLF pairs at
             // the end.
             EXPECT_TRUE(m.rawHeaders.endsWith("charset=us-ascii\r\n\r\n"));
             EXPECT_FALSE(m.rawHeaders.contains("Hello Bo"));
             // An ordinary message must give no warnings at all. The joined list is printed on
             // failure to show which one appeared.
             EXPECT_TRUE(m.warnings.isEmpty()) << m.warnings.join("; ").toStdString();
         }},

        {"html only, plain text derived",
         Crlf("From: news@example.org\n"
              "Subject: Newsletter\n"
              "Date: Wed, 1 Mar 2023 12:00:00 +0000\n"
              "Content-Type: text/html; charset=utf-8\n"
              "Content-Transfer-Encoding: 8bit\n"
              "\n"
              "<html><head><title>T</title><style>p { color: red; }</style></head>\n"
              "<body><p>Hello&nbsp;<b>World</b>,</p>\n"
              "<p>Fish &amp; chips &#8364;5<br>second   line</p>\n"
              "<ul><li>one</li><li>two</li></ul><script>alert(1)</script>\n"
              "<table><tr><td>a</td><td>b</td></tr></table></body></html>\n"),
         [](const ParsedMessage& m) {
             EXPECT_TRUE(m.htmlBody.contains("<b>World</b>"));
             // Plain text made from the markup: the title, style and script contents are gone,
             // &nbsp; becomes a plain space and the three spaces in the second line shrink to one.
             // A paragraph ends with a blank line, br gives a single line end, list items start
             // with a dash, and table cells are parted by a tab.
             EXPECT_EQ(m.body, QString::fromUtf8("Hello World,\r\n\r\nFish & chips €5\r\n"
                                                 "second line\r\n\r\n- one\r\n- two\r\na\tb"));
         }},

        {"multipart/alternative, quoted-printable UTF-8",
         Crlf("From: shop@example.com\n"
              "To: you@example.net\n"
              "Subject: Your order\n"
              "Date: Thu, 2 Mar 2023 08:00:00 -0500\n"
              "MIME-Version: 1.0\n"
              "Content-Type: multipart/alternative; boundary=\"alt-1\"\n"
              "\n"
              "This is a multi-part message in MIME format.\n"
              "--alt-1\n"
              "Content-Type: text/plain; charset=UTF-8\n"
              "Content-Transfer-Encoding: quoted-printable\n"
              "\n"
              "Total: 12,50 =E2=82=AC. A long line that is wrapped by the en=\n"
              "coder.\n"
              "--alt-1\n"
              "Content-Type: text/html; charset=UTF-8\n"
              "Content-Transfer-Encoding: quoted-printable\n"
              "\n"
              "<p>Total: <b>12,50 =E2=82=AC</b></p>\n"
              "--alt-1--\n"),
         [](const ParsedMessage& m) {
             // The = at the end of the line is a soft break, so "en" and "coder" join without a
             // space. The bytes E2 82 AC are the euro sign in UTF-8. The comparison is exact, so
             // it also proves that the text before the first boundary is left out.
             EXPECT_EQ(m.body, QString::fromUtf8("Total: 12,50 €. A long line that is wrapped by "
                                                 "the encoder."));
             EXPECT_EQ(m.htmlBody, QString::fromUtf8("<p>Total: <b>12,50 €</b></p>"));
             EXPECT_TRUE(m.attachments.isEmpty());
             // -0500 is five hours behind UTC, or -18000 seconds; the sign must not be lost.
             EXPECT_EQ(m.sentOn.offsetFromUtc(), -5 * 3600);
         }},

        {"nested multipart with attachments",
         Crlf("From: Anna <anna@example.org>\n"
              "To: bo@example.net\n"
              "Subject: Report\n"
              "Date: Fri, 3 Mar 2023 10:00:00 +0000\n"
              "MIME-Version: 1.0\n"
              "Content-Type: multipart/mixed; boundary=\"mix\"\n"
              "\n"
              "--mix\n"
              "Content-Type: multipart/alternative; boundary=\"alt\"\n"
              "\n"
              "--alt\n"
              "Content-Type: text/plain; charset=us-ascii\n"
              "\n"
              "See the chart.\n"
              "--alt\n"
              "Content-Type: multipart/related; boundary=\"rel\"\n"
              "\n"
              "--rel\n"
              "Content-Type: text/html; charset=us-ascii\n"
              "\n"
              "<p>See the chart <img src=\"cid:chart1@example.org\"></p>\n"
              "--rel\n"
              "Content-Type: image/png\n"
              "Content-Transfer-Encoding: base64\n"
              "Content-ID: <chart1@example.org>\n"
              "\n"
              "iVBORw0KGgo=\n"
              "--rel--\n"
              "--alt--\n"
              "--mix\n"
              "Content-Type: application/pdf; name=\"report.pdf\"\n"
              "Content-Disposition: attachment; filename=\"report.pdf\"\n"
              "Content-Transfer-Encoding: base64\n"
              "\n"
              "JVBERi0xLjQK\n"
              "--mix\n"
              "Content-Type: text/plain; charset=utf-8\n"
              "Content-Disposition: attachment; filename*=UTF-8''R%C3%A9sum%C3%A9.txt\n"
              "\n"
              "cv\n"
              "--mix\n"
              "Content-Type: message/rfc822\n"
              "\n"
              "From: old@example.com\n"
              "Subject: Earlier note\n"
              "\n"
              "Inner body.\n"
              "--mix\n"
              "Content-Type: text/plain\n"
              "Content-Disposition: attachment; filename=\"../../etc/evil.sh\"\n"
              "\n"
              "echo hi\n"
              "--mix--\n"),
         [](const ParsedMessage& m) {
             EXPECT_EQ(m.body, "See the chart.");  // the line end before a boundary belongs to it
             // The cid: reference stays in the HTML as written, so it can be matched with the
             // contentId of the image below.
             EXPECT_TRUE(m.htmlBody.contains("cid:chart1@example.org"));
             // Attachments are listed in the order their parts appear, at whatever depth: the
             // image from the innermost multipart first, then the four parts of the outer one. The
             // checks below rely on these positions.
             ASSERT_EQ(m.attachments.size(), 5);
             const ParsedAttachment& image = m.attachments[0];
             EXPECT_EQ(image.mimeType, "image/png");
             // The angle brackets of Content-ID are stripped, which makes the value equal to the
             // text after cid: in the HTML. The Message-ID in the first case keeps its brackets.
             EXPECT_EQ(image.contentId, "chart1@example.org");
             EXPECT_TRUE(image.inlinePart);
             EXPECT_EQ(image.data, QByteArray("\x89PNG\r\n\x1a\n"));
             // The image part carries no file name, so one is made from a number and an extension
             // that fits its type.
             EXPECT_EQ(image.fileName, "attachment1.png");
             EXPECT_EQ(m.attachments[1].fileName, "report.pdf");
             EXPECT_EQ(m.attachments[1].mimeType, "application/pdf");
             // Decoded attachment data is kept byte for byte: the lone LF at the end is not turned
             // into CRLF as it would be in body text.
             EXPECT_EQ(m.attachments[1].data, "%PDF-1.4\n");
             EXPECT_FALSE(m.attachments[1].inlinePart);
             // The filename*= form names its charset and percent-encodes the bytes; %C3%A9 is é in
             // UTF-8.
             EXPECT_EQ(m.attachments[2].fileName, QString::fromUtf8("Résumé.txt"));
             // Although it is text/plain, this part is marked as an attachment and so must not be
             // added to the body. Its last line end went to the boundary.
             EXPECT_EQ(m.attachments[2].data, "cv");
             EXPECT_EQ(m.attachments[3].mimeType, "message/rfc822");
             // An enclosed message without a file name is named after its own Subject, with .eml
             // added.
             EXPECT_EQ(m.attachments[3].fileName, "Earlier note.eml");
             EXPECT_TRUE(m.attachments[3].data.contains("Inner body."));
             // The enclosed message is stored with its headers, so its data can be given to
             // ParseMessage again as a message of its own.
             EXPECT_EQ(ParseMessage(m.attachments[3].data).sender.address, "old@example.com");
             // Only the last component of the path is kept; the directories in the sender's name
             // are dropped.
             EXPECT_EQ(m.attachments[4].fileName, "evil.sh");
         }},

        {"RFC 2047 subject and names in UTF-8",
         Crlf("From: =?UTF-8?B?SsO8cmdlbiBHcsO2w58=?= <jg@example.de>\n"
              "To: =?utf-8?q?Ren=C3=A9e?= <renee@example.fr>\n"
              "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe_aus?=\n"
              " =?UTF-8?B?IEvDtmxu?= und mehr\n"
              "Date: Sat, 4 Mar 2023 10:00:00 +0100\n"
              "\n"
              "Hallo\n"),
         [](const ParsedMessage& m) {
             // White space between two neighbouring encoded words is dropped, here the folded line
             // break. The space before Köln is the first byte encoded in the second word, and the
             // one before "und" stays because plain text follows.
             EXPECT_EQ(m.subject, QString::fromUtf8("Grüße aus Köln und mehr"));
             EXPECT_EQ(m.sender.name, QString::fromUtf8("Jürgen Größ"));
             ASSERT_EQ(m.to.size(), 1);
             EXPECT_EQ(m.to[0].name, QString::fromUtf8("Renée"));
         }},

        {"RFC 2047 subject in ISO-8859-1",
         Crlf("From: a@example.org\n"
              "Subject: =?ISO-8859-1?Q?Gr=FC=DFe_aus_K=F6ln?=\n"
              "Date: Sat, 4 Mar 2023 10:00:00 +0100\n"
              "Content-Type: text/plain; charset=iso-8859-1\n"
              "Content-Transfer-Encoding: 8bit\n"
              "\n"
              "Sch\xf6ne Gr\xfc\xdf"
              "e\n"),
         [](const ParsedMessage& m) {
             EXPECT_EQ(m.subject, QString::fromUtf8("Grüße aus Köln"));
             // FC and DF are ü and ß in ISO-8859-1. In the input, the literal is split after \xdf
             // because the e that follows would otherwise be read as another hex digit.
             EXPECT_EQ(m.body, QString::fromUtf8("Schöne Grüße\r\n"));
         }},

        {"missing From, Subject and Date",
         Crlf("To: someone@example.org\n"
              "\n"
              "No headers to speak of.\n"),
         [](const ParsedMessage& m) {
             EXPECT_TRUE(m.subject.isEmpty());
             EXPECT_TRUE(m.sender.address.isEmpty());
             // Without a Date header the time stays invalid, so a caller has to test isValid()
             // before using it.
             EXPECT_FALSE(m.sentOn.isValid());
             EXPECT_EQ(m.body, "No headers to speak of.\r\n");
             EXPECT_TRUE(HasWarning(m, "no From header"));
             EXPECT_TRUE(HasWarning(m, "no Date header"));
         }},

        {"unreadable Date and From",
         Crlf("From: ???\n"
              "Subject: x\n"
              "Date: sometime last week\n"
              "\n"
              "body\n"),
         [](const ParsedMessage& m) {
             EXPECT_FALSE(m.sentOn.isValid());
             // A Date that is present but unreadable gets a different warning from one that is
             // missing.
             EXPECT_TRUE(HasWarning(m, "Date header could not be read"));
             EXPECT_EQ(m.body, "body\r\n");
         }},

        {"unknown charsets in body and header",
         Crlf("From: a@example.org\n"
              "Subject: =?x-no-such-charset?Q?caf=E9_ol=E9?=\n"
              "Date: Sun, 5 Mar 2023 10:00:00 +0000\n"
              "Content-Type: text/plain; charset=\"x-no-such-charset\"\n"
              "Content-Transfer-Encoding: 8bit\n"
              "\n"
              "caf\xe9 cr\xe8me\n"),
         [](const ParsedMessage& m) {
             // An unknown charset does not cost the text: E9 is read as é, as in Latin-1, both in
             // the encoded word and in the body.
             EXPECT_EQ(m.subject, QString::fromUtf8("café olé"));
             EXPECT_EQ(m.body, QString::fromUtf8("café crème\r\n"));
             EXPECT_TRUE(HasWarning(m, "Unknown charset"));
         }},

        {"body not valid in its declared charset",
         Crlf("From: a@example.org\n"
              "Date: Sun, 5 Mar 2023 10:00:00 +0000\n"
              "Content-Type: text/plain; charset=utf-8\n"
              "\n"
              "na\xefve\n"),
         [](const ParsedMessage& m) {
             // EF would open a three-byte sequence in UTF-8, but the v after it cannot continue
             // one. The text is then read as a single-byte charset, where EF is ï.
             EXPECT_EQ(m.body, QString::fromUtf8("naïve\r\n"));
             EXPECT_TRUE(HasWarning(m, "not valid UTF-8"));
         }},

        {"damaged UTF-8 and base64 with junk",
         Crlf("From: a@example.org\n"
              "Date: Sun, 5 Mar 2023 10:00:00 +0000\n"
              "Content-Type: text/plain; charset=utf-8\n"
              "Content-Transfer-Encoding: base64\n"
              "\n"
              "w6TDtsO8/w==\n"),
         [](const ParsedMessage& m) {
             // The base64 decodes to C3 A4 C3 B6 C3 BC FF: three good UTF-8 characters and one
             // byte that UTF-8 never uses. Here the declared charset is kept and only the bad byte
             // becomes U+FFFD, unlike the case above, where the whole body is read in another
             // charset.
             EXPECT_EQ(m.body, QString::fromUtf8("äöü\xEF\xBF\xBD"));
             EXPECT_TRUE(HasWarning(m, "invalid bytes"));
         }},

        {"headers only",
         Crlf("From: a@example.org\n"
              "Subject: nothing else"),
         [](const ParsedMessage& m) {
             EXPECT_EQ(m.subject, "nothing else");
             EXPECT_TRUE(m.body.isEmpty());
             // The input stops inside its last header line. The missing line end and the closing
             // blank line are added, so the raw headers end the same way as for a complete
             // message.
             EXPECT_EQ(m.rawHeaders, "From: a@example.org\r\nSubject: nothing else\r\n\r\n");
         }},

        {"boundary never found",
         Crlf("From: a@example.org\n"
              "Date: Sun, 5 Mar 2023 10:00:00 +0000\n"
              "Content-Type: multipart/mixed; boundary=\"expected\"\n"
              "\n"
              "--different\n"
              "Content-Type: text/plain\n"
              "\n"
              "The text is still here.\n"
              "--different--\n"),
         [](const ParsedMessage& m) {
             // The declared boundary never occurs, so the delimiter that is really there is used
             // instead. The part is then split as usual, and its final line end goes to the
             // boundary.
             EXPECT_EQ(m.body, "The text is still here.");
             EXPECT_TRUE(HasWarning(m, "did not use its declared boundary"));
         }},

        {"boundary never found, no other boundary either",
         Crlf("From: a@example.org\n"
              "Date: Sun, 5 Mar 2023 10:00:00 +0000\n"
              "Content-Type: multipart/alternative; boundary=\"expected\"\n"
              "\n"
              "Content-Type: text/plain\n"
              "\n"
              "The text is still here.\n"),
         [](const ParsedMessage& m) {
             // With no delimiter line of any kind, the content is kept as text. The check asks
             // only that the sentence is in there, not what becomes of the header-like line above
             // it.
             EXPECT_TRUE(m.body.contains("The text is still here."));
             EXPECT_TRUE(HasWarning(m, "no parts"));
         }},

        {"closing boundary missing, attachment cut short",
         Crlf("From: a@example.org\n"
              "Date: Sun, 5 Mar 2023 10:00:00 +0000\n"
              "Content-Type: multipart/mixed; boundary=\"b1\"\n"
              "\n"
              "--b1\n"
              "Content-Type: text/plain\n"
              "\n"
              "First part.\n"
              "--b1\n"
              "Content-Type: application/octet-stream; name=data.bin\n"
              "Content-Transfer-Encoding: base64\n"
              "\n"
              "AAECAwQF\n"
              "BgcI"),
         [](const ParsedMessage& m) {
             EXPECT_EQ(m.body, "First part.");
             ASSERT_EQ(m.attachments.size(), 1);
             // The name comes from the unquoted name parameter of Content-Type, since the part has
             // no Content-Disposition.
             EXPECT_EQ(m.attachments[0].fileName, "data.bin");
             // The end of the input closes the last part, and the line break inside the base64 is
             // skipped. The length of 9 must be given because the data starts with a zero byte,
             // where a plain C string would end.
             EXPECT_EQ(m.attachments[0].data, QByteArray("\0\1\2\3\4\5\6\7\x08", 9));
         }},

        {"multipart without a boundary parameter",
         Crlf("From: a@example.org\n"
              "Date: Sun, 5 Mar 2023 10:00:00 +0000\n"
              "Content-Type: multipart/mixed\n"
              "\n"
              "Some text.\n"),
         [](const ParsedMessage& m) {
             EXPECT_TRUE(m.body.contains("Some text."));
             EXPECT_TRUE(HasWarning(m, "boundary"));
         }},

        {"bare LF line ends",
         QByteArray("From: lf@example.org\n"
                    "Subject: Unix\n"
                    "Date: Mon, 6 Mar 2023 10:00:00 +0000\n"
                    "\n"
                    "line one\n"
                    "line two\n"),
         [](const ParsedMessage& m) {
             EXPECT_EQ(m.subject, "Unix");
             EXPECT_EQ(m.rawHeaders, "From: lf@example.org\r\nSubject: Unix\r\n"
                                     "Date: Mon, 6 Mar 2023 10:00:00 +0000\r\n\r\n");
             // This input does not go through Crlf, so the parser sees bare LF. Headers and body
             // must both come out with CRLF all the same.
             EXPECT_EQ(m.body, "line one\r\nline two\r\n");
         }},

        {"unencoded 8-bit headers in UTF-8",
         Crlf("From: J\xc3\xbcrgen <j@example.de>\n"
              "Subject: Gr\xc3\xbc\xc3\x9f"
              "e\n"
              "Date: Mon, 6 Mar 2023 10:00:00 +0000\n"
              "\n"
              "x\n"),
         [](const ParsedMessage& m) {
             EXPECT_EQ(m.subject, QString::fromUtf8("Grüße"));
             EXPECT_EQ(m.sender.name, QString::fromUtf8("Jürgen"));
             // Only the decoded fields are converted; the raw headers keep the bytes as they
             // arrived.
             EXPECT_TRUE(m.rawHeaders.contains("Gr\xc3\xbc\xc3\x9f"));
         }},

        {"unencoded 8-bit headers in Latin-1",
         Crlf("From: a@example.org\n"
              "Subject: Gr\xfc\xdf"
              "e\n"
              "Date: Mon, 6 Mar 2023 10:00:00 +0000\n"
              "\n"
              "x\n"),
         [](const ParsedMessage& m) {
             // FC DF is not valid UTF-8, so the header is read as Latin-1 instead of being filled
             // with replacement characters.
             EXPECT_EQ(m.subject, QString::fromUtf8("Grüße"));
             EXPECT_TRUE(m.rawHeaders.contains("Gr\xfc\xdf"));
         }},

        {"adjacent ISO-2022-JP encoded words, each read on its own",
         // The first word ends in its two-byte mode; the second (plain ASCII) must not be read in it.
         Crlf("From: =?ISO-2022-JP?B?GyRCJTUlJCVIGyhC?= =?iso-2022-jp?B?GyRCJEYkOSRI?=\n"
              " =?ISO-2022-JP?B?YWJj?= <jp@example.jp>\n"
              "Subject: =?ISO-2022-JP?B?GyRCJUYlOSVI?=\n"
              " =?ISO-2022-JP?Q?abc?= =?ISO-2022-JP?B?GyRCJWEhPCVrGyhC?= and\n"
              " =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=\n"
              "\n"
              "x\n"),
         [](const ParsedMessage& m) {
             // Each word is decoded with a fresh state, or the "abc" after an unclosed two-byte
             // mode would turn into Japanese characters. The split UTF-8 case below needs the
             // opposite: its first word ends with C3 and the second starts with BC, which give ü
             // only when the bytes are joined before decoding. A change here has to satisfy both.
             EXPECT_EQ(m.subject, QString::fromUtf8("テストabcメール and テスト"));
             EXPECT_EQ(m.sender.name, QString::fromUtf8("サイトてすとabc"));
             EXPECT_EQ(m.sender.address, "jp@example.jp");
         }},

        {"two complete ISO-2022-JP encoded words on one line",
         Crlf("From: a@example.jp\n"
              "Subject: =?iso-2022-jp?B?GyRCRnxLXDhsJE43b0w+IUolNSVWJTglJyUvJUghSyEhJTkbKEI=?= "
              "=?iso-2022-jp?B?GyRCJVElYCVhITwlayRHJE8kIiRqJF4kOyRzISobKEI=?=\n"
              "\n"
              "x\n"),
         [](const ParsedMessage& m) {
             // The words meet in the middle of スパム, so a separating space that survived would show
             // there. The wide space after the bracket is part of the encoded text and must stay.
             EXPECT_EQ(m.subject, QString::fromUtf8("日本語の件名（サブジェクト）　スパムメールではありません！"));
         }},

        {"the same two words on a folded line",
         Crlf("From: a@example.jp\n"
              "Subject: =?iso-2022-jp?B?GyRCRnxLXDhsJE43b0w+IUolNSVWJTglJyUvJUghSyEhJTkbKEI=?=\n"
              "\t=?iso-2022-jp?B?GyRCJVElYCVhITwlayRHJE8kIiRqJF4kOyRzISobKEI=?=\n"
              "\n"
              "x\n"),
         [](const ParsedMessage& m) {
             // A line break and a tab between the words count for as little as the single space
             // above.
             EXPECT_EQ(m.subject, QString::fromUtf8("日本語の件名（サブジェクト）　スパムメールではありません！"));
         }},

        {"a UTF-8 character split across two encoded words",
         Crlf("From: a@example.org\n"
              "Subject: =?UTF-8?B?R3LD?= =?UTF-8?B?vMOfZQ==?= und mehr\n"
              "\n"
              "x\n"),
         [](const ParsedMessage& m) { EXPECT_EQ(m.subject, QString::fromUtf8("Grüße und mehr")); }},

        {"NUL bytes in headers and body",
         Crlf("From: Ann#Lee <ann@example.org>\n"
              "Subject: before#after\n"
              "\n"
              "body before#body after\n")
             .replace('#', '\0'),
         [](const ParsedMessage& m) {
             // The input is written with # and the NULs are put in afterwards, since a C string
             // would end at the first one. Each NUL in the text becomes one replacement character
             // and nothing after it is cut off.
             const QString fffd(QChar::ReplacementCharacter);
             EXPECT_EQ(m.subject, "before" + fffd + "after");
             EXPECT_EQ(m.sender.name, "Ann" + fffd + "Lee");
             EXPECT_EQ(m.sender.address, "ann@example.org");
             EXPECT_EQ(m.body, "body before" + fffd + "body after\r\n");
             // The raw headers must be free of NUL too; what stands in its place is not checked.
             EXPECT_FALSE(m.rawHeaders.contains('\0'));
         }},

        {"high importance and read receipt",
         Crlf("From: boss@example.org\n"
              "Subject: Now\n"
              "X-Priority: 1 (Highest)\n"
              "Disposition-Notification-To: boss@example.org\n"
              "\n"
              "x\n"),
         [](const ParsedMessage& m) {
             // The number counts and the remark in brackets does not disturb it. In the next case
             // Importance: Low stands beside X-Priority: 1 and gives 0, so Importance takes
             // precedence.
             EXPECT_EQ(m.importance, 2);
             EXPECT_TRUE(m.readReceiptRequested);
         }},

        {"low importance",
         Crlf("From: a@example.org\n"
              "Importance: Low\n"
              "X-Priority: 1\n"
              "\n"
              "x\n"),
         [](const ParsedMessage& m) { EXPECT_EQ(m.importance, 0); }},

        {"format=flowed",
         Crlf("From: a@example.org\n"
              "Content-Type: text/plain; charset=utf-8; format=flowed\n"
              "\n"
              "This paragraph was \n"
              "wrapped by the sender.\n"
              "> quoted and \n"
              "> wrapped\n"
              " From the stuffed line\n"
              "-- \n"
              "sig\n"),
         [](const ParsedMessage& m) {
             // A line ending in a space is joined to the next one, and in quoted text the second
             // line's "> " goes away with the break. A single leading space is stuffing and is
             // removed. The signature line "-- " also ends in a space but must never be joined
             // with what follows.
             EXPECT_EQ(m.body, "This paragraph was wrapped by the sender.\r\n"
                               "> quoted and wrapped\r\n"
                               "From the stuffed line\r\n-- \r\nsig\r\n");
         }},

        {"groups are flattened",
         Crlf("From: a@example.org\n"
              "To: Team: x@example.org, y@example.org;, z@example.org\n"
              "Cc: undisclosed-recipients:;\n"
              "\n"
              "x\n"),
         [](const ParsedMessage& m) {
             // The two members of the group and the address after its semicolon form one flat
             // list; the group name Team is not kept as a recipient.
             ASSERT_EQ(m.to.size(), 3);
             EXPECT_EQ(m.to[0].address, "x@example.org");
             EXPECT_EQ(m.to[2].address, "z@example.org");
             // A group without members adds no recipient at all, not one with an empty address.
             EXPECT_TRUE(m.cc.isEmpty());
         }},

        {"a bare line end before a delimiter of CRLF mail",
         Crlf("From: a@b.c\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b(x)\"\n\n"
              "--b(x)\nContent-Type: text/plain\n\n") +
             "Conten\n--b(x)\r\nContent-Type: application/octet-stream\r\n"
             "Content-Disposition: attachment; filename=a.bin\r\n\r\nAAAA\n--b(x)--\r\n",
         [](const ParsedMessage& m) {
             // The head of this mail uses CRLF, but the line before the delimiter ends in a bare
             // LF. The delimiter must still be found, and that LF belongs to it and not to the
             // text.
             EXPECT_EQ(m.body, "Conten");
             ASSERT_EQ(m.attachments.size(), 1);
             // The part names no transfer encoding, so AAAA stays four letters and is not decoded
             // as base64.
             EXPECT_EQ(m.attachments[0].data, "AAAA");
         }},

        {"mbox envelope line before the headers",
         Crlf("From anna@example.org Tue Nov 14 09:30:00 2023\n"
              "From: anna@example.org\n"
              "Subject: From an mbox\n"
              "\n"
              "x\n"),
         [](const ParsedMessage& m) {
             EXPECT_EQ(m.subject, "From an mbox");
             EXPECT_EQ(m.sender.address, "anna@example.org");
             // The envelope line has "From" followed by a space, not a colon. It is no header and
             // is left out of the raw headers.
             EXPECT_TRUE(m.rawHeaders.startsWith("From: anna@example.org\r\n"));
         }},

        {"no headers at all",
         QByteArray("Just a line of text\nand another.\n"),
         [](const ParsedMessage& m) {
             EXPECT_TRUE(m.body.contains("and another."));
             // Which warning appears is left open; the text must survive and the caller must be
             // told that something was odd.
             EXPECT_FALSE(m.warnings.isEmpty());
         }},

        {"empty", QByteArray(),
         [](const ParsedMessage& m) {
             EXPECT_TRUE(m.body.isEmpty());
             EXPECT_TRUE(HasWarning(m, "empty"));
         }},
    };
    return cases;
}

// The parameter is an index into MailCases(), not the row itself, which keeps parameters cheap to
// copy and to print. The fixture holds no state.
class MailCaseTest : public ::testing::TestWithParam<int>
{
};

TEST_P(MailCaseTest, ParsesAsExpected)
{
    const MailCase& c = MailCases()[GetParam()];
    // The checks run inside a lambda far away in the table, so the row's name is attached to each
    // failure.
    SCOPED_TRACE(c.name);
    const ParsedMessage m = ParseMessage(c.raw);
    // The size is the byte count of the input, before decoding or line end changes. It is checked
    // ahead of the row's own check, so it is reported whatever happens there.
    EXPECT_EQ(m.size, c.raw.size());
    c.check(m);
}

// A message the plain reading takes reads as the MIME tree reading reads it.
TEST_P(MailCaseTest, ReadsAlikeWhicheverReadingTakesIt)
{
    const MailCase& c = MailCases()[GetParam()];
    SCOPED_TRACE(c.name);
    // Both calls get the same bytes; the second one forces the MIME tree reading. A row that reads
    // differently in the two fails here even if its own check passes.
    MailTesting::ExpectSameMessage(ParseMessage(c.raw),
                                   detail::ParseMessage(c.raw, detail::MessageReading::MimeTreeOnly));
}

// Range leaves out its end value, so the indexes run from 0 to size - 1. The cast gives both ends
// the type int, as the fixture's parameter has.
INSTANTIATE_TEST_SUITE_P(RealWorldMail, MailCaseTest,
                         ::testing::Range(0, static_cast<int>(MailCases().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // googletest wants unique test names made of letters, digits and
                             // underscores, while the row names hold spaces and punctuation. The
                             // index is passed along with the name.
                             return MailTesting::CaseName(info.param, MailCases()[info.param].name);
                         });

}  // namespace

namespace {

// Mail nested past the walk's depth keeps its deep sections whole as an attachment, and parsing it
// needs little stack: it is parsed here on a thread with a small one.
TEST(MailParseNesting, DeepSectionsAreKeptWholeWithoutDeepRecursion)
{
    struct Case
    {
        int levels;
        bool split;  // the text is found as the body, not in an attachment
    };
    // 100 and 101 sit on either side of the depth limit. The two large values are there for the
    // stack: at 20000 levels, 1 MiB leaves about 52 bytes per level, too little for a function
    // that calls itself once for each.
    for (const Case& c : {Case{100, true}, Case{101, false}, Case{1500, false}, Case{20000, false}}) {
        SCOPED_TRACE(c.levels);
        const QByteArray raw = NestedMultiparts(c.levels);
        // The thread writes into this variable by reference, and reads raw the same way. Both are
        // declared before the thread object and so outlive it.
        ParsedMessage m;
        std::unique_ptr<QThread> thread(QThread::create([&] { m = ParseMessage(raw); }));
        // The stack size has to be set before start(); it has no effect on a thread that is
        // already running.
        thread->setStackSize(1024 * 1024);
        thread->start();
        // The message may be read here only once the thread has finished. The limit is 120000 ms,
        // two minutes, so a parse that takes far too long fails the test instead of hanging it.
        ASSERT_TRUE(thread->wait(120000));
        EXPECT_EQ(m.subject, "Nested");
        if (c.split) {
            EXPECT_EQ(m.body, "innermost text");
            EXPECT_TRUE(m.attachments.isEmpty());
            continue;
        }
        // The only text lies below the limit and is not searched for, so no body is found.
        EXPECT_TRUE(m.body.isEmpty());
        // Everything below the limit becomes a single attachment, however many levels remain: one
        // for 101 as for 20000.
        ASSERT_EQ(m.attachments.size(), 1);
        EXPECT_EQ(m.attachments[0].mimeType, "multipart/mixed");
        // A section without a name is numbered like the image in the nested case, but with .eml as
        // its extension.
        EXPECT_EQ(m.attachments[0].fileName, "attachment1.eml");
        EXPECT_TRUE(m.attachments[0].data.contains("innermost text"));
        // The section keeps its own header lines, among them the Content-Type that a multipart
        // needs to name its boundary.
        EXPECT_TRUE(m.attachments[0].data.startsWith("Content-Type: multipart/mixed"));
        EXPECT_TRUE(HasWarning(m, "nested more than 100 levels"));
    }
}

}  // namespace
