// Filing new mail on its hot path, at 100, 1,000 and 10,000 rules and with an empty Inbox or one
// of 50,000 messages: the watched Inbox's scan, the analysis and the queue per message, the mail
// timer's ticks while a backlog of 10,000 new messages is found, analysed and filed, a pulse that
// finds nothing, and the scan's steps one by one. What the user feels is the longest tick: it
// must stay near its slices (200 ms for the queue, 100 ms a folder) whatever the backlog. After
// every run that files, each message filed is looked for in the target folders (untimed): one not
// in its rule's folder, or not there once, ends the benchmark with an error.
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <vector>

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
#include "platform/outlook/store/Store.h"
#include "store/classRulesDatabase.h"
#include "store/clsFolderCache.h"
#include "store/modStoreGlobals.h"

using namespace Outlook;

namespace {

constexpr int kTargetFolders = 100;
constexpr int kOldMessages = 50000;

// The profile with an Inbox, a hundred folders below it that rules file into, the folder cache
// and a running engine; rules databases of 100, 1,000 and 10,000 rules, made when first asked for.
//
// Rule i names sender i ("sender<i>@example<i % 50>.com") and files into folder i % 100; one rule
// in a hundred is for any sender, with a subject word no message has (tested on every message,
// matched by none). Message j comes from one of the first 99 senders, so every message is filed
// by exactly one rule, and the watched folder is back to its size once the backlog is worked off.
// Mail arrives in the Inbox, kept empty, or in "Full", a folder of 50,000 older messages.
struct World : BenchProfile
{
    std::unique_ptr<classOstrel> engine;
    MAPIFolderPtr inbox;
    MAPIFolderPtr full;
    classRulesDatabase folders;
    std::map<int, std::unique_ptr<classRulesDatabase>> rules;
    int next = 0;  // numbers messages uniquely across runs

