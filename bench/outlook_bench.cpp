// The mail stores on the hot paths: walking a large folder by position (the watched-folder scan),
// filtering it, and delivering new mail.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <benchmark/benchmark.h>
#include <memory>

#include <QTemporaryDir>

#include "platform/mapi/PMapiWrapper.h"
#include "platform/mail/MailImport.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/NameSpace.h"

using namespace Outlook;

namespace {

constexpr int kLargeFolder = 50000;

// A profile in a temporary data folder.
struct BenchProfile
{
    explicit BenchProfile(const QString& dataHome) : app(Application::Open("Bench", dataHome)) {}

    MAPIFolderPtr folder(const QString& name)
    {
        FoldersPtr folders = app->Session()->GetDefaultFolder(olFolderInbox)->Folders();
        for (int32_t i = 1; i <= folders->Count(); ++i)
            if (folders->Item(i)->Name() == name)
                return folders->Item(i);
        return folders->Add(name);
    }

    ApplicationPtr app;
};

// One profile for the whole run, with a folder of 50,000 messages made on first use.
struct World
{
    QTemporaryDir home;
    std::unique_ptr<BenchProfile> profile = std::make_unique<BenchProfile>(home.path());
    MAPIFolderPtr large;

    static World& get()
    {
        static World world;
        return world;
    }

