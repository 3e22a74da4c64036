// The header and link side of the spam filter: reading a 100-header block, the header tests of a
// message against 50 tests, link scans of 10 KB and 1 MB bodies with every answer cached and of a
// 1 MB run of address characters without "@" (linear), one DNS round trip to a loopback server, and
// the answer cache's size after 10^6 names (bounded).
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "junk/ClassMailHeaderReader.h"
#include "junk/dns/LinkAnswerCache.h"
#include "junk/clsSpamFilter.h"
#include "junk/dns/modDNSLookup.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MAPIFolder.h"
#include "store/classRulesDatabase.h"
#include "testing/LoopbackDnsServer.h"

namespace {

QString HeaderBlock()
{
    QString block;
    for (int i = 0; i < 60; ++i)
        block += QStringLiteral("Received: from relay%1.example.test (relay%1 [10.0.%2.%3]) by mx.example.test\r\n")
                     .arg(i).arg(i / 200).arg(i % 200);
    for (int i = 0; i < 40; ++i)
        block += QStringLiteral("X-Header-%1: value %1 with some words in it\r\n").arg(i);
    return block + QStringLiteral("From: \"Sender\" <sender@example.test>\r\nTo: a@example.test, b@example.test\r\n");
}

void BM_ReadHeaderBlock(benchmark::State& state)
{
    const QString block = HeaderBlock();
    for (auto _ : state) {
        // A new reader for each pass, so that no pass can profit from what an earlier one has
        // read.
        ClassMailHeaderReader reader;
        reader.setMailHeaders(block);
        benchmark::DoNotOptimize(reader.FirstReceivedFromIP());
        benchmark::DoNotOptimize(reader.NumberOfRecipients());
    }
}
BENCHMARK(BM_ReadHeaderBlock);

// The filter keeps a pointer to db, whose file lies in the profile's home. Members are destroyed
// in reverse order, so the filter goes first, then the database, then the home: keep this order of
// declaration.
struct Filter
{
    BenchProfile profile;
    classRulesDatabase db;
    std::unique_ptr<clsSpamFilter> filter;
    Filter()
    {
        db.OpenDatabase(profile.home.dir.filePath(QStringLiteral("Rules.mdb")), true);
        filter = std::make_unique<clsSpamFilter>(&db, profile.home.dir.path());
        filter->UriBlocklistZone = QStringLiteral(".uribl.test");
        // Answers in place of DNS, so the link scans time no network. The hosts of LinkBody do not
        // begin with "spam" and get "Error 3".
        filter->SetLinkResolver([](const QString& name) {
            return name.startsWith(QLatin1String("spam")) ? QStringLiteral("127.0.0.2") : QStringLiteral("Error 3");
        });
    }
};
// Built on first use and shared by the header and link benchmarks, so header tests and link
// answers left by one are still there for the next.
Filter* gFilter = nullptr;
Filter& Shared()
{
    if (!gFilter)
        gFilter = new Filter;
    return *gFilter;
}

void BM_HeaderTests50(benchmark::State& state)
{
    Filter& f = Shared();
    // The library may call this function several times to settle its iteration count; without the
    // clear, each call would add 50 more tests to the shared filter.
    f.filter->SpamHeaders().clear();
    for (int i = 0; i < 49; ++i)
        f.filter->SpamHeaders().add(QStringLiteral("X-Absent-%1").arg(i), QStringLiteral("spam"));
    f.filter->SpamHeaders().add(QStringLiteral("X-Header-39"), QStringLiteral("words"));  // the last one fires
    Outlook::ItemPtr item = f.profile.ns->GetDefaultFolder(Outlook::olFolderInbox)->Items()->Add();
    item->SetSubject(QStringLiteral("s"));
    // The block already ends in a line break, so the extra one makes the blank line that parts
    // headers from body.
    item->SetInternetHeaders((HeaderBlock() + QStringLiteral("\r\nbody")).toUtf8());
    item->Save();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.filter->MessageHeaderSpamAnalysis(item));
}
BENCHMARK(BM_HeaderTests50);

QString LinkBody(qsizetype size)
{
    QString body;
    for (int i = 0; body.size() < size; ++i)
        body += QStringLiteral("Some text with a link http://www.site%1.example.test/page?id=%2 and more words.\r\n")
                    .arg(i % 20)
                    .arg(i);
    body.truncate(size);
    return body;
}

void BM_LinkScanCached(benchmark::State& state)
{
    Filter& f = Shared();
    const QString body = LinkBody(state.range(0));
    f.filter->BodyContainsSpamLinks(body);  // fills the cache
    for (auto _ : state)
        benchmark::DoNotOptimize(f.filter->BodyContainsSpamLinks(body));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_LinkScanCached)->Arg(10 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_LinkScanAtextRun(benchmark::State& state)
{
    Filter& f = Shared();
    const QString body(state.range(0), QLatin1Char('a'));
    for (auto _ : state)
        benchmark::DoNotOptimize(f.filter->BodyContainsSpamLinks(body));
    state.SetComplexityN(state.range(0));
}
// Runs 65536, 262144 and 1048576 characters, from which the library fits the growth in time.
BENCHMARK(BM_LinkScanAtextRun)->RangeMultiplier(4)->Range(64 << 10, 1 << 20)->Complexity()->Unit(benchmark::kMillisecond);

void BM_DnsRoundTrip(benchmark::State& state)
{
    LoopbackDnsServer dns;
    dns.addA(QStringLiteral("2.0.0.127.bl.test"), QStringLiteral("127.0.0.2"));
    ProgramSettings::Scoped<DnsSettings> settings({dns.address(), dns.port(), 2000, 2});
    for (auto _ : state)
        benchmark::DoNotOptimize(DNSLookup(QStringLiteral("bl.test"), QStringLiteral("127.0.0.2")));
}
BENCHMARK(BM_DnsRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_CacheMillionNames(benchmark::State& state)
{
    for (auto _ : state) {
        LinkAnswerCache cache;
        for (int i = 0; i < 1000000; ++i)
            cache.storeAnswer(QStringLiteral("host%1.example.test.uribl.test").arg(i), QStringLiteral("127.0.0.2"));
        // All the names differ, so a count well under 1000000 shows that the cache drops or
        // refuses entries.
        state.counters["entries"] = double(cache.size());
    }
}
BENCHMARK(BM_CacheMillionNames)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv, [] {
        delete gFilter;
        // Reset so that a later Shared() would build a new filter and not return the deleted one.
        gFilter = nullptr;
    });
}