    World()
    {
        ns->SetCurrentUser(QStringLiteral("Bench User"), {QStringLiteral("me@home.org")});
        inbox = ns->GetDefaultFolder(olFolderInbox);
        for (int i = 0; i < kTargetFolders; ++i)
            inbox->Folders()->Add(QStringLiteral("Folder %1").arg(i));
        full = ns->GetDefaultFolder(olFolderInbox)->Parent()->Folders()->Add(QStringLiteral("Full"));
        const QString cache = home.dir.filePath(QStringLiteral("Folders.mdb"));
        folders.OpenDatabase(cache, true);
        gFolderCache = std::make_unique<clsFolderCache>();
        gFolderCache->OpenDatabase(cache);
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

    classRulesDatabase& rulesOf(int count)
    {
        std::unique_ptr<classRulesDatabase>& db = rules[count];
        if (db)
            return *db;
        db = std::make_unique<classRulesDatabase>();
        db->OpenDatabase(home.dir.filePath(QStringLiteral("Rules%1.mdb").arg(count)), true);
        db->Connection()->BeginTrans();
        for (int i = 0; i < count; ++i) {
            const bool anySender = i % 100 == 99;
            db->RunCommand(QStringLiteral("INSERT INTO Rules (RuleName, Priority, FromEmail, ToEmail, SubjectContains, "
                                          "BodyContains, StopProcessing, IncomingRule, GroupID, Enabled) VALUES "
                                          "('Rule %1', %1, '%2', '', '%3', '', FALSE, TRUE, 0, TRUE)")
                               .arg(i + 1)
                               .arg(anySender ? QString() : Sender(i),
                                    anySender ? QStringLiteral("never in these subjects") : QString()));
            db->RunCommand(QStringLiteral("INSERT INTO RuleActions (RuleID, Copy, TargetFolder, [Delete], MarkAsRead, "
                                          "ChangeImportanceTo, ForwardTo, AutoReply) VALUES (%1, FALSE, "
                                          "'\\\\Personal Folders\\Inbox\\Folder %2', FALSE, FALSE, '', '', '')")
                               .arg(i + 1)
                               .arg(i % kTargetFolders));
        }
        db->Connection()->CommitTrans();
        return *db;
    }

    static QString Sender(int i) { return QStringLiteral("sender%1@example%2.com").arg(i).arg(i % 50); }

    void addMail(const MAPIFolderPtr& folder, int j, const QString& from)
    {
        ItemPtr item = folder->Items()->Add(olMailItem);
        item->SetSubject(j % 4 ? QStringLiteral("Message %1").arg(j) : QStringLiteral("Weekly report %1").arg(j));
        item->SetBody(QStringLiteral("Short body of message %1, a few words about nothing much.").arg(j));
        item->SetSenderName(from);
        item->SetSenderEmailAddress(from);
        item->SetTo(QStringLiteral("Bench User <me@home.org>"));
        item->Save();
    }

    // The folder that receives mail with the given number of older messages there (filled once).
    MAPIFolderPtr watched(int old)
    {
        if (old == 0)
            return inbox;
        for (int k = full->Items()->Count(); k < old; ++k, ++next)
            addMail(full, next, QStringLiteral("old%1@elsewhere.org").arg(k));
        return full;
    }

    // New mail, each message from a sender one rule files.
    void deliver(const MAPIFolderPtr& folder, int count)
    {
        for (int k = 0; k < count; ++k, ++next)
            addMail(folder, next, Sender(next % 99));
    }

    // Whether each of the messages numbered first to first + count - 1 (as deliver numbers them)
    // is in the folder its sender's rule files it into, once: empty when every one is, else what
    // is wrong with the first few.
    QString misplaced(int first, int count)
    {
        std::vector<int> seen(size_t(count), 0);
        QStringList wrong;
        const FoldersPtr targets = inbox->Folders();
        for (int32_t f = 1; f <= targets->Count(); ++f) {
            const MAPIFolderPtr folder = targets->Item(f);
            for (const ItemPtr& item : folder->GetStore()->ReadItems(folder)) {
                bool number = false;
                const int j = item->Subject().section(u' ', -1).toInt(&number);
                if (!number || j < first || j >= first + count)
                    continue;
                ++seen[size_t(j - first)];
                const QString expected = QStringLiteral("Folder %1").arg(j % 99 % kTargetFolders);
                if (folder->Name() != expected && wrong.size() < 5)
                    wrong << QStringLiteral("message %1 is in %2, not in %3").arg(j).arg(folder->Name(), expected);
            }
        }
        for (int k = 0; k < count && wrong.size() < 5; ++k)
            if (seen[size_t(k)] != 1)
                wrong << QStringLiteral("message %1 is in %2 target folders").arg(first + k).arg(seen[size_t(k)]);
        return wrong.join(u"; ");
    }
};

// Ends the benchmark with an error (false) unless every message numbered from first on is where
// its rule files it; the benchmark's loop must end then, before its timing resumes.
bool CheckPlacements(benchmark::State& state, World& w, int first, int count)
{
    const QString wrong = w.misplaced(first, count);
    if (!wrong.isEmpty())
        state.SkipWithError(wrong.toStdString().c_str());
    return wrong.isEmpty();
}

World& TheWorld()
{
    static World world;
    return world;
}

// The rules count and the number of messages already in the Inbox of a benchmark.
struct Shape
{
    int rules;
    int old;
    explicit Shape(const benchmark::State& state) : rules(int(state.range(0))), old(int(state.range(1))) {}
};

// The matrix: rules by messages already in the folder that receives the mail.
void Matrix(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"rules", "inbox"});
    for (int old : {0, kOldMessages}) {
        for (int rules : {100, 1000, 10000})
            b->Args({rules, old});
    }
}