    World()
    {
        large = profile->folder("Large");
        const ParsedMessage message = ParseMessage(
            "From: Ann Lee <ann@example.com>\r\nTo: user@example.com\r\nSubject: Weekly figures\r\n"
            "Date: Thu, 15 Mar 2007 11:00:00 +0000\r\nMessage-ID: <m@example.com>\r\n\r\n"
            + QByteArray(2000, 'x') + "\r\n");
        for (int i = 0; i < kLargeFolder; ++i) {
            ItemPtr item = large->DeliverMessage(message);
            if (i % 3 == 0) {
                item->UserProperties()->Add("Ost-SpamCorpusGood", olNumber)->SetValue(3);
                item->Save();
            }
        }
    }
};

void BM_ItemsCount(benchmark::State& state)
{
    MAPIFolderPtr folder = World::get().large;
    for (auto _ : state)
        benchmark::DoNotOptimize(folder->Items()->Count());
}
BENCHMARK(BM_ItemsCount);

// The first Count of a folder after the profile was opened: reads the folder's id list.
void BM_ItemsCountAfterReopen(benchmark::State& state)
{
    World& world = World::get();
    for (auto _ : state) {
        state.PauseTiming();
        world.large.reset();
        world.profile.reset();  // closes the profile, so the next one reads the store afresh
        world.profile = std::make_unique<BenchProfile>(world.home.path());
        MAPIFolderPtr folder = world.profile->folder("Large");
        state.ResumeTiming();
        benchmark::DoNotOptimize(folder->Items()->Count());
        state.PauseTiming();
        world.large = folder;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ItemsCountAfterReopen)->Unit(benchmark::kMillisecond)->Iterations(10);

// Opening the profile (the store checks included).
void BM_OpenProfileWithLargeFolder(benchmark::State& state)
{
    World& world = World::get();
    for (auto _ : state) {
        world.large.reset();
        world.profile.reset();
        world.profile = std::make_unique<BenchProfile>(world.home.path());
    }
    world.large = world.profile->folder("Large");
}
BENCHMARK(BM_OpenProfileWithLargeFolder)->Unit(benchmark::kMillisecond);

// The scan's step: the item at a position and its type name.
void BM_ItemByPositionTypeName(benchmark::State& state)
{
    ItemsPtr items = World::get().large->Items();
    int32_t i = 0;
    for (auto _ : state) {
        i = i % kLargeFolder + 1;
        benchmark::DoNotOptimize(items->Item(i)->TypeName());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ItemByPositionTypeName);

// A whole walk of the folder reading subjects and user properties.
void BM_WalkLargeFolder(benchmark::State& state)
{
    ItemsPtr items = World::get().large->Items();
    for (auto _ : state) {
        const int32_t n = items->Count();
        for (int32_t i = 1; i <= n; ++i) {
            ItemPtr item = items->Item(i);
            benchmark::DoNotOptimize(item->Subject());
            benchmark::DoNotOptimize(item->UserProperties()->Find("Ost-SpamCorpusGood"));
        }
    }
    state.SetItemsProcessed(state.iterations() * kLargeFolder);
}
BENCHMARK(BM_WalkLargeFolder)->Unit(benchmark::kMillisecond);

void BM_RestrictLargeFolderByUserProperty(benchmark::State& state)
{
    ItemsPtr items = World::get().large->Items();
    for (auto _ : state)
        benchmark::DoNotOptimize(items->Restrict("[Ost-SpamCorpusGood]<>3")->Count());
}
BENCHMARK(BM_RestrictLargeFolderByUserProperty)->Unit(benchmark::kMillisecond);

void BM_FindSubjectInLargeFolder(benchmark::State& state)
{
    ItemsPtr items = World::get().large->Items();
    for (auto _ : state)
        benchmark::DoNotOptimize(items->Find(R"([Subject] = "no such subject")"));
}
BENCHMARK(BM_FindSubjectInLargeFolder)->Unit(benchmark::kMillisecond);

// Delivers the source into a new folder as the client does, started and then taken in slices of
// 50 ms, and counts the start, the longest slice and the time per message.
void DeliverInSlices(benchmark::State& state, const QString& source, int count)
{
    World& world = World::get();
    int round = 0;
    double startMs = 0, longestSliceMs = 0, totalMs = 0;
    for (auto _ : state) {
        const MAPIFolderPtr folder = world.profile->folder(
            QStringLiteral("%1 deliveries %2").arg(QFileInfo(source).fileName()).arg(++round));
        QElapsedTimer whole, timer;
        whole.start();
        timer.start();
        const std::unique_ptr<MailDelivery> delivery = world.profile->app->Session()->StartDelivery(source, folder);
        startMs = std::max(startMs, double(timer.nsecsElapsed()) / 1e6);
        while (!delivery->Done()) {
            timer.restart();
            delivery->DeliverFor(50);
            longestSliceMs = std::max(longestSliceMs, double(timer.nsecsElapsed()) / 1e6);
        }
        totalMs += double(whole.nsecsElapsed()) / 1e6;
        if (delivery->Delivered() != count)
            state.SkipWithError("not every message was delivered");
    }
    state.counters["start ms"] = startMs;
    state.counters["longest slice ms"] = longestSliceMs;
    state.counters["us/msg"] = 1000.0 * totalMs / (double(count) * double(state.iterations()));
}

// A delivery from a Maildir of 10,000 or 100,000 small files as the client runs it: started, then
// taken in slices of 50 ms with events between them. What the user feels is the longest step, the
// start or a slice: it must stay near the slice whatever the number of files.
void BM_DeliverMaildirInSlices(benchmark::State& state)
{
    World& world = World::get();
    const int count = int(state.range(0));
    const QString maildir = world.home.filePath(QStringLiteral("Maildir%1").arg(count));
    if (!QDir(maildir).exists()) {
        QDir().mkpath(maildir + "/new");
        QDir().mkpath(maildir + "/cur");
        for (int j = 0; j < count; ++j) {
            QFile f(QStringLiteral("%1/cur/%2.M%3P1.bench:2,").arg(maildir).arg(1700000000 + j).arg(j));
            f.open(QIODevice::WriteOnly);
            f.write(QStringLiteral("From: Sender <sender%1@example.com>\r\nTo: user@example.com\r\nSubject: Message %1\r\n"
                                   "Date: Mon, 1 Jan 2024 10:00:00 +0000\r\n\r\nShort body.\r\n")
                        .arg(j)
                        .toUtf8());
        }
    }
    DeliverInSlices(state, maildir, count);
}
BENCHMARK(BM_DeliverMaildirInSlices)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same delivery from one mbox file of 10,000 or 100,000 messages: the file is read and split
// in the slices too, so neither the start nor a slice may grow with the size of the file.
void BM_DeliverMboxInSlices(benchmark::State& state)
{
    World& world = World::get();
    const int count = int(state.range(0));
    const QString mbox = world.home.filePath(QStringLiteral("mbox%1").arg(count));
    if (!QFileInfo::exists(mbox)) {
        QFile f(mbox);
        f.open(QIODevice::WriteOnly);
        for (int j = 0; j < count; ++j)
            f.write(QStringLiteral("From sender%1@example.com Mon Jan  1 10:00:00 2024\nFrom: Sender <sender%1@example.com>\n"
                                   "To: user@example.com\nSubject: Message %1\nDate: Mon, 1 Jan 2024 10:00:00 +0000\n\n"
                                   "Short body.\n>From the quoted line.\n\n")
                        .arg(j)
                        .toUtf8());
    }
    DeliverInSlices(state, mbox, count);
}
BENCHMARK(BM_DeliverMboxInSlices)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Delivering 10,000 messages into a folder of their own.
void BM_Deliver10000(benchmark::State& state)
{
    World& world = World::get();
    const ParsedMessage message = ParseMessage(
        "From: Bob <bob@example.com>\r\nTo: user@example.com, Cy <cy@example.com>\r\nSubject: Delivery\r\n"
        "Date: Thu, 15 Mar 2007 11:00:00 +0000\r\n\r\n"
        + QByteArray(1500, 'y') + "\r\n");
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        MAPIFolderPtr folder = world.profile->folder(QStringLiteral("Deliveries %1").arg(++round));
        state.ResumeTiming();
        for (int i = 0; i < 10000; ++i)
            benchmark::DoNotOptimize(folder->DeliverMessage(message));
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Deliver10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole folder tree of a store of N folders (branches of 99 leaves each below the top
// folder), as the folder cache's build reads it.
void BM_FolderTree(benchmark::State& state)
{
    World& world = World::get();
    const int32_t count = int32_t(state.range(0));
    NameSpacePtr ns = world.profile->app->Session();
    const QString name = QStringLiteral("Tree %1").arg(count);
    ns->AddStore(name + QStringLiteral(".pst"), name);
    MAPIFolderPtr top = ns->Folders()->Item(name);
    int32_t made = top->Folders()->Count() > 1 ? count : 0;  // made by an earlier run of this case
    for (int t = 0; made < count; ++t) {
        MAPIFolderPtr branch = top->Folders()->Add(QStringLiteral("Branch %1").arg(t));
        ++made;
        for (int k = 0; k < 99 && made < count; ++k, ++made)
            branch->Folders()->Add(QStringLiteral("Leaf %1").arg(k));
    }
    PMapiWrapper mapi;
    mapi.Initialize();
    for (auto _ : state) {
        FolderTreeTable table{FolderTreeRow{}};
        mapi.GetFolderTree(top, table);
        benchmark::DoNotOptimize(table);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_FolderTree)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    World::get().large.reset();
    return 0;
}
