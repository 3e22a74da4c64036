// Training and scoring of mail items.
#include "junk/JunkFixture_test.h"
#include "junk/clsCorpus.h"
#include "junk/clsSpamFilter.h"
#include "platform/outlook/Item.h"
#include "testing/QtPrinters.h"
#include "testing/TestProfile.h"

namespace {

// Gives each test a mail profile and a way to build filters whose two dictionaries hold one known
// word each, so that expected scores can be worked out by hand.
class SpamFilterItems : public JunkFixture
{
protected:
    void SetUp() override
    {
        JunkFixture::SetUp();
        // WriteHeldMarks reaches the MAPI namespace through this global, so it must point at the
        // test's own profile before a filter saves.
        gOutlook = profile.application();
    }
    // The profile is a member and is destroyed after TearDown; clearing the global first leaves no
    // pointer to a dead client for the next test.
    void TearDown() override { gOutlook = nullptr; }

    Outlook::ItemPtr Mail(const QString& subject, const QString& body)
    {
        return profile.addMail(profile.inbox(), subject, "Sender <sender@example.com>", "user@example.com", body);
    }
    // A filter with these message counts, "cheap" known as spam and "meeting" as good mail.
    std::unique_ptr<clsSpamFilter> Filter(int goodMessages, int badMessages)
    {
        auto f = std::make_unique<clsSpamFilter>(&db, dataPath);
        // Empty data raises the message count without adding tokens, so the counts and the words
        // can be chosen independently.
        for (int i = 0; i < goodMessages; ++i)
            f->AddGoodData({});
        for (int i = 0; i < badMessages; ++i)
            f->AddBadData({});
        // With no good count, "cheap" takes the fixed score for spam-only words, 0.9998 here.
        // "meeting" has no bad count, so its ratio of 0 is lifted to MinScore, 0.011.
        f->BadCorpus().SortedDictionary().set("cheap", 8);
        f->SetLogClass(&log.log());
        f->GoodCorpus().SortedDictionary().set("meeting", 40);
        return f;
    }
    // Reads the property stored on the item and so does not see marks the filter still holds. The
    // -1 for a missing mark stays distinct from a stale version 0.
    static double Mark(const Outlook::ItemPtr& item, const QString& name)
    {
        const auto p = item->UserProperties()->Find(name);
        return p ? p->Value().toDouble() : -1;
    }

