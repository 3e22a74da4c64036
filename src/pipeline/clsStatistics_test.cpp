/*
 * Checks the statistics object in two halves. The counters are driven without a database, first
 * through a table of member pointers and then by name through Qt's meta-object system. The counts
 * run against a rules database that the StatisticsCounts fixture opens in a temporary home for
 * each test. That fixture also fails a test that leaves an error pending, so a test that raises
 * one on purpose has to clear it itself.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/modRuleRecords.h"
#include "pipeline/clsStatistics.h"
#include "platform/err/Err.h"
#include "store/classRulesDatabase.h"
#include "testing/LogCapture.h"
#include "testing/TempHome.h"

namespace {

using Increment = void (clsStatistics::*)(int32_t);
using Read = int32_t (clsStatistics::*)() const;

// Default arguments do not travel with a member pointer, so calls made through this table have to
// state the increment, even when it is 1.
struct Counter
{
    const char* name;
    Increment increment;
    Read read;
};

// Each row pairs the method that adds with the one that reads the same counter. A counter added to
// the class needs a row here to get the overflow checks.
const Counter kCounters[] = {
    {"analysed", &clsStatistics::IncrementEmailsAnalysed, &clsStatistics::EmailsAnalysedCount},
    {"matched", &clsStatistics::IncrementEmailsMatchedToRules, &clsStatistics::EmailsMatchedToRulesCount},
    {"processed", &clsStatistics::IncrementEmailsProcessed, &clsStatistics::EmailsProcessedCount},
    {"spam filter", &clsStatistics::IncrementEmailsPassedThroughSpamFilter,
     &clsStatistics::EmailsPassedThroughSpamFilterCount},
    {"spam", &clsStatistics::IncrementEmailsClassedAsSpam, &clsStatistics::EmailsClassedAsSpamCount},
};

TEST(StatisticsCounters, EachCounterTakesOnlyPositiveIncrementsAndNeverOverflows)
{
    for (const Counter& c : kCounters) {
        SCOPED_TRACE(c.name);
        clsStatistics stats;
        EXPECT_EQ((stats.*c.read)(), 0);
        (stats.*c.increment)(1);
        (stats.*c.increment)(5);
        (stats.*c.increment)(0);
        (stats.*c.increment)(-3);
        // 1 + 5 = 6: the 0 and the -3 fail the lInc < 1 test, so a counter cannot be lowered.
        EXPECT_EQ((stats.*c.read)(), 6);

        // Near the top a sum that does not fit is dropped whole; the largest value stays.
        (stats.*c.increment)(std::numeric_limits<int32_t>::max() - 7);
        // 6 + (2147483647 - 7) = 2147483646, which leaves room for exactly one more.
        EXPECT_EQ((stats.*c.read)(), std::numeric_limits<int32_t>::max() - 1);
        (stats.*c.increment)(2);
        EXPECT_EQ((stats.*c.read)(), std::numeric_limits<int32_t>::max() - 1);
        (stats.*c.increment)(1);
        EXPECT_EQ((stats.*c.read)(), std::numeric_limits<int32_t>::max());
        (stats.*c.increment)(1);
        EXPECT_EQ((stats.*c.read)(), std::numeric_limits<int32_t>::max());
    }
}

TEST(StatisticsCounters, CountersAreSeparateAndReachableByName)
{
    clsStatistics stats;
    stats.IncrementEmailsAnalysed();
    stats.IncrementEmailsAnalysed();
    stats.IncrementEmailsProcessed();
    EXPECT_EQ(stats.EmailsAnalysedCount(), 2);
    EXPECT_EQ(stats.EmailsProcessedCount(), 1);
    EXPECT_EQ(stats.EmailsMatchedToRulesCount(), 0);

    // Late-bound use, as another program creating the class would make it.
    EXPECT_TRUE(QMetaObject::invokeMethod(&stats, "IncrementEmailsClassedAsSpam", Q_ARG(int32_t, 3)));
    // Reading by property name goes through the Q_PROPERTY line in the header, so a property bound
    // to the wrong getter would show here.
    EXPECT_EQ(stats.property("EmailsClassedAsSpamCount").toInt(), 3);
    EXPECT_EQ(stats.property("EmailsAnalysedCount").toInt(), 2);
}

class StatisticsCounts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Err::Clear();
        ASSERT_TRUE(db.OpenDatabase(home.path("Rules.mdb"), true));
    }
    void TearDown() override
    {
        db.CloseDatabase();
        // Looked at after closing, so that an error left by CloseDatabase fails the test too.
        EXPECT_FALSE(Err::Failed()) << Err::Description().toStdString();
        Err::Clear();
    }

    void addRule(bool incoming, bool enabled, int32_t group = 0)
    {
        RULE rule = NewEmptyRule();
        // The number runs on over the whole test, so no call of this helper updates a rule added
        // by an earlier one.
        rule.name = QStringLiteral("rule %1").arg(++m_rules);
        rule.IncomingRule = incoming;
        rule.enabled = enabled;
        rule.GroupID = group;
        rule.SubjectContains = rule.name;  // rules with the same conditions are one rule
        // A fatal failure here leaves only this helper; the calling test runs on.
        ASSERT_TRUE(db.AddUpdateRule(rule));
    }

    TempHome home;
    LogCapture log;
    classRulesDatabase db;
    int m_rules = 0;
};

TEST_F(StatisticsCounts, ZeroBeforeInitialiseAndOnAnEmptyDatabase)
{
    clsStatistics stats;
    EXPECT_EQ(stats.IncomingRuleCount(), 0);
    EXPECT_EQ(stats.OutgoingRuleCount(), 0);
    EXPECT_EQ(stats.JunkAddressCount(), 0);

    stats.Initialise(&db);
    EXPECT_EQ(stats.IncomingRuleCount(), 0);
    EXPECT_EQ(stats.OutgoingRuleCount(), 0);
    EXPECT_EQ(stats.JunkAddressCount(), 0);
}

TEST_F(StatisticsCounts, RulesAreDividedOnlyByDirection)
{
    addRule(true, true);
    addRule(true, false);     // disabled still counts
    addRule(true, true, 4);   // so does a rule in a group
    addRule(false, true);
    addRule(false, false);
    ASSERT_EQ(db.RunCommand("INSERT INTO [Spam Senders] (EmailAddress) VALUES ('spam@example.com')"), 1);
    // Two single quotes inside an SQL literal stand for one, so the stored address holds an
    // apostrophe.
    ASSERT_EQ(db.RunCommand("INSERT INTO [Spam Senders] (EmailAddress) VALUES ('o''brien@example.com')"), 1);

    clsStatistics stats;
    stats.Initialise(&db);
    // Three of the five rules were added with incoming true and two with false; the enabled flag
    // and the group do not enter into it.
    EXPECT_EQ(stats.IncomingRuleCount(), 3);
    EXPECT_EQ(stats.OutgoingRuleCount(), 2);
    EXPECT_EQ(stats.JunkAddressCount(), 2);
    // Counted afresh each time.
    addRule(false, true);
    EXPECT_EQ(stats.OutgoingRuleCount(), 3);
}

TEST_F(StatisticsCounts, AMissingTableCountsZeroAndKeepsTheCallersError)
{
    ASSERT_GE(db.RunCommand("DROP TABLE [Spam Senders]"), 0);
    clsStatistics stats;
    stats.Initialise(&db);

    // Raised before the count, so that the failing query meets an error already pending; the guard
    // in count() has to give back TypeMismatch afterwards.
    Err::Raise(Err::TypeMismatch, QString(), QStringLiteral("caller"));
    EXPECT_EQ(stats.JunkAddressCount(), 0);
    EXPECT_EQ(Err::Number(), Err::TypeMismatch);
    // The error was meant for this test only; left pending it would fail TearDown.
    Err::Clear();
}

}  // namespace
