// The word-statistics score of a text against the trained corpora.
#include <gtest/gtest.h>

#include "junk/ProbabilityText.h"
#include "junk/clsCorpus.h"
#include "junk/clsSpamFilter.h"
#include "testing/QtPrinters.h"

namespace {

// A filter without a database whose message counts and token counts a test sets.
struct Trained
{
    clsSpamFilter filter;
    Trained(int goodMessages, int badMessages)
    {
        for (int i = 0; i < goodMessages; ++i)
            filter.AddGoodData({});
        for (int i = 0; i < badMessages; ++i)
            filter.AddBadData({});
    }
    Trained& token(const QString& t, int good, int bad, bool headers = false)
    {
        if (good)
            (headers ? filter.GoodHeaderCorpus() : filter.GoodCorpus()).SortedDictionary().set(t, good);
        if (bad)
            (headers ? filter.BadHeaderCorpus() : filter.BadCorpus()).SortedDictionary().set(t, bad);
        return *this;
    }
    double score(const QString& text, QString* analysis = nullptr, bool headers = false)
    {
        return filter.SpamProbability(text, analysis, headers);
    }
};

TEST(SpamProbability, OneTokenTakesTheProbabilityOfItsCounts)
{
    const struct
    {
        int goodMessages, badMessages, good, bad;
        double expected;  // -1: too rare, the text scores 0.5
    } cases[] = {
        {100, 50, 3, 4, 0.08 / (0.06 + 0.08)},  // g = 6, b = 4
        {100, 100, 10, 0, 0.011},               // only in good mail: MinScore
        {100, 100, 0, 10, 0.9998},              // only in bad mail, at most CertainSpamCount
        {100, 100, 0, 11, 0.9999},
        {100, 100, 2, 0, -1},                   // g = 4 is below MinCountForInclusion
        {100, 100, 0, 4, -1},
        {100, 100, 1, 3, 0.03 / (0.02 + 0.03)},  // one good and three bad is enough
        {10, 10, 100, 1, 0.1 / 1.1},             // gp is capped at 1
        {1000, 10, 1, 500, 0.99},                // bp capped at 1: 1 / 1.002, clamped at MaxScore
        {0, 10, 0, 50, -1},                      // no good messages: nothing tells
    };
    for (const auto& c : cases) {
        Trained t(c.goodMessages, c.badMessages);
        t.token("offer", c.good, c.bad);
        EXPECT_NEAR(t.score("offer"), c.expected < 0 ? 0.5 : c.expected, 1e-12)
            << c.goodMessages << "/" << c.badMessages << " " << c.good << "/" << c.bad;
    }
}

TEST(SpamProbability, CombinesTheMostTellingTokensOnce)
{
    Trained t(1000, 100);
    t.token("winner", 0, 50).token("prize", 1, 500).token("meeting", 500, 0);
    EXPECT_EQ(t.score(""), 0.5);
    QString analysis = "old text";
    EXPECT_NEAR(t.score("prize meeting", &analysis), 0.99 * 0.011 / (0.99 * 0.011 + 0.01 * 0.989), 1e-12);
    EXPECT_NEAR(0.99 * 0.011 / (0.99 * 0.011 + 0.01 * 0.989), 0.52406, 1e-5);
    EXPECT_EQ(analysis, "prize: 0.990\r\nmeeting: 0.011\r\n");
    analysis.clear();
    t.score("Meeting PRIZE winner prize Prize meeting", &analysis);
    EXPECT_EQ(analysis, "winner: 1.000\r\nprize: 0.990\r\nmeeting: 0.011\r\n");
    analysis = "x";
    const double withX = t.score("winner", &analysis);
    EXPECT_EQ(analysis, "x");
    EXPECT_NEAR(withX, 0.9999, 1e-12);
}

TEST(SpamProbability, KeepsTheTwentySmallestKeysWithTiesInTokenOrder)
{
    Trained t(100, 100);
    QString text;
    for (int i = 0; i < 25; ++i) {
        const QString token = QStringLiteral("tok%1").arg(QChar('y' - i));  // toky, tokx, ... in falling order
        t.token(token, 0, 20);
        text += token + ' ';
    }
    t.token("ham", 50, 0);
    QString analysis;
    t.score(text + "ham", &analysis);
    const QStringList lines = analysis.split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 20);
    EXPECT_EQ(lines.first(), "toka: 1.000");  // equal interest: token order
    EXPECT_EQ(lines.last(), "tokt: 1.000");
    EXPECT_FALSE(analysis.contains("ham"));  // .01100 comes after every .00010
}

TEST(SpamProbability, ZeroProductGivesZeroAndHeaderCorporaGiveTheCounts)
{
    Trained t(100, 100);
    t.token("invoice", 30, 0).token("invoice", 0, 30, true);
    t.filter.MinScore = 0;
    QString analysis;
    EXPECT_EQ(t.score("invoice", &analysis), 0);
    EXPECT_EQ(analysis, "invoice: 0.000\r\nmult=0");
    EXPECT_NEAR(t.score("invoice", nullptr, true), 0.9999, 1e-12);
    t.filter.InterestingWordCount = 0;
    EXPECT_EQ(t.score("invoice"), 0.5);
}

