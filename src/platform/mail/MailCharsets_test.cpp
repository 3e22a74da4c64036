#include "platform/mail/MailCharsets.h"

#include <QRandomGenerator>

#include "testing/QtPrinters.h"

#include <gtest/gtest.h>

using namespace Outlook::detail;

namespace {

// Line ends one character at a time: CR LF, a lone CR and a lone LF each become CR LF.
QString CrlfByCharacters(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') {
            out += u"\r\n";
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else if (text[i] == u'\n') {
            out += u"\r\n";
        } else {
            out += text[i];
        }
    }
    return out;
}

TEST(ToCrlf, EveryKindOfLineEndBecomesCrlf)
{
    const struct
    {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"", u""},
        {u"no line end", u"no line end"},
        {u"a\r\nb\r\n", u"a\r\nb\r\n"},
        {u"a\nb\n", u"a\r\nb\r\n"},
        {u"a\rb\r", u"a\r\nb\r\n"},
        {u"\n\r", u"\r\n\r\n"},
        {u"\r\r\n\n", u"\r\n\r\n\r\n"},
        {u"a\r\nb\nc\rd", u"a\r\nb\r\nc\r\nd"},
        {u"\r", u"\r\n"},
        {u"\u00e9t\u00e9\n\u4e2d", u"\u00e9t\u00e9\r\n\u4e2d"},
    };
    for (const auto& c : cases) {
        const QString in = QString::fromUtf16(c.in);
        SCOPED_TRACE(in.toStdString());
        EXPECT_EQ(ToCrlf(in), QString::fromUtf16(c.out));
    }
}

TEST(ToCrlf, RandomTextsComeOutAsACharacterByCharacterConversion)
{
    QRandomGenerator random(49);
    const char16_t alphabet[] = {u'a', u'\r', u'\n', u' ', u'\u00e9', u'\r', u'\n'};
    for (int n = 0; n < 5000; ++n) {
        QString text;
        const int length = random.bounded(40);
        for (int i = 0; i < length; ++i)
            text += QChar(alphabet[random.bounded(int(std::size(alphabet)))]);
        ASSERT_EQ(ToCrlf(text), CrlfByCharacters(text)) << text.toStdString();
    }
}

// Each text is read from its charset's initial state, whatever was read before it: a byte-order
// mark decides only its own text, and a Japanese text ends no shift into the next.
TEST(DecodeText, EachTextStartsFromTheCharsetsInitialState)
{
    QStringList warnings;
    const QByteArray bigEndian("\xFE\xFF\x00\x61\x00\x62", 6);
    const QByteArray littleEndian("\xFF\xFE\x61\x00\x62\x00", 6);
    const QByteArray withoutMark("\x61\x00\x62\x00", 4);  // read in the host's order by iconv
    const QString fresh = DecodeText(withoutMark, "utf-16", warnings);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(DecodeText(bigEndian, "utf-16", warnings), u"ab");
        EXPECT_EQ(DecodeText(withoutMark, "utf-16", warnings), fresh);
        EXPECT_EQ(DecodeText(littleEndian, "utf-16", warnings), u"ab");
    }
    // A shift into JIS X 0208 left open at the end of one text.
    const QByteArray shifted("\x1b$B$\"", 5);
    DecodeText(shifted, "iso-2022-jp", warnings);
    EXPECT_EQ(DecodeText("plain", "iso-2022-jp", warnings), u"plain");
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
}

}  // namespace
