// The folder tree and the "Select Folder" dialog over a mailbox of about 2,000 folders: building
// the full tree, opening the dialog (which rebuilds the folder cache from the client first) and
// one keystroke in its search box.
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <benchmark/benchmark.h>
#include <memory>

#include "BenchSupport.h"
#include "controls/OutlookFolderView.h"
#include "controls/clsOutlookIcons.h"
#include "controls/dlgFindFolder.h"
#include "platform/outlook/ui/ClientIconLibrary.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/NameSpace.h"
#include "platform/registry/Registry.h"
#include "platform/win/Modal.h"
#include "store/clsFolderCache.h"
#include "store/modStoreGlobals.h"

using namespace Outlook;

namespace {

// The default mailbox: 200 projects under the Inbox, each with nine yearly folders, beside the
// default folders; the cache built; the client's icon library registered and loaded.
struct Fixture : BenchProfile
{
    int32_t folders = 0;

    Fixture()
    {
        MAPIFolderPtr projects = ns->GetDefaultFolder(olFolderInbox)->Folders()->Add(QStringLiteral("Projects"));
        for (int p = 0; p < 200; ++p) {
            MAPIFolderPtr project = projects->Folders()->Add(QStringLiteral("P%1").arg(p, 3, 10, QLatin1Char('0')));
            for (int y = 2001; y <= 2009; ++y)
                project->Folders()->Add(QStringLiteral("Year %1").arg(y));
        }
        gFolderCache = std::make_unique<clsFolderCache>();
        gFolderCache->OpenDatabase(home.dir.filePath(QStringLiteral("Rules.mdb")), true);
        gFolderCache->BuildFolderCache(ns);
        folders = gFolderCache->CachedFolderCount();

        const QString library = home.dir.filePath(QStringLiteral("client/OUTLLIBR.dll"));
        QDir().mkpath(QFileInfo(library).absolutePath());
        Win::WriteIconLibrary(library, ClientIconLibrary());
        const QString id = QStringLiteral("{0A0B0C0D-0000-0000-0000-000000000001}");
        Registry::WriteString(Registry::HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Classes\\outlook.application\\CLSID"),
                              {}, id);
        Registry::WriteString(Registry::HKEY_LOCAL_MACHINE,
                              QStringLiteral("Software\\Classes\\CLSID\\") + id + QStringLiteral("\\LocalServer32"), {},
                              QFileInfo(library).absolutePath() + QStringLiteral("/mailhost"));
        gOutlookIcons = std::make_unique<clsOutlookIcons>();
    }
    ~Fixture()
    {
        gOutlookIcons.reset();
        gFolderCache.reset();
    }
};

std::unique_ptr<Fixture> g_fixture;

Fixture& Shared()
{
    if (!g_fixture)
        g_fixture = std::make_unique<Fixture>();
    return *g_fixture;
}

void BM_BuildFolderTree(benchmark::State& state)
{
    Fixture& f = Shared();
    OutlookFolderView view;
    view.resize(300, 400);
    view.SetFolderCache(gFolderCache.get());
    for (auto _ : state)
        view.BuildFolderTree();
    state.counters["folders"] = view.MappedPathCount();
    state.counters["cached"] = f.folders;
}
BENCHMARK(BM_BuildFolderTree)->Unit(benchmark::kMillisecond);

// FindFolder up to the moment the dialog shows (the answerer closes it at once), then its closing.
void BM_OpenFindFolder(benchmark::State& state)
{
    Shared();
    Win::ScopedModalAnswerer answerer([](const Win::ModalRequest&) { return Win::ModalAnswer{0, {}}; });
    for (auto _ : state) {
        dlgFindFolder picker(gFolderCache.get());
        benchmark::DoNotOptimize(picker.FindFolder(QStringLiteral("\\\\Personal Folders\\Inbox\\Projects\\P150")));
    }
}
BENCHMARK(BM_OpenFindFolder)->Unit(benchmark::kMillisecond);

// One change of the search text: one query and the match list rebuilt (200 matches each time).
void BM_SearchKeystroke(benchmark::State& state)
{
    Shared();
    int matches = 0;
    Win::ScopedModalAnswerer answerer([&](const Win::ModalRequest& request) {
        auto* picker = static_cast<dlgFindFolder*>(request.dialog);
        bool odd = false;
        for (auto _ : state) {
            picker->txtSearch->setText(odd ? QStringLiteral("Year 2005") : QStringLiteral("Year 2006"));
            odd = !odd;
        }
        matches = picker->OutlookFolderView2->MappedPathCount();
        return Win::ModalAnswer{0, {}};
    });
    dlgFindFolder picker(gFolderCache.get());
    picker.FindFolder();
    state.counters["matches"] = matches;
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv, [] { g_fixture.reset(); });
}