    TestProfile profile;
};

// Each body has one known word, so the combined score is that word's own probability: 0.9998 /
// (0.9998 + 0.0002) = 0.9998. Repeating "cheap" changes nothing, as distinct tokens count once. A
// stale bad mark hides a current good one because the bad mark is read first and ends the search;
// the words then decide.
TEST_F(SpamFilterItems, ScoreFollowsMarksCountsAndWords)
{
    const QString words = QStringLiteral("Percentage of spam links: 0\r\n");
    const struct
    {
        const char* name;
        int good, bad;
        int goodMark, badMark;  // 0: none; -1: stale (version 0 is never current)
        const char* body;
        double score;
        // An empty string here matches any analysis, so that end of the text goes unchecked.
        QString analysisStart, analysisEnd;
    } cases[] = {
        {"unmarked", 50, 50, 0, 0, "cheap cheap", 0.9998, "cheap: 1.000\r\n", "\r\n" + words},
        {"current bad mark", 50, 50, 0, 1, "meeting", 1, "Message found in corpus, analysis ignored.\r\n\r\nmeeting: 0.011\r\n\r\nSpam probability (ignored):0.01100000", {}},
        {"current good mark", 50, 50, 1, 0, "cheap", 0, "Message found in corpus", "Spam probability (ignored):0.99980000"},
        {"stale good mark", 50, 50, -1, 0, "meeting", 0.011, "meeting: 0.011", words},
        {"stale bad beats current good", 50, 50, 1, -1, "cheap", 0.9998, "cheap: 1.000", words},
        {"too few good messages", 9, 50, 0, 0, "cheap", 0.5, "Not enough message data for Bayesian analysis.\r\n" + words, {}},
    };
    // Filter and item are new for each row: the counters are expected to be exactly 1, and version
    // 1 is current only for a corpus that was never cleared.
    for (const auto& c : cases) {
        auto filter = Filter(c.good, c.bad);
        auto item = Mail("Hi", c.body);
        if (c.goodMark)
            item->UserProperties()->Add(clsSpamFilter::kGoodMark, Outlook::olNumber)->SetValue(c.goodMark > 0 ? 1 : 0);
        if (c.badMark)
            item->UserProperties()->Add(clsSpamFilter::kBadMark, Outlook::olNumber)->SetValue(c.badMark > 0 ? 1 : 0);
        QString analysis;
        EXPECT_NEAR(filter->MessageSpamProbability(item, &analysis), c.score, 1e-12) << c.name;
        EXPECT_TRUE(analysis.startsWith(c.analysisStart)) << c.name << ": " << analysis.toStdString();
        EXPECT_TRUE(analysis.endsWith(c.analysisEnd)) << c.name << ": " << analysis.toStdString();
        EXPECT_EQ(filter->MessagesChecked, 1) << c.name;
        EXPECT_EQ(filter->SpamIdentified, c.score > 0.8 ? 1 : 0) << c.name;
        EXPECT_FALSE(Err::Failed()) << c.name;
    }
}

TEST_F(SpamFilterItems, NoAnalysisWantedLeavesOnlyTheLinkLinesAndAScoreAtTheThresholdIsNotCounted)
{
    auto filter = Filter(50, 50);
    QString analysis = "x";
    filter->MessageSpamProbability(Mail("Hi", "meeting"), &analysis);
    EXPECT_EQ(analysis, "x\r\nPercentage of spam links: 0\r\n");
    // The first call appended to the text, and anything other than exactly "x" would ask for a
    // full analysis.
    analysis = "x";
    EXPECT_NEAR(filter->MessageSpamProbability(Mail("Hi", "cheap"), &analysis), 0.9998, 1e-12);
    EXPECT_EQ(analysis, "x");  // at or above the threshold no link look-up is made
    // Spam is counted only when the score is strictly greater than the threshold, so the third
    // message adds to MessagesChecked but SpamIdentified keeps the 1 from the second.
    filter->MinimumSpamScore = 0.9998;
    filter->MessageSpamProbability(Mail("Hi", "cheap"));
    EXPECT_EQ(filter->SpamIdentified, 1);
    EXPECT_EQ(filter->MessagesChecked, 3);
}

TEST_F(SpamFilterItems, TrainingMarksOnceCountsAndTrainsAgainAfterClearing)
{
    auto filter = Filter(0, 0);
    auto item = Mail("Quarterly figures", "The meeting moves to Friday");
    EXPECT_EQ(filter->AddGoodMessage(item), 6);  // body words, the subject's two
    EXPECT_EQ(Mark(item, clsSpamFilter::kGoodMark), 1);
    EXPECT_EQ(filter->GoodCount(), 1);
    // One call trains the body and the header corpus together, though the returned count covers
    // the body text only.
    EXPECT_GT(filter->GoodHeaderCorpus().SortedDictionary().size(), 0);
    EXPECT_EQ(filter->AddGoodMessage(item), 0);
    EXPECT_EQ(filter->GoodCount(), 1);
    EXPECT_TRUE(log.lines().contains("SpamFilter->AddGoodMessage: Message already in this corpus"));

    EXPECT_EQ(filter->AddBadMessage(item), 6);  // trained as bad as well; both marks stay
    EXPECT_EQ(Mark(item, clsSpamFilter::kGoodMark), 1);
    EXPECT_EQ(Mark(item, clsSpamFilter::kBadMark), 1);
    QString corpus;
    EXPECT_EQ(filter->MessageCorpusVersion(item, "both", &corpus), 1);
    EXPECT_EQ(corpus, "bad");
    // Corpus names are compared case-sensitively: "good" is not "Good", so the answer is 0 before
    // any mark is read.
    EXPECT_EQ(filter->MessageCorpusVersion(item, "good"), 0);

    // Clearing moves the corpus to version 2, so the item's mark of 1 no longer matches and the
    // item can be trained again.
    filter->ClearData();
    EXPECT_EQ(filter->AddGoodMessage(item), 6);
    EXPECT_EQ(Mark(item, clsSpamFilter::kGoodMark), 2);  // the mark there takes the new version
    EXPECT_EQ(filter->GoodCount(), 1);
}

// Holds nest: a queue slice that holds and releases the marks in the middle of a build leaves the
// build's later marks held until its own release and save.
TEST_F(SpamFilterItems, MarksStayHeldUntilEveryHoldIsReleasedAndAreWrittenByTheSave)
{
    auto filter = Filter(0, 0);
    auto item = Mail("Quarterly figures", "The meeting moves to Friday");
    filter->HoldMarks(true);
    filter->HoldMarks(true);
    filter->HoldMarks(false);
    EXPECT_EQ(filter->AddGoodMessage(item), 6);
    // One of the two holds is still open, so the mark sits in the filter's list and the item
    // itself has none.
    EXPECT_EQ(Mark(item, clsSpamFilter::kGoodMark), -1);
    EXPECT_EQ(filter->MessageCorpusVersion(item, "Good"), 1);  // a held mark counts meanwhile
    filter->HoldMarks(false);
    filter->SaveTokenDatabase();
    // With a namespace available, the list is emptied only after the held writes succeed; after a
    // failure the marks stay for the next save.
    EXPECT_EQ(filter->HeldMarkCount(), 0);
    EXPECT_EQ(Mark(item, clsSpamFilter::kGoodMark), 1);
}

TEST_F(SpamFilterItems, AnItemGoneBeforeTrainingIsNeitherTrainedMarkedNorCounted)
{
    auto filter = Filter(0, 0);
    auto item = Mail("Gone", "vanishing words");
    // Deleting through a second reference leaves the first one non-null, so the failure arises
    // when the item is read, not in the null check.
    auto same = profile.ns()->GetItemFromID(item->EntryID());
    same->Delete();
    EXPECT_EQ(filter->AddBadMessage(item), 0);
    EXPECT_EQ(filter->BadCount(), 0);
    EXPECT_FALSE(filter->BadCorpus().SortedDictionary().contains("vanishing"));
    // Every failing exit of AddMessage logs once and returns before any token or count is touched.
    EXPECT_EQ(LinesFrom("SpamFilter->AddBadMessage: ").size(), 1);
    EXPECT_FALSE(Err::Failed());
    EXPECT_EQ(filter->AddBadMessage(nullptr), 0);
}

}  // namespace
