#pragma once
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/outlook/OutlookTypes.h"

class classOstrel;

// The calls the engine makes into the windows and mail tools above it (the options window, the
// pickers, the rule windows, the auto-reply and toolbar objects). Those folders sit above the
// engine, so the engine reaches them only through these hooks, which the host wires at start-up
// (each higher folder offers a Register...Services() function that fills in its own). A hook that
// nobody wired does the least: a picker answers as if cancelled, a window opens nothing, an object
// is not made. Tests wire what they need and reset everything with Reset().
//
// The functions that wire them: RegisterControlsServices() (src/controls/ControlsServices.h: the
// pickers), RegisterRulesUiServices() (src/rulesui/RulesUiServices.h: the rule windows and the
// rules database's new-group dialog), RegisterOutlookUiServices() (src/outlookui/
// OutlookUiServices.h: the auto-reply and toolbar objects); the host sets CreateOptionsWindow and
// InstallationFolder itself.
namespace EngineServices {

// The hidden options window, created once by the engine's start-up and kept for the engine's
// life. Its close button only hides it.
class IOptionsWindow
{
public:
    virtual ~IOptionsWindow() = default;

    // Hands the window the engine; must come before the window loads.
    virtual void SetOstrel(classOstrel* ost) = 0;
    // Whether the window is shown. Reading it loads the window, which registers the timers.
    virtual bool Visible() = 0;
    virtual void Hide() = 0;
    // Fills every page from the current settings.
    virtual void ReadOptions() = 0;
    // Brings page lIndex to the front; selects its tab when bUpdateTabStrip.
    virtual void ShowOptions(int32_t lIndex, bool bUpdateTabStrip) = 0;
    // The text box txtRulesLocation, which shows the data-file location.
    virtual void SetRulesLocation(const QString& text) = 0;
    // Shows the window modally (no owner) and returns when it is hidden again.
    virtual void ShowModal() = 0;
};

// Makes the options window (not yet loaded). Unwired: no window.
extern std::function<std::unique_ptr<IOptionsWindow>()> CreateOptionsWindow;

// The directory picker: the chosen folder, or empty text when cancelled or left unchanged.
extern std::function<QString(const QString& startPath)> GetPath;

// The text input dialog: the confirmed text, or "#Ost#Cancel#" (kCancelValue) when cancelled.
// An empty WindowTitle shows the prompt as the title.
extern std::function<QString(const QString& InputDescription, const QString& CurrentValue,
                             const QString& WindowTitle)>
    GetInput;

// The quick add-rule dialog, modal. action: 0 none, 1 move, 2 copy, 3 add the sender to the
// blocked senders. Stores what the user confirms through the engine; no result.
extern std::function<void(classOstrel& ost, const QString& fromEmail, const QString& toEmail,
                          const QString& subject, const QString& Body, int16_t action,
                          bool IsIncoming)>
    AddRule;

// A modeless rule manager window as its opener holds it.
class IManagerWindow
{
public:
    virtual ~IManagerWindow() = default;
    // Closes (unloads) the window when it is still open; its onQuit runs.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
};

// The two rule managers, modeless: open the window on the engine and return at once; onQuit runs
// when the window closes. Null when no window was opened.
using ManagerLauncher =
    std::function<std::shared_ptr<IManagerWindow>(classOstrel& ost, std::function<void()> onQuit)>;
extern ManagerLauncher ManageRules;
extern ManagerLauncher ManageRuleGroups;

// Makes the program-wide auto-reply object (gAutoReply) when there is none yet.
extern std::function<void()> CreateAutoReply;
// Answers SourceMessage's sender from the auto-reply template TemplateID; logs its own failures.
extern std::function<void(const Outlook::ItemPtr& SourceMessage, int32_t TemplateID)> SendAutoreply;
// Makes the program-wide toolbar object (gOutlookUI) and builds its toolbar and menu.
extern std::function<void()> CreateOutlookUI;

// The add-in's installation folder (the default data-file location). Unwired: the folder of the
// running program.
extern std::function<QString()> InstallationFolder;

// Puts every hook back to its unwired state.
void Reset();

// Small callers' helpers that apply the unwired behaviour.
QString CallGetPath(const QString& startPath);
QString CallGetInput(const QString& InputDescription, const QString& CurrentValue = {},
                     const QString& WindowTitle = {});
QString CallInstallationFolder();

}  // namespace EngineServices
