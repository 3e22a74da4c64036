// Header tests: their table, their analysis of a message, and the header heuristics.
#include <sqlite3.h>

#include "junk/JunkFixture_test.h"
#include "junk/clsSpamFilter.h"
#include "junk/dns/modDNSLookup.h"
#include "platform/mail/MailImport.h"
#include "platform/outlook/Item.h"
#include "testing/LoopbackDnsServer.h"
#include "testing/QtPrinters.h"
#include "testing/TestProfile.h"

namespace {

// Gives each test a mail profile with header-only messages and a filter on the fixture's database.
// A test builds an item with WithHeaders, a filter with Filter, and compares the score, the log
// lines or the stored rows.
class HeaderTests : public JunkFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes first; the global application pointer is then set to this test's
        // own profile.
        JunkFixture::SetUp();
        gOutlook = profile.application();
    }
    // Cleared here because the profile is a member and is destroyed only after TearDown, so the
    // global never points at a dead application.
    void TearDown() override { gOutlook = nullptr; }

    // The caller passes the raw block, so it decides on line ends, the closing empty line and any
    // body text after it. The fixed subject keeps the headers the only thing that differs between
    // items.
    Outlook::ItemPtr WithHeaders(const QByteArray& headers)
    {
        TestProfile::Mail mail;
        mail.subject = QStringLiteral("s");
        mail.headers = headers;
        return profile.addMail(profile.inbox(), mail);
    }
    // The tests are added in the order given, which matters because the first one that fires
    // decides. They are added to whatever the constructor loads from the table, and reach the
    // table only when a save is called.
    std::unique_ptr<clsSpamFilter> Filter(const QList<QPair<QString, QString>>& tests)
    {
        auto f = std::make_unique<clsSpamFilter>(&db, dataPath);
        f->SetLogClass(&log.log());
        for (const auto& [header, criteria] : tests)
            f->SpamHeaders().add(header, criteria);
        return f;
    }
    QList<QPair<QString, QString>> Rows()
    {
        QList<QPair<QString, QString>> rows;
        // Sorted by header so that two snapshots of the table can be compared as lists.
        if (Jet::RecordsetPtr rs = db.GetRS(QStringLiteral("SELECT Header, Criteria FROM [Spam Headers] ORDER BY Header"))) {
            for (; !rs->Eof(); rs->MoveNext())
                rows.append({rs->Value(0).toString(), rs->Value(1).toString()});
            rs->Close();
        }
        return rows;
    }

    // A statement run on the database file by a second connection of the engine itself.
    void RunOnFile(const char* sql)
    {
        sqlite3* handle = nullptr;
        // A failed ASSERT leaves only this helper, not the calling test, which is also why the
        // function must return void.
        ASSERT_EQ(sqlite3_open(home.path(QStringLiteral("data/Test/Rules.mdb")).toUtf8().constData(), &handle), SQLITE_OK);
        // The error text belongs to the connection, so it is read before the close.
        EXPECT_EQ(sqlite3_exec(handle, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(handle);
        sqlite3_close(handle);
    }

    TestProfile profile;
};

TEST_F(HeaderTests, ReadsAsNumber)
{
    // Digits on one side of the point are enough, and a sign, an exponent and surrounding blanks
    // are accepted.
    for (const char* yes : {"5", "-1", "+2.5", "7.", ".5", "1e3", "1E-2", " 10 "})
        EXPECT_TRUE(ReadsAsNumber(QString::fromLatin1(yes))) << yes;
    // The whole text must be one number: a comma is no decimal point, hexadecimal is not read, and
    // "1a2.5b" fails although it contains numbers.
    for (const char* no : {"", ".", "e3", "1a2.5b", "1,5", "1.2.3", "Yes", "0x10"})
        EXPECT_FALSE(ReadsAsNumber(QString::fromLatin1(no))) << no;
}

TEST_F(HeaderTests, FirstTestThatFiresDecides)
{
    const QByteArray headers = "From: a@b.test\r\nX-Flag: \r\nX-Answer: YES indeed\r\nX-Score: score=7.5 of 10\r\n"
                               "X-High: 15\r\nX-None: none here\r\n\r\nbody";
    const Outlook::ItemPtr item = WithHeaders(headers);
    struct Case
    {
        const char* what;
        QList<QPair<QString, QString>> tests;
        double result;
        QString analysis;
    };
    // The analysis line is the header name as the test spells it, then ": ", then the value with
    // its leading blank. So "x-flag:" gives two colons and two blanks, and "X-Answer" gives two
    // blanks before YES. Score tests leave the analysis empty: 7.5 of 10 gives 0.75, and 15 of 10
    // is held at 1.
    const Case cases[] = {
        {"no tests", {}, 0, {}},
        {"absent header", {{"X-Missing", ""}}, 0, {}},
        {"presence of a header holding only its blank", {{"x-flag:", ""}}, 1, "x-flag::  \r\n"},
        {"contains, case ignored", {{"X-Answer", "yes"}}, 1, "X-Answer:  YES indeed\r\n"},
        {"contains that misses", {{"X-Answer", "no"}}, 0, {}},
        {"score", {{"X-Score", "10"}}, 0.75, {}},
        {"score above its maximum is certain", {{"X-High", "10"}}, 1, {}},
        {"score without a number ends the analysis", {{"X-None", "10"}, {"X-Flag", ""}}, 0, {}},
        {"maximum 0 is passed over", {{"X-Score", "0"}, {"X-Answer", "YES"}}, 1, "X-Answer:  YES indeed\r\n"},
        {"only the first of two", {{"X-Answer", "YES"}, {"X-Flag", ""}}, 1, "X-Answer:  YES indeed\r\n"},
    };
    for (const Case& c : cases) {
        auto f = Filter(c.tests);
        QString analysis;
        EXPECT_DOUBLE_EQ(f->MessageHeaderSpamAnalysis(item, &analysis), c.result) << c.what;
        EXPECT_EQ(analysis, c.analysis) << c.what;
        // A string that already holds text must come back untouched, even in the cases that write
        // a line into an empty one.
        QString none = QStringLiteral("x");
        EXPECT_DOUBLE_EQ(f->MessageHeaderSpamAnalysis(item, &none), c.result) << c.what;
        EXPECT_EQ(none, QStringLiteral("x")) << c.what;
    }
    EXPECT_FALSE(LinesFrom(QStringLiteral("SpamFilter->MessageHeaderSpamAnalysis: The maximum score")).isEmpty());
    // The value as a whole is no number, which is logged first; the number inside it, 7.5, is then
    // used all the same.
    EXPECT_TRUE(log.lines().contains(QStringLiteral("SpamFilter->MessageHeaderSpamAnalysis: failed to parse spam score from \" score=7.5 of 10\"")));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("SpamFilter->MessageHeaderSpamAnalysis: Spam score read from header = 7.5")));
}

