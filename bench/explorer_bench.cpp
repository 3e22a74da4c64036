// The client's window bringing its item list up to date on its refresh timer while the shown
// folder holds 50,000 messages: after mail was filed into another folder, after one shown message
// was saved (marked read), and after one message arrived in the shown folder. The rows left as
// they were should cost nothing, whatever the folder's size.
#include <QCoreApplication>
#include <QTableWidget>
#include <benchmark/benchmark.h>
#include <memory>

#include "BenchSupport.h"
#include "ExplorerWindow.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/ui/Explorer.h"
#include "testing/TempHome.h"
#include "testing/TestProfile.h"

using namespace Outlook;

namespace {

constexpr int kShownMessages = 50000;

struct ShownFolder
{
    TempHome home;
    TestProfile profile;
    MAPIFolderPtr inbox = profile.inbox();
    MAPIFolderPtr other = profile.folder(QStringLiteral("Inbox\\Filed"));
    ExplorerPtr explorer = profile.app()->AddExplorer();
    std::unique_ptr<ExplorerWindow> window;

    ShownFolder()
    {
        profile.ns()->HoldWrites();
        for (int i = 0; i < kShownMessages; ++i)
            profile.addMail(inbox, QStringLiteral("Message %1").arg(i), QStringLiteral("sender%1@example.com").arg(i % 100));
        profile.ns()->WriteHeld();
        explorer->SetCurrentFolder(inbox);
        window = std::make_unique<ExplorerWindow>(profile.application(), profile.ns(), explorer);
        window->resize(960, 560);
        window->show();
        settle();
    }

    // Refreshes and lets the turns it queued run, until every item has its row.
    void settle()
    {
        window->refresh();
        while (window->itemList()->rowCount() != inbox->Items()->Count())
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
};

std::unique_ptr<ShownFolder> theFolder;

ShownFolder& TheFolder()
{
    if (!theFolder)
        theFolder = std::make_unique<ShownFolder>();
    return *theFolder;
}

void Refresh(benchmark::State& state)
{
    ShownFolder& f = TheFolder();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        switch (state.range(0)) {
        case 0:
            f.profile.addMail(f.other, QStringLiteral("Filed %1").arg(n));
            break;
        case 1: {
            ItemPtr item = f.inbox->Items()->Item(1 + n % kShownMessages);
            item->SetUnRead(!item->UnRead());
            item->Save();
            break;
        }
        default:
            f.profile.addMail(f.inbox, QStringLiteral("Arrived %1").arg(n));
            break;
        }
        ++n;
        state.ResumeTiming();
        f.settle();
    }
    static const char* const labels[] = {"mail filed elsewhere", "a shown message saved", "a message arrived"};
    state.SetLabel(labels[state.range(0)]);
}
BENCHMARK(Refresh)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv, [] { theFolder.reset(); });
}
