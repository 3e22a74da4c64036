// The strict check that every sent message of the tests goes through: it must pass mail that keeps
// the rules and name each rule a message breaks.
#include "platform/mail/MailTesting_test.h"
#include "testing/StrictMail.h"

#include <gtest/gtest.h>

using MailTesting::Crlf;

namespace {

// A header that keeps the rules, left open: it has no Subject and no blank line at its end, so a
// case can add fields before closing it. Line ends are LF here and become CRLF in Crlf.
const QByteArray kHeader = "From: Anna <anna@example.org>\nTo: Bo <bo@example.net>\n"
                           "Date: Fri, 01 Mar 2024 09:00:00 +0100\nMessage-ID: <a@example.org>\n";

TEST(StrictMail, PassesMailThatKeepsTheRules)
{
    // Puts what a strict check could wrongly refuse into one message: B and Q encoded words, a
    // soft line break, base64 and an epilogue. The 998 characters do not count their CRLF.
    const QByteArray wire =
        Crlf(kHeader + "Subject: =?UTF-8?B?5pel5pys6Kqe?= and =?iso-8859-1?q?K=E4se?=\nMIME-Version: 1.0\n"
                       "Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\n"
                       "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: quoted-printable\n\n"
                       "gr=C3=BC=C3=9Fe and a soft=\n break\n--b\nContent-Type: application/octet-stream\n"
                       "Content-Transfer-Encoding: base64\n\nAAECAw==\n--b--\n") +
        QByteArray(998, 'x') + "\r\n";  // an epilogue line of the longest length allowed
    EXPECT_EQ(StrictMail::Faults(wire), QStringList());
}

// Each case breaks a rule on purpose and gives a piece of the text that the check must report for
// it.
TEST(StrictMail, NamesEachRuleAMessageBreaks)
{
    // The leading line end closes the header, so a case that adds this must end its last field
    // with a line end of its own.
    const QByteArray body = "\ntext\n";
    // Several cases sit one past a limit: 999 characters in a line against 998, 77 in a
    // quoted-printable line against 76, a boundary of 71 against 70. The encoded word has 12
    // characters of framing, so 76 - 12 = 64 letters make it 76, one over the 75 allowed. The bare
    // LF is added outside Crlf, which would otherwise convert it. "\x9F" "e" is split because the
    // e would be read as another hex digit of the escape.
    const struct
    {
        const char* name;
        QByteArray wire;
        const char* fault;  // a part of the fault's text
    } cases[] = {
        {"a line of 999 characters", Crlf(kHeader + "Subject: s\n\n") + QByteArray(999, 'a') + "\r\n",
         "999 characters"},
        {"a bare LF", Crlf(kHeader + "Subject: s\n") + "\ntext\n", "bare LF"},
        {"raw 8-bit text in a header", Crlf(kHeader + "Subject: gr\xC3\xBC\xC3\x9F" "e\n" + body),
         "raw 8-bit bytes"},
        {"a raw 8-bit local part", Crlf("From: Anna <anna@example.org>\nTo: j\xC3\xBCrgen@example.org\n"
                                        "Date: Fri, 01 Mar 2024 09:00:00 +0100\n" + body),
         "raw 8-bit bytes"},
        {"an encoded word of 76 characters",
         Crlf(kHeader + "Subject: =?UTF-8?Q?" + QByteArray(76 - 12, 'x') + "?=\n" + body), "76 characters"},
        {"an encoded word run into text", Crlf(kHeader + "Subject: x=?UTF-8?Q?y?=\n" + body), "white space"},
        {"an encoded word of bad base64", Crlf(kHeader + "Subject: =?UTF-8?B?abc?=\n" + body), "base64"},
        {"an encoded word in an unknown charset", Crlf(kHeader + "Subject: =?x-none?Q?y?=\n" + body),
         "unknown charset"},
        {"two From fields", Crlf("From: a@example.org\n" + kHeader + body), "2 from fields"},
        {"no Date", Crlf("From: a@example.org\nSubject: s\n" + body), "0 date fields"},
        {"two Subject fields", Crlf(kHeader + "Subject: a\nSubject: b\n" + body), "2 subject fields"},
        {"a fold of white space only", Crlf(kHeader + "Subject: a\n  \n b\n" + body), "white space only"},
        {"8-bit content declared 7bit",
         Crlf(kHeader + "MIME-Version: 1.0\nContent-Type: text/plain; charset=utf-8\n"
                        "Content-Transfer-Encoding: 7bit\n\ngr\xC3\xBC\n"),
         "8-bit bytes"},
        {"a quoted-printable line of 77 characters",
         Crlf(kHeader + "MIME-Version: 1.0\nContent-Transfer-Encoding: quoted-printable\n\n" + QByteArray(77, 'q') +
              "\n"),
         "over 76 characters"},
        {"a stray = in quoted-printable",
         Crlf(kHeader + "MIME-Version: 1.0\nContent-Transfer-Encoding: quoted-printable\n\na=zz\n"),
         "not quoted-printable"},
        {"a multipart boundary of 71 characters",
         Crlf(kHeader + "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=" + QByteArray(71, 'b') + "\n\n--" +
              QByteArray(71, 'b') + "\n\nx\n--" + QByteArray(71, 'b') + "--\n"),
         "boundary of 71"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList faults = StrictMail::Faults(c.wire);
        // One fault containing the text is enough, in upper or lower case; a message may have
        // other faults besides, and the whole list is printed on failure.
        EXPECT_FALSE(faults.filter(QLatin1String(c.fault), Qt::CaseInsensitive).isEmpty())
            << faults.join('\n').toStdString();
    }
}

}  // namespace
