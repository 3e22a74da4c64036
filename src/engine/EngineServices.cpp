/*
 * Holds the engine's hooks as program-wide function objects, empty until something assigns them.
 * The Call helpers test their hook first, because calling an empty std::function throws; code that
 * calls a hook directly needs the same test. Reset() empties them all.
 */
#include "engine/EngineServices.h"

#include <QCoreApplication>

#include "core/modRuleRecords.h"

namespace EngineServices {

std::function<std::unique_ptr<IOptionsWindow>()> CreateOptionsWindow;
std::function<QString(const QString&)> GetPath;
std::function<QString(const QString&, const QString&, const QString&)> GetInput;
std::function<void(classOstrel&, const QString&, const QString&, const QString&, const QString&, int16_t, bool)>
    AddRule;
ManagerLauncher ManageRules;
ManagerLauncher ManageRuleGroups;
std::function<void()> CreateAutoReply;
std::function<void(const Outlook::ItemPtr&, int32_t)> SendAutoreply;
std::function<void()> CreateOutlookUI;
std::function<QString()> InstallationFolder;

// A hook added above needs a line here too, or one test's wiring would carry over into the next.
void Reset()
{
    CreateOptionsWindow = nullptr;
    GetPath = nullptr;
    GetInput = nullptr;
    AddRule = nullptr;
    ManageRules = nullptr;
    ManageRuleGroups = nullptr;
    CreateAutoReply = nullptr;
    SendAutoreply = nullptr;
    CreateOutlookUI = nullptr;
    InstallationFolder = nullptr;
}

QString CallGetPath(const QString& startPath)
{
    return GetPath ? GetPath(startPath) : QString();
}

QString CallGetInput(const QString& InputDescription, const QString& CurrentValue, const QString& WindowTitle)
{
    // Empty text can be a confirmed answer, so cancelling has its own value.
    return GetInput ? GetInput(InputDescription, CurrentValue, WindowTitle) : kCancelValue;
}

QString CallInstallationFolder()
{
    return InstallationFolder ? InstallationFolder() : QCoreApplication::applicationDirPath();
}

}  // namespace EngineServices
