// A token corpus: the tokenizer, the dictionary, and its table and files.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "junk/JunkFixture_test.h"
#include "junk/TokenScanner.h"
#include "junk/clsCorpus.h"
#include "platform/jet/Catalog.h"
#include "platform/jet/Connection.h"
#include "testing/QtPrinters.h"

namespace {

using Rows = QList<QPair<QString, int>>;

// Collects the whole of each match, left to right and without overlap. This is the reference that
// the scanner's results are held against.
QStringList Tokens(const QString& text)
{
    clsCorpus corpus;
    QStringList out;
    auto it = corpus.Tokenizer().globalMatch(text);
    while (it.hasNext())
        out << it.next().captured(0);
    return out;
}

// Each view is copied into a string of its own before the next call moves the scanner on; the loop
// ends when `next` finds no further token.
QStringList ScannedTokens(const QString& text)
{
    QStringList out;
    TokenScanner scanner(text);
    QStringView token;
    while (scanner.next(token))
        out << token.toString();
    return out;
}

// Pairs each entry's stored spelling with the count at the same position, so a comparison checks
// dictionary order as well as contents.
Rows Entries(const clsCorpus& corpus)
{
    Rows out;
    const TokenDictionary& dictionary = corpus.SortedDictionary();
    for (qsizetype i = 0; i < dictionary.size(); ++i)
        out.append({dictionary.entries()[static_cast<size_t>(i)].token, dictionary.countAt(i)});
    return out;
}

TEST(clsCorpusTokens, PatternCutsTextAsTheTableSays)
{
    // The escaped backslashes of the literal are one character each and the pound sign is one
    // UTF-16 unit, which gives 34.
    EXPECT_EQ(clsCorpus::kTokenPattern.size(), 34);
    // The pattern needs a first character and at least one more before any ">". So "<>" gives
    // nothing, while "[]" is a token because "]" may continue one. In "<<x>>>" the first "<"
    // cannot be followed by another, so the token starts at the second.
    const struct
    {
        const char* text;
        QStringList tokens;
    } cases[] = {
        {"don't e-mail US$100 [image] <html>", {"don't", "e-mail", "US$100", "[image]", "<html>"}},
        {"$100 \u00A35 a I", {}},
        {"pay \u00A3500 or GBP\u00A3 now", {"pay", "or", "GBP\u00A3", "now"}},
        {"<b>offer</b> <<x>>>", {"<b>", "offer", "<x>>>"}},
        {"under_score comma,split tab\tand\r\nline", {"under", "score", "comma", "split", "tab", "and", "line"}},
        {"\u00E9t\u00E9 caf\u00E9 na\u00EFve", {"caf", "na", "ve"}},  // letters are ASCII only
        {"a b [ < > ] [] <> [a <a a> ab>", {"[]", "[a", "<a", "ab>"}},  // two characters at least
        {"x]]y ]x [[a <<b ab>>c", {"x]]y", "[a", "<b", "ab>>"}},
        {"a-'$\u00A3]9> 9ab a9", {"a-'$\u00A3]9>", "ab", "a9"}},
        {"ab", {"ab"}},
        {"", {}},
        {"zz>>>", {"zz>>>"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Tokens(QString::fromUtf8(c.text)), c.tokens) << c.text;
        EXPECT_EQ(ScannedTokens(QString::fromUtf8(c.text)), c.tokens) << c.text;
    }
}

// The scanner against the pattern over many texts drawn from the characters that matter to it,
// each text also with a few characters outside ASCII and Latin-1.
TEST(clsCorpusTokens, ScannerCutsTheSameTokensAsThePatternOverRandomTexts)
{
    const QString alphabet = QString::fromUtf8("aZm09-'$\u00A3][<>> \r\n,._@\u00E9\u20AC\u0416");
    clsCorpus corpus;
    // A fixed seed makes each run draw the same texts, so a failure can be repeated. Unsigned
    // arithmetic wraps by definition.
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        // The lowest bits of such a generator repeat after very few steps (the last one merely
        // alternates), so they are dropped before the remainder is taken.
        return state >> 8;
    };
    for (int round = 0; round < 20000; ++round) {
        QString text;
        // Lengths run from 0 to 23, which lets the empty text occur too.
        const int length = static_cast<int>(next() % 24);
        for (int i = 0; i < length; ++i)
            text += alphabet[static_cast<qsizetype>(next() % static_cast<uint32_t>(alphabet.size()))];
        // An assertion rather than an expectation, so that the first differing text ends the test
        // instead of thousands being reported.
        ASSERT_EQ(ScannedTokens(text), Tokens(text)) << text.toStdString();
    }
}

// A text with an unpaired surrogate is one the pattern matches nothing in at all; the scanner
// treats the surrogate as any other separator and cuts the rest as usual.
TEST(clsCorpusTokens, UnpairedSurrogateOnlySeparatesTokens)
{
    QString text = QStringLiteral("offer ");
    text += QChar(0xD800);
    text += QStringLiteral("now");
    EXPECT_EQ(ScannedTokens(text), (QStringList{"offer", "now"}));
    clsCorpus corpus;
    EXPECT_EQ(corpus.ProcessData(text), 2);
}

TEST(clsCorpusTokens, ProcessDataCountsOccurrencesAndKeepsTheFirstSpelling)
{
    clsCorpus corpus;
    // Counted are have, Offer, offer, THE, <b> and the offer inside the tags. "I" is too short,
    // "the" and "and" are stop words, and "</b>" yields nothing since "/" ends the "<" and "b"
    // stands alone.
    EXPECT_EQ(corpus.ProcessData(QStringLiteral("I have the Offer, the offer and THE <b>offer</b>")), 6);
    EXPECT_EQ(Entries(corpus), (Rows{{"have", 1}, {"Offer", 3}, {"THE", 1}, {"<b>", 1}}));
    // Across lines as well, and the stop words are exact spellings only.
    EXPECT_EQ(corpus.ProcessData(QStringLiteral("OFFER\r\nAnd but\r\nBut")), 3);
    // Three from the first text and one from OFFER: keys are compared without regard to case,
    // while stop words are not. That is also why looking up "AND" finds the entry spelled "And".
    EXPECT_EQ(corpus.SortedDictionary().count(QStringLiteral("offer")), 4);
    EXPECT_TRUE(corpus.SortedDictionary().contains(QStringLiteral("AND")));
    EXPECT_EQ(corpus.SortedDictionary().entries().back().token, "But");  // "but" itself was not counted
    EXPECT_EQ(corpus.SortedDictionary().count(QStringLiteral("but")), 1);
}

TEST(clsCorpusTokens, StopWordsAreTheTenExactSpellings)
{
    for (const char16_t* word : {u"and", u"to", u"the", u"for", u"with", u"are", u"in", u"as", u"of", u"but"})
        EXPECT_TRUE(clsCorpus::IsStopWord(word)) << QString::fromUtf16(word).toStdString();
    // These miss by case, by a letter or by length. The empty word, "a" and "withe" are turned
    // away by the length test; the others are compared with the stop words of their own length and
    // match none.
    for (const char16_t* word : {u"And", u"TO", u"tho", u"fo", u"withe", u"wit", u"ar", u"is", u"a", u"", u"buts", u"t\u00A3",
                                 u"o\u0066f"})
        EXPECT_FALSE(clsCorpus::IsStopWord(word)) << QString::fromUtf16(word).toStdString();
}

TEST(clsCorpusTokens, AddTokenTrimsRefusesStopWordsAndOverlongTokens)
{
    clsCorpus corpus;
    // The token is trimmed in the caller's own string, which is why the variable itself is checked
    // after the call.
    QString token = QStringLiteral("  offer ");
    EXPECT_TRUE(corpus.AddToken(token));
    EXPECT_EQ(token, "offer");
    QString stop = QStringLiteral("with");
    EXPECT_FALSE(corpus.AddToken(stop));
    // These two lie on either side of kMaxTokenLength: 255 characters are kept, 256 are refused.
    QString longest(255, QLatin1Char('a'));
    QString tooLong(256, QLatin1Char('b'));
    EXPECT_TRUE(corpus.AddToken(longest));
    EXPECT_FALSE(corpus.AddToken(tooLong));
    // A 10 MB run of letters is one token too long to keep, and nothing else.
    EXPECT_EQ(corpus.ProcessData(QString(10'000'000, QLatin1Char('x')) + QStringLiteral(" ok")), 1);
    // The entries are offer, the 255-letter token and ok; refused tokens leave no entry behind.
    EXPECT_EQ(corpus.SortedDictionary().size(), 3);
}

TEST(clsCorpusTokens, CountsGrowPastSixteenBits)
{
    clsCorpus corpus;
    QString text;
    for (int i = 0; i < 40'000; ++i)
        text += QStringLiteral("spam ");
    // 40,000 lies above 32,767, the largest signed 16-bit number.
    EXPECT_EQ(corpus.ProcessData(text), 40'000);
    EXPECT_EQ(corpus.SortedDictionary().count(QStringLiteral("spam")), 40'000);
}

TEST(clsCorpusTokens, ClearEmptiesTheDictionaryAndRaisesTheVersion)
{
    clsCorpus corpus;
    corpus.ProcessData(QStringLiteral("offer"));
    corpus.ClearDictionary();
    // A new corpus has version 1, and clearing adds one, so items trained before the clearing can
    // be told from later ones.
    EXPECT_EQ(corpus.CorpusVersion(), 2);
    EXPECT_TRUE(corpus.SortedDictionary().isEmpty());
    EXPECT_FALSE(Err::Failed());
}

TEST(clsCorpusTokens, EveryKeyFindsItsEntryAsTheDictionaryGrowsAndLosesEntries)
{
    TokenDictionary dictionary;
    QStringList tokens;
    for (int i = 0; i < 5000; ++i)
        tokens << (i % 3 == 0 ? QStringLiteral("Tok%1") : QStringLiteral("tok%1x")).arg(i);
    for (const QString& token : tokens)
        dictionary.increment(QStringView(token));
    // Falls on the entry "Tok3", which keeps its spelling and is the single one with a count of 2
    // below.
    dictionary.increment(QStringLiteral("TOK3"));
    // The first, one in the middle and the last go; the entries after each move up.
    for (const QString& gone : {tokens[0], tokens[2500], tokens.back()}) {
        // The loop's list holds copies made before the first removal, so its middle element is
        // tok2500x even though the positions shift once Tok0 is gone. The upper-case argument
        // shows that removal ignores case.
        EXPECT_TRUE(dictionary.remove(gone.toUpper()));
        tokens.removeOne(gone);
    }
    // The loop below uses positions in `tokens` to index the entries; with unequal sizes it could
    // read past the end.
    ASSERT_EQ(dictionary.size(), tokens.size());
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        // The lookups ending in Folded are given the key in its folded form, so the test folds the
        // spelling first.
        const QString folded = TokenDictionary::Fold(tokens[i]);
        ASSERT_EQ(dictionary.entries()[static_cast<size_t>(i)].token, tokens[i]);
        ASSERT_EQ(dictionary.positionFolded(folded), i) << tokens[i].toStdString();
        ASSERT_EQ(dictionary.countFolded(folded), tokens[i] == u"Tok3" ? 2 : 1);
    }
    EXPECT_FALSE(dictionary.contains(QStringLiteral("tok0")));
    EXPECT_EQ(dictionary.positionFolded(u"tok2500x"), -1);
    // A key removed and counted again goes to the end.
    dictionary.increment(QStringLiteral("TOK0"));
    EXPECT_EQ(dictionary.positionFolded(u"tok0"), dictionary.size() - 1);
    EXPECT_EQ(dictionary.entries().back().token, "TOK0");
}

class clsCorpusTable : public JunkFixture
{
};

TEST_F(clsCorpusTable, LoadSkipsStopWordsDuplicatesAndUnusableRowsAndRewritesThemAway)
{
    // A table of an older or damaged file, without the column limits of the current one.
    ASSERT_GE(db.Connection()->Execute("CREATE TABLE Loose (ID COUNTER, Token TEXT, [Count] DOUBLE)"), 0);
    Insert("Loose", "the", 9);
    Insert("Loose", "The", 4);
    Insert("Loose", "Offer", 3);
    Insert("Loose", "offer", 5);  // equal but for case: the first row counts
    Insert("Loose", "nullcount", QVariant());
    Insert("Loose", QVariant(), 3);
    Insert("Loose", "negative", -2);
    // Too large for 32 bits, yet a usable number: the count stops at the maximum and the row is
    // kept, unlike the negative one.
    Insert("Loose", "huge", 1e12);
    Insert("Loose", QString(300, 'z'), 1);  // longer than a token can be
    // A message count row loads as an ordinary entry. The version row is the one that loading
    // takes out of the dictionary.
    Insert("Loose", "Good Items Count", 12);

    clsCorpus corpus(&db);
    // The file does not exist, so loading goes straight to the table.
    corpus.LoadCorpusDB(dataPath + "/none.csv", "Loose");
    EXPECT_TRUE(corpus.IsLoaded());
    EXPECT_EQ(corpus.CorpusVersion(), 1);  // no version row
    EXPECT_EQ(Entries(corpus), (Rows{{"The", 4}, {"Offer", 3}, {"huge", INT32_MAX}, {"Good Items Count", 12}}));
    EXPECT_TRUE(log.lines().contains("Corpus->LoadCorpus: Loose"));
    // The six are "the", the second offer, the null count, the null token, the negative count and
    // the 300-letter token. "The" stays because stop words are exact spellings.
    EXPECT_TRUE(log.lines().contains("Corpus->LoadCorpusDB: 6 rows of Loose skipped"));

    corpus.SaveCorpusDB();  // the skipped rows go
    // The table is emptied and filled in dictionary order, and the version row follows the
    // entries.
    EXPECT_EQ(TableRows("Loose"), (Rows{{"The", 4}, {"Offer", 3}, {"huge", INT32_MAX}, {"Good Items Count", 12},
                                        {"Corpus_Version", 1}}));
    corpus.ClearDictionary();
    corpus.SaveCorpusDB();
    // With no entries left, the rewrite writes the version alone, raised from 1 to 2 by the
    // clearing.
    EXPECT_EQ(TableRows("Loose"), (Rows{{"Corpus_Version", 2}}));
    EXPECT_TRUE(log.lines().contains("Corpus->SaveCorpusDB: saving Loose"));
}

TEST_F(clsCorpusTable, SaveWritesOnlyChangedRowsAndKeepsTheRest)
{
    Insert("Bad_Corpus", "alpha", 2);
    Insert("Bad_Corpus", "beta", 3);
    Insert("Bad_Corpus", "Corpus_Version", 7);
    clsCorpus corpus(&db);
    corpus.LoadCorpusDB({}, "Bad_Corpus");
    EXPECT_EQ(corpus.CorpusVersion(), 7);
    // Loading removes the version row from the dictionary and marks the dictionary written
    // afterwards, so that removal does not count as a change to save.
    EXPECT_FALSE(corpus.HasUnsavedChanges());

    corpus.ProcessData("BETA gamma");
    ASSERT_TRUE(db.Connection()->BeginTrans());
    // Entries go first: beta is updated and gamma inserted. The reserved rows follow: "Bad Items
    // Count" matches no row and is inserted, then Corpus_Version is updated where it stands.
    ASSERT_TRUE(corpus.WriteChanges(*db.Connection(), {{"Bad Items Count", 4}}));
    ASSERT_TRUE(db.Connection()->CommitTrans());
    // Called after the commit, since it drops the record of pending changes; after a rollback
    // those changes must still be there for the next save.
    corpus.MarkSaved();
    EXPECT_FALSE(corpus.HasUnsavedChanges());
    // Changed rows are updated in place (their spelling as stored), new ones appended.
    EXPECT_EQ(TableRows("Bad_Corpus"), (Rows{{"alpha", 2}, {"beta", 4}, {"Corpus_Version", 7}, {"gamma", 1}, {"Bad Items Count", 4}}));

    corpus.SortedDictionary().remove("alpha");
    // This save rewrites the whole table and is given no reserved rows, so "Bad Items Count" goes
    // along with alpha.
    corpus.SaveCorpusDB();
    clsCorpus again(&db);
    again.LoadCorpusDB({}, "Bad_Corpus");
    EXPECT_EQ(Entries(again), (Rows{{"beta", 4}, {"gamma", 1}}));
    EXPECT_EQ(again.CorpusVersion(), 7);
}

// Later saves update each token's own row through the row's key: no row is duplicated, a token
// removed and counted again keeps its row, and a row written by a save that was rolled back is
// not taken for the token's (its key may go to another row).
TEST_F(clsCorpusTable, LaterSavesUpdateEachTokensOwnRowOnly)
{
    Insert("Bad_Corpus", "alpha", 2);
    clsCorpus corpus(&db);
    corpus.LoadCorpusDB({}, "Bad_Corpus");
    // The ASSERT macros return from the lambda alone, which must therefore return void. Without a
    // commit MarkSaved is skipped, and the changes stay pending.
    auto save = [&](bool commit = true) {
        ASSERT_TRUE(db.Connection()->BeginTrans());
        ASSERT_TRUE(corpus.WriteChanges(*db.Connection()));
        if (!commit) {
            ASSERT_TRUE(db.Connection()->RollbackTrans());
            return;
        }
        ASSERT_TRUE(db.Connection()->CommitTrans());
        corpus.MarkSaved();
    };
    corpus.ProcessData("alpha beta");
    save();
    corpus.ProcessData("Beta gamma");
    save();
    EXPECT_EQ(TableRows("Bad_Corpus"), (Rows{{"alpha", 3}, {"beta", 2}, {"Corpus_Version", 1}, {"gamma", 1}}));
    // The count starts again at 1, but the row stays in its place ahead of Corpus_Version; a row
    // deleted and inserted anew would come after gamma.
    corpus.SortedDictionary().remove("BETA");
    corpus.ProcessData("BETA");
    save();
    corpus.ProcessData("delta");
    // The key of delta's inserted row is noted but not given to the entry, because MarkSaved does
    // not run. The next save clears the note and inserts delta again, now with a count of 2.
    save(false);
    Insert("Bad_Corpus", "other", 9);  // may take the key the rolled-back row had
    corpus.ProcessData("delta alpha");
    save();
    EXPECT_EQ(TableRows("Bad_Corpus"), (Rows{{"alpha", 4}, {"beta", 1}, {"Corpus_Version", 1}, {"gamma", 1},
                                             {"other", 9}, {"delta", 2}}));
    clsCorpus again(&db);
    again.LoadCorpusDB({}, "Bad_Corpus");
    EXPECT_EQ(Entries(again), (Rows{{"alpha", 4}, {"beta", 1}, {"gamma", 1}, {"other", 9}, {"delta", 2}}));
}

// A save of many new tokens writes them in batches with the Token index built afresh: the rows in
// dictionary order, the index back, and every row known by its key to the next save.
TEST_F(clsCorpusTable, LargeSaveKeepsOrderIndexAndRowKeys)
{
    Insert("Good_Corpus", "kept", 5);
    clsCorpus corpus(&db);
    corpus.LoadCorpusDB({}, "Good_Corpus");
    QString text;
    Rows expected{{"kept", 6}};
    // 1500 new tokens exceed kIndexRebuildRows (1000), so the save takes the path that suspends
    // the index.
    for (int i = 0; i < 1500; ++i) {
        text += QStringLiteral(" w%1").arg(i);
        expected.append({QStringLiteral("w%1").arg(i), 1});
    }
    // Though last in the text, "kept" remains the first entry, because it was loaded from the
    // table before the training.
    corpus.ProcessData(text + " kept");
    corpus.SaveCorpusDB();
    ASSERT_FALSE(Err::Failed()) << Err::Description().toStdString();
    Rows withVersion = expected;
    withVersion.append({"Corpus_Version", 1});
    EXPECT_EQ(TableRows("Good_Corpus"), withVersion);
    Jet::Catalog catalog;
    ASSERT_TRUE(catalog.SetActiveConnection(*db.Connection()));
    const QList<Jet::Index> indexes = catalog.FindTable("Good_Corpus")->Indexes();
    // One index on Token means the suspended index was put back, and not added a second time.
    ASSERT_EQ(indexes.size(), 1);
    EXPECT_EQ(indexes[0].Columns, QStringList{"Token"});

    corpus.ProcessData("w0 W1499 kept");
    corpus.SaveCorpusDB();
    expected[0].second = 7;
    // Position 0 is "kept", so w0 is at 1 and w1499 is last; "W1499" counts towards the latter's
    // entry.
    expected[1].second = 2;
    expected.last().second = 2;
    clsCorpus again(&db);
    again.LoadCorpusDB({}, "Good_Corpus");
    EXPECT_EQ(Entries(again), expected);
    // An unchanged row count rules out duplicates that loading would have skipped unseen.
    EXPECT_EQ(TableRows("Good_Corpus").size(), withVersion.size());
}

TEST_F(clsCorpusTable, SaveWritesNothingWithoutALoadedTableAndRefusesOddTableNames)
{
    Insert("Good_Headers", "kept", 5);
    clsCorpus unloaded(&db);
    unloaded.ProcessData("words here");
    // No table name has been given yet, so the save returns before it opens a transaction.
    unloaded.SaveCorpusDB();
    clsCorpus missing(&db);
    missing.LoadCorpusDB({}, "No_Such_Table");
    EXPECT_FALSE(missing.IsLoaded());
    EXPECT_EQ(missing.CorpusVersion(), 1);
    EXPECT_EQ(LinesFrom("Corpus->LoadCorpusDB: ").size(), 1);
    missing.ProcessData("more words");
    // The failed load leaves the corpus marked as not loaded, and the save returns at once
    // although tokens have been counted since.
    missing.SaveCorpusDB();
    clsCorpus bracket(&db);
    // Put between brackets, this name would end the first one early and begin a second statement.
    // It is refused for its brackets before any SQL is built.
    bracket.LoadCorpusDB({}, "Good_Headers]; DROP TABLE [Good_Corpus");
    EXPECT_FALSE(bracket.IsLoaded());
    EXPECT_EQ(TableRows("Good_Headers"), (Rows{{"kept", 5}}));
    EXPECT_NE(db.GetRS("SELECT * FROM Good_Corpus"), nullptr);
    EXPECT_FALSE(Err::Failed());
}

TEST_F(clsCorpusTable, LegacyFileIsImportedOnceDeletedAndReplacesTheTable)
{
    Insert("Good_Corpus", "oldrow", 1);
    const QString legacy = dataPath + "/corpus_good.csv";
    {
        QFile f(legacy);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The three unreadable lines are the one without " , ", the count "x1" and the count -1.
        // The stop word and the blank line are passed over uncounted, and OFFER does not change
        // the 12 already held by offer.
        f.write("offer , 12\r\nGBP\xA3 , 3\r\nthe , 4\r\nno separator\r\nbad , x1\r\nneg , -1\r\nOFFER , 2\r\n"
                "Corpus_Version , 5\r\n\r\n");
    }
    clsCorpus corpus(&db);
    corpus.LoadCorpusDB(legacy, "Good_Corpus");
    EXPECT_FALSE(QFileInfo::exists(legacy));
    EXPECT_EQ(Entries(corpus), (Rows{{"offer", 12}, {QString::fromUtf8("GBP\u00A3"), 3}}));
    EXPECT_EQ(corpus.CorpusVersion(), 5);
    EXPECT_EQ(LinesFrom("Corpus->LoadCorpusDB: 3 unreadable lines").size(), 1);
    // Until this save the table still holds "oldrow"; the rewrite deletes it and writes the
    // imported entries.
    corpus.SaveCorpusDB();
    EXPECT_EQ(TableRows("Good_Corpus"), (Rows{{"offer", 12}, {QString::fromUtf8("GBP\u00A3"), 3}, {"Corpus_Version", 5}}));
}

TEST_F(clsCorpusTable, UnreadableLegacyFileIsKeptAndTheTableReadInstead)
{
    Insert("Bad_Corpus", "fromtable", 6);
    const QString legacy = dataPath + "/corpus_bad.csv";
    // A directory passes the existence check but fails to open, which leads to the fallback on the
    // table.
    ASSERT_TRUE(QDir().mkpath(legacy));  // exists, cannot be read as a file
    clsCorpus corpus(&db);
    corpus.LoadCorpusDB(legacy, "Bad_Corpus");
    EXPECT_TRUE(QFileInfo::exists(legacy));
    EXPECT_EQ(Entries(corpus), (Rows{{"fromtable", 6}}));
    EXPECT_EQ(LinesFrom("Corpus->LoadCorpusDB: ").filter("cannot be read").size(), 1);
    // The table's single row was usable, so nothing was skipped and no rewrite is pending.
    EXPECT_FALSE(corpus.HasUnsavedChanges());
}

TEST_F(clsCorpusTable, SaveAsWritesWindows1252LinesWithTheVersionLast)
{
    const QString file = home.path("save.csv");
    clsCorpus corpus;
    corpus.SaveAsCorpusDB(file);
    // Writing needs neither a database nor a loaded table, and an empty corpus still gives the
    // heading and the version.
    EXPECT_EQ(FileBytes(file), QByteArray("Token, Count\r\nCorpus_Version, 1\r\n"));

    corpus.ProcessData(QString::fromUtf8("win \u00A3s Win"));
    // Drops the tokens of the first text and raises the version to 2, so the next file shows the
    // second text alone.
    corpus.ClearDictionary();
    corpus.ProcessData(QString::fromUtf8("GBP\u00A3 offer GBP\u00A3"));
    corpus.SaveAsCorpusDB(file);
    EXPECT_EQ(FileBytes(file), QByteArray("Token, Count\r\nGBP\xA3, 2\r\noffer, 1\r\nCorpus_Version, 2\r\n"));
    // The version line is written from the corpus's own number, without passing through the
    // dictionary.
    EXPECT_FALSE(corpus.SortedDictionary().contains("Corpus_Version"));

    corpus.SaveAsCorpusDB(home.path("no/such/folder/save.csv"));
    EXPECT_EQ(LinesFrom("Corpus->SaveAsCorpusDB: ").size(), 1);
    // The failure to open the file was logged once, and no error is left pending for the caller.
    EXPECT_FALSE(Err::Failed());
}

}  // namespace
