// Watched-folder scans on their hot path: a folder of 50,000 messages that receives 500 new ones
// (the pulses that find and analyse them, and a pulse that finds nothing), and the mail timer's
// ticks while a burst of 10,000 new messages is found, analysed and acted on. What the user feels
// is the longest tick: it must stay near its slices (200 ms for the queue, 100 ms a folder)
// whatever the backlog.
#include <QElapsedTimer>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <memory>

#include "BenchSupport.h"
#include "core/modGlobals.h"
#include "core/Hooks.h"
#include "engine/classOstrel.h"
#include "pipeline/PipelineHooks.h"
#include "pipeline/clsFolderMonitor.h"
#include "pipeline/clsMessageAnalyser.h"
#include "pipeline/clsMonitoredFolder.h"
#include "pipeline/clsQueue.h"
#include "pipeline/clsStatistics.h"
#include "pipeline/modPipelineGlobals.h"
#include "pipeline/modTimers.h"
#include "platform/jet/Connection.h"
#include "platform/mapi/PMapiWrapper.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/NameSpace.h"
#include "store/classRulesDatabase.h"
#include "store/clsFolderCache.h"
#include "store/modStoreGlobals.h"

using namespace Outlook;

namespace {

// The profile, a rules database of 200 rules (most for one sender, a few for any sender; about
// one in ten files the message, the others mark it read), the folder cache and the engine.
struct World : BenchProfile
{
    classRulesDatabase db;
    std::unique_ptr<classOstrel> engine;
    MAPIFolderPtr inbox;

    World()
    {
        ns->SetCurrentUser(QStringLiteral("Bench User"), {QStringLiteral("me@home.org")});
        inbox = ns->GetDefaultFolder(olFolderInbox);
        inbox->Folders()->Add(QStringLiteral("Filed"));

        const QString path = home.dir.filePath(QStringLiteral("Rules.mdb"));
        db.OpenDatabase(path, true);
        db.Connection()->BeginTrans();
        // One rule in ten files the message, but none of those for any sender.
        auto filing = [](int i) { return i % 10 == 0 && i % 50 != 0; };
        for (int i = 1; i <= 200; ++i) {
            const QString from = i % 50 == 0 ? QString() : QStringLiteral("sender%1@example.com").arg(i % 40);
            db.RunCommand(QStringLiteral("INSERT INTO Rules (RuleName, Priority, FromEmail, ToEmail, SubjectContains, "
                                         "BodyContains, StopProcessing, IncomingRule, GroupID, Enabled) VALUES "
                                         "('Rule %1', %1, '%2', '', '%3', '', FALSE, TRUE, 0, TRUE)")
                              .arg(i)
                              .arg(from, i % 3 ? QString() : QStringLiteral("report")));
            db.RunCommand(QStringLiteral("INSERT INTO RuleActions (RuleID, Copy, TargetFolder, [Delete], MarkAsRead, "
                                         "ChangeImportanceTo, ForwardTo, AutoReply) VALUES (%1, FALSE, '%2', FALSE, "
                                         "%3, '', '', '')")
                              .arg(i)
                              .arg(filing(i) ? QStringLiteral("\\\\Personal Folders\\Inbox\\Filed") : QString(),
                                   classRulesDatabase::SQLBoolean(!filing(i))));
        }
        db.Connection()->CommitTrans();

        gFolderCache = std::make_unique<clsFolderCache>();
        gFolderCache->OpenDatabase(path);
        gFolderCache->BuildFolderCache(ns);

        engine = std::make_unique<classOstrel>();
        engine->RulesDatabase()->OpenDatabase(home.dir.filePath(QStringLiteral("Engine.mdb")), true);
        engine->setEnabled(true);
        // The pipeline finds the engine through its hooks, as the host wires them.
        struct EngineOnly : PipelineHooks
        {
            explicit EngineOnly(IRulesEngine* e) : engine(e) {}
            IRulesEngine* Engine() override { return engine; }
            IRulesEngine* engine;
        };
        WireHooks<PipelineHooks>(std::make_unique<EngineOnly>(engine.get()));
    }

    ~World()
    {
        WireHooks<PipelineHooks>(nullptr);
        gFolderCache.reset();
        gOutlook = nullptr;
    }

