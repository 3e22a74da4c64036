/*
 * Pins the text rules of the smart list box by comparing results with fixed expectations. Nearly
 * all of the tests loop over a table of inputs and print the failing input, so a new case is
 * usually one more row. The expected number texts depend on the default locale, which the fixture
 * sets to US English before each of its tests. Two tests switch to German partway, so their later
 * checks rely on that order. The tag tests also hold TagScanner, which remembers quote positions,
 * to the same answers as the stateless MatchTag.
 */
#include "smartlist/SlbText.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace Slb;

namespace {

class SlbTextTest : public ::testing::Test
{
protected:
    // Number reading and formatting follow the default locale, so without this a row such as
    // "1,234.5" would pass or fail with the machine's settings.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // The default locale is shared by the whole process. Resetting it here also undoes the switch
    // to German that some tests make and leave in place.
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

}  // namespace

TEST_F(SlbTextTest, TagsAreUpperCaseAndResumeWhereTheGrammarSays)
{
    struct Case
    {
        const char* text;
        int p;
        Tag::Kind kind;
        // Compared only for recognised tags; the 0 in the None rows is a filler.
        int next;
    };
    // The resume position counts from the start of the text, not of the tag. In the first quoted
    // FONT row the opening quote is at 12, the closing one at 20 and ">" at 21, so scanning
    // resumes at 22. In the row starting "<<" the closing quote is the last character, at 21, so
    // the result is the text's length, 22, and not one past it.
    const Case cases[] = {
        {"a<B>b", 1, Tag::Bold, 4},
        {"<I>", 0, Tag::Italic, 3},
        {"<U>x", 0, Tag::Underline, 3},
        {"</B>", 0, Tag::BoldEnd, 4},
        {"</I>", 0, Tag::ItalicEnd, 4},
        {"</U>", 0, Tag::UnderlineEnd, 4},
        {"</FONT>x", 0, Tag::FontEnd, 7},
        {"<b>x</b>", 0, Tag::None, 0},               // lower case prints as text
        {"<B", 0, Tag::None, 0},                     // too close to the end
        {"<", 0, Tag::None, 0},
        {"<FONT COLOR='#FF0000'>x", 0, Tag::None, 0},  // single quotes are not recognised
        {"<FONT COLOR=\"#0000FF\">x", 0, Tag::FontColour, 22},
        {"<FONT COLOR=  \"FF\">", 0, Tag::FontColour, 19},  // blanks before the quote skipped
        {"<FONT COLOR=\"FF", 0, Tag::None, 0},       // no closing quote
        {"<<FONT COLOR=\"#FF0000\"", 1, Tag::FontColour, 22},  // ends at the quote: resumes at the end
        {"<FONT COLOR=", 0, Tag::None, 0},           // needs one character more
        {"<P>1</P>z", 0, Tag::Picture, 8},
        {"<P>logo", 0, Tag::PictureUnclosed, 7},
        {"<p>1</p>", 0, Tag::None, 0},
    };
    for (const Case& c : cases) {
        const Tag tag = MatchTag(QString::fromUtf8(c.text), c.p);
        EXPECT_EQ(tag.kind, c.kind) << c.text;
        if (c.kind != Tag::None) {
            EXPECT_EQ(tag.next, c.next) << c.text;
        }
    }
    // Only the outer blanks go; the quotes and the /T switch must survive, because
    // ParsePictureReference needs them.
    EXPECT_EQ(MatchTag(QStringLiteral("<P>  \"Star\"/T </P>"), 0).reference, QStringLiteral("\"Star\"/T"));
    // The error text runs from the tag's ">" to the end.
    EXPECT_EQ(MatchTag(QStringLiteral("x<P>logo"), 1).reference, QStringLiteral(">logo"));
}

// One scanner over a text finds at every "<" what a match from scratch finds, the quotes of an
// unquoted FONT COLOR tag being looked for further on in the text.
TEST(SlbText, TagScannerMatchesAsFromScratch)
{
    // The samples cover the ways quotes can be spread: borrowed from a later tag, a single quote
    // left for two tags, quotes both inside and after tags, and one quote lying before the FONT
    // tag, which must not count for it.
    for (const char* text : {"<FONT COLOR=red>a<FONT COLOR=\"#0000FF\">b</FONT>", "<FONT COLOR=red><FONT COLOR=red>\"x",
                             "<FONT COLOR=\"1\"><FONT COLOR=2>\"3\"\"", "a<B>\"<FONT COLOR=x<P>\"</P>"}) {
        // TagScanner keeps a reference to the text, so the string needs a name and must outlive
        // the scanner; a temporary would leave the reference dangling.
        const QString line = QString::fromUtf8(text);
        TagScanner scanner(line);
        // One scanner serves all positions in rising order, so later matches run on the quote list
        // gathered by an earlier one.
        for (int p = 0; p < line.size(); ++p) {
            if (line.at(p) != QLatin1Char('<'))
                continue;
            const Tag expected = MatchTag(line, p);
            const Tag tag = scanner.Match(p);
            EXPECT_EQ(tag.kind, expected.kind) << text << " at " << p;
            EXPECT_EQ(tag.next, expected.next) << text << " at " << p;
            EXPECT_EQ(tag.colour, expected.colour) << text << " at " << p;
        }
    }
    // The first tag takes its value from the quotes of the second.
    const Tag first = MatchTag(QStringLiteral("<FONT COLOR=red>a<FONT COLOR=\"#0000FF\">b"), 0);
    // The word red is never read as a colour: the value comes from "#0000FF", whose outer pairs
    // are exchanged to give 0xFF0000, blue in the 0x00BBGGRR layout.
    EXPECT_EQ(first.kind, Tag::FontColour);
    EXPECT_EQ(first.colour, 0xFF0000u);
}

TEST_F(SlbTextTest, FontColourPadsSwapsAndReadsHex)
{
    struct Case
    {
        const char* value;
        uint32_t colour;
    };
    // For "#123456" the "#" goes, then 12 and 56 change places, giving 563412. "#12G456" becomes
    // 56G412 in the same way, so reading stops after 56. In the ten-digit row the last pair, 55,
    // comes first and 11 lands in third place, followed by 44.
    const Case cases[] = {
        {"#0000FF", 0xFF0000u},  // pure blue
        {"#FF0000", 0x0000FFu},  // pure red
        {"FF", 0xFF0000u},       // padded to 0000FF first
        {"#123456", 0x563412u},
        {"", 0u},
        {"zz0000", 0u},          // no leading hex digit
        {"#12G456", 0x56u},      // stops at the first other character
        {"1122334455", 0x55221144u},  // only the two pairs exchanged, at most eight digits read
    };
    for (const Case& c : cases)
        EXPECT_EQ(FontColourValue(QString::fromUtf8(c.value)), c.colour) << c.value;
    // A megabyte value is read in bounded time and reads its first eight digits.
    EXPECT_EQ(FontColourValue(QString(1 << 20, QLatin1Char('1'))), 0x11111111u);
}

TEST_F(SlbTextTest, PictureReferenceGrammar)
{
    struct Case
    {
        const char* ref;
        bool byKey;
        const char* key;
        int position;
        PictureReference::Align align;
        int error;
    };
    // Positions count from 1 while references count from 0, so "2" gives 3. The 1 is added before
    // rounding: "1.5" becomes 2.5 and then 2. The switch is accepted in either case, but an
    // unknown letter such as /X is a syntax error.
    const Case cases[] = {
        {"2/b", false, "", 3, PictureReference::Bottom, 0},
        {"2", false, "", 3, PictureReference::Centre, 0},
        {"2/X", false, "", 0, PictureReference::Centre, 15},
        {"/B", false, "", 1, PictureReference::Bottom, 0},  // empty reference reads as 0
        {"x", false, "", 1, PictureReference::Centre, 0},   // no leading number: the first image
        {"\"Star\"/T", true, "Star", 0, PictureReference::Top, 0},
        {"\" a b \"", true, " a b ", 0, PictureReference::Centre, 0},
        {"\"Star/T", false, "", 0, PictureReference::Top, 15},
        {"\"", false, "", 0, PictureReference::Centre, 15},  // a lone double quote
        {"0", false, "", 1, PictureReference::Centre, 0},
        {"1.5", false, "", 2, PictureReference::Centre, 0},  // 2.5 rounds to the even 2
        {"99999", false, "", 0, PictureReference::Centre, 16},
    };
    for (const Case& c : cases) {
        const PictureReference ref = ParsePictureReference(QString::fromUtf8(c.ref));
        EXPECT_EQ(ref.error, c.error) << c.ref;
        // After an error only its number is compared, so the remaining columns of those rows carry
        // no expectation.
        if (c.error)
            continue;
        EXPECT_EQ(ref.byKey, c.byKey) << c.ref;
        EXPECT_EQ(ref.key, QString::fromUtf8(c.key)) << c.ref;
        EXPECT_EQ(ref.align, c.align) << c.ref;
        // A reference by key has no expected position; the 0 in those rows is not checked.
        if (!c.byKey) {
            EXPECT_EQ(ref.position, c.position) << c.ref;
        }
    }
    // The message shows the reference after the /T switch has been taken off.
    EXPECT_EQ(ParsePictureReference(QStringLiteral("\"Star/T")).errorText,
              QStringLiteral("[SLB] Syntax error in picture reference: \"Star"));
}

TEST_F(SlbTextTest, UnformattedRemovesEveryTagAndKeepsAnUnclosedOne)
{
    // In "<<>>" the first "<" pairs with the first ">", so "<<>" is removed as one tag and the
    // last ">" remains.
    const std::pair<const char*, const char*> cases[] = {
        {"<B>zeta</B>", "zeta"},
        {"a<B>b</B>c", "abc"},
        {"x <y", "x <y"},
        {"<FONT COLOR=\"#0000FF\"><U>address(es)</U></FONT>", "address(es)"},
        {"<<>>", ">"},
        {"", ""},
    };
    for (const auto& [text, plain] : cases)
        EXPECT_EQ(Unformatted(QString::fromUtf8(text)), QString::fromUtf8(plain)) << text;
}

TEST_F(SlbTextTest, ColumnPartsSplitAtTabsIntoAtMostColumnsParts)
{
    // With two columns the split stops after the first tab, so the second part keeps "b\tc" whole
    // and there is no part 2. A record of blanks alone counts as blank and gives an empty part.
    const QString record = QStringLiteral("a\tb\tc");
    EXPECT_EQ(ColumnPart(record, 2, 0), QStringLiteral("a"));
    EXPECT_EQ(ColumnPart(record, 2, 1), QStringLiteral("b\tc"));
    EXPECT_EQ(ColumnPart(record, 2, 2), QString());
    EXPECT_EQ(ColumnPart(QStringLiteral("a"), 3, 1), QString());
    EXPECT_EQ(ColumnPart(QStringLiteral("   "), 1, 0), QString());
    // A blank record is built up to the full width: one tab before column 1, the text, and one tab
    // for the remaining column 2.
    EXPECT_EQ(PutColumnPart(QString(), 3, 1, QStringLiteral("x")), QStringLiteral("\tx\t"));
    EXPECT_EQ(PutColumnPart(QStringLiteral("a\tb\tc"), 3, 2, QStringLiteral("z")), QStringLiteral("a\tb\tz"));
    // A column outside the record's columns changes nothing (a negative one once wrote before the
    // parts' start).
    const struct { QString record; int columns; int column; } outside[] = {
        {QStringLiteral("<P>\"key\" /T</P> text <P>3</P>"), 2, -1},
        {QString(), 2, -1},
        {QStringLiteral("a\tb"), 2, 2},
        {QString(), 0, 0},
        {QStringLiteral("a"), 0, 0},
    };
    for (const auto& c : outside)
        EXPECT_EQ(PutColumnPart(c.record, c.columns, c.column, QStringLiteral("x")), c.record) << c.column;
}

TEST_F(SlbTextTest, TypeAheadSkipsTheLeadingTags)
{
    // A text made up of complete tags has no initial. An unclosed "<" depends on where it stands:
    // after "<B>" it is itself the initial, while "<abc" yields its fourth character.
    EXPECT_EQ(TypeAheadInitial(QStringLiteral("<B>Apple</B>")), QChar(u'A'));
    EXPECT_EQ(TypeAheadInitial(QStringLiteral("<FONT COLOR=\"#0000FF\"><U>Do not process</U></FONT> any further rules")), QChar(u'D'));
    EXPECT_EQ(TypeAheadInitial(QStringLiteral("<B><U></U></B>")), std::nullopt);
    EXPECT_EQ(TypeAheadInitial(QStringLiteral("<B><I>")), std::nullopt);
    EXPECT_EQ(TypeAheadInitial(QStringLiteral("<B><x")), QChar(u'<'));
    EXPECT_EQ(TypeAheadInitial(QStringLiteral("<")), std::nullopt);
    EXPECT_EQ(TypeAheadInitial(QStringLiteral("<B>")), std::nullopt);
    EXPECT_EQ(TypeAheadInitial(QStringLiteral("<abc")), QChar(u'c'));
    EXPECT_EQ(TypeAheadInitial(QStringLiteral("pear")), QChar(u'p'));
    EXPECT_EQ(TypeAheadInitial(QString()), std::nullopt);
}

TEST_F(SlbTextTest, CValReadsCellsTheWayFooterSumsNeedThem)
{
    // The number must start with a digit or a minus sign, so ".5", "+5" and "$5" all give 0. Text
    // after a blank is ignored, as in "12 kg", but letters joined to the digits make the whole
    // cell 0, as in "7x7".
    const std::pair<const char*, double> cases[] = {
        {"  12.50  ", 12.5}, {"-3", -3}, {"-", 0},    {"", 0},    {"12 kg", 12}, {"1,234", 1234},
        {"1e3", 1000},       {".5", 0},  {"+5", 0},   {"$5", 0},  {"(5)", 0},    {"abc", 0},
        {"--5", 0},          {"7x7", 0}, {"1,234.5", 1234.5},
    };
    for (const auto& [text, value] : cases)
        EXPECT_DOUBLE_EQ(CVal(QString::fromUtf8(text)), value) << text;
}

TEST_F(SlbTextTest, CValGivesTheLocalesOwnReadingToTheLastBit)
{
    // These values need correct rounding at the limit of a double; 9007199254740993, for one, is
    // 2^53 + 1 and has no exact double. The comparison is therefore EXPECT_EQ, since
    // EXPECT_DOUBLE_EQ tolerates a few units in the last place.
    const char* const english[] = {"0.1", "2.675", "0.30000000000000004", "123456789.123456789", "9007199254740993",
                                   "1.7976931348623157", "000123.4500", "4.9406564584124654"};
    for (const char* text : english)
        EXPECT_EQ(CVal(QString::fromLatin1(text)), QLocale().toDouble(QString::fromLatin1(text))) << text;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // CVal gets the text with its group points, while the reference value is read with them
    // removed.
    for (const char* text : {"0,1", "2,675", "1.000,25"})
        EXPECT_EQ(CVal(QString::fromLatin1(text)), QLocale().toDouble(QString::fromLatin1(text).remove(QLatin1Char('.')))) << text;
}

TEST_F(SlbTextTest, FormatNumberGroupsAndKeepsAtMostTwoDecimals)
{
    // 2.001 is not whole, so the pattern with decimals is chosen; both optional digits vanish but
    // the point stays, giving "2.". The half in 0.125 is rounded up to 0.13.
    const std::pair<double, const char*> cases[] = {
        {1234567, "1,234,567"}, {1234.5, "1,234.5"}, {0.125, "0.13"}, {-2, "-2"},
        {2.001, "2."},          {0, "0"},            {1500, "1,500"}, {-1234.25, "-1,234.25"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(FormatNumber(value), QString::fromUtf8(text)) << value;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FormatNumber(1234.5), QStringLiteral("1.234,5"));
    // Formatted text must read back to the same value under the same locale.
    EXPECT_DOUBLE_EQ(CVal(QStringLiteral("1.234,5")), 1234.5);
}

TEST_F(SlbTextTest, ColorCodeLooksNamesUpInAnyCase)
{
    // Codes are in red, green, blue order, unlike the result of FontColourValue, where the same
    // red is 0x0000FF.
    EXPECT_EQ(ColorCode(QStringLiteral("red")), QStringLiteral("#FF0000"));
    EXPECT_EQ(ColorCode(QStringLiteral("RED")), QStringLiteral("#FF0000"));
    EXPECT_EQ(ColorCode(QStringLiteral("dArKbLuE")), QStringLiteral("#000099"));
    EXPECT_EQ(ColorCode(QStringLiteral("dark blue")), QStringLiteral("???????"));
    EXPECT_EQ(ColorCode(QString()), QStringLiteral("???????"));
}

TEST_F(SlbTextTest, FooterKeywords)
{
    // The blank cell is left out, but "abc" counts as a cell with value 0. That makes the count 3,
    // the sum 12.5 and the average 12.5 / 3, shown as 4.17.
    const QStringList cells{QStringLiteral("10"), QString(), QStringLiteral("2.5"), QStringLiteral("abc")};
    const std::pair<const char*, const char*> cases[] = {
        {"Total: &SUM", "Total: 12.5"},
        {"&CNT", "3"},
        {"&AVG", "4.17"},
        {"&SUM / &AVG", "&SUM / 4.17"},  // &AVG is looked for first
        {"   Net   ", "Net"},
        {"&cnt lines", "3 lines"},
    };
    for (const auto& [footer, text] : cases)
        EXPECT_EQ(SubstituteKeyword(QString::fromUtf8(footer), cells).text, QString::fromUtf8(text)) << footer;
    EXPECT_FALSE(SubstituteKeyword(QStringLiteral("Net"), cells).keywordFound);
    EXPECT_TRUE(SubstituteKeyword(QStringLiteral("&min"), cells).keywordFound);

    // All values lie below zero, so a maximum that started from 0 would wrongly win here.
    const QStringList negatives{QStringLiteral("-3"), QStringLiteral("-5")};
    EXPECT_EQ(SubstituteKeyword(QStringLiteral("&MAX"), negatives).text, QStringLiteral("-3"));
    EXPECT_EQ(SubstituteKeyword(QStringLiteral("&MIN"), negatives).text, QStringLiteral("-5"));
    EXPECT_EQ(SubstituteKeyword(QStringLiteral("&SUM"), {QStringLiteral("12 kg"), QStringLiteral("$5")}).text,
              QStringLiteral("12"));
    // Without cells the extremes are still at their infinite starting values, yet the footer must
    // show 0.
    EXPECT_EQ(SubstituteKeyword(QStringLiteral("&MAX"), {}).text, QStringLiteral("0"));
    QStringList many(1500, QStringLiteral("1"));
    // A count is printed without grouping, while a sum of the same size goes through the number
    // format and gets its comma.
    EXPECT_EQ(SubstituteKeyword(QStringLiteral("&cnt lines"), many).text, QStringLiteral("1500 lines"));
    EXPECT_EQ(SubstituteKeyword(QStringLiteral("&SUM"), many).text, QStringLiteral("1,500"));
}
