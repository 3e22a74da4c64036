/*
 * Builds messages in memory, turns them into wire bytes with ComposeRfc822 and mostly reads those
 * bytes back with ParseMessage, so that what comes out can be compared with what went in. The
 * helpers at the top supply the input: repeatable noise for attachments, one message rich in
 * awkward values and, further down, a short one whose texts the caller picks. Table-driven tests
 * then push single fields to their limits: long lines, long header words and addresses outside
 * ASCII. The tests share no state, and the last one also puts a time limit on composing and
 * parsing.
 */
#include "platform/mail/MailImport.h"

#include "platform/err/Err.h"
#include "platform/mail/MailTesting_test.h"
#include "testing/QtPrinters.h"
#include "testing/StrictMail.h"

#include <QElapsedTimer>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <iostream>

using namespace Outlook;
using MailTesting::Crlf;

namespace {

// Bytes that compress badly and cover every byte value.
QByteArray NoiseBytes(qsizetype size, quint32 seed)
{
    // The array starts with undefined contents, which is fine because the loop writes each byte
    // before the array is returned.
    QByteArray data(size, Qt::Uninitialized);
    quint32 x = seed;
    for (qsizetype i = 0; i < size; ++i) {
        // Unsigned arithmetic wraps at 32 bits, so a seed gives the same bytes on each run. Seed 7
        // first gives 7 * 1664525 + 1013904223 = 1025555898.
        x = x * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // cycles. For 1025555898 it is 61.
        data[i] = static_cast<char>(x >> 24);
    }
    return data;
}

// The fields hold text that is easily damaged on the way, so a changed value here can quietly
// weaken the round-trip test. That test also relies on the order of the attachments.
ParsedMessage SampleOutgoing()
{
    ParsedMessage m;
    m.subject = QString::fromUtf8("Grüße – the quarterly report for März, with a subject long "
                                  "enough to be folded over several header lines ✓");
    // The comma would split an unquoted display name into two addresses, and the umlauts need
    // encoding as well.
    m.sender = {QString::fromUtf8("Berg, Anna-Lena Größ"), "anna@example.org"};
    m.to = {{"Bo Lind", "bo@example.net"}, {QString(), "carla@example.com"}};
    m.cc = {{QString::fromUtf8("Renée \"Quote\" Dahl"), "renee@example.fr"}};
    m.bcc = {{"Hidden", "hidden@example.org"}};
    m.replyTo = {{"Replies", "replies@example.org"}};
    // In UTC this moment is already 1 March, 06:59:58, so a dropped offset changes the day and not
    // just the hour.
    m.sentOn = QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58), QTimeZone(-7 * 3600));
    // Holds spaces before a line break and a line with a lone dot, both of which mail transport
    // can alter, next to characters outside ASCII.
    m.body = QString::fromUtf8("Hello Bo,\r\n\r\nFrom here on: 12,50 € and naïve text.\r\n"
                               "A line with trailing spaces   \r\n.\r\nEnd\r\n");
    m.htmlBody = QString::fromUtf8("<html><body><p>Hello <b>Bo</b> 12,50 €</p>"
                                   "<img src=\"cid:logo@example.org\"></body></html>\r\n");
    m.importance = 2;
    m.readReceiptRequested = true;
    m.messageId = "<report.2024@example.org>";
    ParsedAttachment pdf;
    pdf.fileName = QString::fromUtf8("Bericht März.pdf");
    pdf.mimeType = "application/pdf";
    pdf.data = NoiseBytes(10000, 7);
    ParsedAttachment logo;
    logo.fileName = "logo.png";
    logo.mimeType = "image/png";
    // The length is given because the data holds zero bytes: without it the array would end at the
    // first one, after 8 of the 11 bytes.
    logo.data = QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 11);
    // Matches the cid: address in the HTML body above, which ties the image to the HTML.
    logo.contentId = "logo@example.org";
    logo.inlinePart = true;
    ParsedAttachment text;
    text.fileName = "notes.txt";
    text.mimeType = "text/plain";
    // Mixes a lone LF, a CRLF and a lone CR. An attachment must come back byte for byte, so
    // tidying line ends as for body text would fail the comparison.
    text.data = "bare\nLF\r\nand CRLF\r";
    ParsedAttachment forwarded;
    forwarded.fileName = QString::fromUtf8("Weitergeleitet – Ä.eml");
    forwarded.mimeType = "message/rfc822";
    // The last literal is split after \xb6 because a hex escape takes in all hex digits that
    // follow, and the d of "dy" is one.
    forwarded.data = Crlf("From: Old Sender <old@example.com>\n"
                          "Subject: =?UTF-8?Q?Fr=C3=BCher?=\n"
                          "Content-Type: text/plain; charset=utf-8\n"
                          "Content-Transfer-Encoding: 8bit\n"
                          "\n"
                          "Inner b\xc3\xb6" "dy\n");
    m.attachments = {pdf, logo, text, forwarded};
    return m;
}

