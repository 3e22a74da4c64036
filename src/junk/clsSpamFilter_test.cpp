// The spam filter object: loading, clearing, raw training, balancing and saving its corpora.
#include <QFile>

#include "junk/JunkFixture_test.h"
#include "junk/clsCorpus.h"
#include "junk/clsSpamFilter.h"
#include "platform/jet/Connection.h"
#include "testing/QtPrinters.h"
#include "testing/TestProfile.h"

namespace {

using Rows = QList<QPair<QString, int>>;

// Adds nothing of its own to JunkFixture; the tests work on its db and dataPath, so a second
// filter built on the same pair starts from what an earlier one saved.
class clsSpamFilterStore : public JunkFixture
{
};

// A filter on a new database must load cleanly: zero message counts, version 1 on both body
// corpora, nothing marked as unsaved and no error left behind.
TEST_F(clsSpamFilterStore, NewDatabaseGivesEmptyCorporaAtVersionOne)
{
    clsSpamFilter filter(&db, dataPath);
    EXPECT_EQ(filter.GoodCount(), 0);
    EXPECT_EQ(filter.BadCount(), 0);
    EXPECT_EQ(filter.GoodCorpusVersion(), 1);
    EXPECT_EQ(filter.BadCorpusVersion(), 1);
    EXPECT_FALSE(filter.HasUnsavedTraining());
    filter.MinTokenCount = 7;  // kept, read by nothing
    EXPECT_EQ(filter.MinTokenCount, 7);
    filter.SetLogClass(nullptr);
    EXPECT_EQ(filter.LogClass(), nullptr);  // no log: LogMessage writes nothing
    EXPECT_FALSE(Err::Failed());
}

TEST_F(clsSpamFilterStore, TrainingSurvivesARestartAndClearingLeavesOnlyReservedRows)
{
    {
        // The inner scope ends this filter before the second one is built, so the counts checked
        // there must come from the tables and not from memory.
        clsSpamFilter filter(&db, dataPath);
        EXPECT_EQ(filter.AddGoodData("meeting agenda", ""), 2);
        EXPECT_TRUE(filter.GoodHeaderCorpus().SortedDictionary().isEmpty());
        // The result counts tokens with their repeats over body and headers: cheap, pills, cheap
        // are 3, X-Spam and yes are 2, together 5.
        EXPECT_EQ(filter.AddBadData("cheap pills cheap", "X-Spam: yes"), 5);
        EXPECT_TRUE(filter.HasUnsavedTraining());
        filter.SaveTokenDatabase();
        EXPECT_FALSE(filter.HasUnsavedTraining());
    }
    // Each table's save is logged, in the order they are written.
    EXPECT_EQ(LinesFrom("Corpus->SaveCorpusDB"),
              (QStringList{"Corpus->SaveCorpusDB: saving Bad_Corpus", "Corpus->SaveCorpusDB: saving Good_Corpus",
                           "Corpus->SaveCorpusDB: saving Bad_Headers", "Corpus->SaveCorpusDB: saving Good_Headers"}));
    // Reserved rows follow the token rows. A body table ends with its message count and version, a
    // header table with its version alone, as the Bad_Headers check shows.
    EXPECT_EQ(TableRows("Good_Corpus"), (Rows{{"meeting", 1}, {"agenda", 1}, {"Good Items Count", 1}, {"Corpus_Version", 1}}));
    EXPECT_EQ(TableRows("Bad_Headers"), (Rows{{"X-Spam", 1}, {"yes", 1}, {"Corpus_Version", 1}}));
    {
        clsSpamFilter filter(&db, dataPath);
        EXPECT_EQ(filter.GoodCount(), 1);
        EXPECT_EQ(filter.BadCount(), 1);
        // The row was stored as cheap, so this also checks that look-up ignores case after a
        // reload.
        EXPECT_EQ(filter.BadCorpus().SortedDictionary().count("CHEAP"), 2);
        // Loading must take the reserved rows out of the dictionary, or the message count would be
        // scored as if it were a word.
        EXPECT_FALSE(filter.GoodCorpus().SortedDictionary().contains("Good Items Count"));
        filter.ClearData();
        // Clearing raises the version from 1 to 2, and the save below must write the new number
        // even though no token is left.
        EXPECT_EQ(filter.GoodCorpusVersion(), 2);
        filter.SaveTokenDatabase();
    }
    EXPECT_EQ(TableRows("Good_Corpus"), (Rows{{"Good Items Count", 0}, {"Corpus_Version", 2}}));
    EXPECT_EQ(TableRows("Bad_Corpus"), (Rows{{"Bad Items Count", 0}, {"Corpus_Version", 2}}));
    EXPECT_EQ(TableRows("Good_Headers"), (Rows{{"Corpus_Version", 2}}));
    EXPECT_EQ(TableRows("Bad_Headers"), (Rows{{"Corpus_Version", 2}}));
}

// Saving covers four tables as one unit: either the whole save takes effect or the tables stay as
// they were and the training stays in memory.
TEST_F(clsSpamFilterStore, FailedSaveRollsBackEveryTableAndKeepsTheTrainingForTheNextTry)
{
    clsSpamFilter filter(&db, dataPath);
    filter.AddGoodData("alpha", "");
    filter.AddBadData("beta", "");
    // A table that cannot be written after the body corpora were: nothing may be left half done.
    ASSERT_GE(db.Connection()->Execute("DROP TABLE Good_Headers"), 0);
    // Good_Headers is the last table in the save order, so the other three have been written by
    // the time its absence stops the save.
    filter.AddGoodData("gamma", "Received: here");
    filter.SaveTokenDatabase();
    EXPECT_EQ(LinesFrom("SpamFilter->SaveTokenDatabase: ").size(), 1);
    EXPECT_TRUE(TableRows("Good_Corpus").isEmpty());
    EXPECT_TRUE(TableRows("Bad_Corpus").isEmpty());
    // The filter must still count as unsaved, because the retry below depends on it; the error
    // itself is logged once and not left set.
    EXPECT_TRUE(filter.HasUnsavedTraining());
    EXPECT_FALSE(Err::Failed());

    // Once the table is back, the same filter object saves again without new training: alpha and
    // gamma from its two good messages give a count of 2.
    ASSERT_GE(db.Connection()->Execute("CREATE TABLE Good_Headers (ID COUNTER, Token TEXT(255), [Count] INTEGER)"), 0);
    filter.SaveTokenDatabase();
    EXPECT_EQ(TableRows("Good_Corpus"), (Rows{{"alpha", 1}, {"gamma", 1}, {"Good Items Count", 2}, {"Corpus_Version", 1}}));
    EXPECT_EQ(TableRows("Good_Headers"), (Rows{{"Received", 1}, {"here", 1}, {"Corpus_Version", 1}}));
}

// The blanks around the commas must not become part of a token or count. The 30 for viagra and the
// 25 messages are separate numbers, so a token may occur more often than there are messages.
TEST_F(clsSpamFilterStore, LegacyCorpusFilesAreImportedWithTheirCounts)
{
    QFile f(dataPath + "/corpus_bad.csv");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("viagra , 30\r\nBad Items Count , 25\r\nCorpus_Version , 3\r\n");
    f.close();
    clsSpamFilter filter(&db, dataPath);
    EXPECT_EQ(filter.BadCount(), 25);
    EXPECT_EQ(filter.BadCorpusVersion(), 3);
    EXPECT_FALSE(QFile::exists(dataPath + "/corpus_bad.csv"));
    filter.SaveTokenDatabase();
    EXPECT_EQ(TableRows("Bad_Corpus"), (Rows{{"viagra", 30}, {"Bad Items Count", 25}, {"Corpus_Version", 3}}));
}

TEST_F(clsSpamFilterStore, BalanceTrainsOnlyTheSmallerSide)
{
    TestProfile profile;
    // gOutlook is a global that must point at the test profile's application while Balance handles
    // a mail item.
    gOutlook = profile.application();
    // With 5 good and 9 bad, a good item makes 6 and 9 while a bad item changes nothing. Equal
    // sides, 7 and 7, train neither, and with balancing off even the smaller side stays at 5.
    const struct
    {
        int good, bad;
        bool balance, itemIsGood;
        int goodAfter, badAfter;
    } cases[] = {
        {5, 9, true, true, 6, 9},  {5, 9, true, false, 5, 9}, {9, 5, true, false, 9, 6},
        {9, 5, true, true, 9, 5},  {7, 7, true, true, 7, 7},  {5, 9, false, true, 5, 9},
    };
    for (const auto& c : cases) {
        clsSpamFilter filter(&db, dataPath);
        // An empty text still counts as one message, so the loops set the message counts without
        // adding words.
        for (int i = 0; i < c.good; ++i)
            filter.AddGoodData("");
        for (int i = 0; i < c.bad; ++i)
            filter.AddBadData("");
        filter.setBalanceMessageData(c.balance);
        filter.Balance(profile.addMail(profile.inbox(), "Balanced", "a@example.com", "user@example.com", "words"),
                       c.itemIsGood);
        EXPECT_EQ(filter.GoodCount(), c.goodAfter) << c.good << " " << c.bad << " " << c.itemIsGood;
        EXPECT_EQ(filter.BadCount(), c.badAfter) << c.good << " " << c.bad << " " << c.itemIsGood;
    }
    // Reset before profile goes out of scope, or the global would keep pointing at an application
    // that is gone.
    gOutlook = nullptr;
}

}  // namespace
