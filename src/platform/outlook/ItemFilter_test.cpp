/*
 * Checks the filter parser and evaluator against one fixed item, with no store or profile behind
 * it. Each case parses its text into a fresh ItemFilter and evaluates it through a callback that
 * hands out property values, so evaluation follows only a parse that succeeded. One table pairs
 * filters with the expected verdict, another lists texts that must be refused with a message, and
 * the last test sends values through the quoting helpers and back through the parser.
 */
#include <QDateTime>
#include <gtest/gtest.h>
#include <map>

#include "platform/outlook/ItemFilter.h"
#include "platform/outlook/Items.h"

using Outlook::detail::ItemFilter;

namespace {

// One item as the filter sees it: built-in and user properties by lower-case name.
std::optional<QVariant> lookup(const QString& name)
{
    // Keys must be lower case because the lookup lowers the name it is asked for. The received
    // time has 30 seconds so that comparing to the minute and to the second give different
    // results, and the empty text stands apart from a property that is missing.
    static const std::map<QString, QVariant> values = {
        {"subject", QStringLiteral("Say \"hi\" now")},
        {"importance", qint64(2)},
        {"unread", true},
        {"receivedtime", QDateTime(QDate(2007, 1, 15), QTime(10, 5, 30))},
        {"ost-spamcorpusgood", 3.0},
        {"osttemplateid", QStringLiteral("12345")},
        {"flagged", true},
        {"emptytext", QString()},
    };
    auto it = values.find(name.toLower());
    if (it == values.end())
        return std::nullopt;
    return it->second;
}

struct Case
{
    const char* filter;
    bool matches;
};

TEST(ItemFilterTest, EvaluatesTheGrammarTheCallersWrite)
{
    // The item was received at 10:05:30. '10:05 AM' therefore equals it to the minute, and ">"
    // with that same minute is false, while '10:05:31 AM' gives seconds and no longer matches. For
    // precedence, Importance is 2, so "1 AND True OR not empty" reads as (false AND true) OR true,
    // which matches; with brackets it is false AND (true OR true), which does not.
    const Case cases[] = {
        // texts: both quote styles, the doubled quote, case ignored
        {R"([Subject] = "Say ""hi"" now")", true},
        {R"([Subject] = 'Say "hi" now')", true},
        {R"([subject] = "SAY ""HI"" NOW")", true},
        {R"([Subject] <> "Say")", true},
        {R"([Subject] > "Sa")", true},
        // numbers and user properties by name
        {"[Ost-SpamCorpusGood]<>3", false},
        {"[Ost-SpamCorpusGood]<>4", true},
        {"[Ost-SpamCorpusGood] >= 3", true},
        {"[Ost-SpamCorpusGood] < 3", false},
        {R"([Ost-SpamCorpusGood] = "3")", true},
        {R"([OstTemplateID] = "12345")", true},
        {"[OstTemplateID] = 12345", true},
        {"[Importance] = 2", true},
        {"[Importance] <= 1", false},
        // a property the item lacks: equal to the empty text only
        {"[NotThere]<>3", true},
        {R"([NotThere] = "")", true},
        {R"([NotThere] = '')", true},
        {R"([NotThere] = "x")", false},
        {"[NotThere] > 1", false},
        {R"([EmptyText] = "")", true},
        // yes/no
        {"[UnRead] = True", true},
        {"[UnRead] = false", false},
        {R"([Flagged] = "yes")", true},
        {R"([Flagged] = "maybe")", false},
        // dates: to the minute unless seconds are given
        {"[ReceivedTime] = '1/15/2007 10:05 AM'", true},
        {"[ReceivedTime] = '1/15/2007 10:05:30 AM'", true},
        {"[ReceivedTime] = '1/15/2007 10:05:31 AM'", false},
        {"[ReceivedTime] >= '1/15/2007 10:05 AM'", true},
        {"[ReceivedTime] > '1/15/2007 10:05 AM'", false},
        {"[ReceivedTime] < '2007-01-15 10:06'", true},
        {"[ReceivedTime] > '1/14/2007'", true},
        {"[ReceivedTime] < '1/15/2007 9:00 PM'", true},
        {"[ReceivedTime] > '1/15/2007 12:00 AM'", true},
        {R"([ReceivedTime] = "not a date")", false},
        {R"([ReceivedTime] <> "not a date")", true},
        // AND binds tighter than OR; NOT and brackets
        {"[Importance] = 2 AND [UnRead] = True", true},
        {"[Importance] = 1 OR [UnRead] = False", false},
        {"NOT ([Importance] = 1) and [Flagged] = true", true},
        {R"([Importance] = 1 AND [UnRead] = True OR [Subject] <> "")", true},
        {R"([Importance] = 1 AND ([UnRead] = True OR [Subject] <> ""))", false},
        {"not not [UnRead] = true", true},
    };
    for (const Case& c : cases) {
        ItemFilter filter;
        // A text that does not parse ends the test here, since a verdict from it would mean
        // nothing; a wrong verdict lets the remaining rows run.
        ASSERT_TRUE(filter.parse(QString::fromUtf8(c.filter))) << c.filter << ": " << filter.error().toStdString();
        EXPECT_EQ(filter.matches(lookup), c.matches) << c.filter;
    }
}

TEST(ItemFilterTest, RefusesTextsThatAreNoFilter)
{
    const char* const bad[] = {
        R"([Subject] = "Say "hi" now")",  // a quote inside that is not doubled
        "[Subject] = ",
        R"([Subject] "x")",
        R"(Subject = "x")",
        R"([Subject] = "x" AND)",
        R"(([Subject] = "x")",
        "[Subject] = 'unterminated",
        "[] = 1",
        "[Subject] = x",
        "",
    };
    for (const char* text : bad) {
        ItemFilter filter;
        EXPECT_FALSE(filter.parse(QString::fromUtf8(text))) << text;
        // Only the start of the message is fixed, so the detail after it may change freely.
        EXPECT_TRUE(filter.error().startsWith("Cannot parse condition")) << text;
    }
}

TEST(ItemFilterTest, QuotedValuesMatchWhateverTheyHold)
{
    // These values hold quotes, brackets and AND themselves; if quoting let one end early, the
    // rest would be read as filter syntax and the parse or the match would fail.
    for (const QString& value : {QStringLiteral("a\"b"), QStringLiteral("\"\""), QStringLiteral("'"),
                                QStringLiteral("say \"x\" and 'y' AND [Subject] = 1"), QString()}) {
        ItemFilter filter;
        ASSERT_TRUE(filter.parse("[Subject] = " + Outlook::QuoteFilterValue(value))) << value.toStdString();
        EXPECT_TRUE(filter.matches([&](const QString&) { return std::optional<QVariant>(value); }));
        // One added letter must break the match, also for the empty value, which becomes "x".
        EXPECT_FALSE(filter.matches([&](const QString&) { return std::optional<QVariant>(value + "x"); }));
    }
    const QDateTime when(QDate(2007, 3, 15), QTime(16, 7, 9));
    ItemFilter filter;
    ASSERT_TRUE(filter.parse("[ReceivedTime] = " + Outlook::QuoteFilterDate(when)));
    EXPECT_TRUE(filter.matches([&](const QString&) { return std::optional<QVariant>(when); }));
    // 16:07:09 and 16:07:10 share a minute, so this holds only if the quoted date carries its
    // seconds.
    EXPECT_FALSE(filter.matches([&](const QString&) { return std::optional<QVariant>(when.addSecs(1)); }));
}

}  // namespace
