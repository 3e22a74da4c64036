// The one place where the lower folders' hook interfaces meet what implements them.
//
// To add a hook: declare a virtual member with a do-least body in the interface beside the code
// that calls it (core/CoreHooks.h, store/StoreHooks.h, rules/ActionHooks.h,
// pipeline/PipelineHooks.h, engine/EngineHooks.h, outlookui/OutlookUIHooks.h),
// call it there as hooks<XHooks>().Member(...), and add one override to the matching Wired...
// class below. A folder that needs a new interface declares XHooks beside its code; this file gets
// one Wired... class and one line in WireAllHooks and UnwireAllHooks. Tests wire fakes with
// WireHooks (or testing/ScopedHooks.h) instead of calling WireAllHooks. Nothing here but wiring:
// what a hook does lives in the folder that does it.
#include "host/Wiring.h"

#include "controls/clsOutlookIcons.h"
#include "controls/dlgGetInput.h"
#include "core/CoreHooks.h"
#include "core/Hooks.h"
#include "core/modGlobals.h"
#include "core/FileHandler.h"
#include "engine/EngineHooks.h"
#include "engine/classOstrel.h"
#include "engine/modEngineGlobals.h"
#include "host/Connect.h"
#include "host/ConnectServices.h"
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
#include "pipeline/modPipelineGlobals.h"
#include "pipeline/modTimers.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/ServerLibrary.h"
#include "platform/err/Err.h"
#include "platform/mapi/PMapiWrapper.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/NameSpace.h"
#include "platform/win/Modal.h"
#include "rules/ActionHooks.h"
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

namespace {

// The folder of the add-in's library: the helper sits beside it, and without profile support the
// rules do too.
QString addinFolder()
{
    return QFileInfo(Com::ModulePathOf(reinterpret_cast<const void*>(&Connect::HelperProgId))).absolutePath();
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
    bool SendAutoreply(const Outlook::ItemPtr& message, int32_t templateID) override
    {
        return !gAutoReply || gAutoReply->SendAutoreply(message, templateID);
    }
};

class WiredPipelineHooks final : public PipelineHooks
{
    // A rule whose folder cannot be found is edited in the wizard, owned by the client's window.
    RULE EditRule(const RULE& rule, classRulesDatabase& db) override
    {
        return dlgNewRuleOutlookWizard().EditRule(rule, db, true);
    }
    IRulesEngine* Engine() override { return gEngine.get(); }
};

class WiredEngineHooks final : public EngineHooks
{
    std::unique_ptr<IOptionsWindow> CreateOptionsWindow() override { return std::make_unique<OptionsWindow>(); }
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
    QString InstallationFolder() override { return addinFolder(); }
};

// The windows the toolbar's menu opens.
class WiredOutlookUIHooks final : public OutlookUIHooks
{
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

// ---- What the add-in object starts, stops and asks ----

bool ProgramServices::ProbeHelper()
{
    std::unique_ptr<QObject> helper = Com::CreateObject(Connect::HelperProgId());
    if (!helper)
        return false;
    Com::CallByName(helper.get(), "Close");
    return !Err::Failed();
}

QString ProgramServices::AddinFolder() { return addinFolder(); }

bool ProgramServices::RunTool(const QString& tool, const QStringList& arguments)
{
    return ShellAndWait(tool, arguments, 0);
}

void ProgramServices::CreateArchive() { gArchive = std::make_unique<classArchiveMail>(); }

void ProgramServices::CancelArchive()
{
    if (gArchive)
        gArchive->Cancel();
}

void ProgramServices::CreateOutlookIcons() { OfferOutlookIcons(); }

void ProgramServices::CreateEngine() { gEngine = std::make_unique<classOstrel>(); }

bool ProgramServices::EngineExists() { return gEngine != nullptr; }

void ProgramServices::StartEngine(clsLogFile* log)
{
    if (!gEngine)
        return;
    gEngine->SetLogFile(log);
    gEngine->InitialiseEngine();
    if (gEngine->StartFailed())
        Err::Raise(Err::PathNotFound, QStringLiteral("The engine could not open its data folder or rules database."));
}

void ProgramServices::QuitEngine()
{
    if (!gEngine)
        return;
    gEngine->Quit();
    gEngine.reset();
}

void ProgramServices::ShowOptions()
{
    if (gEngine)
        gEngine->ShowOptions();
}

void ProgramServices::SetToolbarExplorer(const Outlook::ExplorerPtr& explorer)
{
    if (gOutlookUI)
        gOutlookUI->Explorer(explorer);
}

void ProgramServices::StopMailTimer()
{
    if (gMailTimer)
        gMailTimer->stop();
}

QString ProgramServices::SessionProfileName(const Outlook::NameSpacePtr& session)
{
    return PMapiWrapper::SessionProfileName(session);
}

void WireAllHooks()
{
    WireHooks<CoreHooks>(std::make_unique<WiredCoreHooks>());
    WireHooks<StoreHooks>(std::make_unique<WiredStoreHooks>());
    WireHooks<ActionHooks>(std::make_unique<WiredActionHooks>());
    WireHooks<PipelineHooks>(std::make_unique<WiredPipelineHooks>());
    WireHooks<EngineHooks>(std::make_unique<WiredEngineHooks>());
    WireHooks<OutlookUIHooks>(std::make_unique<WiredOutlookUIHooks>());
}

void UnwireAllHooks()
{
    WireHooks<CoreHooks>(nullptr);
    WireHooks<StoreHooks>(nullptr);
    WireHooks<ActionHooks>(nullptr);
    WireHooks<PipelineHooks>(nullptr);
    WireHooks<EngineHooks>(nullptr);
    WireHooks<OutlookUIHooks>(nullptr);
}
