// The toolbar: the quick-file suggestion made on each selection over a mailbox of about 2,000
// cached folders (the default sources, and every source with a 50 KB body), and the saving of the
// toolbar's place on each update of the command bars (unchanged, and moved).
#include <benchmark/benchmark.h>
#include <memory>

#include "BenchSupport.h"
#include "outlookui/clsOutlookUI.h"
#include "outlookui/modOutlookUIGlobals.h"
#include "platform/outlook/ui/CommandBars.h"
#include "platform/outlook/ui/Explorer.h"
#include "platform/outlook/MAPIFolder.h"
#include "store/classRulesDatabase.h"
#include "store/clsFolderCache.h"
#include "store/modStoreGlobals.h"
#include "testing/EngineFixture.h"

using namespace Outlook;

namespace {

// The engine on a test profile whose Inbox holds 200 customers with nine yearly folders each,
// the toolbar made and handed an explorer on the Inbox, and one message that names a customer.
struct Fixture
{
    EngineFixture env{false, 0};
    ExplorerPtr explorer;
    ItemPtr message;
    int32_t folders = 0;

    Fixture()
    {
        const MAPIFolderPtr inbox = env.profile.inbox();
        for (int c = 0; c < 200; ++c) {
            MAPIFolderPtr customer = inbox->Folders()->Add(QStringLiteral("Customer%1 Ltd").arg(c, 3, 10, QLatin1Char('0')));
            for (int y = 2001; y <= 2009; ++y)
                customer->Folders()->Add(QStringLiteral("Year %1").arg(y));
        }
        explorer = env.profile.app()->AddExplorer(inbox);
        env.Start();
        folders = gFolderCache->CachedFolderCount();
        gOutlookUI = std::make_unique<clsOutlookUI>();
        gOutlookUI->CreateUI();
        gOutlookUI->Explorer(explorer);

        // A body of 50 KB: plain words, a few of them folder names.
        QString body;
        for (int i = 0; body.size() < 50 * 1024; ++i)
            body += (i % 97 == 0 ? QStringLiteral("customer%1 ").arg(i % 200, 3, 10, QLatin1Char('0'))
                                 : QStringLiteral("shipment number %1 arrives ").arg(i));
        message = env.profile.addMail(inbox, QStringLiteral("Order 4711 for Customer042 shipping update"),
                                      QStringLiteral("Ann Lee <ann.lee@customer042.example>"),
                                      QStringLiteral("Test User <user@example.com>; Bob <bob@customer117.example>"), body);
    }
    ~Fixture() { gOutlookUI.reset(); }

    void option(const char* name, bool value)
    {
        env.engine().RulesDatabase()->SaveOptionBoolean(QStringLiteral("Quick File"), QString::fromLatin1(name), value);
    }
};

std::unique_ptr<Fixture> g_fixture;

Fixture& Shared()
{
    if (!g_fixture)
        g_fixture = std::make_unique<Fixture>();
    return *g_fixture;
}

void suggest(benchmark::State& state, Fixture& f)
{
    for (auto _ : state) {
        f.explorer->SetSelection({});
        f.explorer->SetSelection({f.message});
    }
    state.counters["folders"] = f.folders;
    state.SetLabel(gOutlookUI->tbtnFile()->Caption().toStdString());
}

void BM_SuggestionDefaultSources(benchmark::State& state)
{
    Fixture& f = Shared();
    f.option("Check Email Body", false);
    f.option("Analyse All Folders", false);
    suggest(state, f);
}
BENCHMARK(BM_SuggestionDefaultSources)->Unit(benchmark::kMillisecond);

void BM_SuggestionEverySource50KBBody(benchmark::State& state)
{
    Fixture& f = Shared();
    f.option("Check Email Body", true);
    f.option("Analyse All Folders", true);
    suggest(state, f);
    f.option("Check Email Body", false);
    f.option("Analyse All Folders", false);
}
BENCHMARK(BM_SuggestionEverySource50KBBody)->Unit(benchmark::kMillisecond)->Iterations(3);

// The command bars report an update; the toolbar has not moved.
void BM_SaveToolbarPositionUnchanged(benchmark::State& state)
{
    Fixture& f = Shared();
    const CommandBarsPtr bars = f.explorer->CommandBars();
    for (auto _ : state)
        bars->RaiseOnUpdate();
}
BENCHMARK(BM_SaveToolbarPositionUnchanged)->Unit(benchmark::kMicrosecond);

// The toolbar moved between updates: its Left is written each time.
void BM_SaveToolbarPositionMoved(benchmark::State& state)
{
    Fixture& f = Shared();
    const CommandBarsPtr bars = f.explorer->CommandBars();
    const CommandBarPtr bar = gOutlookUI->toolbar();
    int32_t left = 0;
    for (auto _ : state) {
        bar->ReportPlacement(msoBarTop, 2, ++left % 500, 0, 600, 26);
        bars->RaiseOnUpdate();
    }
}
BENCHMARK(BM_SaveToolbarPositionMoved)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv, [] { g_fixture.reset(); }); }