    void addMail(const MAPIFolderPtr& folder, int i)
    {
        ItemPtr item = folder->Items()->Add(olMailItem);
        item->SetSubject(i % 4 ? QStringLiteral("Message %1").arg(i) : QStringLiteral("Weekly report %1").arg(i));
        item->SetBody(QStringLiteral("Short body of message %1, a few words about nothing much.").arg(i));
        const QString from = QStringLiteral("sender%1@example.com").arg(i % 60);
        item->SetSenderName(from);
        item->SetSenderEmailAddress(from);
        item->SetTo(QStringLiteral("Bench User <me@home.org>"));
        item->Save();
    }

    void addMails(const MAPIFolderPtr& folder, int from, int count)
    {
        for (int i = from; i < from + count; ++i)
            addMail(folder, i);
    }
};

World& TheWorld()
{
    static World world;
    return world;
}

// The 50,000-message folder, filled once.
MAPIFolderPtr BigFolder()
{
    static MAPIFolderPtr big;
    if (!big) {
        World& w = TheWorld();
        big = w.inbox->Folders()->Add(QStringLiteral("Big"));
        w.addMails(big, 0, 50000);
    }
    return big;
}

// 500 new messages in a folder of 50,000: the pulses (interval 0, so every call is one) until the
// scan is complete. Reports the slices it took and the longest one.
void ScanFiftyThousandWith500New(benchmark::State& state)
{
    World& w = TheWorld();
    const MAPIFolderPtr big = BigFolder();
    clsMessageAnalyser analyser;
    analyser.Initialise(&w.db);
    clsStatistics stats;
    static int next = 50000;
    int64_t slices = 0;
    int64_t longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        clsQueue queue;  // the entries are not carried out here
        clsMonitoredFolder folder;
        folder.setFolder(big);
        folder.setMessageAnalyser(&analyser);
        folder.setQueue(&queue);
        folder.setStatistics(&stats);
        folder.setCheckInterval(0);
        folder.TimerPulse();  // records the count
        w.addMails(big, next, 500);
        next += 500;
        state.ResumeTiming();

        do {
            QElapsedTimer slice;
            slice.start();
            folder.TimerPulse();
            longest = std::max<int64_t>(longest, slice.elapsed());
            ++slices;
        } while (queue.IsSuspended(folder.FolderEntryID()));
        benchmark::DoNotOptimize(queue.ItemCount());
    }
    state.counters["pulses"] = double(slices) / double(state.iterations());
    state.counters["longest pulse ms"] = double(longest);
    state.counters["us/message"] =
        benchmark::Counter(double(state.iterations()) * 500, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(ScanFiftyThousandWith500New)->Unit(benchmark::kMillisecond)->Iterations(3);

// A pulse that finds nothing new in the 50,000-message folder: it must not depend on the size.
void QuietPulseOverFiftyThousand(benchmark::State& state)
{
    World& w = TheWorld();
    const MAPIFolderPtr big = BigFolder();
    clsMessageAnalyser analyser;
    analyser.Initialise(&w.db);
    clsQueue queue;
    clsMonitoredFolder folder;
    folder.setFolder(big);
    folder.setMessageAnalyser(&analyser);
    folder.setQueue(&queue);
    folder.setCheckInterval(0);
    folder.TimerPulse();
    for (auto _ : state)
        folder.TimerPulse();
}
BENCHMARK(QuietPulseOverFiftyThousand)->Unit(benchmark::kMicrosecond);

// The scan's steps for one message, each on a message not read before (as the scan meets them):
// 0 the item alone, then the item and its sender, recipients, subject, body or "OstProcessed"
// mark, and 6 the whole analysis (the candidate query and the content tests on top of the reads).
// A step's own cost is its time less that of step 0.
void ScanStep(benchmark::State& state)
{
    World& w = TheWorld();
    const MAPIFolderPtr big = BigFolder();
    const ItemsPtr items = big->Items();
    const int32_t count = items->Count();
    const NameSpacePtr ns = w.ns;
    PMapiWrapper mapi;
    mapi.Initialize();
    clsMessageAnalyser analyser;
    analyser.Initialise(&w.db);
    clsQueue queue;
    const int step = int(state.range(0));
    int32_t next = 1;
    for (auto _ : state) {
        const ItemPtr item = items->Item(next);
        next = next % count + 1;
        QStringList entries;
        switch (step) {
        case 1:
            benchmark::DoNotOptimize(mapi.GetSenderAddress(item, ns));
            break;
        case 2:
            benchmark::DoNotOptimize(mapi.GetRecipientAddresses(item, ns, entries));
            break;
        case 3:
            benchmark::DoNotOptimize(mapi.GetOneProp(item, MapiTag::PR_SUBJECT));
            break;
        case 4:
            benchmark::DoNotOptimize(mapi.GetOnePropString(item, MapiTag::PR_BODY));
            break;
        case 5:
            if (const UserPropertiesPtr props = item->UserProperties())
                benchmark::DoNotOptimize(props->Find(QString::fromLatin1(clsQueue::kProcessedProperty)));
            break;
        case 6:
            analyser.AnalyseMessage(item, &queue);
            break;
        default:
            benchmark::DoNotOptimize(item->TypeName());
        }
    }
    mapi.Uninitialize();
    static const char* const names[] = {"item", "sender", "recipients", "subject", "body", "OstProcessed", "analysis"};
    state.SetLabel(names[step]);
}
BENCHMARK(ScanStep)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);

// The program's mail timer while 10,000 new messages arrive in a watched folder at once: every
// tick (back to back, without the 500 ms rest) until all are found and acted on. Reports the
// ticks, the longest tick and the work time per message.
void TicksWorkingOffTenThousand(benchmark::State& state)
{
    World& w = TheWorld();
    int64_t ticks = 0;
    int64_t longest = 0;
    int64_t totalMs = 0;
    static int next = 0;  // names and subjects stay unique across runs
    for (auto _ : state) {
        state.PauseTiming();
        const MAPIFolderPtr burst = w.inbox->Folders()->Add(QStringLiteral("Burst %1").arg(next));
        gStatistics = std::make_unique<clsStatistics>();
        gMessageAnalyser = std::make_unique<clsMessageAnalyser>();
        gQueue = std::make_unique<clsQueue>();
        gFolderMonitor = std::make_unique<clsFolderMonitor>();
        clsStatistics& stats = *gStatistics;
        clsMessageAnalyser& analyser = *gMessageAnalyser;
        clsQueue& queue = *gQueue;
        clsFolderMonitor& monitor = *gFolderMonitor;
        analyser.Initialise(&w.db);
        queue.Initialise(&w.db);
        queue.setStatistics(&stats);
        monitor.setQueue(&queue);
        monitor.setMessageAnalyser(&analyser);
        monitor.setStatistics(&stats);
        monitor.AddFolder(burst, 0);
        QTimer timer;
        gMailTimer = &timer;
        ProcessMailTimer();  // the folder's first pulse records its count
        const int count = int(state.range(0));
        QElapsedTimer adding;
        adding.start();
        w.addMails(burst, next, count);
        next += count;
        state.counters["setup s"] = double(adding.elapsed()) / 1000.0;
        clsMonitoredFolder* watched = monitor.FolderByEntryID(burst->EntryID());
        state.ResumeTiming();

        QElapsedTimer total;
        total.start();
        int quiet = 0;
        while (quiet < 2) {
            QElapsedTimer tick;
            tick.start();
            ProcessMailTimer();
            longest = std::max<int64_t>(longest, tick.elapsed());
            ++ticks;
            const bool done = queue.ItemCount() == 0 && !queue.IsSuspended(burst->EntryID())
                              && watched->NewItemIndex() >= burst->Items()->Count();
            quiet = done ? quiet + 1 : 0;
        }
        totalMs += total.elapsed();

        state.PauseTiming();
        state.counters["analysed"] = stats.EmailsAnalysedCount();
        state.counters["processed"] = stats.EmailsProcessedCount();
        gFolderMonitor.reset();
        gQueue.reset();
        gMessageAnalyser.reset();
        gStatistics.reset();
        gMailTimer = nullptr;
        state.ResumeTiming();
    }
    state.counters["ticks"] = double(ticks) / double(state.iterations());
    state.counters["longest tick ms"] = double(longest);
    state.counters["us/message"] = 1000.0 * double(totalMs) / (double(state.range(0)) * double(state.iterations()));
}
BENCHMARK(TicksWorkingOffTenThousand)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv);
}
