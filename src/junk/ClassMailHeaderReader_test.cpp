/*
 * Exercises the header reader through its public methods: parsing and lookup, address and
 * recipient answers, the IP trail, cutting the headers out of a message, the address pattern, and
 * running time on large input. Three tests share kBlock, whose lines each bring in a parsing case,
 * and the table-driven tests label failures with the case's own text. Readers are built fresh in
 * each test, since a reader keeps its table and last message between calls.
 */
#include "junk/ClassMailHeaderReader.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include "testing/QtPrinters.h"

namespace {

// The tab-led line folds into the second "Received" and its version number looks like an IPv4
// address. "X-Note" has no blank after its colon, so it becomes part of "Subject".
const QString kBlock = QStringLiteral(
    "From sender@example.test Mon Jan 1 00:00:00 2024\r\n"  // an envelope line: dropped
    "Received: from relay (relay [10.0.0.1]) by mx\r\n"
    "Received: from origin (origin [192.0.2.7])\r\n"
    "\tby relay with version 1.2.3.4567\r\n"
    "From: \"Ann Example\" <Ann@Example.TEST>\r\n"
    "To: bob@example.test, <Carol@Example.test>\r\n"
    "Cc: DAN@EXAMPLE.TEST, eve@example.test\r\n"
    "Subject: Hello\r\n"
    "X-Note:no-blank-after-colon\r\n"
    "X-Spam-Score: 7.5");

TEST(ClassMailHeaderReader, HeaderValues)
{
    ClassMailHeaderReader r;
    r.setMailHeaders(kBlock);
    struct Case
    {
        QString name;
        QString value;
    };
    // Expected values begin with a blank because the parser keeps all that follows the colon.
    const Case cases[] = {
        // A line without a blank after its colon continues the header before it.
        {QStringLiteral("subject"), QStringLiteral(" Hello\r\nX-Note:no-blank-after-colon")},
        {QStringLiteral("SUBJECT:"), QStringLiteral(" Hello\r\nX-Note:no-blank-after-colon")},
        {QStringLiteral("x-spam-score"), QStringLiteral(" 7.5")},
        {QStringLiteral("x-note"), QString()},
        {QStringLiteral("cc"), QStringLiteral(" DAN@EXAMPLE.TEST, eve@example.test")},
        {QStringLiteral("received"),
         QStringLiteral(" from relay (relay [10.0.0.1]) by mx\r\n from origin (origin [192.0.2.7])\r\n\tby relay with version 1.2.3.4567")},
        {QStringLiteral("from sender@example.test mon jan 1 00"), QString()},
        {QStringLiteral("missing"), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(r.HeaderItem(c.name), c.value) << c.name.toStdString();
    // Two blanks: one from the ": " that is put in, one kept in the value.
    EXPECT_EQ(r.MailHeadersArray().last(), QStringLiteral("x-spam-score:  7.5"));
    // Received, from, to, cc, subject and x-spam-score: the two "Received" lines share an entry
    // and "X-Note" has none.
    EXPECT_EQ(r.MailHeadersArray().size(), 6);
    // A name takes its place in the order when its value was last written.
    EXPECT_TRUE(r.MailHeadersArray().first().startsWith(QStringLiteral("received: ")));
}

TEST(ClassMailHeaderReader, AddressesAndRecipients)
{
    ClassMailHeaderReader r;
    // Before a block is assigned the answers are empty, not errors.
    EXPECT_EQ(r.FromSMTPAddress(), QString());
    EXPECT_EQ(r.NumberOfRecipients(), 0);
    EXPECT_EQ(r.IPTrail(), QStringLiteral("No IP trail found"));
    r.setMailHeaders(kBlock);
    // Taken from the brackets, so the letter case survives, unlike the pattern's results for cc
    // below.
    EXPECT_EQ(r.from(), QStringLiteral("Ann@Example.TEST"));
    EXPECT_EQ(r.MailTo(), QStringLiteral("Carol@Example.test"));  // brackets win when there are any
    EXPECT_EQ(r.cc(), QStringLiteral("dan@example.test\r\neve@example.test"));
    // One bracketed address in "To" and two in "Cc".
    EXPECT_EQ(r.NumberOfRecipients(), 3);
    EXPECT_EQ(r.ReadEmailAddressHeader(QStringLiteral("cc")), r.cc());
    // The name is looked up as given and the table holds lower-case names, so "Cc" finds nothing
    // where HeaderItem would.
    EXPECT_EQ(r.ReadEmailAddressHeader(QStringLiteral("Cc")), QString());

    // A block with bare LF line ends, without brackets. "To" holds no "@", so it yields no address
    // and the count comes from "Cc" alone.
    r.setMailHeaders(QStringLiteral("From: SENDER@EXAMPLE.TEST\nTo: undisclosed recipients\nCc: a@x.test; b@y.test"));
    EXPECT_EQ(r.from(), QStringLiteral("sender@example.test"));
    EXPECT_EQ(r.MailTo(), QString());
    EXPECT_EQ(r.NumberOfRecipients(), 2);
}

TEST(ClassMailHeaderReader, ReceivedAddresses)
{
    ClassMailHeaderReader r;
    r.setMailHeaders(kBlock);
    // The version number's first three digits of its last part read as an address.
    EXPECT_EQ(r.FirstReceivedFromIP(), QStringLiteral("1.2.3.456"));
    EXPECT_EQ(r.IPHopCount(), 3);
    EXPECT_EQ(r.IPTrail(), QStringLiteral("(Source)1.2.3.456 -> 192.0.2.7 -> 10.0.0.1"));
    r.setMailHeaders(QStringLiteral("Received: from a [10.0.0.1]\nReceived: from b [192.0.2.7] via 10.0.0.1"));
    EXPECT_EQ(r.FirstReceivedFromIP(), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(r.IPHopCount(), 2);
    EXPECT_EQ(r.IPTrail(), QStringLiteral("(Source)192.0.2.7 -> 10.0.0.1"));
}

TEST(ClassMailHeaderReader, HeaderBlockOfAMessage)
{
    struct Case
    {
        const char* what;
        QString message;
        QString subject;
    };
    // The bodies repeat "Subject: " so that a missed cut would show: the first case would then
    // read " a\r\n\r\n body".
    const Case cases[] = {
        {"CR LF", QStringLiteral("Subject: a\r\n\r\nSubject: body"), QStringLiteral(" a")},
        {"bare LF", QStringLiteral("Subject: a\n\nSubject: body"), QStringLiteral(" a")},
        {"no empty line", QStringLiteral("Subject: a\r\nTo: b"), QString()},
        {"lone CR never splits", QStringLiteral("Subject: a\rTo: b@c.test\n\nbody"), QStringLiteral(" a\rTo: b@c.test")},
        {"NUL inside", QStringLiteral("Subject: a") + QChar(0) + QStringLiteral("b\n\n"), QStringLiteral(" a") + QChar(0) + QStringLiteral("b")},
    };
    for (const Case& c : cases) {
        // A new reader per case keeps an earlier table from answering for this one.
        ClassMailHeaderReader r;
        r.setMail(c.message);
        EXPECT_EQ(r.HeaderItem(QStringLiteral("subject")), c.subject) << c.what;
    }
    // Empty lines after the last header continue it; the same text again parses nothing.
    ClassMailHeaderReader r;
    // Set directly, the block is not cut at its empty line; splitting leaves two empty lines, each
    // adding a CR LF.
    r.setMailHeaders(QStringLiteral("Subject: a\r\n\r\n"));
    EXPECT_EQ(r.HeaderItem(QStringLiteral("subject")), QStringLiteral(" a\r\n\r\n"));
    r.setMail(QStringLiteral("Subject: x\n\n"));
    r.setMailHeaders(QStringLiteral("Subject: y"));
    // Equal to the last message, so it returns early and the "y" set in between remains.
    r.setMail(QStringLiteral("Subject: x\n\n"));
    EXPECT_EQ(r.HeaderItem(QStringLiteral("subject")), QStringLiteral(" y"));
}

TEST(ClassMailHeaderReader, AddressPatternMatches)
{
    struct Case
    {
        QString text;
        QStringList addresses;
        QStringList domains;
    };
    // Covers dotted local parts, missing or dotless domains, a double dot, two addresses run
    // together, an "@" with no local part, and a trailing dot that stays outside the match. Letter
    // case is kept, as only ExtractEmailAddresses lowers it.
    const Case cases[] = {
        {QStringLiteral("mail a.b@c.example.test now"), {QStringLiteral("a.b@c.example.test")}, {QStringLiteral("c.example.test")}},
        {QStringLiteral("x@ y@z"), {QStringLiteral("x@"), QStringLiteral("y@")}, {QString(), QString()}},
        {QStringLiteral("a..b@c.test"), {QStringLiteral("b@c.test")}, {QStringLiteral("c.test")}},
        {QStringLiteral("a@b.com_x@c.com"), {QStringLiteral("a@b.com"), QStringLiteral("_x@c.com")}, {QStringLiteral("b.com"), QStringLiteral("c.com")}},
        {QStringLiteral(".@@"), {}, {}},
        {QStringLiteral("O'Neil+tag@Example-1.TEST."), {QStringLiteral("O'Neil+tag@Example-1.TEST")}, {QStringLiteral("Example-1.TEST")}},
    };
    for (const Case& c : cases) {
        // Collected in two lists, so a wrong domain is reported apart from a wrong address.
        QStringList addresses;
        QStringList domains;
        for (const auto& m : ClassMailHeaderReader::FindAddresses(c.text)) {
            addresses << m.address;
            domains << m.domain;
        }
        EXPECT_EQ(addresses, c.addresses) << c.text.toStdString();
        EXPECT_EQ(domains, c.domains) << c.text.toStdString();
    }
}

TEST(ClassMailHeaderReader, LargeInputsStayFast)
{
    QElapsedTimer timer;
    timer.start();
    // A million letters without an "@" end the search at once.
    EXPECT_TRUE(ClassMailHeaderReader::FindAddresses(QString(1 << 20, QLatin1Char('a'))).isEmpty());
    // Each "a@" is a match of its own, since the "a" after it has no dot to make it a domain. This
    // puts 262,144 matches in one text.
    const QString ats = QStringLiteral("a@").repeated(1 << 18);
    EXPECT_EQ(ClassMailHeaderReader::FindAddresses(ats).size(), 1 << 18);
    QString block;
    for (int i = 0; i < 10000; ++i)
        block += QStringLiteral("Received: from h%1 [10.0.%2.%3]\r\n").arg(i).arg(i / 256).arg(i % 256);
    ClassMailHeaderReader r;
    r.setMailHeaders(block);
    EXPECT_EQ(r.IPHopCount(), 10000);
    EXPECT_EQ(r.FirstReceivedFromIP(), QStringLiteral("10.0.39.15"));
    // Linear work takes a second or two even under the sanitizers; a quadratic scan of these inputs
    // would take hours.
    EXPECT_LT(timer.elapsed(), 60000);
}

}  // namespace
