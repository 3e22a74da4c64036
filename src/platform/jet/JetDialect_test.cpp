/*
 * Checks the translation of Jet statements into SQLite text and bound values, the date forms, and
 * LIKE matching with its case-blind comparison, working on strings alone with no database opened.
 * Most tests are tables of cases run through one loop, which prints the case's own text on failure
 * so that the row can be found. Translate is called with keys off where the plain text matters and
 * with keys on where the writable tables do. The tests share no state, so they can run in any
 * order.
 */
#include <gtest/gtest.h>

#include "platform/jet/JetDialect.h"
#include "platform/jet/JetLike.h"

namespace {

using namespace Jet::detail;

struct TranslationCase
{
    const char* jet;
    const char* sqlite;
    // Expected values in the order of the ? marks in the SQLite text, not grouped by clause.
    QVariantList values;
};

TEST(JetDialect, TranslatesTheStatementsTheSystemWrites)
{
    // An IN list is expanded only when its column stands as a term of its own and every item is a
    // plain value. So "a + b IN (1, 2)" keeps its IN, because the token before b is a plus sign,
    // and "a IN (1, b)" keeps it because b is a name. The numbers in TOP 5 and ORDER BY 2 stay in
    // the text: SQLite would take a bound value in ORDER BY as a constant, not as a column
    // position.
    const TranslationCase cases[] = {
        {"SELECT Version FROM Version WHERE ID=1", "SELECT Version FROM Version WHERE ID = ?", {1}},
        {"UPDATE Rules SET Enabled=TRUE;", "UPDATE Rules SET Enabled = 1", {}},
        {"UPDATE Rules SET Enabled=false WHERE ID=12", "UPDATE Rules SET Enabled = 0 WHERE ID = ?", {12}},
        {"SELECT * FROM Rules WHERE IncomingRule=Yes AND StopProcessing=No", "SELECT * FROM Rules WHERE IncomingRule = 1 AND StopProcessing = 0", {}},
        {"SELECT COUNT(EmailAddress) FROM [Spam Senders] WHERE EmailAddress='O''Brien@x.org'",
         "SELECT COUNT(EmailAddress) FROM \"Spam Senders\" WHERE EmailAddress = ?", {"O'Brien@x.org"}},
        {"DELETE FROM [Options] WHERE [Section]='A' AND [Name]='B';",
         "DELETE FROM \"Options\" WHERE \"Section\" = ? AND \"Name\" = ?", {"A", "B"}},
        {"UPDATE Version SET Version=1.9, [Last Update]=#01/31/2024 13:05:09# WHERE ID=1;",
         "UPDATE Version SET Version = ?, \"Last Update\" = ? WHERE ID = ?", {1.9, "2024-01-31 13:05:09", 1}},
        {"INSERT INTO RuleActions (RuleID, [Delete]) VALUES (3, False)",
         "INSERT INTO RuleActions (RuleID, \"Delete\") VALUES (?, 0)", {3}},
        {"SELECT * FROM FolderCache WHERE Name='Inbox' AND LEFT(Path,9)='\\\\Mailbox';",
         "SELECT * FROM FolderCache WHERE Name = ? AND (jet_left(Path, ?) COLLATE NOCASE) = ?", {"Inbox", 9, "\\\\Mailbox"}},
        {"SELECT Priority, COUNT(Priority) AS Dups FROM Rules GROUP BY Priority HAVING (COUNT(Priority)>1);",
         "SELECT Priority, COUNT(Priority) AS Dups FROM Rules GROUP BY Priority HAVING (COUNT(Priority) > ?)", {1}},
        {"SELECT @@identity AS ID", "SELECT jet_identity() AS ID", {}},
        {"SELECT TOP 5 Name FROM Groups ORDER BY Name", "SELECT Name FROM Groups ORDER BY Name LIMIT 5", {}},
        {"SELECT * FROM Rules ORDER BY 2, Priority", "SELECT * FROM Rules ORDER BY 2, Priority", {}},
        {"SELECT Name & ' - ' & Path FROM FolderCache", "SELECT Name || ? || Path FROM FolderCache", {" - "}},
        {"DELETE * FROM Groups WHERE ID=3", "DELETE FROM Groups WHERE ID = ?", {3}},
        {"SELECT ID FROM Rules WHERE (ID IN (4, 5)) ORDER BY Priority;",
         "SELECT ID FROM Rules WHERE ((ID = ? OR ID = ?)) ORDER BY Priority", {4, 5}},
        {"SELECT * FROM Rules WHERE Enabled=TRUE AND FromEmail IN ('', 'a@b') AND Rules.ToEmail NOT IN ('x') ORDER BY Priority",
         "SELECT * FROM Rules WHERE Enabled = 1 AND (FromEmail = ? OR FromEmail = ?) AND NOT (Rules.ToEmail = ?) ORDER BY Priority",
         {"", "a@b", "x"}},
        {"SELECT * FROM T WHERE a + b IN (1, 2)", "SELECT * FROM T WHERE a + b IN (?, ?)", {1, 2}},
        {"SELECT * FROM T WHERE a IN (SELECT x FROM U)", "SELECT * FROM T WHERE a IN (SELECT x FROM U)", {}},
        {"SELECT * FROM T WHERE a IN (1, b)", "SELECT * FROM T WHERE a IN (?, b)", {1}},
        {"SELECT \"double quoted\" AS X, UCase(Name), Nz(Criteria, '') FROM T",
         "SELECT ? AS X, (jet_ucase(Name) COLLATE NOCASE), jet_nz(Criteria, ?) FROM T", {"double quoted", ""}},
        {"SELECT Path FROM FolderCache WHERE [Name] LIKE '%[!A-Za-z]inbox[!A-Za-z]%' OR  [Name] LIKE 'inbox'",
         "SELECT Path FROM FolderCache WHERE \"Name\" LIKE ? OR \"Name\" LIKE ?", {"%[!A-Za-z]inbox[!A-Za-z]%", "inbox"}},
        {"SELECT a FROM T WHERE b = ?", "SELECT a FROM T WHERE b = ?", {"bound"}},
    };
    for (const auto& c : cases) {
        Translation t;
        QString error;
        // Only a statement containing exactly "b = ?" is given a parameter. A new case with a
        // placeholder written otherwise would get an empty list and be refused.
        const QVariantList params = QString(c.jet).contains(u"b = ?") ? QVariantList{"bound"} : QVariantList{};
        ASSERT_TRUE(Translate(c.jet, params, false, t, &error)) << c.jet << ": " << error.toStdString();
        EXPECT_EQ(t.sql.toStdString(), std::string(c.sqlite)) << c.jet;
        // Stops the test on a mismatch, since the loop below indexes both lists by the expected
        // size.
        ASSERT_EQ(t.values.size(), c.values.size()) << c.jet;
        for (int i = 0; i < c.values.size(); ++i)
            EXPECT_EQ(t.values[i].toString(), c.values[i].toString()) << c.jet << " value " << i;
    }
}

// The SQLite text is the key of the statement cache, so literals have to go into the values and
// not into the text.
TEST(JetDialect, StatementsThatDifferOnlyInValuesShareOneShape)
{
    Translation a, b;
    QString error;
    // Both lists hold three items and so expand to three comparisons. A list of another length
    // would give another text.
    ASSERT_TRUE(Translate("SELECT ID FROM Rules WHERE FromEmail IN ('', 'a@b.c', '@b.c') AND IncomingRule=TRUE ORDER BY Priority",
                          {}, true, a, &error));
    ASSERT_TRUE(Translate("SELECT ID FROM Rules WHERE FromEmail IN ('', 'o''neil@x.org', '@x.org') AND IncomingRule=TRUE ORDER BY Priority",
                          {}, true, b, &error));
    EXPECT_EQ(a.sql, b.sql);
    // Index 1 is the second item of the IN list, as values are collected in reading order; the
    // doubled quote has become a single one.
    EXPECT_EQ(b.values[1].toString(), "o'neil@x.org");
}

// A read-only query is no error: it still translates, with no tables and no hidden columns.
TEST(JetDialect, FindsTheTablesAQueryCanWriteThrough)
{
    struct Case
    {
        const char* jet;
        // Table names in FROM order, not aliases: "Rules AS r" is listed as Rules.
        QStringList bases;
    } cases[] = {
        {"SELECT * FROM Rules WHERE ID=1", {"Rules"}},
        {"SELECT * FROM Rules INNER JOIN RuleActions ON RuleActions.RuleID=Rules.ID ORDER BY Priority ASC;", {"Rules", "RuleActions"}},
        {"SELECT r.ID FROM Rules AS r", {"Rules"}},
        {"SELECT * FROM [Spam Senders]", {"Spam Senders"}},
        {"SELECT COUNT(ID) FROM Rules", {}},
        {"SELECT DISTINCT Name FROM Groups", {}},
        {"SELECT Priority FROM Rules GROUP BY Priority", {}},
        {"SELECT * FROM (SELECT * FROM Rules)", {}},
        {"SELECT @@identity AS ID", {}},
    };
    for (const auto& c : cases) {
        Translation t;
        QString error;
        // The true asks for keys; without it bases would stay empty for every query.
        ASSERT_TRUE(Translate(c.jet, {}, true, t, &error)) << c.jet << ": " << error.toStdString();
        QStringList names;
        for (const auto& b : t.bases)
            names.append(b.name);
        EXPECT_EQ(names, c.bases) << c.jet;
        // One hidden column is added for each table, so the join of Rules and RuleActions has two.
        EXPECT_EQ(t.hiddenColumns, c.bases.size()) << c.jet;
    }
}

// A bracketed name that starts with "text;" is what turns an INSERT into a bulk load, which is
// parsed into fields and gets no SQLite text.
TEST(JetDialect, RecognisesTheTextDriverBulkLoad)
{
    Translation t;
    QString error;
    ASSERT_TRUE(Translate("INSERT INTO [Spam Headers] SELECT * FROM [Text;Database=/tmp/ost/;HDR=YES].[ost12.tmp]", {}, false, t, &error))
        << error.toStdString();
    EXPECT_EQ(t.kind, StatementKind::BulkLoad);
    EXPECT_EQ(t.targetTable, "Spam Headers");
    EXPECT_EQ(t.textFolder, "/tmp/ost/");
    EXPECT_EQ(t.textFile, "ost12.tmp");
    EXPECT_TRUE(t.textHeader);

    // The same Translation is used again on purpose of the reset: Translate clears it first, so
    // nothing of the first load remains.
    ASSERT_TRUE(Translate("INSERT INTO Good_Corpus (Token, [Count]) SELECT * FROM [Text;Database=C:\\Temp\\;HDR=NO].[x#txt]", {}, false, t, &error));
    EXPECT_EQ(t.targetColumns, QStringList({"Token", "Count"}));
    // Only NO turns the header off; any other value, or no HDR at all, leaves it on.
    EXPECT_FALSE(t.textHeader);
    EXPECT_EQ(t.textFile, "x#txt");
}

TEST(JetDialect, RefusesWhatIsNotOneStatement)
{
    const char* bad[] = {
        "SELECT * FROM Rules; DROP TABLE Rules",
        "SELECT * FROM Rules WHERE Name='open",
        "SELECT * FROM [Rules",
        "SELECT * FROM Rules WHERE D=#13/45/2020#",
        "SELECT * FROM Rules WHERE (ID=1",
        "PRAGMA writable_schema=1",
        "ATTACH 'x' AS y",
        "SELECT * FROM Rules WHERE ID=?",  // no value given
        "",
    };
    for (const char* jet : bad) {
        Translation t;
        // Declared inside the loop, so a message left by the case before cannot satisfy the check
        // below.
        QString error;
        EXPECT_FALSE(Translate(jet, {}, false, t, &error)) << jet;
        EXPECT_FALSE(error.isEmpty()) << jet;
    }
}

TEST(JetDialect, DateLiteralsAndStorage)
{
    EXPECT_EQ(DateToStorage(ParseJetDate("01/31/2024 13:05:09")), "2024-01-31 13:05:09");
    // The month comes first: this is 2 January.
    EXPECT_EQ(DateToStorage(ParseJetDate("1/2/2024")), "2024-01-02 00:00:00");
    EXPECT_EQ(DateToStorage(ParseJetDate("1/2/2024 1:05 PM")), "2024-01-02 13:05:00");
    // Covers two rules at once: year 99 falls in the 1900s, and 12 AM is hour 0.
    EXPECT_EQ(DateToStorage(ParseJetDate("12/31/99 12:00:00 AM")), "1999-12-31 00:00:00");
    EXPECT_EQ(DateToStorage(ParseJetDate("2024-02-29 23:59:59")), "2024-02-29 23:59:59");
    EXPECT_FALSE(ParseJetDate("2023-02-29").isValid());
    // There is no second try with the day first, so month 31 makes the date invalid.
    EXPECT_FALSE(ParseJetDate("31/01/2024").isValid());
    const QDateTime d = DateFromStorage("2024-01-31 13:05:09");
    ASSERT_TRUE(d.isValid());
    EXPECT_EQ(d.date(), QDate(2024, 1, 31));
    EXPECT_EQ(d.time(), QTime(13, 5, 9));
    EXPECT_FALSE(DateFromStorage("2024-01-31 25:05:09").isValid());
    // This text has exactly 19 characters, so it passes the length check and is refused at its
    // first digit.
    EXPECT_FALSE(DateFromStorage("not a date at all!!").isValid());
}

struct LikeCase
{
    const char* pattern;
    const char* text;
    bool match;
};

TEST(JetLike, MatchesAsJetDoes)
{
    // The pattern must cover the whole text, and letter case is ignored inside brackets too.
    // Brackets make a wildcard literal, as in "50[%]"; a leading ! negates a set, but "[!]" is the
    // character itself. A negated set still uses up one character: in "my inbox here" the two
    // spaces fill that place. The * and ? signs stand for themselves.
    const LikeCase cases[] = {
        {"abc", "ABC", true},
        {"a_c", "abc", true},
        {"a_c", "ac", false},
        {"%bc", "abc", true},
        {"%", "", true},
        {"_", "", false},
        {"a%%b", "ab", true},
        {"%inbox%", "Old Inbox Items", true},
        {"50[%]", "50%", true},
        {"50[%]", "50x", false},
        {"a[_]b", "a_b", true},
        {"a[_]b", "axb", false},
        {"[[]x[]]", "[x]", true},
        {"it's [[]new[]]", "IT'S [NEW]", true},
        {"%[!A-Za-z]inbox[!A-Za-z]%", "my inbox here", true},
        {"%[!A-Za-z]inbox[!A-Za-z]%", "myinboxes", false},
        {"inbox[!A-Za-z]%", "Inbox-2", true},
        {"inbox[!A-Za-z]%", "Inboxes", false},
        {"[a-z]", "Q", true},
        {"[!a-z]", "Q", false},
        {"[!a-z]", "5", true},
        {"[!]", "!", true},
        {"a*b", "a*b", true},
        {"a*b", "axxb", false},
        {"a?b", "axb", false},
        {"[?][#]", "?#", true},
        {"ärger%", "ÄRGER mail", true},
        {"%ß", "STRASSE-ß", true},
        {"%a%b%c", "xxaxxbxxc", true},
        {"%a%b%c", "xxaxxcxxb", false},
    };
    for (const auto& c : cases) {
        LikePattern p;
        QString error;
        ASSERT_TRUE(p.Compile(QString::fromUtf8(c.pattern), &error)) << c.pattern;
        EXPECT_EQ(p.Matches(QString::fromUtf8(c.text)), c.match) << c.pattern << " LIKE " << c.text;
    }
    LikePattern open;
    QString error;
    // A bracket left open is an error when the pattern is compiled, not a pattern that matches
    // nothing.
    EXPECT_FALSE(open.Compile(u"abc[de", &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(JetLike, NoCaseComparesLettersBeyondAscii)
{
    // The lengths passed are byte counts, so a letter such as Ä counts as two in UTF-8.
    auto cmp = [](const char* a, const char* b) { return CompareNoCase(a, int(strlen(a)), b, int(strlen(b))); };
    EXPECT_EQ(cmp("Inbox", "INBOX"), 0);
    EXPECT_EQ(cmp("Ärger", "äRGER"), 0);
    // Plain byte order would put B (66) before a (97), so this holds only when case is folded.
    EXPECT_LT(cmp("apple", "Banana"), 0);
    EXPECT_GT(cmp("b", "A"), 0);
    EXPECT_LT(cmp("abc", "abcd"), 0);
    // The underscore (95) lies between Z (90) and a (97), so folding to capitals instead of small
    // letters would reverse this result.
    EXPECT_LT(cmp("_x", "ax"), 0) << "ASCII order as SQLite's own NOCASE: '_' sorts before letters";
}

}  // namespace
