// An archive run over 10,000 messages of 2007 (1 KB bodies, twelve months, two folders), split by
// month: the whole run, and the longest slice, which must stay within 500 ms plus one item. And
// runs of 10,000 and 40,000 messages into one archive folder, which grows to hold them all: the
// cost an item, over the run and over its second half, must not grow with the folder.
#include <benchmark/benchmark.h>
#include <QElapsedTimer>
#include <QTimer>
#include <ctime>

#include "BenchSupport.h"
#include "core/modGlobals.h"
#include "outlookui/classArchiveMail.h"
#include "pipeline/modTimers.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/win/Modal.h"

using namespace Outlook;

namespace {

constexpr int kMessages = 10000;

// The CPU seconds this process has used.
double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

// Times one complete run by calling the archiver's slices back to back. Building the mailbox and
// tearing it down happen with the timing paused, so only Archive() and the slices count towards
// the reported time.
void BM_ArchiveTenThousandMessagesByMonth(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto engine = std::make_unique<BenchEngine>();
        BenchProfile* profile = &engine->profile;
        MAPIFolderPtr inbox = profile->ns->GetDefaultFolder(olFolderInbox);
        MAPIFolderPtr projects = inbox->Folders()->Add(QStringLiteral("Projects"));
        const QString body = QString(1000, QLatin1Char('x'));
        for (int i = 0; i < kMessages; ++i) {
            // Even messages go to the Inbox and odd ones to Projects, 5,000 each.
            ItemPtr m = (i % 2 ? projects : inbox)->Items()->Add(olMailItem);
            m->SetSubject(QStringLiteral("Message %1").arg(i));
            m->SetBody(body);
            m->SetSenderEmailAddress(QStringLiteral("sender%1@example.com").arg(i % 97));
            // Days stop at 28, so the date exists in every month: message 13 is dated 14 February.
            // As 12 is even, the Inbox gets only the odd months (January, March) and Projects only
            // the even ones.
            m->SetReceivedTime(QDateTime(QDate(2007, 1 + i % 12, 1 + i % 28), QTime(9, 0)));
            m->Save();
        }
        QTimer timer;
        // The loop below calls ArchiveTimerSub itself instead of waiting for this timer to fire.
        gArchiveTimer = &timer;
        Win::ScopedModalAnswerer answers(Win::DefaultButtonAnswerer());
        classArchiveMail archive;
        archive.SetRootFolder(inbox);
        archive.SetIncludeSubfolders(true);
        archive.SetTargetPath(profile->home.dir.filePath(QStringLiteral("archives")));
        archive.SetFileName(QStringLiteral("Archive.pst"));
        // Later than every date given above, so no message is held back by its age.
        archive.SetArchiveBeforeDate(QDateTime(QDate(2008, 1, 1), QTime(0, 0)));
        archive.SetSplitByMonth(true);
        state.ResumeTiming();

        archive.Archive();
        qint64 longest = 0;
        int slices = 0;
        // Starts after Archive() has returned, so items_per_s covers the slices alone, while the
        // benchmark's own time includes that call too.
        QElapsedTimer whole;
        whole.start();
        while (archive.Running()) {
            QElapsedTimer slice;
            slice.start();
            archive.ArchiveTimerSub();
            // elapsed() gives whole milliseconds, so a slice of 0.9 ms counts as 0.
            longest = std::max(longest, slice.elapsed());
            ++slices;
        }
        const double seconds = whole.elapsed() / 1000.0;

        state.PauseTiming();
        state.counters["slices"] = slices;
        state.counters["longest_slice_ms"] = double(longest);
        state.counters["items_per_s"] = kMessages / seconds;
        // Messages still in the two source folders; 0 means that the run moved them all.
        state.counters["left"] = double(inbox->Items()->Count() + projects->Items()->Count());
        // The timer is a local of this iteration, so the global must not keep pointing at it.
        gArchiveTimer = nullptr;
        engine.reset();
        state.ResumeTiming();
    }
}
// One iteration, because each builds its whole mailbox afresh and the counters hold the figures of
// a single run.
BENCHMARK(BM_ArchiveTenThousandMessagesByMonth)->Iterations(1)->Unit(benchmark::kSecond);