void ExpectSameAddresses(const QList<ParsedAddress>& a, const QList<ParsedAddress>& b)
{
    // Guards the indexing below. A failed ASSERT leaves this helper but not the calling test,
    // which goes on with its next check.
    ASSERT_EQ(a.size(), b.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].name, b[i].name);
        EXPECT_EQ(a[i].address, b[i].address);
    }
}

TEST(ComposeRfc822, RoundTripsThroughTheParser)
{
    const ParsedMessage out = SampleOutgoing();
    const QByteArray wire = ComposeRfc822(out);
    StrictMail::Expect(wire);

    // A correct message for the wire: 7-bit, CRLF only, short lines.
    for (qsizetype i = 0; i < wire.size(); ++i) {
        // Without the cast, a signed char of 0x80 or more would be negative and pass the
        // comparison.
        ASSERT_LT(static_cast<unsigned char>(wire[i]), 0x80) << "8-bit byte at " << i;
        if (wire[i] == '\n') {
            ASSERT_TRUE(i > 0 && wire[i - 1] == '\r') << "bare LF at " << i;
        }
    }
    // Splitting at LF leaves the CR on each line, so 999 stands for the 998 characters mail allows
    // plus that CR.
    for (const QByteArray& line : wire.split('\n'))
        EXPECT_LE(line.size(), 999);
    EXPECT_TRUE(wire.contains("MIME-Version: 1.0\r\n"));
    EXPECT_TRUE(wire.contains("multipart/alternative"));
    EXPECT_TRUE(wire.contains("multipart/related"));
    EXPECT_TRUE(wire.contains("Date: Thu, 29 Feb 2024 23:59:58 -0700\r\n"));

    const ParsedMessage in = ParseMessage(wire);
    EXPECT_TRUE(in.warnings.isEmpty()) << in.warnings.join("; ").toStdString();
    EXPECT_EQ(in.subject, out.subject);
    EXPECT_EQ(in.sender.name, out.sender.name);
    EXPECT_EQ(in.sender.address, out.sender.address);
    ExpectSameAddresses(in.to, out.to);
    ExpectSameAddresses(in.cc, out.cc);
    ExpectSameAddresses(in.bcc, out.bcc);
    ExpectSameAddresses(in.replyTo, out.replyTo);
    EXPECT_EQ(in.sentOn, out.sentOn);
    // QDateTime compares moments, so the check above would also pass for the same time in another
    // zone. The offset needs its own check.
    EXPECT_EQ(in.sentOn.offsetFromUtc(), -7 * 3600);
    EXPECT_EQ(in.body, out.body);
    EXPECT_EQ(in.htmlBody, out.htmlBody);
    EXPECT_EQ(in.importance, 2);
    EXPECT_TRUE(in.readReceiptRequested);
    EXPECT_EQ(in.messageId, out.messageId);
    // Must stop the test on failure, since the checks below index up to the fourth attachment.
    ASSERT_EQ(in.attachments.size(), 4);
    // The inline image travels with the HTML, so it comes back first.
    const ParsedAttachment& logo = in.attachments[0];
    EXPECT_EQ(logo.fileName, "logo.png");
    EXPECT_EQ(logo.contentId, "logo@example.org");
    EXPECT_TRUE(logo.inlinePart);
    EXPECT_EQ(logo.data, out.attachments[1].data);
    // With the logo moved to the front, the others keep their order: the PDF, first when composed,
    // is now second.
    EXPECT_EQ(in.attachments[1].fileName, out.attachments[0].fileName);
    EXPECT_EQ(in.attachments[1].mimeType, "application/pdf");
    EXPECT_EQ(in.attachments[1].data, out.attachments[0].data);
    EXPECT_FALSE(in.attachments[1].inlinePart);
    EXPECT_EQ(in.attachments[2].data, out.attachments[2].data);
    EXPECT_EQ(in.attachments[2].mimeType, "text/plain");
    EXPECT_EQ(in.attachments[3].mimeType, "message/rfc822");
    EXPECT_EQ(in.attachments[3].fileName, out.attachments[3].fileName);
    // The forwarded message is parsed in its own right, which shows that its headers and 8-bit
    // body survived as an attachment.
    const ParsedMessage inner = ParseMessage(in.attachments[3].data);
    EXPECT_EQ(inner.subject, QString::fromUtf8("Früher"));
    EXPECT_EQ(inner.sender.address, "old@example.com");
    EXPECT_EQ(inner.body, QString::fromUtf8("Inner bödy\r\n"));
}

