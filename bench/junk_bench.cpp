// The spam filter's hot paths: the word-statistics score of a text with 100 to 10,000 distinct
// tokens against corpora of 10^4 to 10^6 tokens (the cost must not grow with the corpora), and the
// save and load of a corpus of 10^6 rows through the rules database.
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "junk/clsCorpus.h"
#include "junk/clsSpamFilter.h"
#include "store/classRulesDatabase.h"

namespace {

// Corpora of n tokens each ("w0" ... ), half of them also seen in the other corpus, with enough
// trained messages for every token to count.
void Fill(clsSpamFilter& filter, int n)
{
    filter.ClearData();
    for (int i = 0; i < 100; ++i) {
        filter.AddGoodData({});
        filter.AddBadData({});
    }
    TokenDictionary& good = filter.GoodCorpus().SortedDictionary();
    TokenDictionary& bad = filter.BadCorpus().SortedDictionary();
    for (int i = 0; i < n; ++i) {
        const QString token = QStringLiteral("w%1").arg(i);
        good.set(token, 5 + i % 40);
        if (i % 2 == 0)
            bad.set(token, 3 + i % 70);
    }
}

// A text of about 3 occurrences of each of its distinct tokens, as ordinary words between blanks.
QString Text(int distinct, int corpusSize)
{
    QString text;
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < distinct; ++i)
            text += QStringLiteral("w%1 ").arg((i * 7919) % corpusSize) + (i % 12 == 0 ? QStringLiteral("\r\n") : QString());
    return text;
}

void BM_SpamProbability(benchmark::State& state)
{
    const int distinct = static_cast<int>(state.range(0));
    const int corpusSize = static_cast<int>(state.range(1));
    static clsSpamFilter filter;
    static int filled = 0;
    if (filled != corpusSize) {
        Fill(filter, corpusSize);
        filled = corpusSize;
    }
    const QString text = Text(distinct, corpusSize);
    QString none = QStringLiteral("x");
    for (auto _ : state)
        benchmark::DoNotOptimize(filter.SpamProbability(text, &none));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SpamProbability)
    ->ArgsProduct({{100, 1000, 10000}, {10000, 100000, 1000000}})
    ->Unit(benchmark::kMicrosecond);

void BM_SpamProbabilityWithAnalysis(benchmark::State& state)
{
    static clsSpamFilter filter;
    static bool filled = false;
    if (!filled) {
        Fill(filter, 100000);
        filled = true;
    }
    const QString text = Text(1000, 100000);
    for (auto _ : state) {
        QString analysis;
        benchmark::DoNotOptimize(filter.SpamProbability(text, &analysis));
    }
}
BENCHMARK(BM_SpamProbabilityWithAnalysis)->Unit(benchmark::kMicrosecond);

// Saving a million rows (a cleared corpus rewrites its table) and loading them with a new filter.
void BM_SaveAndLoadMillionRows(benchmark::State& state)
{
    BenchHome home;
    QTemporaryDir dir;
    classRulesDatabase db;
    db.OpenDatabase(dir.filePath(QStringLiteral("Rules.mdb")), true);
    for (auto _ : state) {
        {
            clsSpamFilter filter(&db);
            Fill(filter, 1000000);
            const auto start = std::chrono::steady_clock::now();
            filter.SaveTokenDatabase();
            state.counters["save_s"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        const auto start = std::chrono::steady_clock::now();
        clsSpamFilter loaded(&db);
        state.counters["load_s"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["rows"] = static_cast<double>(loaded.GoodCorpus().SortedDictionary().size());
    }
}
BENCHMARK(BM_SaveAndLoadMillionRows)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv);
}
