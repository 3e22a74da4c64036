// The folder cache over a profile of about 2,000 folders in three stores: a full rebuild from the
// client's stores, and FindFolder by cached path and by bare name (the lookups every rule action
// and the junk-suspects queue make).
#include <benchmark/benchmark.h>
#include <memory>

#include "BenchSupport.h"
#include "core/modGlobals.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/NameSpace.h"
#include "store/clsFolderCache.h"

using namespace Outlook;

namespace {

// The profile in a private home, with its folders, the cache database and the built cache.
struct Fixture : BenchProfile
{
    clsFolderCache cache;
    int32_t folders = 0;

    Fixture()
    {
        // Personal Folders: 100 projects under the Inbox, each with nine yearly folders.
        MAPIFolderPtr projects = ns->GetDefaultFolder(olFolderInbox)->Folders()->Add(QStringLiteral("Projects"));
        for (int p = 0; p < 100; ++p) {
            MAPIFolderPtr project = projects->Folders()->Add(QStringLiteral("P%1").arg(p, 3, 10, QLatin1Char('0')));
            for (int y = 2001; y <= 2009; ++y)
                project->Folders()->Add(QStringLiteral("Year %1").arg(y));
        }
        // Two archive stores: 50 clients each, with nine folders per client.
        for (const QString& name : {QStringLiteral("Archive 2006"), QStringLiteral("Archive 2007")}) {
            ns->AddStore(name + QStringLiteral(".pst"), name);
            MAPIFolderPtr top = ns->Folders()->Item(name);
            for (int c = 0; c < 50; ++c) {
                MAPIFolderPtr client = top->Folders()->Add(QStringLiteral("%1 Client %2").arg(name).arg(c));
                for (int k = 0; k < 9; ++k)
                    client->Folders()->Add(QStringLiteral("Topic %1").arg(k));
            }
        }
        cache.OpenDatabase(home.dir.filePath(QStringLiteral("Rules.mdb")), true);
        cache.BuildFolderCache(ns);
        folders = cache.CachedFolderCount();
    }
    ~Fixture() { gOutlook = nullptr; }
};

std::unique_ptr<Fixture> g_fixture;  // made by the first benchmark, dropped before the application

Fixture& Shared()
{
    if (!g_fixture)
        g_fixture = std::make_unique<Fixture>();
    return *g_fixture;
}

void BM_BuildFolderCache(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state)
        f.cache.BuildFolderCache(f.ns);
    state.counters["folders"] = f.folders;
    state.counters["folders/s"] = benchmark::Counter(static_cast<double>(f.folders) * state.iterations(),
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BuildFolderCache)->Unit(benchmark::kMillisecond);

void BM_FindFolderByPath(benchmark::State& state)
{
    Fixture& f = Shared();
    const QString path = QStringLiteral("\\\\Personal Folders\\Inbox\\Projects\\P057\\Year 2005");
    for (auto _ : state) {
        MAPIFolderPtr folder = f.cache.FindFolder(path);
        if (!folder)
            state.SkipWithError("not found");
        benchmark::DoNotOptimize(folder);
    }
}
BENCHMARK(BM_FindFolderByPath)->Unit(benchmark::kMicrosecond);

void BM_FindFolderByName(benchmark::State& state)
{
    Fixture& f = Shared();
    const QString name = QStringLiteral("Archive 2007 Client 42");
    for (auto _ : state) {
        MAPIFolderPtr folder = f.cache.FindFolder(name);
        if (!folder)
            state.SkipWithError("not found");
        benchmark::DoNotOptimize(folder);
    }
}
BENCHMARK(BM_FindFolderByName)->Unit(benchmark::kMicrosecond);

// A name that 100 folders bear: the lookup narrows to the default store and gives up.
void BM_FindFolderByAmbiguousName(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.cache.FindFolder(QStringLiteral("Year 2005")));
}
BENCHMARK(BM_FindFolderByAmbiguousName)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv, [] { g_fixture.reset(); });
}