// Archives one folder without splitting, so that the target keeps growing, and measures the later
// slices apart from the whole. A cost that rises with the size of the target shows up as a
// second-half figure above the overall one.
void BM_ArchiveIntoOneGrowingFolder(benchmark::State& state)
{
    const int messages = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto engine = std::make_unique<BenchEngine>();
        BenchProfile* profile = &engine->profile;
        MAPIFolderPtr inbox = profile->ns->GetDefaultFolder(olFolderInbox);
        const QString body = QString(1000, QLatin1Char('x'));
        // The fill is bracketed by HoldWrites and WriteHeld, and both fall within the paused time.
        profile->ns->HoldWrites();
        for (int i = 0; i < messages; ++i) {
            ItemPtr m = inbox->Items()->Add(olMailItem);
            m->SetSubject(QStringLiteral("Message %1").arg(i));
            m->SetBody(body);
            m->SetSenderEmailAddress(QStringLiteral("sender%1@example.com").arg(i % 97));
            m->SetReceivedTime(QDateTime(QDate(2007, 1 + i % 12, 1 + i % 28), QTime(9, 0)));
            m->Save();
        }
        profile->ns->WriteHeld();
        QTimer timer;
        gArchiveTimer = &timer;
        Win::ScopedModalAnswerer answers(Win::DefaultButtonAnswerer());
        classArchiveMail archive;
        archive.SetRootFolder(inbox);
        archive.SetTargetPath(profile->home.dir.filePath(QStringLiteral("archives")));
        archive.SetFileName(QStringLiteral("Archive.pst"));
        archive.SetArchiveBeforeDate(QDateTime(QDate(2008, 1, 1), QTime(0, 0)));
        state.ResumeTiming();

        archive.Archive();
        QElapsedTimer whole;
        whole.start();
        const double cpuBefore = CpuSeconds();
        // The slices that begin once half the items are archived: the folder then holds from half
        // of them to all.
        qint64 secondHalf = 0;
        int secondHalfItems = 0;
        // Carried from slice to slice, so the folder is counted once a slice. That count falls
        // inside the measured time.
        int left = inbox->Items()->Count();
        while (archive.Running()) {
            const qint64 started = whole.nsecsElapsed();
            const int before = left;
            archive.ArchiveTimerSub();
            left = inbox->Items()->Count();
            // Judged by what was left when the slice began. With 10,000 messages, a slice that
            // starts at 5,200 and ends at 4,800 is left out, and the next one is the first
            // counted.
            if (before <= messages / 2) {
                secondHalf += whole.nsecsElapsed() - started;
                secondHalfItems += before - left;
            }
        }
        const qint64 total = whole.nsecsElapsed();
        const double cpu = CpuSeconds() - cpuBefore;

        state.PauseTiming();
        // Wall time includes the syncs of the moves' batches; the CPU time does not.
        state.counters["us_per_item"] = total / 1000.0 / messages;
        // Seconds to microseconds, shared among the messages: 20 CPU seconds over 10,000 messages
        // give 2,000.
        state.counters["cpu_us_per_item"] = cpu * 1e6 / messages;
        // Divided by the items those slices really moved, not by half the messages. If no slice
        // began in the second half, as when a single slice moves everything, the result is 0
        // instead of a division by zero.
        state.counters["us_per_item_second_half"] = secondHalfItems ? secondHalf / 1000.0 / secondHalfItems : 0;
        state.counters["left"] = double(left);
        gArchiveTimer = nullptr;
        engine.reset();
        state.ResumeTiming();
    }
}
// The two sizes are reported separately. At a steady cost an item, the second takes four times as
// long as the first but shows the same us_per_item.
BENCHMARK(BM_ArchiveIntoOneGrowingFolder)->Arg(10000)->Arg(40000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

// Needs no beforeExit, since each iteration destroys its own engine.
int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
