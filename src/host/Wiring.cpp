// The one place where the lower folders' hook interfaces meet what implements them.
//
// To add a hook: declare a virtual member with a do-least body in the interface beside the code
// that calls it (core/CoreHooks.h, store/StoreHooks.h, actions/ActionHooks.h,
// pipeline/PipelineHooks.h, engine/EngineHooks.h, host/ConnectHooks.h), call it there as
// hooks<XHooks>().Member(...), and add one override to the matching Wired... class below. A folder
// that needs a new interface declares XHooks beside its code; this file gets one Wired... class
// and one line in WireAllHooks and UnwireAllHooks. Tests wire fakes with WireHooks (or
// testing/ScopedHooks.h) instead of calling WireAllHooks.
#include "host/Wiring.h"

#include "actions/ActionHooks.h"
#include "controls/clsOutlookIcons.h"
#include "controls/dlgFindFolder.h"
#include "controls/dlgGetInput.h"
#include "controls/frmChoosePath.h"
#include "core/CoreHooks.h"
#include "core/Hooks.h"
#include "core/modGlobals.h"
#include "core/FileHandler.h"
#include "engine/EngineHooks.h"
#include "engine/classOstrel.h"
#include "engine/modEngineGlobals.h"
#include "host/Connect.h"
#include "host/ConnectHooks.h"
#include "host/OptionsWindow.h"
#include "host/dlgCheckLatest.h"
#include "host/dlgInitSplash.h"
#include "host/frmAbout.h"
#include "host/frmInfo.h"
#include "outlookui/OutlookUIHooks.h"
#include "outlookui/classArchiveMail.h"
#include "outlookui/classAutoReply.h"
#include "outlookui/clsOutlookUI.h"
#include "outlookui/modOutlookUIGlobals.h"
#include "pipeline/PipelineHooks.h"
#include "pipeline/clsFolderMonitor.h"
#include "pipeline/clsMonitoredFolder.h"
#include "pipeline/clsQueue.h"
#include "pipeline/clsStatistics.h"
#include "pipeline/frmRunRules.h"
#include "pipeline/modPipelineGlobals.h"
#include "pipeline/modTimers.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/ServerLibrary.h"
#include "platform/err/Err.h"
#include "platform/mapi/PMapiWrapper.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/NameSpace.h"
#include "platform/win/Modal.h"
#include "platform/win/TickCount.h"
#include "rulesui/RuleManagerLaunchers.h"
#include "rulesui/dlgAddRule.h"
#include "rulesui/frmImportOutlookRules.h"
#include "rulesui/dlgNewGroup.h"
#include "rulesui/dlgNewRuleOutlookWizard.h"
#include "store/StoreHooks.h"
#include "store/classRulesDatabase.h"
#include "store/clsFolderCache.h"
#include "store/modStoreGlobals.h"

#include <QFileInfo>
#include <QHash>

