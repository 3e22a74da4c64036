/*
 * Creates a manager window, wires its Quit signal to the caller's callback, opens it on the engine
 * and returns a handle. The handle watches the window without owning it, so either may go first.
 */
#include "rulesui/RuleManagerLaunchers.h"

#include <QPointer>

#include "rulesui/dlgManageRulesOutlookStyle.h"
#include "rulesui/frmManageRuleGroups.h"

namespace {

// A modeless manager window as the engine holds it; the window deletes itself when it closes.
class ManagerWindow : public IManagerWindow
{
public:
    explicit ManagerWindow(QWidget* window) : m_window(window) {}
    void Close() override
    {
        if (m_window)
            m_window->close();
    }
    // The pointer clears itself when the window is destroyed, so a window that is hidden but not
    // yet deleted still counts as open.
    bool IsOpen() const override { return !m_window.isNull(); }

private:
    QPointer<QWidget> m_window;
};

template <class Window, class Open>
std::shared_ptr<IManagerWindow> Launch(classOstrel& ost, std::function<void()> onQuit, Open open)
{
    auto* window = new Window;
    // Connected before the window is opened, so a Quit raised during opening is not missed.
    if (onQuit)
        QObject::connect(window, &Window::Quit, window, [onQuit] { onQuit(); });
    auto held = std::make_shared<ManagerWindow>(window);
    (window->*open)(ost);
    return held;
}

}  // namespace

std::shared_ptr<IManagerWindow> LaunchRuleManager(classOstrel& ost, std::function<void()> onQuit)
{
    return Launch<dlgManageRulesOutlookStyle>(ost, std::move(onQuit), &dlgManageRulesOutlookStyle::ManageRules);
}

std::shared_ptr<IManagerWindow> LaunchRuleGroupManager(classOstrel& ost, std::function<void()> onQuit)
{
    return Launch<frmManageRuleGroups>(ost, std::move(onQuit), &frmManageRuleGroups::ManageRuleGroups);
}
