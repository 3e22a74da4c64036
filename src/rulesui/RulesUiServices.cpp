/*
 * Fills the engine's and the store's window hooks with lambdas that build the dialogs of this
 * folder, so those layers reach the windows through function objects. The modal dialogs live on
 * the stack for one call, while the two manager windows are made by Launch and handed back as
 * handles. A handle watches its window without owning it.
 */
#include "rulesui/RulesUiServices.h"

#include <QPointer>

#include "engine/EngineServices.h"
#include "rulesui/dlgAddRule.h"
#include "rulesui/dlgManageRulesOutlookStyle.h"
#include "rulesui/dlgNewGroup.h"
#include "rulesui/frmManageRuleGroups.h"
#include "store/StoreServices.h"

namespace {

// A modeless manager window as the engine holds it; the window deletes itself when it closes.
class ManagerWindow : public EngineServices::IManagerWindow
{
public:
    explicit ManagerWindow(QWidget* window) : m_window(window) {}
    void Close() override
    {
        if (m_window)
            m_window->close();
    }
    bool IsOpen() const override { return !m_window.isNull(); }

private:
    QPointer<QWidget> m_window;
};

template <class Window, class Open>
std::shared_ptr<EngineServices::IManagerWindow> Launch(classOstrel& ost, std::function<void()> onQuit, Open open)
{
    // Nothing here deletes the window: it frees itself on closing, which empties the QPointer, so
    // a later Close does nothing and IsOpen gives false.
    auto* window = new Window;
    // Connected before the open call, so that a Quit raised during opening is heard too. With the
    // window as context, the connection ends when the window does.
    if (onQuit)
        QObject::connect(window, &Window::Quit, window, [onQuit] { onQuit(); });
    auto held = std::make_shared<ManagerWindow>(window);
    (window->*open)(ost);
    return held;
}

}  // namespace

void RegisterRulesUiServices()
{
    EngineServices::AddRule = [](classOstrel& ost, const QString& fromEmail, const QString& toEmail,
                                 const QString& subject, const QString& Body, int16_t action, bool IsIncoming) {
        dlgAddRule dialog;
        dialog.AddRule(ost, fromEmail, toEmail, subject, Body, action, IsIncoming);
    };
    EngineServices::ManageRules = [](classOstrel& ost, std::function<void()> onQuit) {
        return Launch<dlgManageRulesOutlookStyle>(ost, std::move(onQuit), &dlgManageRulesOutlookStyle::ManageRules);
    };
    EngineServices::ManageRuleGroups = [](classOstrel& ost, std::function<void()> onQuit) {
        return Launch<frmManageRuleGroups>(ost, std::move(onQuit), &frmManageRuleGroups::ManageRuleGroups);
    };
    StoreServices::GetNewGroup = [](QString& GroupDescription, const QString& CurrentName) {
        dlgNewGroup dialog;
        return dialog.GetNewGroup(GroupDescription, CurrentName);
    };
}
