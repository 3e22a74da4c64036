// The rule manager and the group manager: one of the two open at a time.
#include "core/Hooks.h"
#include "core/clsLogFile.h"
#include "engine/classOstrel.h"
#include "platform/err/Err.h"
#include "platform/win/Modal.h"

namespace {

// Whether a manager counts as open: its flag is set and its window still stands. A window that
// went without its Quit event leaves the flag behind; it is cleared here.
bool stillOpen(bool& flag, const std::shared_ptr<IManagerWindow>& window)
{
    if (flag && !(window && window->IsOpen()))
        flag = false;
    return flag;
}

// Asks to close the other manager and closes it; true when it is closed.
bool closeOther(bool& otherFlag, const std::shared_ptr<IManagerWindow>& other, const QString& which)
{
    if (!stillOpen(otherFlag, other))
        return true;
    const int answer = MsgBox(QStringLiteral("Can only have one rule management window open at a time.\r\n\r\n") + which,
                              vbYesNo | vbQuestion, QStringLiteral("Confirm"));
    if (answer != vbYes)
        return false;
    other->Close();  // its Quit clears the flag
    return !stillOpen(otherFlag, other);
}

}  // namespace

void classOstrel::ManageOutlookStyle()
{
    Err::Attempt guard;
    if (stillOpen(m_ruleManagerOpen, m_ruleManagerWindow))
        return;
    if (!closeOther(m_groupManagerOpen, m_groupManagerWindow, QStringLiteral("Close Manage by Groups window?"))) {
        return;
    }
    logLine(QStringLiteral("Ostrel->ManageOutlookStyle: load form"), 4);
    logLine(QStringLiteral("Ostrel->ManageOutlookStyle: call form"), 4);
    const std::weak_ptr<char> alive = m_lifeToken;
    const std::shared_ptr<IManagerWindow> window = hooks<EngineHooks>().ManageRules(*this, [this, alive] {
        if (!alive.expired())
            dMROS_Quit();
    });
    // A window that did not open sets no flag, so the next call tries again.
    if (window)
        m_ruleManagerWindow = window;
    m_ruleManagerOpen = window && window->IsOpen();
}

void classOstrel::ManageRuleGroups()
{
    Err::Attempt guard;
    if (stillOpen(m_groupManagerOpen, m_groupManagerWindow))
        return;
    if (!closeOther(m_ruleManagerOpen, m_ruleManagerWindow, QStringLiteral("Close Manage Rules window?"))) {
        return;
    }
    const std::weak_ptr<char> alive = m_lifeToken;
    const std::shared_ptr<IManagerWindow> window = hooks<EngineHooks>().ManageRuleGroups(*this, [this, alive] {
        if (!alive.expired())
            fMRG_Quit();
    });
    if (window)
        m_groupManagerWindow = window;
    m_groupManagerOpen = window && window->IsOpen();
}

void classOstrel::dMROS_Quit()
{
    m_ruleManagerOpen = false;
}

void classOstrel::fMRG_Quit()
{
    m_groupManagerOpen = false;
}
