// The word-statistics score: every distinct token of a text gets a probability from its counts in
// a good and a bad corpus, the most telling ones are chosen and combined.
#include <QSet>
#include <algorithm>
#include <cmath>
#include <vector>

#include "junk/clsCorpus.h"
#include "junk/clsSpamFilter.h"
#include "junk/TokenPairIndex.h"
#include "junk/TokenScanner.h"

namespace {

struct Candidate
{
    int64_t interest;  // 0.5 - |0.5 - p| in units of 0.00001: smaller is more telling
    QString token;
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

    // Every distinct token is looked up once; one too rare to count gives the same answer at each
    // occurrence, so it is passed over as well. Only the most telling tokens are kept, in the
    // order they are combined: a token less telling than the last of a full list is dropped.
    const size_t wantedCount = static_cast<size_t>(std::max<int16_t>(InterestingWordCount, 0));
    std::vector<Candidate> candidates;
    candidates.reserve(wantedCount + 1);
    QSet<QString> seenAbsent;
    auto consider = [&](const QString& folded, double p) {
        if (p < 0 || wantedCount == 0)
            return;
        const auto interest = static_cast<int64_t>(std::llround((0.5 - std::fabs(0.5 - p)) * 100000.0));
        Candidate candidate{interest, folded, p};
        if (candidates.size() == wantedCount && !Before(candidate, candidates.back()))
            return;
        candidates.insert(std::upper_bound(candidates.begin(), candidates.end(), candidate, Before), std::move(candidate));
        if (candidates.size() > wantedCount)
            candidates.pop_back();
    };

    if (good.TokenPattern() == clsCorpus::kTokenPattern) {
        // The usual pattern: tokens cut by the scanner, folded once into a reused buffer, and
        // their two counts found through the good entry's link to the bad one. A token's folded
        // form is its lower case, as tokens hold ASCII letters and £ only.
        TokenPairIndex& pairs = UseHeaderCorpii ? *m_headerPairs : *m_bodyPairs;
        pairs.sync(goodTokens, badTokens);
        pairs.startPass();
        const double absentProbability = TokenProbability(0, 0);
        QString key;
        TokenScanner scanner(strBody);
        QStringView token;
        while (scanner.next(token)) {
            if (token.size() > clsCorpus::kMaxTokenLength)
                continue;
            TokenDictionary::FoldInto(token, key);
            const TokenPairIndex::Found found = pairs.find(key);
            if (found.known) {
                // A known token's text is the dictionary's own copy, shared rather than copied.
                if (found.firstTime)
                    consider(*found.key, TokenProbability(found.good, found.bad));
            } else if (absentProbability >= 0 && !seenAbsent.contains(key)) {
                const QString copy(key.constData(), key.size());
                seenAbsent.insert(copy);
                consider(copy, absentProbability);
            }
        }
    } else {
        QSet<QString> seen;
        QRegularExpressionMatchIterator it = ScoreTokenizer(good.TokenPattern()).globalMatch(strBody);
        while (it.hasNext()) {
            const QString token = it.next().captured(0).trimmed().toLower();
            if (token.size() > clsCorpus::kMaxTokenLength || seen.contains(token))
                continue;
            seen.insert(token);
            const QString folded = TokenDictionary::Fold(token);
            consider(token, TokenProbability(goodTokens.countFolded(folded), badTokens.countFolded(folded)));
        }
    }
    const size_t n = candidates.size();

    double spam = 1;
    double ham = 1;
    for (size_t i = 0; i < n; ++i) {
        const Candidate& c = candidates[i];
        if (wanted)
            *strAnalysis += c.token + QStringLiteral(": ") + QString::number(c.p, 'f', 3) + QStringLiteral("\r\n");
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
