#pragma once
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class classOstrel;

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

// A modeless rule manager window as its opener holds it.
class IManagerWindow
{
public:
    virtual ~IManagerWindow() = default;
    // Closes (unloads) the window when it is still open; its onQuit runs.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
};

// What the engine needs of the windows and mail tools above it (the options window, the rule
// windows, the auto-reply and toolbar objects, the add-in's folder). The host
// wires it (src/host/Wiring.cpp); each body here is what an unwired hook does: the least.
class EngineHooks
{
public:
    virtual ~EngineHooks() = default;

    // Makes the options window (not yet loaded). Unwired: no window.
    virtual std::unique_ptr<IOptionsWindow> CreateOptionsWindow() { return nullptr; }

    // The quick add-rule dialog, modal. action: 0 none, 1 move, 2 copy, 3 add the sender to the
    // blocked senders. Stores what the user confirms through the engine. Unwired: nothing.
    virtual void AddRule(classOstrel& /*ost*/, const QString& /*fromEmail*/, const QString& /*toEmail*/,
                         const QString& /*subject*/, const QString& /*Body*/, int16_t /*action*/, bool /*IsIncoming*/)
    {
    }

    // The two rule managers, modeless: open the window on the engine and return at once; onQuit
    // runs when the window closes. Null when no window was opened.
    virtual std::shared_ptr<IManagerWindow> ManageRules(classOstrel& /*ost*/, std::function<void()> /*onQuit*/)
    {
        return nullptr;
    }
    virtual std::shared_ptr<IManagerWindow> ManageRuleGroups(classOstrel& /*ost*/, std::function<void()> /*onQuit*/)
    {
        return nullptr;
    }

    // Makes the program-wide auto-reply object (gAutoReply) when there is none yet.
    virtual void CreateAutoReply() {}
    // Makes the program-wide toolbar object (gOutlookUI) and builds its toolbar and menu.
    virtual void CreateOutlookUI() {}
    // The toolbar shows and hides its optional buttons as the options just saved say.
    virtual void UpdateOptionalButtons() {}

    // The add-in's installation folder (the default data-file location). Unwired: the folder of
    // the running program.
    virtual QString InstallationFolder();
};