// The three steps of filing 2,000 new messages, each timed on its own: the pulses of the watched
// Inbox that find and analyse them, the analysis of each again (the rule selection and content
// tests, without the folder walk), and the queue working them off in 200 ms slices.
void ScanAnalyseQueue(benchmark::State& state)
{
    World& w = TheWorld();
    const Shape shape(state);
    classRulesDatabase& db = w.rulesOf(shape.rules);
    const MAPIFolderPtr watched = w.watched(shape.old);
    constexpr int kNew = 2000;
    double scanMs = 0, analyseMs = 0, queueMs = 0;
    int64_t pulses = 0, longestPulse = 0, longestSlice = 0;
    for (auto _ : state) {
        clsStatistics stats;
        clsMessageAnalyser analyser;
        analyser.Initialise(&db);
        clsQueue queue;
        queue.Initialise(&db);
        queue.setStatistics(&stats);
        clsMonitoredFolder folder;
        folder.setFolder(watched);
        folder.setMessageAnalyser(&analyser);
        folder.setQueue(&queue);
        folder.setStatistics(&stats);
        folder.setCheckInterval(0);
        folder.TimerPulse();  // records the count
        const int32_t first = watched->Items()->Count() + 1;
        const int firstNumber = w.next;
        w.deliver(watched, kNew);

        QElapsedTimer timer;
        timer.start();
        do {
            QElapsedTimer pulse;
            pulse.start();
            folder.TimerPulse();
            longestPulse = std::max<int64_t>(longestPulse, pulse.elapsed());
            ++pulses;
        } while (queue.IsSuspended(folder.FolderEntryID()));
        scanMs += double(timer.nsecsElapsed()) / 1e6;

        const ItemsPtr items = watched->Items();
        clsQueue scratch;
        timer.restart();
        for (int32_t i = first; i < first + kNew; ++i)
            analyser.AnalyseMessage(items->Item(i), &scratch);
        analyseMs += double(timer.nsecsElapsed()) / 1e6;

        timer.restart();
        while (queue.ItemCount() > 0) {
            QElapsedTimer slice;
            slice.start();
            queue.Process(200);
            longestSlice = std::max<int64_t>(longestSlice, slice.elapsed());
        }
        queueMs += double(timer.nsecsElapsed()) / 1e6;
        if (stats.EmailsProcessedCount() != kNew) {
            state.SkipWithError("not every message was filed");
            break;
        }
        state.PauseTiming();
        if (!CheckPlacements(state, w, firstNumber, kNew))
            break;
        state.ResumeTiming();
    }
    const double n = double(state.iterations()) * kNew;
    state.counters["scan us/msg"] = 1000.0 * scanMs / n;
    state.counters["analysis us/msg"] = 1000.0 * analyseMs / n;
    state.counters["queue us/entry"] = 1000.0 * queueMs / n;
    state.counters["pulses"] = double(pulses) / double(state.iterations());
    state.counters["longest pulse ms"] = double(longestPulse);
    state.counters["longest slice ms"] = double(longestSlice);
}
BENCHMARK(ScanAnalyseQueue)->Apply(Matrix)->Unit(benchmark::kMillisecond)->Iterations(2);

// A pulse that finds nothing new in the 50,000-message Inbox: it must not depend on the size.
void QuietPulseOverFiftyThousand(benchmark::State& state)
{
    World& w = TheWorld();
    const MAPIFolderPtr big = w.watched(kOldMessages);
    clsMessageAnalyser analyser;
    analyser.Initialise(&w.rulesOf(100));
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

// The scan's steps for one message of the 50,000 in the Inbox, each on a message not read before
// (as the scan meets them): 0 the item alone, then the item and its sender, recipients, subject,
// body or "OstProcessed" mark, and 6 the whole analysis over 100 rules (the rule selection and
// the content tests on top of the reads). A step's own cost is its time less that of step 0.
void ScanStep(benchmark::State& state)
{
    World& w = TheWorld();
    const MAPIFolderPtr big = w.watched(kOldMessages);
    const ItemsPtr items = big->Items();
    const int32_t count = items->Count();
    const NameSpacePtr ns = w.ns;
    PMapiWrapper mapi;
    mapi.Initialize();
    clsMessageAnalyser analyser;
    analyser.Initialise(&w.rulesOf(100));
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

// The program's mail timer while a backlog of new messages (10,000; at 100 rules in the empty
// Inbox also 50,000 and 100,000) arrives in the watched Inbox at once: every tick (back to back,
// without the 500 ms rest) until all are found and filed, with the watched folders' list kept
// saved as the engine keeps it (the option written after every tick that changed it). Reports the
// ticks, the longest tick and the ticks over 250 ms, the scan slices (ticks that analysed mail)
// with the messages per slice, and the wall and CPU time per message.
void BacklogMatrix(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"rules", "inbox", "backlog"});
    for (int old : {0, kOldMessages}) {
        for (int rules : {100, 1000, 10000})
            b->Args({rules, old, 10000});
    }
    b->Args({100, 0, 50000});
    b->Args({100, 0, 100000});
}