namespace {

// Whether the mail pipeline has nothing left to do: no tick at work, nothing queued, no folder in
// the middle of a scan, and every watched folder looked at since its item count last grew.
// The counts are taken at each call, so a caller that asks every few hundred milliseconds learns
// of new mail before it can count as seen.
bool pipelineIdle()
{
    Err::Attempt guard;
    struct Seen
    {
        int32_t count = -1;
        uint32_t changedAt = 0;
    };
    static QHash<QString, Seen> seen;
    if (!gEngine)
        return true;
    if (gMailTimerBusy)
        return false;
    if (gQueue && (gQueue->ItemCount() > 0 || !gQueue->SuspendedFolders().isEmpty()))
        return false;
    if (!gFolderMonitor || !gFolderCache)
        return true;
    const uint32_t now = Win::GetTickCount();
    bool idle = true;
    for (const QString& path : gFolderMonitor->FolderPaths()) {
        Outlook::MAPIFolderPtr folder = gFolderCache->OpenMappedFolder(path);
        clsMonitoredFolder* watched = folder ? gFolderMonitor->FolderByEntryID(folder->EntryID()) : nullptr;
        Outlook::ItemsPtr items = folder ? folder->Items() : nullptr;
        if (!watched || !items) {
            continue;
        }
        // Only a folder that grew may hold mail nobody has looked at; one that shrank lost mail
        // the queue filed away.
        Seen& s = seen[folder->EntryID()];
        const int32_t count = items->Count();
        if (count > s.count)
            s.changedAt = now;
        s.count = count;
        // Not looked at yet, or not since the change: the end of its last pulse lies one check
        // interval before its next.
        const uint32_t lastPulse = watched->NextCheckTicks() - uint32_t(qMax<int16_t>(watched->CheckInterval(), 0)) * 1000u;
        if (watched->NewItemIndex() < 1 || int32_t(lastPulse - s.changedAt) <= 0)
            idle = false;
    }
    return idle;
}

// The engine's rules database, whose options the windows and the folder cache read; null without
// an engine (reads then give their defaults and writes are dropped).
classRulesDatabase* rulesDatabase() { return gEngine ? gEngine->RulesDatabase() : nullptr; }

class WiredCoreHooks final : public CoreHooks
{
    ISplashWindow* CreateSplash() override { return new dlgInitSplash; }
    QString ReadOption(const QString& s, const QString& n, const QString& d) override
    {
        return rulesDatabase() ? rulesDatabase()->ReadOption(s, n, d) : d;
    }
    void SaveOption(const QString& s, const QString& n, const QString& v) override
    {
        if (rulesDatabase())
            rulesDatabase()->SaveOption(s, n, v);
    }
    bool ReadBooleanOption(const QString& s, const QString& n, bool d) override
    {
        return rulesDatabase() ? rulesDatabase()->ReadBooleanOption(s, n, d) : d;
    }
    void SaveOptionBoolean(const QString& s, const QString& n, bool v) override
    {
        if (rulesDatabase())
            rulesDatabase()->SaveOptionBoolean(s, n, v);
    }
};

class WiredStoreHooks final : public StoreHooks
{
    QString GetNewGroup(QString& d, const QString& current) override { return dlgNewGroup().GetNewGroup(d, current); }
    QString GetInput(const QString& p, const QString& v, const QString& t) override { return dlgGetInput().GetInput(p, v, t); }
    void ClientReplaced(Outlook::Application* running) override { gOutlook = running; }
};

class WiredActionHooks final : public ActionHooks
{
    void SendAutoreply(const Outlook::ItemPtr& message, int32_t templateID) override
    {
        if (gAutoReply)
            gAutoReply->SendAutoreply(message, templateID);
    }
};

class WiredPipelineHooks final : public PipelineHooks
{
    // A rule whose folder cannot be found is edited in the wizard, owned by the client's window.
    RULE EditRule(const RULE& rule, classRulesDatabase& db) override
    {
        return dlgNewRuleOutlookWizard().EditRule(rule, db, true);
    }
    QString FindFolder(const QString& sFilter) override { return dlgFindFolder().FindFolder(sFilter); }
    IRulesEngine* Engine() override { return gEngine.get(); }
};

class WiredEngineHooks final : public EngineHooks
{
    std::unique_ptr<IOptionsWindow> CreateOptionsWindow() override { return std::make_unique<OptionsWindow>(); }
    QString GetPath(const QString& startPath) override { return frmChoosePath().GetPath(startPath); }
    void AddRule(classOstrel& ost, const QString& from, const QString& to, const QString& subject, const QString& body,
                 int16_t action, bool incoming) override
    {
        dlgAddRule().AddRule(ost, from, to, subject, body, action, incoming);
    }
    std::shared_ptr<IManagerWindow> ManageRules(classOstrel& ost, std::function<void()> onQuit) override
    {
        return LaunchRuleManager(ost, std::move(onQuit));
    }
    std::shared_ptr<IManagerWindow> ManageRuleGroups(classOstrel& ost, std::function<void()> onQuit) override
    {
        return LaunchRuleGroupManager(ost, std::move(onQuit));
    }
    void CreateAutoReply() override { gAutoReply = std::make_unique<classAutoReply>(); }
    void CreateOutlookUI() override
    {
        gOutlookUI = std::make_unique<clsOutlookUI>();
        gOutlookUI->CreateUI();
    }
    void UpdateOptionalButtons() override
    {
        if (gOutlookUI)
            gOutlookUI->UpdateOptionalButtons();
    }
    // With profile support off, the rules live in the add-in's own folder unless the user chose
    // another.
    QString InstallationFolder() override { return hooks<ConnectHooks>().AddinFolder(); }
};

// The windows the toolbar's menu opens.
class WiredOutlookUIHooks final : public OutlookUIHooks
{
    QString FindFolder(const QString& sFilter) override { return dlgFindFolder().FindFolder(sFilter); }
    void ShowRunRules(classOstrel& ost) override { frmRunRules::RunRules(ost); }
    void ShowImportOutlookRules() override
    {
        frmImportOutlookRules window;
        Win::RunModal(window);
    }
    void ShowCheckLatest() override { dlgCheckLatest::CheckLatest(); }
    void ShowStatistics(classOstrel& ost) override { frmInfo::ShowStatistics(&ost); }
    void ShowAbout() override { frmAbout::ShowAbout(); }
};

}  // namespace

// ---- The add-in object's reach into the program ----

bool WiredConnectHooks::ProbeHelper()
{
    std::unique_ptr<QObject> helper = Com::CreateObject(Connect::HelperProgId());
    if (!helper)
        return false;
    Com::CallByName(helper.get(), "Close");
    return !Err::Failed();
}

