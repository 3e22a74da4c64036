// The one place where the lower folders' hook interfaces meet what implements them.
//
// To add a hook: declare a virtual member with a do-least body in the interface beside the code
// that calls it (core/CoreHooks.h, store/StoreHooks.h, actions/ActionHooks.h,
// pipeline/PipelineHooks.h, engine/EngineHooks.h), call it there as hooks<XHooks>().Member(...),
// and add one override line to the matching class below. A folder that needs a new interface
// declares XHooks beside its code, and this file gets one class and one line in WireAllHooks.
#include "host/Wiring.h"

#include "actions/ActionHooks.h"
#include "controls/dlgGetInput.h"
#include "controls/frmChoosePath.h"
#include "core/CoreHooks.h"
#include "core/Hooks.h"
#include "core/modGlobals.h"
#include "engine/EngineHooks.h"
#include "engine/classOstrel.h"
#include "engine/modEngineGlobals.h"
#include "host/Connect.h"
#include "host/OptionsWindow.h"
#include "host/dlgInitSplash.h"
#include "outlookui/classAutoReply.h"
#include "outlookui/clsOutlookUI.h"
#include "outlookui/modOutlookUIGlobals.h"
#include "pipeline/PipelineHooks.h"
#include "rulesui/RuleManagerLaunchers.h"
#include "rulesui/dlgAddRule.h"
#include "rulesui/dlgNewGroup.h"
#include "store/StoreHooks.h"
#include "store/classRulesDatabase.h"

namespace {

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
    // EditRule stays unwired: there is no rule wizard window yet, so a rule whose folder is missing
    // comes back unchanged, as when the user cancels.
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
    // With profile support off, the rules live in the add-in's own folder unless the user chose
    // another.
    QString InstallationFolder() override
    {
        const Connect::Environment& env = Connect::environment();
        return env.AddinFolder ? env.AddinFolder() : QString();
    }
};

}  // namespace

void WireAllHooks()
{
    WireHooks<CoreHooks>(std::make_unique<WiredCoreHooks>());
    WireHooks<StoreHooks>(std::make_unique<WiredStoreHooks>());
    WireHooks<ActionHooks>(std::make_unique<WiredActionHooks>());
    WireHooks<PipelineHooks>(std::make_unique<WiredPipelineHooks>());
    WireHooks<EngineHooks>(std::make_unique<WiredEngineHooks>());
}

void UnwireAllHooks()
{
    WireHooks<CoreHooks>(nullptr);
    WireHooks<StoreHooks>(nullptr);
    WireHooks<ActionHooks>(nullptr);
    WireHooks<PipelineHooks>(nullptr);
    WireHooks<EngineHooks>(nullptr);
}
