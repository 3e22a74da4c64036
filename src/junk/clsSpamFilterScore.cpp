// The word-statistics score: every distinct token of a text gets a probability from its counts in
// a good and a bad corpus, the most telling ones are chosen and combined.
#include <QSet>
#include <algorithm>
#include <cmath>
#include <vector>

#include "junk/clsCorpus.h"
#include "junk/clsSpamFilter.h"
#include "junk/ProbabilityText.h"
#include "junk/TokenPairIndex.h"
#include "junk/TokenScanner.h"
#include "junk/TokenTally.h"

namespace {

struct Candidate
{
    int64_t interest;  // 0.5 - |0.5 - p| in units of 0.00001: smaller is more telling
    QStringView token;  // the folded token, in a buffer that outlives the score
    double p;
};

// Candidates in the order the score combines them: interest to five decimals first, then the
// token text, ordinal.
bool Before(const Candidate& a, const Candidate& b)
{
    if (a.interest != b.interest)
        return a.interest < b.interest;
    return a.token < b.token;
}

}  // namespace

double clsSpamFilter::TokenProbability(int32_t goodCount, int32_t badCount) const
{
    const int64_t g = int64_t(GoodTokenWeight) * goodCount;
    const int64_t b = badCount;
    if (g + b < MinCountForInclusion)
        return -1;
    // Without trained messages on either side no token tells anything.
    if (m_goodCount <= 0 || m_badCount <= 0)
        return -1;
    const double gp = MinOf(1, double(g) / m_goodCount);
    const double bp = MinOf(1, double(b) / m_badCount);
    double p = gp + bp > 0 ? bp / (gp + bp) : 0;
    p = MaxOf(MinScore, MinOf(MaxScore, p));
    if (g == 0)
        p = b <= CertainSpamCount ? LikelySpamScore : CertainSpamScore;
    return p;
}

const QRegularExpression& clsSpamFilter::ScoreTokenizer(const QString& pattern)
{
    if (pattern != m_scorePattern || !m_scoreTokenizer.isValid()) {
        m_scorePattern = pattern;
        m_scoreTokenizer = QRegularExpression(pattern);
        m_scoreTokenizer.optimize();
    }
    return m_scoreTokenizer;
}

double clsSpamFilter::SpamProbability(const QString& strBody, QString* strAnalysis, bool UseHeaderCorpii)
{
    const bool wanted = strAnalysis && *strAnalysis != QLatin1String("x");
    if (wanted)
        strAnalysis->clear();

    const clsCorpus& good = UseHeaderCorpii ? *m_goodHeaders : *m_goodBody;
    const clsCorpus& bad = UseHeaderCorpii ? *m_badHeaders : *m_badBody;
    const TokenDictionary& goodTokens = good.SortedDictionary();
    const TokenDictionary& badTokens = bad.SortedDictionary();

    // Every distinct token is looked up once. Only the most telling tokens are kept, in the order
    // they are combined: a token less telling than the last of a full list is dropped. The list is
    // the smallest under an order in which no two tokens tie, so the order in which tokens are
    // considered changes nothing.
    const size_t wantedCount = static_cast<size_t>(std::max<int16_t>(InterestingWordCount, 0));
    std::vector<Candidate> candidates;
    candidates.reserve(wantedCount + 1);
    auto consider = [&](QStringView folded, double p) {
        if (p < 0 || wantedCount == 0)
            return;
        const Candidate candidate{static_cast<int64_t>(std::llround((0.5 - std::fabs(0.5 - p)) * 100000.0)), folded, p};
        if (candidates.size() == wantedCount && !Before(candidate, candidates.back()))
            return;
        candidates.insert(std::upper_bound(candidates.begin(), candidates.end(), candidate, Before), candidate);
        if (candidates.size() > wantedCount)
            candidates.pop_back();
    };

    QSet<QString> seen;  // the tokens of any other pattern
    if (good.TokenPattern() == clsCorpus::kTokenPattern) {
        // The usual pattern: tokens cut by the scanner and tallied, and each distinct one's two
        // counts found through the good entry's link to the bad one. A token's folded form is its
        // lower case, as tokens hold ASCII letters and £ only.
        TokenTally& tally = *m_scoreTally;
        tally.clear();
        TokenScanner scanner(strBody);
        QStringView token;
        while (scanner.next(token)) {
            if (token.size() <= clsCorpus::kMaxTokenLength)
                tally.add(token);
        }
        TokenPairIndex& pairs = UseHeaderCorpii ? *m_headerPairs : *m_bodyPairs;
        pairs.sync(goodTokens, badTokens);
        const double absentProbability = TokenProbability(0, 0);
        const std::vector<TokenTally::Token>& tokens = tally.tokens();
        for (size_t i = 0; i < tokens.size(); ++i) {
            // The token's text is the tally's copy of the key, which the dictionaries hold alike.
            const QStringView key = tally.key(tokens[i]);
            const TokenPairIndex::Counts counts = pairs.find(key, tokens[i].hash);
            consider(key, counts.known ? TokenProbability(counts.good, counts.bad) : absentProbability);
        }
    } else {
        QRegularExpressionMatchIterator it = ScoreTokenizer(good.TokenPattern()).globalMatch(strBody);
        while (it.hasNext()) {
            const QString token = it.next().captured(0).trimmed().toLower();
            if (token.size() > clsCorpus::kMaxTokenLength || seen.contains(token))
                continue;
            // The set keeps the token's characters for its candidate to the end.
            const QString& kept = *seen.insert(token);
            const QString folded = TokenDictionary::Fold(token);
            consider(kept, TokenProbability(goodTokens.countFolded(folded), badTokens.countFolded(folded)));
        }
    }
    const size_t n = candidates.size();

    double spam = 1;
    double ham = 1;
    if (wanted)
        strAnalysis->reserve(static_cast<qsizetype>(n) * 24);
    for (size_t i = 0; i < n; ++i) {
        const Candidate& c = candidates[i];
        if (wanted) {
            strAnalysis->append(c.token);
            strAnalysis->append(u": ");
            AppendThreeDecimals(*strAnalysis, c.p);
            strAnalysis->append(u"\r\n");
        }
        spam *= c.p;
        ham *= 1 - c.p;
    }
    if (spam == 0) {
        if (wanted)
            *strAnalysis += QStringLiteral("mult=0");
        return 0;
    }
    return spam / (spam + ham);
}