QString WiredConnectHooks::RegistrationTool() { return AddinFolder() + QLatin1Char('/') + Connect::RegistrationToolName(); }

QString WiredConnectHooks::AddinFolder()
{
    return QFileInfo(Com::ModulePathOf(reinterpret_cast<const void*>(&Connect::HelperProgId))).absolutePath();
}

bool WiredConnectHooks::RunTool(const QString& tool, const QStringList& arguments)
{
    return ShellAndWait(tool, arguments, 0);
}

// No folder icons exist yet: their hook does nothing.

void WiredConnectHooks::CreateArchive() { gArchive = std::make_unique<classArchiveMail>(); }

void WiredConnectHooks::CancelArchive()
{
    if (gArchive)
        gArchive->Cancel();
}

void WiredConnectHooks::CreateOutlookIcons()
{
    if (!gOutlookIcons)
        gOutlookIcons = std::make_unique<clsOutlookIcons>();
}

void WiredConnectHooks::CreateEngine() { gEngine = std::make_unique<classOstrel>(); }

bool WiredConnectHooks::EngineExists() { return gEngine != nullptr; }

void WiredConnectHooks::StartEngine(clsLogFile* log)
{
    if (!gEngine)
        return;
    gEngine->SetLogFile(log);
    gEngine->InitialiseEngine();
    if (gEngine->StartFailed())
        Err::Raise(Err::PathNotFound, QStringLiteral("The engine could not open its data folder or rules database."));
}

void WiredConnectHooks::QuitEngine()
{
    if (!gEngine)
        return;
    gEngine->Quit();
    gEngine.reset();
}

void WiredConnectHooks::ReleaseObjects()
{
    gArchive.reset();
    gAutoReply.reset();
    gOutlookUI.reset();
    gOutlookIcons.reset();
}

void WiredConnectHooks::ShowOptions()
{
    if (gEngine)
        gEngine->ShowOptions();
}

void WiredConnectHooks::SetToolbarExplorer(const Outlook::ExplorerPtr& explorer)
{
    if (gOutlookUI)
        gOutlookUI->Explorer(explorer);
}

void WiredConnectHooks::StopMailTimer()
{
    if (gMailTimer)
        gMailTimer->stop();
}

QString WiredConnectHooks::SessionProfileName(const Outlook::NameSpacePtr& session)
{
    // Through the MAPI helper, made for this one question; its failure is passed on, not the
    // failure of putting it away.
    QString name;
    Err::Record error;
    {
        Err::Attempt ask;
        PMapiWrapper helper;
        helper.Initialize();
        if (ask.Succeeded())
            name = helper.GetSessionProfileName(session);
        error = ask.Take();
        helper.Uninitialize();
    }
    if (error.number != 0)
        Err::Raise(error);
    return name;
}

bool WiredConnectHooks::PipelineIdle() { return pipelineIdle(); }

void WiredConnectHooks::PipelineProgress(int32_t* waiting, int32_t* filed)
{
    Err::Attempt guard;  // a folder that cannot be read counts nothing
    *waiting = gQueue ? gQueue->ItemCount() : 0;
    *filed = gStatistics ? gStatistics->EmailsProcessedCount() : 0;
    if (!gFolderMonitor || !gFolderCache)
        return;
    for (const QString& path : gFolderMonitor->FolderPaths()) {
        Outlook::MAPIFolderPtr folder = gFolderCache->OpenMappedFolder(path);
        clsMonitoredFolder* watched = folder ? gFolderMonitor->FolderByEntryID(folder->EntryID()) : nullptr;
        Outlook::ItemsPtr items = folder ? folder->Items() : nullptr;
        if (watched && items)
            *waiting += watched->UnseenCount(items->Count());
    }
}

void WireAllHooks()
{
    WireHooks<CoreHooks>(std::make_unique<WiredCoreHooks>());
    WireHooks<StoreHooks>(std::make_unique<WiredStoreHooks>());
    WireHooks<ActionHooks>(std::make_unique<WiredActionHooks>());
    WireHooks<PipelineHooks>(std::make_unique<WiredPipelineHooks>());
    WireHooks<EngineHooks>(std::make_unique<WiredEngineHooks>());
    WireHooks<OutlookUIHooks>(std::make_unique<WiredOutlookUIHooks>());
    WireHooks<ConnectHooks>(std::make_unique<WiredConnectHooks>());
}

void UnwireAllHooks()
{
    WireHooks<CoreHooks>(nullptr);
    WireHooks<StoreHooks>(nullptr);
    WireHooks<ActionHooks>(nullptr);
    WireHooks<PipelineHooks>(nullptr);
    WireHooks<EngineHooks>(nullptr);
    WireHooks<OutlookUIHooks>(nullptr);
    WireHooks<ConnectHooks>(nullptr);
}
