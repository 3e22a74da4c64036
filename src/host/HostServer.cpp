#include "host/HostServer.h"

#include "controls/ControlsServices.h"
#include "core/modWindowHelpers.h"
#include "engine/EngineServices.h"
#include "engine/classOstrel.h"
#include "engine/modEngineGlobals.h"
#include "host/Connect.h"
#include "host/OptionsWindow.h"
#include "host/dlgInitSplash.h"
#include "outlookui/OutlookUiServices.h"
#include "platform/com/ClassRegistry.h"
#include "rulesui/RulesUiServices.h"
#include "store/classRulesDatabase.h"

QList<Com::ServerClass> HostServerClasses()
{
    Com::AddinRegistration addin;
    addin.application = QStringLiteral("Outlook");
    addin.friendlyName = QStringLiteral("Ostrel");
    addin.description = QStringLiteral("Ostrel for Outlook 2007");
    addin.loadBehavior = 3;
    return {
        {Com::OstrelProgId(QString::fromLatin1(Connect::kClassName)), QStringLiteral("Ostrel add-in"), addin},
    };
}

void RegisterHostClasses()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Com::RegisterClassFactory(Com::OstrelProgId(QString::fromLatin1(Connect::kClassName)),
                              [] { return static_cast<QObject*>(new Connect); }, QStringLiteral("Ostrel add-in"));
}

void InstallHostServices()
{
    SetSplashFactory([] { return static_cast<ISplashWindow*>(new dlgInitSplash); });
    EngineServices::CreateOptionsWindow = [] { return std::unique_ptr<EngineServices::IOptionsWindow>(new OptionsWindow); };
    // With profile support off, the rules live in the add-in's own folder unless the user chose
    // another.
    EngineServices::InstallationFolder = [] {
        const Connect::Environment& env = Connect::environment();
        return env.AddinFolder ? env.AddinFolder() : QString();
    };
    RegisterControlsServices();
    RegisterOutlookUiServices();
    RegisterRulesUiServices();

    // The view font and the window placement live in the options of the engine's rules database;
    // without an engine, reads give their defaults and writes are dropped.
    WindowOptionsStore store;
    store.ReadOption = [](const QString& section, const QString& name, const QString& defaultValue) {
        classRulesDatabase* db = gEngine ? gEngine->RulesDatabase() : nullptr;
        return db ? db->ReadOption(section, name, defaultValue) : defaultValue;
    };
    store.SaveOption = [](const QString& section, const QString& name, const QString& value) {
        if (classRulesDatabase* db = gEngine ? gEngine->RulesDatabase() : nullptr)
            db->SaveOption(section, name, value);
    };
    store.ReadBooleanOption = [](const QString& section, const QString& name, bool defaultValue) {
        classRulesDatabase* db = gEngine ? gEngine->RulesDatabase() : nullptr;
        return db ? db->ReadBooleanOption(section, name, defaultValue) : defaultValue;
    };
    store.SaveOptionBoolean = [](const QString& section, const QString& name, bool value) {
        if (classRulesDatabase* db = gEngine ? gEngine->RulesDatabase() : nullptr)
            db->SaveOptionBoolean(section, name, value);
    };
    SetWindowOptionsStore(store);
}