void BacklogByMailTimer(benchmark::State& state)
{
    World& w = TheWorld();
    const Shape shape(state);
    classRulesDatabase& db = w.rulesOf(shape.rules);
    const MAPIFolderPtr watched = w.watched(shape.old);
    const int kBacklog = int(state.range(2));
    int64_t ticks = 0, scanSlices = 0, longest = 0, slow = 0, totalMs = 0;
    double cpuSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        gStatistics = std::make_unique<clsStatistics>();
        gMessageAnalyser = std::make_unique<clsMessageAnalyser>();
        gQueue = std::make_unique<clsQueue>();
        gFolderMonitor = std::make_unique<clsFolderMonitor>();
        clsStatistics& stats = *gStatistics;
        clsQueue& queue = *gQueue;
        gMessageAnalyser->Initialise(&db);
        queue.Initialise(&db);
        queue.setStatistics(&stats);
        gFolderMonitor->setQueue(&queue);
        gFolderMonitor->setMessageAnalyser(gMessageAnalyser.get());
        gFolderMonitor->setStatistics(&stats);
        gFolderMonitor->AddFolder(watched, 0);
        gFolderMonitor->KeepStateSaved(&db, QStringLiteral("Monitored Folders"));
        QTimer timer;
        gMailTimer = &timer;
        ProcessMailTimer();  // the folder's first pulse records its count
        const int32_t before = watched->Items()->Count();
        const int firstNumber = w.next;
        w.deliver(watched, kBacklog);
        const clsMonitoredFolder* monitored = gFolderMonitor->FolderByEntryID(watched->EntryID());
        state.ResumeTiming();

        QElapsedTimer total;
        total.start();
        const double cpuStart = ProcessCpuSeconds();
        int quiet = 0;
        while (quiet < 2) {
            const int32_t analysed = stats.EmailsAnalysedCount();
            QElapsedTimer tick;
            tick.start();
            ProcessMailTimer();
            longest = std::max<int64_t>(longest, tick.elapsed());
            slow += tick.elapsed() > 250 ? 1 : 0;
            ++ticks;
            if (stats.EmailsAnalysedCount() > analysed)
                ++scanSlices;
            const bool done = queue.ItemCount() == 0 && !queue.IsSuspended(watched->EntryID())
                              && monitored->NewItemIndex() >= watched->Items()->Count();
            quiet = done ? quiet + 1 : 0;
        }
        totalMs += total.elapsed();
        cpuSeconds += ProcessCpuSeconds() - cpuStart;

        state.PauseTiming();
        if (stats.EmailsProcessedCount() != kBacklog || watched->Items()->Count() != before) {
            state.SkipWithError("not every message was filed");
            break;
        }
        if (!CheckPlacements(state, w, firstNumber, kBacklog))
            break;
        gFolderMonitor.reset();
        gQueue.reset();
        gMessageAnalyser.reset();
        gStatistics.reset();
        gMailTimer = nullptr;
        state.ResumeTiming();
    }
    const double runs = double(state.iterations());
    state.counters["ticks"] = double(ticks) / runs;
    state.counters["scan slices"] = double(scanSlices) / runs;
    state.counters["msgs/scan slice"] = kBacklog * runs / double(std::max<int64_t>(scanSlices, 1));
    state.counters["longest tick ms"] = double(longest);
    state.counters["ticks over 250 ms"] = double(slow) / runs;
    state.counters["us/msg"] = 1000.0 * double(totalMs) / (kBacklog * runs);
    state.counters["cpu us/msg"] = 1e6 * cpuSeconds / (kBacklog * runs);
}
BENCHMARK(BacklogByMailTimer)->Apply(BacklogMatrix)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv);
}