// The score keeps one look-up table over both corpora; it must follow every change made between
// two scores: counts, tokens added, a token removed, the corpora cleared.
TEST(SpamProbability, FollowsTheCorporaAsTheyChangeBetweenScores)
{
    Trained t(100, 100);
    t.token("offer", 0, 20);
    EXPECT_NEAR(t.score("offer prize"), 0.9999, 1e-12);
    t.token("offer", 50, 0);  // a new good entry: g = 100, b = 20
    EXPECT_NEAR(t.score("offer prize"), 0.2 / 1.2, 1e-12);
    t.token("prize", 0, 5);
    QString analysis;
    t.score("Offer PRIZE", &analysis);
    EXPECT_EQ(analysis, "prize: 1.000\r\noffer: 0.167\r\n");
    t.token("meeting", 30, 0);
    EXPECT_NEAR(t.score("meeting"), 0.011, 1e-12);
    t.token("meeting", 0, 60);  // a bad entry for a token the good corpus had already
    EXPECT_NEAR(t.score("meeting"), 0.6 / 1.2, 1e-12);
    ASSERT_TRUE(t.filter.GoodCorpus().SortedDictionary().remove("OFFER"));
    EXPECT_NEAR(t.score("offer"), 0.9999, 1e-12);
    t.filter.ClearData();
    EXPECT_EQ(t.score("offer prize"), 0.5);
}

// Any other token pattern is matched as a regular expression; the same pattern written another
// way must score and explain a text exactly as the usual one does.
TEST(SpamProbability, ScannerAndPatternGiveTheSameScoreAndAnalysis)
{
    const QString text = QString::fromUtf8(
        "Win a <b>PRIZE</b> now! Offer [ends] soon; GBP\u00A3 100 don't miss e-mail offers, "
        "prize prize <html> meeting\r\nagenda attached ") + QChar(0x00E9) + QStringLiteral("t ab>> x");
    Trained t(100, 80);
    const char* tokens[] = {"win", "prize", "now", "offer", "[ends]", "soon", "gbp\u00A3", "don't", "e-mail",
                            "offers", "<html>", "meeting", "agenda", "attached", "ab>>", "<b>"};
    int i = 0;
    for (const char* token : tokens) {
        ++i;
        t.token(QString::fromUtf8(token), (i * 7) % 23, (i * 11) % 29);
    }
    t.filter.MinCountForInclusion = 0;  // tokens in neither corpus count too
    QString usual;
    const double usualScore = t.score(text, &usual);
    t.filter.GoodCorpus().setTokenPattern(QStringLiteral("(?:") + clsCorpus::kTokenPattern + QStringLiteral(")"));
    QString matched;
    EXPECT_EQ(t.score(text, &matched), usualScore);
    EXPECT_EQ(matched, usual);
    EXPECT_TRUE(usual.contains("ab>>: ")) << usual.toStdString();
}

// Texts long and short by turns, full of repeats in changing case, tokens the corpora know and
// tokens they lack: the usual pattern's scanner, which counts a text's repeats before it looks
// them up, scores and explains each text as the pattern matched token by token does.
TEST(SpamProbability, ScannerAndPatternAgreeOnLongAndShortTextsWithRepeats)
{
    Trained t(200, 150);
    for (int i = 0; i < 3000; i += 3)
        t.token(QStringLiteral("w%1").arg(i), i % 17, i % 13);
    t.token(QString::fromUtf8("gbp\u00A3"), 3, 40).token(QStringLiteral("offer"), 1, 60);
    t.filter.MinCountForInclusion = 0;  // tokens in neither corpus count too
    t.filter.InterestingWordCount = 30000;  // every distinct token is in the analysis, once
    const QStringList words{QStringLiteral("Offer"), QStringLiteral("OFFER"), QString::fromUtf8("GBP\u00A3"),
                            QString::fromUtf8("gbp\u00A3"), QStringLiteral("unknown")};
    uint32_t state = 777;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    const QString pattern = QStringLiteral("(?:") + clsCorpus::kTokenPattern + QStringLiteral(")");
    for (const int length : {3, 20000, 1, 40, 5000, 2, 300}) {
        QString text;
        for (int i = 0; i < length; ++i) {
            const uint32_t pick = next();
            text += pick % 4 == 0 ? words[qsizetype(pick / 4 % uint32_t(words.size()))]
                                  : QStringLiteral("W%1").arg(pick / 4 % 3500);
            text += pick % 7 == 0 ? QStringLiteral("\r\n") : QStringLiteral(" ");
        }
        t.filter.GoodCorpus().setTokenPattern(clsCorpus::kTokenPattern);
        QString usual;
        const double usualScore = t.score(text, &usual);
        t.filter.GoodCorpus().setTokenPattern(pattern);
        QString matched;
        ASSERT_EQ(t.score(text, &matched), usualScore) << length;
        ASSERT_EQ(matched, usual) << length;
    }
}

// The analysis writes each probability as QString::number(p, 'f', 3) does, also next to a half of
// a thousandth (0.0625 is 62.5 thousandths exactly) and outside 0 to 1.
TEST(SpamProbability, ProbabilitiesAreWrittenWithThreeDecimalsAsNumbersAre)
{
    QList<double> values{0, 1, 0.011, 0.99, 0.9998, 0.9999, 0.0625, 0.1875, 0.9375, 0.0005, 0.0015, 0.9995, 0.5,
                         0.1234999999, 0.1235000001, -0.0, -0.25, 1.5, std::nan(""), 1e-300, 0.999999999};
    uint32_t state = 99;
    for (int i = 0; i < 200000; ++i) {
        state = state * 1664525u + 1013904223u;
        values.append((state >> 8) / double(1 << 24));
        values.append(std::nextafter((state >> 12) / 2000.0 / 2048.0, 1.0));  // next to a half thousandth
    }
    for (const double p : std::as_const(values)) {
        QString written;
        AppendThreeDecimals(written, p);
        ASSERT_EQ(written, QString::number(p, 'f', 3)) << p;
    }
}

}  // namespace