// Upstream filters write negative scores for clean mail: the sign is read, and the quotient is a
// probability (0 to 1) whatever the header says.
TEST_F(HeaderTests, ScoreTestsReadTheSignAndGiveAProbability)
{
    // The first number in the value counts: "hits=4.6" against 5 gives 0.92. In "abc-4 points" the
    // dash follows a letter and is no sign, so the score is 4 / 5 = 0.8, while the one in
    // "hits=-.5" follows an equals sign and makes the score negative, which becomes 0. "1.2.3" is
    // not read as a number at all.
    const struct
    {
        const char* value;
        const char* maximum;
        double score;
    } cases[] = {
        {"No, hits=-4.5 required=5.0", "5", 0},
        {"hits=4.6", "5", 0.92},
        {"score=12.3 required=5.0", "5", 1},
        {"25.5", "20", 1},
        {"No", "5", 0},
        {"1.2.3", "5", 0},
        {"abc-4 points", "5", 0.8},
        {"+2.5", "5", 0.5},
        {"hits=.5 required=5.0", "5", 0.1},
        {"hits=-.5", "5", 0},
    };
    for (const auto& c : cases) {
        const Outlook::ItemPtr item = WithHeaders(QByteArray("From: a@b.test\r\nX-Spam-Status: ") + c.value + "\r\n\r\nbody");
        EXPECT_DOUBLE_EQ(Filter({{"X-Spam-Status", c.maximum}})->MessageHeaderSpamAnalysis(item), c.score) << c.value;
    }
    // The log shows the number as read, before it is raised to 0.
    EXPECT_TRUE(log.lines().contains(QStringLiteral("SpamFilter->MessageHeaderSpamAnalysis: Spam score read from header = -4.5")));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("SpamFilter->MessageHeaderSpamAnalysis: failed to parse spam score from \" 1.2.3\"")));

    // Clean mail an upstream filter scored below zero is not junk.
    auto f = Filter({{"X-Spam-Status", "5"}});
    f->setUseExistingSpamHeaders(true);
    const Outlook::ItemPtr clean = WithHeaders("From: a@b.test\r\nX-Spam-Status: No, hits=-4.5 required=5.0\r\n\r\nbody");
    EXPECT_LT(f->MessageSpamProbability(clean), f->MinimumSpamScore);
}

// The header block as the client keeps it for delivered mail, and one stored without the empty
// line that closes it: the tests read both.
TEST_F(HeaderTests, TestsReadTheHeaderBlockOfDeliveredMail)
{
    const QByteArray lines = "From: a@b.test\r\nX-Spam-Flag: YES\r\nX-Spam-Score: 9.5\r\n";
    // The parsed block keeps the empty line and drops the body. In the second variant X-Spam-Score
    // ends where the text ends, with no empty line after it.
    const QByteArray delivered = Outlook::ParseMessage(lines + "\r\nCheap pills\r\n").rawHeaders;
    EXPECT_EQ(delivered, lines + "\r\n");
    for (const QByteArray& headers : {delivered, lines}) {
        const Outlook::ItemPtr item = WithHeaders(headers);
        EXPECT_DOUBLE_EQ(Filter({{"X-Spam-Flag", ""}})->MessageHeaderSpamAnalysis(item), 1) << headers.constData();
        EXPECT_DOUBLE_EQ(Filter({{"X-Spam-Flag", "YES"}})->MessageHeaderSpamAnalysis(item), 1) << headers.constData();
        EXPECT_DOUBLE_EQ(Filter({{"X-Spam-Score", "10"}})->MessageHeaderSpamAnalysis(item), 0.95) << headers.constData();
        // The counter-check: a presence test must not fire for a header that is absent.
        EXPECT_DOUBLE_EQ(Filter({{"X-Spam-Report", ""}})->MessageHeaderSpamAnalysis(item), 0) << headers.constData();
    }
}

