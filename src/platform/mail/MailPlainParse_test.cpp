/*
 * Parses the same mail bytes twice, once with the plain reading allowed and once with the MIME
 * tree reading forced, and demands the same ParsedMessage from both. Two hand-written tables also
 * fix which reading has to take a given message, so a change in what the plain reading accepts
 * shows up even when the results agree. The random and carried-mail tests work the other way: they
 * pass over whatever the plain reading leaves, compare the rest, and finish with a minimum count
 * so that they cannot succeed by comparing nothing. Dates are checked one level lower, against
 * GMime's own date function. The random tests use fixed seeds, and all parsing goes through the
 * functions of Outlook::detail.
 */
#include "platform/mail/MailReading.h"

#include "platform/mail/MailTesting_test.h"
#include "platform/mail/MboxSplit.h"
#include "testing/SourceTree.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <random>

using namespace Outlook;
using MailTesting::Crlf;

namespace {

// One row of the edge table. The row's position matters as well as its content, because it is the
// test parameter and the leading number of the test's name.
struct PlainCase
{
    // Serves both as the trace text on a failure and, with punctuation and spaces turned into
    // underscores, as the tail of the test's name.
    const char* name;
    // The exact bytes handed to the parser, with no line-end conversion unless the row calls
    // Crlf(). A QByteArray can carry a NUL, but building one from a string literal stops at the
    // first NUL, which is why the NUL row splices in QByteArray(1, '\0') between two literals.
    QByteArray raw;
    bool plain;  // the plain reading takes it (else the MIME tree reading does)
};

// Gives a row a From field that the plain reading takes, so that its verdict rests on the field or
// body under test. It has to stay defined above PlainCases(), which reads it when the list is
// built. Rows that start with kFrom must not add a second From, as a repeated field decides the
// outcome by itself.
const QByteArray kFrom = "From: Sender 7 <sender7@example7.com>\n";

// Messages near the edge of what the plain reading takes, on both sides of it.
const QList<PlainCase>& PlainCases()
{
    // Built on the first call and kept for the whole run, so references to rows stay valid. A row
    // inserted in the middle renumbers the tests after it. Literals such as "\xC3\x9F" "e" are
    // split on purpose: a hex escape swallows every hex digit that follows, so "\x9Fe" would be
    // read as one oversized escape instead of the byte 9F and the letter e. Many rows come in near
    // pairs, for example a group without members (true) and one with a member (false), which pin
    // the border from both sides.
    static const QList<PlainCase> cases = {
        {"the benchmark's message",
         Crlf("From: Sender 7 <sender7@example7.com>\nTo: Bench User <me@home.org>\n"
              "Subject: Message 7\nDate: Mon, 1 Jan 2024 10:00:07 +0000\n"
              "Message-ID: <m7@example7.com>\n\nShort body of message 7.\n"),
         true},
        {"bare line ends, folds with tabs, hops, priorities and a receipt",
         "Received: from a.example by b.example; Tue, 2 Jan 2024 08:00:00 +0100\n"
         "Received: from c.example by a.example;\n\tTue, 2 Jan 2024 07:59:00 +0100\n" +
             kFrom +
             "Subject:   Folded\n\t  over  two lines  \nX-Priority: 1 (Highest)\n"
             "Importance: low\nDisposition-Notification-To: <sender7@example7.com>\n"
             "Date: Tue,\n 2 Jan 2024 08:00:01 +0100\n\nbody\n\n\n",
         true},
        {"addresses of every kind",
         "From: \"Berg, Anna \\\"A\\\"\" <anna@example.org>\n"
         "To: Team: bo@example.net, carla@example.com;, dora@example.com (Dora D)\n"
         "Cc: postmaster, <eve@example.com>\nBcc: frank@xn--bcher-kva.example\n"
         "Reply-To: replies@example.org\nSender: sender@example.org\n\ntext\n",
         false},
        {"plain addresses read without GMime's address reader",
         "From: J. R. O'Brien-Smith <j.r+news@Mail.Example-1.org>\n"
         "To: a@b.c, <x@y.z>,Name<n@m.o>,  \"  Dahl, Dora  \"  <d@e.f>, \"\" <e@f.g>, A  B <a_b@c.d>\n"
         "Cc: under_score <u@s.example>, a.. b <a@b.c>, - <a@b.c>, St. <s@t.u>\n\ntext\n",
         true},
        {"quoted names of any printable text, names and local parts of atom characters",
         "From: \"'ilug@linux.ie'\" <ilug@linux.ie>\nSender: \"Everhart, Glenn (FUSA)\" <g@f.example>\n"
         "To: \"M&O <Marketing>?\" <m&o@insurancemail.net>, CNET Shopper <Online#3.20211.ca-bl_R~{x}|y@news.example>\n"
         "Cc: Flatware or Road Kill? <FoRK@xent.com>, forkit! <f@x.example>, dELiA*s <d@i.example>,\n"
         " Forteana /Alternate Orphan/ <z@y.example>, a$b%c^d`e=f <a@b.c>, \"  spaced   out  \" <s@o.example>\n"
         "Bcc: odd!#$%&'*+/?=^`{|}~@chars.example (Rob!* O'Neil)\n\ntext\n",
         true},
        {"groups without members",
         "From: a@b.c\nTo: undisclosed-recipients:;\nCc: Undisclosed recipient: ;\nBcc: x!y:  ;\n\ntext\n", true},
        {"a group with members", "From: a@b.c\nTo: Team: a@b.c;\n\ntext\n", false},
        {"a group beside an address", "From: a@b.c\nTo: a@b.c, list:;\n\ntext\n", false},
        {"names in comments after the addresses",
         "From: harley@argote.ch (Robert Harley)\nTo: a@b.c (  Two  Spaces ), d@e.f (), g@h.i(Tight)\n"
         "Cc: j.k@l.m (O'Brien-Smith Jr.)\n\ntext\n",
         true},
        {"comments GMime's reader reads otherwise",
         "From: a@b.c (x (y) z)\nTo: <a@b.c> (Name)\nCc: a@b.c (Berg, Anna), a@b.c (\"q\")\n\ntext\n", false},
        {"no From, a Sender", "Sender: Desk <desk@example.org>\nSubject: s\n\ntext\n", true},
        {"an unreadable Date and an odd identifier, both folded",
         kFrom + "Date: yesterday\n\tafter lunch\nMessage-ID:   no brackets\n here  \n\nx\n", true},
        {"trace fields of several deliveries",
         "Return-Path: <a@b.c>\nDelivered-To: me@home.org\nReceived: from a.example by b.example\n"
         "Delivered-To: list@example.org\nReturn-Path: <bounce@example.org>\n" +
             kFrom + "Delivered-To: me@home.org\nSubject: s\n\nx\n",
         true},
        {"an empty Subject and identifier", kFrom + "Subject:\nMessage-ID: <>\n\nx\n", true},
        {"an unreadable resent address", kFrom + "Resent-To: <<<\n\nx\n", true},
        {"utf-8 body", kFrom + "Content-Type: text/plain; charset=\"utf-8\"\n\n" + "gr\xC3\xBC\xC3\x9F" "e\n",
         true},
        {"latin-1 body in 8bit",
         kFrom + "Content-Type: Text/Plain; CHARSET=iso-8859-1\nContent-Transfer-Encoding: 8bit\n\n"
                 "gr\xFC\xDF" "e\n",
         true},
        {"parameters other than the charset",
         kFrom + "Content-Type: text/plain; encoding=utf-8;\n\tcharset=\"utf-8\"; X-Mac-Type=\"54455854\"\n\n"
                 "gr\xC3\xBC\xC3\x9F" "e\n",
         true},
        {"unknown charset", kFrom + "Content-Type: text/plain; charset=x-nonsense\n\nabc\xE9\n", true},
        {"undeclared 8-bit body without a final line end", kFrom + "\nna\xEFve \xE2\x82\xAC", true},
        {"a NUL in the body", kFrom + "\nbefore" + QByteArray(1, '\0') + "after\n", true},
        {"a body of one empty line", kFrom + "\n\n", true},

        {"empty address fields", kFrom + "To:\nCc:   \n\nx\n", true},
        {"address lists folded between addresses",
         kFrom + "To: a@b.c,\r\n\td@e.f ,\n  Dora Dahl <d@e.f>\nCc:\n u@s.example (Under Score)\n\nx\n", true},
        {"an empty From after a Sender", "Sender: Desk <desk@example.org>\nFrom:\n\nx\n", true},

        {"headers only", kFrom + "\n", false},
        {"a fold inside a quoted name", "From: \"Berg,\r\n Anna\" <anna@example.org>\n\nx\n", false},
        {"a fold inside a name", kFrom + "To: Dora\n  Dahl <d@e.f>\n\nx\n", false},
        {"a fold inside a comment", kFrom + "Cc: u@s.example (Under\n Score)\n\nx\n", false},
        {"a domain in punycode, in any case", kFrom + "To: a@Xn--bcher-kva.example\n\nx\n", false},
        {"a bare name that opens with a dot", kFrom + "To: .hh h....hh <a@b.c>\n\nx\n", false},
        {"an address list that does not end where it should",
         "From: news@example.org Type: text/html;(charset=gb2312\n\n<html>x</html>\n", false},
        {"no empty line after the headers", kFrom, false},
        {"a repeated Subject", kFrom + "Subject: one\nSubject: two\n\nx\n", false},
        {"repeated X- fields and MIME versions",
         kFrom + "X-Tag: 1\nMIME-Version: 1.0\nX-Priority: 2\nx-tag: 2\nMime-Version: 1.0\n\nx\n", true},
        {"a repeated priority", kFrom + "X-Priority: 1\nX-Priority: 5\n\nx\n", false},
        {"a repeated importance", kFrom + "X-MSMail-Priority: High\nX-MSMail-Priority: Low\n\nx\n", false},
        {"an encoded word", kFrom + "Subject: =?utf-8?q?gr=C3=BC=C3=9Fe?=\n\nx\n", false},
        {"8-bit header text", kFrom + "Subject: gr\xC3\xBC\xC3\x9F" "e\n\nx\n", false},
        {"a CR inside a line", kFrom + "Subject: a\rb\n\nx\n", false},
        {"a fold of white space only", kFrom + "Subject: a\n  \n\nx\n", false},
        {"a line without a colon", kFrom + "not a header\n\nx\n", false},
        {"a space before the colon", kFrom + "Subject : a\n\nx\n", false},
        {"HTML", kFrom + "Content-Type: text/html\n\n<p>x</p>\n", true},
        {"flowed text", kFrom + "Content-Type: text/plain; format=flowed\n\nx\n", true},
        {"flowed text with quotes", kFrom + "Content-Type: text/plain; format=flowed\n\nx \ny\n> q \n> r\n", true},
        {"flowed text with spaces deleted, its parameters after another",
         kFrom + "Content-Type: text/plain; charset=us-ascii; Format=\"Flowed\"; DelSp=yes\n\nx \ny\n", true},
        {"fixed text", kFrom + "Content-Type: text/plain; format=fixed; delsp=no\n\nx \ny\n", true},
        {"HTML with its charset in a meta element",
         kFrom + "Content-Type: text/html\n\n<html><head><meta http-equiv=\"Content-Type\" "
                 "content=\"text/html; charset=iso-8859-1\"></head><body><p>gr\xFC\xDF" "e</p>"
                 "<p>a <b>b</b></p></body></html>\n",
         true},
        {"HTML in its declared charset",
         kFrom + "Content-Type: text/html; charset=\"utf-8\"\n\n<p>gr\xC3\xBC\xC3\x9F" "e</p>\n", true},
        {"flowed HTML", kFrom + "Content-Type: text/html; format=flowed\n\n<p>x</p>\n", false},
        {"a named part", kFrom + "Content-Type: text/plain; name=notes.txt\n\nx\n", false},
        {"a parameter given twice", kFrom + "Content-Type: text/plain; charset=utf-8; charset=latin1\n\nx\n",
         false},
        {"an empty parameter", kFrom + "Content-Type: text/plain; charset=utf-8;\n\nx\n", false},
        {"an encoded parameter", kFrom + "Content-Type: text/plain; charset*=utf-8''x\n\nx\n", false},
        {"quoted-printable", kFrom + "Content-Transfer-Encoding: quoted-printable\n\nx=3D\n", true},
        {"quoted-printable HTML with soft breaks",
         kFrom + "Content-Type: text/html; charset=iso-8859-1\nContent-Transfer-Encoding: Quoted-Printable\n\n"
                 "<p>gr=FC=DFe an=\nd mo=\r\nre</p>=\n",
         true},
        {"base64", kFrom + "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: base64\n\n"
                           "Z3LDvMOfZQp0d28g\nbGluZXMK\n",
         true},
        {"uuencode", kFrom + "Content-Transfer-Encoding: x-uuencode\n\nbegin 644 x\n`\nend\n", false},
        {"a disposition", kFrom + "Content-Disposition: inline\n\nx\n", true},
        {"an attachment", kFrom + "Content-Disposition: attachment\n\nx\n", false},
        {"a disposition with a file name", kFrom + "Content-Disposition: inline; filename=x.txt\n\nx\n", false},
        {"a content class", kFrom + "Content-Class: urn:content-classes:message\n\nx\n", true},
        {"a content identifier", kFrom + "Content-ID: <x@y>\n\nx\n", false},
        {"multipart of one part without fields",
         kFrom + "Content-Type: multipart/mixed; boundary=b\n\n--b\n\nx\n--b--\n", true},
        {"alternative of plain and HTML, with a preamble, an epilogue and CRLF line ends",
         Crlf(kFrom + "MIME-Version: 1.0\nContent-Type: multipart/alternative;\n\tboundary=\"----=_NextPart_000_0007_01C2.4A(x)+,/:?'\"\n\n"
                      "This is a multi-part message in MIME format.\n\n------=_NextPart_000_0007_01C2.4A(x)+,/:?'\n"
                      "Content-Type: text/plain; charset=\"iso-8859-1\"\nContent-Transfer-Encoding: quoted-printable\n\n"
                      "gr=FC=DFe an=\nd more\n\n\n------=_NextPart_000_0007_01C2.4A(x)+,/:?'\n"
                      "Content-Type: text/html;\n\tcharset=\"iso-8859-1\"\nContent-Transfer-Encoding: base64\n\n"
                      "PHA+Z3L83+U8L3A+Cg==\n\n------=_NextPart_000_0007_01C2.4A(x)+,/:?'--\n\nepilogue\n--\n"),
         true},
        {"alternative of HTML before plain text, bare line ends, no line end after the close",
         kFrom + "Content-Type: multipart/alternative; boundary=\"b\"; charset=us-ascii\nContent-Transfer-Encoding: binary\n\n--b\n"
                 "Content-Type: text/html\n\n<p>x <b>y</b></p>\n--b\nContent-Type: text/plain; format=flowed\n\n"
                 "x \ny\n\n--b--",
         true},
        {"HTML alone in a mixed body",
         kFrom + "Content-Type: multipart/mixed; boundary=m\n\n--m\nContent-Type: text/html; charset=utf-8\n"
                 "Content-Disposition: inline\n\n<html><body>gr\xC3\xBC\xC3\x9F" "e</body></html>\n--m--\n",
         true},
        {"HTML alone in a related body",
         kFrom + "Content-Type: multipart/related; type=\"text/html\"; boundary=r\n\n--r\n"
                 "Content-Type: text/html\n\n<p>r</p>\n--r--\n",
         true},
        {"an empty part body",
         kFrom + "Content-Type: multipart/alternative; boundary=b\n\n--b\nContent-Type: text/plain\n\n\n"
                 "--b\nContent-Type: text/html\n\n\n--b--\n",
         true},
        {"a part whose fields end at the delimiter",
         kFrom + "Content-Type: multipart/alternative; boundary=b\n\n--b\nContent-Type: text/html\n\n--b--\n",
         false},
        {"a line that opens with the delimiter", kFrom + "Content-Type: multipart/mixed; boundary=b\n\n"
                                                          "--b\n\nx\n--bx\n--b--\n", false},
        {"a delimiter with white space after it",
         kFrom + "Content-Type: multipart/mixed; boundary=b\n\n--b \n\nx\n--b--\n", false},
        {"no closing delimiter", kFrom + "Content-Type: multipart/mixed; boundary=b\n\n--b\n\nx\n", false},
        {"no parts", kFrom + "Content-Type: multipart/mixed; boundary=b\n\nx\n--b--\n", false},
        {"no boundary", kFrom + "Content-Type: multipart/mixed\n\n--b\n\nx\n--b--\n", false},
        {"a mixed body of two text parts",
         kFrom + "Content-Type: multipart/mixed; boundary=b\n\n--b\n\nx\n--b\n\ny\n--b--\n", false},
        {"an alternative of two plain parts",
         kFrom + "Content-Type: multipart/alternative; boundary=b\n\n--b\n\nx\n--b\n\ny\n--b--\n", false},
        {"a related body with its root named",
         kFrom + "Content-Type: multipart/related; boundary=r; start=\"<a@b>\"\n\n--r\n"
                 "Content-Type: text/html\n\n<p>r</p>\n--r--\n",
         false},
        {"a signed body", kFrom + "Content-Type: multipart/signed; boundary=b\n\n--b\n\nx\n--b--\n", false},
        {"an attached text part",
         kFrom + "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain; name=a.txt\n\n"
                 "x\n--b--\n",
         false},
        {"a part of another type",
         kFrom + "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: image/gif\n\nx\n--b--\n", false},
        {"an alternative section in a related one",
         kFrom + "Content-Type: multipart/related; boundary=r\n\n--r\nContent-Type: multipart/alternative; "
                 "boundary=a\n\n--a\n\nx\n--a\nContent-Type: text/html\n\n<p>y</p>\n--a--\n\n--r--\n",
         true},
        {"an alternative section in a mixed one",
         kFrom + "Content-Type: multipart/mixed; boundary=m\n\npreamble\n--m\nContent-Type: multipart/alternative; "
                 "boundary=a\n\n--a\nContent-Type: text/html\n\n<p>y</p>\n--a--\nepilogue\n--m--\n",
         true},
        {"a mixed section in a mixed one",
         kFrom + "Content-Type: multipart/mixed; boundary=m\n\n--m\nContent-Type: multipart/mixed; "
                 "boundary=a\n\n--a\n\nx\n--a--\n\n--m--\n",
         false},
        {"an alternative section in an alternative one",
         kFrom + "Content-Type: multipart/alternative; boundary=m\n\n--m\nContent-Type: multipart/alternative; "
                 "boundary=a\n\n--a\n\nx\n--a--\n\n--m--\n",
         false},
        {"sections three deep",
         kFrom + "Content-Type: multipart/mixed; boundary=m\n\n--m\nContent-Type: multipart/related; "
                 "boundary=r\n\n--r\nContent-Type: multipart/alternative; boundary=a\n\n--a\n\nx\n--a--\n"
                 "\n--r--\n\n--m--\n",
         false},
        {"an inner boundary that the outer delimiter opens",
         kFrom + "Content-Type: multipart/related; boundary=r\n\n--r\nContent-Type: multipart/alternative; "
                 "boundary=r2\n\n--r2\n\nx\n--r2--\n\n--r--\n",
         false},
        {"a part's field given twice",
         kFrom + "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n"
                 "Content-Type: text/html\n\nx\n--b--\n",
         false},
        {"a multipart in base64",
         kFrom + "Content-Type: multipart/mixed; boundary=b\nContent-Transfer-Encoding: base64\n\n--b\n\nx\n--b--\n",
         false},
        {"a bare line end before a delimiter of CRLF mail",
         Crlf(kFrom + "Content-Type: multipart/alternative; boundary=\"b(x)\"\n\n--b(x)\nContent-Type: text/plain\n\n") +
             "Conten\n--b(x)\r\nContent-Type: text/html\r\n\r\n<p>x</p>\r\n--b(x)--\r\n",
         true},
        {"one character and a bare line end before a delimiter of CRLF mail",
         Crlf(kFrom + "Content-Type: multipart/alternative; boundary=\"b(x)\"\n\n--b(x)\nContent-Type: text/plain\n\n") +
             "C\n--b(x)\r\nContent-Type: text/html\r\n\r\n<p>x</p>\n--b(x)--\r\n",
         true},
        {"a CRLF before a delimiter whose own line end is bare",
         Crlf(kFrom + "Content-Type: multipart/alternative; boundary=\"b(x)\"\n\n--b(x)\nContent-Type: text/plain\n\n") +
             "Conten\r\n--b(x)\nContent-Type: text/html\r\n\r\n<p>x</p>\r\n--b(x)--\n",
         true},
        {"a part with 8-bit fields",
         kFrom + "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain; charset=utf-8\n"
                 "X-Note: gr\xC3\xBC\n\nx\n--b--\n",
         false},
    };
    return cases;
}

// Checks both the choice of reading and its result. For a row with plain false, both calls end in
// the MIME tree reading, and the comparison then shows that a plain attempt given up halfway left
// no trace in the message.
void ExpectReadingTaken(const QByteArray& raw, bool plain)
{
    // Has no start value, so the check below relies on ParseMessage storing the reading it used on
    // each path, including the one where it falls back.
    detail::MessageReading used;
    const ParsedMessage parsed = detail::ParseMessage(raw, detail::MessageReading::PlainWhenItCan, &used);
    // PlainWhenItCan has two meanings here: as an argument it permits the plain reading, and as a
    // result it says that the plain reading did the work. The check is an EXPECT, so the two
    // messages are still compared when the wrong reading was used, and one run reports both
    // problems.
    EXPECT_EQ(used == detail::MessageReading::PlainWhenItCan, plain);
    MailTesting::ExpectSameMessage(parsed, detail::ParseMessage(raw, detail::MessageReading::MimeTreeOnly));
}

// The parameter is an index into PlainCases() and not the row itself, so the test body and the
// name generator each look the row up.
class PlainReadingTest : public ::testing::TestWithParam<int>
{
};

TEST_P(PlainReadingTest, TakesWhatItCanAndReadsItAsTheMimeTreeReadingDoes)
{
    const PlainCase& c = PlainCases()[GetParam()];
    // The checks sit in ExpectReadingTaken, so their file and line are the same for all rows. The
    // trace is what tells the rows apart in a failure message.
    SCOPED_TRACE(c.name);
    ExpectReadingTaken(c.raw, c.plain);
}

// Range() leaves out its end value, so the indexes run from 0 to size() - 1. Both bounds need one
// type for the template to accept them, hence the cast of size() to int.
INSTANTIATE_TEST_SUITE_P(EdgeMessages, PlainReadingTest,
                         ::testing::Range(0, static_cast<int>(PlainCases().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // GoogleTest wants names that are unique and made of letters, digits
                             // and underscores. Row 0 becomes "0_the_benchmark_s_message"; the
                             // leading index keeps two descriptions apart even if they differ only
                             // in punctuation.
                             return MailTesting::CaseName(info.param, PlainCases()[info.param].name);
                         });

// Holds only pointers to string literals, so GoogleTest can copy it freely as a parameter value.
struct RefusedAddress
{
    const char* field;
    const char* list;
};

// Address lists only GMime's reader takes, each alone in a message whose other fields the plain
// reading takes: the plain reading must leave every one of them to the MIME tree reading.
const RefusedAddress kRefusedAddresses[] = {
    {"From", "a..b@c.d"},
    {"To", ".a@b.c"},
    {"To", "a.@b.c"},
    {"To", "a@b_c.d"},
    {"To", "a@.b"},
    {"To", "a@b."},
    {"To", "@b.c"},
    {"To", "a@"},
    {"To", "\"open <a@b.c>"},
    {"Cc", "a@b.c,, d@e.f"},
    {"Bcc", "\"Quote \\\" inside\" <q@r.s>"},
    {"Bcc", "Tab\tName <t@n.o>"},
    {"Reply-To", "a@B.xn--p1ai"},
    {"Reply-To", "Fold\n <f@o.ld>"},
    {"Sender", "<a@b.c> trailing"},
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the same namespace
// as RefusedAddress. Without it, a failing parameter would be shown as the raw bytes of two
// pointers instead of "To: a@".
void PrintTo(const RefusedAddress& c, std::ostream* out)
{
    *out << c.field << ": " << c.list;
}

class RefusedAddressTest : public ::testing::TestWithParam<RefusedAddress>
{
};

TEST_P(RefusedAddressTest, IsLeftToTheMimeTreeReading)
{
    const RefusedAddress& c = GetParam();
    const QByteArray from = QByteArray(c.field) == "From" ? "" : "From: a@b.c\n";
    // Takes the list as an argument so that the refused message and its counterpart differ in
    // nothing but the address.
    const auto message = [&](const QByteArray& list) { return from + c.field + ": " + list + "\n\ntext\n"; };
    ExpectReadingTaken(message(c.list), false);
    ExpectReadingTaken(message("a@b.c"), true);  // the same message with a plain address is taken
}

INSTANTIATE_TEST_SUITE_P(OnlyGMimeTakes, RefusedAddressTest, ::testing::ValuesIn(kRefusedAddresses),
                         [](const ::testing::TestParamInfo<RefusedAddress>& info) {
                             return MailTesting::CaseName(static_cast<int>(info.index),
                                                          std::string(info.param.field) + " " + info.param.list);
                         });

}  // namespace

namespace {

// A date in RFC 5322's form, or near it: days past a month's end, zones past a day, a weekday
// that does not match, a missing or leap second.
QByteArray RandomDate(std::mt19937& random)
{
    // Eight entries with "Fri" in twice, so Friday comes up twice as often as another day. The
    // pick(0, 7) below depends on this length. The weekday is drawn independently of the date, so
    // it seldom fits it.
    static const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun", "Fri"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Both bounds are included, so pick(0, 3) > 0 holds three times in four. The engine is
    // captured by reference, so each draw moves it on. The standard fixes the engine's output but
    // not how the distribution maps it to a range, so one seed can give different dates with
    // different standard libraries.
    const auto pick = [&](int from, int to) {
        return std::uniform_int_distribution<int>(from, to)(random);
    };
    QByteArray date;
    if (pick(0, 3) > 0)
        date += QByteArray(days[pick(0, 7)]) + ", ";
    // The ranges overshoot by one on purpose: day 0 and 32, hour 24, minute 60. The padding width
    // of 1 or 2 writes day 5 as "5" or "05" and leaves 12 alone. Three years in four fall in 1965
    // to 2040, across the 1969 limit of ReadCanonicalDate; the rest range over 1000 to 9999. C++
    // leaves the order of these draws within the expression open, so the printed text, not the
    // seed, is the sure way to repeat a failing date elsewhere.
    date += QByteArray::number(pick(0, 32)).rightJustified(pick(1, 2), '0') + ' ' +
            months[pick(0, 11)] + ' ' + QByteArray::number(pick(0, 3) ? pick(1965, 2040) : pick(1000, 9999)) + ' ' +
            QByteArray::number(pick(0, 24)).rightJustified(2, '0') + ':' +
            QByteArray::number(pick(0, 60)).rightJustified(2, '0');
    // One date in five has no seconds, a form that ReadCanonicalDate accepts.
    if (pick(0, 4) > 0)
        date += ':' + QByteArray::number(pick(0, 60)).rightJustified(2, '0');
    // The space has to be a QByteArray, because adding a char to a string literal would move a
    // pointer instead of joining text. Three times in four the hours stay within 0 to 14, and as
    // often the minutes are 00 or 30, giving "+0530"; otherwise either can reach 99, as in
    // "-1477". A zero offset can also come out as "-0000".
    date += QByteArray(" ") + (pick(0, 1) ? '+' : '-') +
            QByteArray::number(pick(0, 3) ? pick(0, 14) : pick(0, 99)).rightJustified(2, '0') +
            QByteArray::number(pick(0, 3) ? pick(0, 1) * 30 : pick(0, 99)).rightJustified(2, '0');
    return date;
}

// Every date the plain reading reads is the time GMime's reader gives, and it reads the usual
// forms itself.
TEST(CanonicalDateTest, ReadsTheTimeGMimeReads)
{
    // This test calls GMime directly instead of going through ParseMessage, so this has to come
    // before the first g_mime call.
    detail::EnsureGMime();
    std::mt19937 random(20261219);
    int read = 0;
    for (int i = 0; i < 20000; ++i) {
        const QByteArray text = RandomDate(random);
        SCOPED_TRACE(text.constData());
        QDateTime plain;
        // A refusal is no failure here, since the generator makes impossible dates too. Which
        // texts must be read or refused is settled by the two lists at the end of the test.
        if (!detail::ReadCanonicalDate(text, plain))
            continue;
        ++read;
        // Returns a new reference that the test owns, or null when GMime cannot read the text.
        // Null here means that the plain reader accepted a date GMime rejects, and ASSERT_NE
        // leaves the test before the pointer is used.
        GDateTime* gmime = g_mime_utils_header_decode_date(text.constData());
        ASSERT_NE(gmime, nullptr);
        // The conversion has to happen before the unref on the next line. A mismatch is recorded
        // without leaving the loop, so the reference is released in that case too.
        MailTesting::ExpectSameTime(plain, detail::TimeOf(gmime));
        g_date_time_unref(gmime);
    }
    // More than half of the 20000 dates must have been read. Without this, a reader that refused
    // everything would pass the loop.
    EXPECT_GT(read, 10000);
    // Covers a full date, a leap day with a negative offset, and a date with neither weekday nor
    // seconds.
    for (const char* usual : {"Mon, 1 Jan 2024 10:00:07 +0000", "Tue, 29 Feb 2028 23:59:59 -0830",
                              "14 Nov 2023 09:30 +0100"}) {
        QDateTime plain;
        EXPECT_TRUE(detail::ReadCanonicalDate(usual, plain)) << usual;
    }
    // Each text departs from the accepted form in one respect: a two-digit year, a double space, a
    // named zone, a trailing comment, a lower-case month, a 31st of April, and a time one second
    // before 1969.
    for (const char* other : {"Mon, 1 Jan 24 10:00:07 +0000", "Mon,  1 Jan 2024 10:00:07 +0000",
                              "Mon, 1 Jan 2024 10:00:07 GMT", "Mon, 1 Jan 2024 10:00:07 +0000 (UTC)",
                              "Mon, 1 jan 2024 10:00:07 +0000", "Mon, 31 Apr 2024 10:00:07 +0000",
                              "31 Dec 1968 23:59:59 +0000"}) {
        QDateTime plain;
        EXPECT_FALSE(detail::ReadCanonicalDate(other, plain)) << other;
    }
}

}  // namespace

namespace {

// An address list built of the pieces senders use, and of a few that break them.
QByteArray RandomAddressList(std::mt19937& random)
{
    const auto pick = [&](int from, int to) {
        return std::uniform_int_distribution<int>(from, to)(random);
    };
    // The order matters: word() favours the first five characters, a, Z, 0, 9 and the dot, so a
    // new special character belongs further back. The dot is among the favoured ones, which makes
    // doubled, leading and trailing dots frequent.
    static const QByteArray wordChars = "aZ09.-_'!#$%&*+/=?^`{|}~ ()<>@,;:\"\\[]";
    // Gives 0 to most characters, so names and local parts can be empty. Two characters in three
    // come from the favoured five, the others from the whole set, including quotes, brackets and
    // commas that can break the list.
    const auto word = [&](int most) {
        QByteArray text;
        for (int i = pick(0, most); i > 0; --i)
            text += pick(0, 2) ? wordChars[pick(0, 4)] : wordChars[pick(0, wordChars.size() - 1)];
        return text;
    };
    const auto address = [&] { return word(6) + (pick(0, 9) ? "@" : "") + word(2) + ".example" + word(1); };
    QByteArray list;
    // Counts down to 0 inclusive, so a list has one to four addresses, and i > 0 below means that
    // another one follows.
    for (int i = pick(0, 3); i >= 0; --i) {
        // Five equally likely shapes: a bare address, one in angle brackets, one after an unquoted
        // name, one after a quoted name, and one followed by a comment.
        switch (pick(0, 4)) {
        case 0: list += address(); break;
        case 1: list += '<' + address() + '>'; break;
        case 2: list += word(8) + ' ' + '<' + address() + '>'; break;
        case 3: list += '"' + word(10) + "\" <" + address() + '>'; break;
        default: list += address() + " (" + word(8) + ')'; break;
        }
        // Five separators in six are a comma and a space. The others are split between a comma
        // alone and a comma with a fold after it, the one place where the generator breaks a line.
        if (i > 0)
            list += pick(0, 5) ? ", " : (pick(0, 1) ? ",\n " : ",");
    }
    // One time in ten the list built above is thrown away for a group without members, such as
    // "aZ: ;". It replaces the list instead of joining it, because a group beside an address is a
    // form the plain reading leaves alone.
    if (pick(0, 9) == 0)
        list = word(8) + ':' + (pick(0, 1) ? " " : "") + ';';
    return list;
}

// Every address list the plain reading reads gives what the MIME tree reading gives.
TEST(PlainAddressTest, ReadsWhatGMimeReads)
{
    std::mt19937 random(20261224);
    int plain = 0;
    for (int i = 0; i < 40000; ++i) {
        // The From field and the body are ones the plain reading takes, so only the random To list
        // decides which reading is used.
        const QByteArray raw = "From: a@b.c\nTo: " + RandomAddressList(random) + "\n\nx\n";
        detail::MessageReading used;
        const ParsedMessage parsed = detail::ParseMessage(raw, detail::MessageReading::PlainWhenItCan, &used);
        // When the MIME tree reading was used, comparing it with itself would prove nothing about
        // the plain one, so the list is neither compared nor counted.
        if (used != detail::MessageReading::PlainWhenItCan)
            continue;
        ++plain;
        SCOPED_TRACE(raw.constData());
        MailTesting::ExpectSameMessage(parsed, detail::ParseMessage(raw, detail::MessageReading::MimeTreeOnly));
        // One differing list is enough to work from, and going on could print thousands of similar
        // reports.
        if (HasFailure())
            break;
    }
    // Guards against a plain reading that refuses nearly everything. After an early break the
    // count is usually still low, so this check may fail as well; the message comparison above it
    // is then the failure to look at.
    EXPECT_GT(plain, 2000);
}

}  // namespace

namespace {

// The messages of every mail file the repository carries: the demo's and the fuzz seeds', an mbox
// file split into its messages; each named by its file and place.
QList<std::pair<QString, QByteArray>> CarriedMessages()
{
    QList<std::pair<QString, QByteArray>> messages;
    for (const char* folder : {"demo/mail", "fuzz/corpus/mail_message", "fuzz/corpus/mail_readings",
                               "fuzz/corpus/mail_headers", "fuzz/corpus/mbox"}) {
        const QDir dir(SourceTreePath(QString::fromLatin1(folder)));
        // Sorting by name keeps the order of the messages the same from run to run. Subfolders are
        // not entered. A missing folder gives an empty list and no error here, which the caller's
        // minimum number of messages is there to catch.
        for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
            QFile file(dir.filePath(name));
            // Opened without the Text flag, so CRLF and bare line ends reach the parser as they
            // are stored.
            if (!file.open(QIODevice::ReadOnly)) {
                // ADD_FAILURE marks the test as failed and carries on with the next file. An
                // ASSERT would not compile here, as it needs a function that returns void.
                ADD_FAILURE() << "cannot read " << file.fileName().toStdString();
                continue;
            }
            const QByteArray bytes = file.readAll();
            const QString path = QString::fromLatin1(folder) + '/' + name;
            // A file that is not an mbox counts as a single message, taken whole.
            if (!detail::IsMbox(bytes.constData(), bytes.size())) {
                messages.append({path, bytes});
                continue;
            }
            const QList<QByteArray> split = detail::SplitMbox(bytes.constData(), bytes.size());
            for (qsizetype i = 0; i < split.size(); ++i)
                messages.append({path + " #" + QString::number(i + 1), split[i]});
        }
    }
    return messages;
}

// Whatever of the carried mail the plain reading takes, it reads as the MIME tree reading does.
TEST(PlainReadingOverCarriedMail, ReadsEveryMessageAsTheMimeTreeReadingDoes)
{
    const QList<std::pair<QString, QByteArray>> messages = CarriedMessages();
    // Stops the test at once when mail is lacking, for example because the source tree was not
    // found; the loop would otherwise have little or nothing to check.
    ASSERT_GE(messages.size(), 50);
    int plain = 0;
    for (const auto& [name, raw] : messages) {
        SCOPED_TRACE(name.toStdString());
        detail::MessageReading used;
        const ParsedMessage parsed = detail::ParseMessage(raw, detail::MessageReading::PlainWhenItCan, &used);
        // Messages left to the MIME tree reading are passed over without complaint; only the total
        // at the end limits how many there may be.
        if (used != detail::MessageReading::PlainWhenItCan)
            continue;
        ++plain;
        MailTesting::ExpectSameMessage(parsed, detail::ParseMessage(raw, detail::MessageReading::MimeTreeOnly));
    }
    // A change that makes the plain reading stricter can trip this even though no message is read
    // differently. Removing sample mail from the folders can do the same.
    EXPECT_GE(plain, 40);
}

}  // namespace