TEST(ComposeRfc822, FillsInWhatTheMessageLacks)
{
    ParsedMessage html;
    html.htmlBody = "<p>Only <i>HTML</i></p>";
    html.importance = 0;
    // A mail date has whole seconds, so a message composed at 10:00:00.9 reads back as 10:00:00.
    // The second of slack keeps that from counting as too early.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const QByteArray wire = ComposeRfc822(html);
    const ParsedMessage in = ParseMessage(wire);
    // No plain body was set, so this text is derived from the HTML with its tags removed.
    EXPECT_EQ(in.body, "Only HTML");
    EXPECT_EQ(in.htmlBody, "<p>Only <i>HTML</i></p>");
    EXPECT_TRUE(in.messageId.startsWith('<') && in.messageId.endsWith('>'));
    EXPECT_GE(in.sentOn, before);
    EXPECT_LE(in.sentOn, QDateTime::currentDateTime().addSecs(1));
    EXPECT_EQ(in.importance, 0);
    EXPECT_TRUE(in.attachments.isEmpty());

    ParsedMessage plain;
    plain.body = "just text";
    plain.sender = {QString(), "me@example.org"};
    const ParsedMessage back = ParseMessage(ComposeRfc822(plain));
    EXPECT_EQ(back.body, "just text");
    EXPECT_TRUE(back.htmlBody.isEmpty());
    // With no ID given, the one filled in ends in the domain of the sender's address. The HTML
    // message above has no sender, so there just the angle brackets are checked.
    EXPECT_TRUE(back.messageId.endsWith("@example.org>"));
    EXPECT_FALSE(ComposeRfc822(plain).contains("multipart"));
}

// A message of the given texts from and to plain addresses.
ParsedMessage Outgoing(const QString& subject, const QString& body, const QString& htmlBody = {})
{
    ParsedMessage m;
    m.subject = subject;
    m.sender = {"Anna", "anna@example.org"};
    m.to = {{"Bo", "bo@example.net"}};
    m.sentOn = QDateTime(QDate(2024, 3, 1), QTime(9, 0), QTimeZone(3600));
    m.messageId = "<long.lines@example.org>";
    m.body = body;
    m.htmlBody = htmlBody;
    return m;
}