TEST_F(HeaderTests, SavedTestsComeBackUnchanged)
{
    // Commas, quotes and an empty name or criterion are the values that a badly quoted statement
    // would damage or lose.
    const QList<QPair<QString, QString>> tests = {
        {"X-Spam-Flag", ""}, {"X-Comma", "a, b"}, {"X-Quote", "say \"spam\""}, {"", "empty header"}, {"X-Score", "10"}};
    {
        // The inner scope destroys the first filter, so what the next one holds can only come from
        // the table.
        auto f = Filter(tests);
        f->SaveSpamHeaders();
    }
    auto reloaded = std::make_unique<clsSpamFilter>(&db, dataPath);
    QList<QPair<QString, QString>> loaded;
    for (const auto& t : reloaded->SpamHeaders().tests())
        loaded.append({t.header, t.criteria});
    // Equal size and every pair found means the same set, whatever order the rows are loaded in.
    EXPECT_EQ(loaded.size(), tests.size());
    for (const auto& t : tests)
        EXPECT_TRUE(loaded.contains(t)) << t.first.toStdString();

    // A name in another case is the same test.
    reloaded->SpamHeaders().add(QStringLiteral("x-spam-flag"), QStringLiteral("YES"));
    EXPECT_EQ(reloaded->SpamHeaders().count(), tests.size());
    // The new spelling replaces the old one, and the entry now stands last, which also makes it
    // the last to be tried.
    EXPECT_EQ(reloaded->SpamHeaders().tests().last().header, QStringLiteral("x-spam-flag"));
    reloaded->SaveSpamHeaders();
    EXPECT_TRUE(Rows().contains(QPair<QString, QString>("x-spam-flag", "YES")));

    // A save that fails keeps the table's rows.
    const auto before = Rows();
    // The trigger refuses a single row and lets the others in. ABORT undoes only the failing
    // statement, so the rows stay equal only if the save takes back everything it had changed
    // before.
    RunOnFile("CREATE TRIGGER refuse BEFORE INSERT ON \"Spam Headers\" "
              "WHEN NEW.Header = 'X-Refused' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    reloaded->SpamHeaders().add(QStringLiteral("X-Refused"), QString());
    reloaded->SaveSpamHeaders();
    EXPECT_EQ(Rows(), before);
    EXPECT_FALSE(LinesFrom(QStringLiteral("SpamFilter->SaveSpamHeaders")).isEmpty());

    // With the list empty and the trigger gone, saving the token database must empty the table,
    // which shows that it saves the header tests too.
    reloaded->SpamHeaders().clear();
    RunOnFile("DROP TRIGGER refuse");
    reloaded->SaveTokenDatabase();
    EXPECT_TRUE(Rows().isEmpty());
}

// Each of six signs adds one, and the three cases meet each sign once: many recipients, Bcc and
// X-UIDL make 3, a listed address 1, a missing sender and a missing To 2.
TEST_F(HeaderTests, HeaderHeuristicsCountSix)
{
    LoopbackDnsServer dns;
    dns.addA(QStringLiteral("7.2.0.192.ip.bl.test"), QStringLiteral("127.0.0.2"));
    ProgramSettings::Scoped<DnsSettings> settings({dns.address(), dns.port(), 300, 2});
    auto f = Filter({});
    f->IpBlocklistZone = QStringLiteral("ip.bl.test");
    QByteArray many = "To: ";
    for (int i = 0; i < 11; ++i)
        many += "r" + QByteArray::number(i) + "@example.test, ";
    // Left open on purpose: each case appends the last number of the address and the bracket, 8
    // for the unlisted host and 7 for the listed one.
    const QByteArray trail = "Received: from x [10.0.0.1]\r\nReceived: from y [192.0.2.";
    struct Case
    {
        const char* what;
        QByteArray headers;
        int16_t count;
    };
    const Case cases[] = {
        {"eleven recipients, Bcc, X-UIDL, not listed", "From: s@example.test\r\n" + many + "\r\nBcc: b@example.test\r\nX-UIDL: 1\r\n" + trail + "8]\r\n", 3},
        {"listed first hop", "From: s@example.test\r\nTo: t@example.test\r\n" + trail + "7]\r\n", 1},
        {"neither sender nor To", "Subject: hi\r\n", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f->MessageHeaderSpamProbability(WithHeaders(c.headers)), c.count) << c.what;
    EXPECT_EQ(dns.queries(), QStringList({QStringLiteral("8.2.0.192.ip.bl.test"), QStringLiteral("7.2.0.192.ip.bl.test")}));
}

}  // namespace