TEST(ComposeRfc822, LinesLongerThanMailAllowsAreEncodedAndReadBackWhole)
{
    // One character over the limit of 998, which does not count the line break, so this is the
    // shortest line that has to be encoded.
    const QString ascii999(999, u'a');
    const QString ascii5000(5000, u'b');
    // Also 999 characters, but 1000 bytes in UTF-8, since the last one takes two.
    const QString eightBit999 = QString(998, u'c') + QString::fromUtf8("é");
    const QString eightBit5000 = QString::fromUtf8("ü").repeated(5000);
    const struct
    {
        const char* name;
        QString body;
        QString htmlBody;
    } cases[] = {
        {"999 ASCII characters and a line break", ascii999 + "\r\n", {}},
        {"5,000 ASCII characters between CRLF lines", "first\r\n" + ascii5000 + "\r\nlast\r\n", {}},
        {"999 ASCII characters without a final line break", ascii999, {}},
        {"5,000 ASCII characters without a final line break", "first\r\n" + ascii5000, {}},
        {"999 characters, one of them 8-bit, and a line break", eightBit999 + "\r\n", {}},
        {"5,000 8-bit characters between CRLF lines", "first\r\n" + eightBit5000 + "\r\nlast\r\n", {}},
        {"5,000 8-bit characters without a final line break", eightBit5000, {}},
        {"an HTML line of 5,000 characters", "short\r\n", "<p>" + ascii5000 + "</p>\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedMessage out = Outgoing("Long lines", c.body, c.htmlBody);
        const QByteArray wire = ComposeRfc822(out);
        StrictMail::Expect(wire);
        const ParsedMessage in = ParseMessage(wire);
        // Compares the whole text, so a line break added to a body that ends without one fails as
        // much as a lost or split line.
        EXPECT_EQ(in.body, out.body);
        EXPECT_EQ(in.htmlBody, out.htmlBody);
    }
}

TEST(ComposeRfc822, LongTextWithoutSpacesGoesInEncodedWordsMailAllows)
{
    const QString japanese = QString::fromUtf8("日本語の件名はとても長いです。").repeated(25);
    // The sentence has 15 characters, 25 times over. A mismatch would mean the source text was not
    // read as UTF-8, and the cases below would test something else.
    ASSERT_EQ(japanese.size(), 375);
    // White space between neighbouring encoded words is dropped on reading, so the mixed Latin-1
    // case shows whether its real spaces survive. An emoji is two UTF-16 units and four UTF-8
    // bytes, which must not be divided between two words.
    const struct
    {
        const char* name;
        QString subject;
        QString toName;
    } cases[] = {
        {"375 Japanese characters", japanese, "Bo"},
        {"1,200 X", QString(1200, u'X'), "Bo"},
        {"a forward's prefix before Japanese", "FW: " + japanese, "Bo"},
        {"Latin-1 words beside a long word", QString::fromUtf8("Grüße ") + QString(300, u'y') + QString::fromUtf8(" und Käse"), "Bo"},
        {"a long Japanese display name", "Hello", japanese.left(120)},
        {"four-byte characters", QString::fromUtf8("😀").repeated(60), QString::fromUtf8("😀").repeated(40)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParsedMessage out = Outgoing(c.subject, "text\r\n");
        out.to = {{c.toName, "bo@example.net"}};
        const QByteArray wire = ComposeRfc822(out);
        StrictMail::Expect(wire);
        const ParsedMessage in = ParseMessage(wire);
        EXPECT_EQ(in.subject, out.subject);
        ASSERT_EQ(in.to.size(), 1);
        EXPECT_EQ(in.to[0].name, c.toName);
    }
}

TEST(ComposeRfc822, AnAddressWhoseLocalPartIsNotAsciiIsNotComposed)
{
    // A domain can be written in ASCII as an xn-- name, but the part before the @ has no such
    // form. Hence three cases expect a refusal and the last expects a message.
    const struct
    {
        const char* name;
        QList<ParsedAddress> to;
        ParsedAddress sender;
        QString refused;  // the address the error names; empty when the message is written
    } cases[] = {
        {"a recipient", {{QString(), QString::fromUtf8("jürgen@exämple.org")}}, {"Anna", "anna@example.org"},
         QString::fromUtf8("jürgen@exämple.org")},
        {"the second recipient", {{"Bo", "bo@example.net"}, {QString::fromUtf8("Jürgen"), QString::fromUtf8("jürgen@example.org")}},
         {"Anna", "anna@example.org"}, QString::fromUtf8("jürgen@example.org")},
        {"the sender", {{"Bo", "bo@example.net"}}, {"Anna", QString::fromUtf8("änna@example.org")},
         QString::fromUtf8("änna@example.org")},
        {"only the domain, which has an ASCII form", {{QString::fromUtf8("Jürgen"), QString::fromUtf8("juergen@exämple.org")}},
         {"Anna", "anna@example.org"}, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParsedMessage out = Outgoing("Hello", "text\r\n");
        out.to = c.to;
        out.sender = c.sender;
        // Opened before the call whose outcome it reports, and new for each case, so one case's
        // error is not read as the next one's.
        Err::Attempt attempt;
        const QByteArray wire = ComposeRfc822(out);
        if (c.refused.isEmpty()) {
            EXPECT_TRUE(attempt.Succeeded()) << attempt.Current().description.toStdString();
            StrictMail::Expect(wire);
            // The wire carries the ASCII form of the domain, while the parser gives back the
            // readable one.
            EXPECT_TRUE(wire.contains("<juergen@xn--exmple-cua.org>"));
            EXPECT_EQ(ParseMessage(wire).to.value(0).address, QString::fromUtf8("juergen@exämple.org"));
        } else {
            // A refusal yields no bytes at all, even when just the second recipient is at fault.
            EXPECT_TRUE(wire.isEmpty());
            ASSERT_TRUE(attempt.Failed());
            EXPECT_TRUE(attempt.Current().description.contains(c.refused)) << attempt.Current().description.toStdString();
        }
    }
}

TEST(MailImport, FiftyMegabyteAttachmentIsQuick)
{
    ParsedMessage out;
    out.subject = "Big";
    out.sender = {"Anna", "anna@example.org"};
    out.to = {{"Bo", "bo@example.net"}};
    out.body = "See attachment.";
    ParsedAttachment big;
    big.fileName = "big.bin";
    big.mimeType = "application/octet-stream";
    big.data = NoiseBytes(50 * 1024 * 1024, 42);
    out.attachments = {big};

    QElapsedTimer timer;
    timer.start();
    const QByteArray wire = ComposeRfc822(out);
    // restart() returns the time so far and begins again from zero, so the parse time does not
    // include composing.
    const qint64 composeMs = timer.restart();
    const ParsedMessage in = ParseMessage(wire);
    const qint64 parseMs = timer.elapsed();
    std::cout << "compose " << composeMs << " ms, parse " << parseMs << " ms for "
              << wire.size() / (1024 * 1024) << " MB\n";

    // Base64 writes 4 characters for 3 bytes, so 52,428,800 bytes become about 69.9 million, and
    // line breaks and headers come on top.
    EXPECT_GT(wire.size(), big.data.size() * 4 / 3);
    EXPECT_EQ(in.size, wire.size());
    ASSERT_EQ(in.attachments.size(), 1);
    // Compared inside EXPECT_TRUE so that a failure does not print two arrays of 50 MB.
    EXPECT_TRUE(in.attachments[0].data == big.data);
    EXPECT_EQ(in.body, "See attachment.");
    EXPECT_LT(parseMs, 5000);
    EXPECT_LT(composeMs, 5000);
}

}  // namespace
