/*
 * Routes each engine hook to a std::function that a test may set, looked at on every call, so a
 * member can be set or cleared while an engine runs. With no function set, hooks that return
 * something answer with the base class's result or null, and the others do nothing. EngineFixture
 * wires one of these and fills in InstallationFolderFn before it starts the engine.
 */
#pragma once
#include <QString>
#include <functional>
#include <memory>

#include "engine/EngineHooks.h"

// EngineHooks whose members a test sets one by one; an unset member does what the unwired one
// does.
struct FakeEngineHooks : EngineHooks
{
    using Interface = EngineHooks;
    using Launcher = std::function<std::shared_ptr<IManagerWindow>(classOstrel& ost, std::function<void()> onQuit)>;

    std::function<std::unique_ptr<IOptionsWindow>()> CreateOptionsWindowFn;
    std::function<void(classOstrel& ost, const QString& fromEmail, const QString& toEmail, const QString& subject,
                       const QString& Body, int16_t action, bool IsIncoming)>
        AddRuleFn;
    // Both launchers share one signature, so a test can give the same window maker to both.
    Launcher ManageRulesFn;
    Launcher ManageRuleGroupsFn;
    std::function<void()> CreateAutoReplyFn;
    std::function<void()> CreateOutlookUIFn;
    std::function<void()> UpdateOptionalButtonsFn;
    std::function<QString()> InstallationFolderFn;

    std::unique_ptr<IOptionsWindow> CreateOptionsWindow() override
    {
        return CreateOptionsWindowFn ? CreateOptionsWindowFn() : EngineHooks::CreateOptionsWindow();
    }
    void AddRule(classOstrel& ost, const QString& fromEmail, const QString& toEmail, const QString& subject,
                 const QString& Body, int16_t action, bool IsIncoming) override
    {
        if (AddRuleFn)
            AddRuleFn(ost, fromEmail, toEmail, subject, Body, action, IsIncoming);
    }
    std::shared_ptr<IManagerWindow> ManageRules(classOstrel& ost, std::function<void()> onQuit) override
    {
        // onQuit is moved on to the test's function. With none set, the answer is null and onQuit
        // is dropped without being called.
        return ManageRulesFn ? ManageRulesFn(ost, std::move(onQuit)) : nullptr;
    }
    std::shared_ptr<IManagerWindow> ManageRuleGroups(classOstrel& ost, std::function<void()> onQuit) override
    {
        return ManageRuleGroupsFn ? ManageRuleGroupsFn(ost, std::move(onQuit)) : nullptr;
    }
    void CreateAutoReply() override
    {
        if (CreateAutoReplyFn)
            CreateAutoReplyFn();
    }
    void UpdateOptionalButtons() override
    {
        if (UpdateOptionalButtonsFn)
            UpdateOptionalButtonsFn();
    }
    void CreateOutlookUI() override
    {
        if (CreateOutlookUIFn)
            CreateOutlookUIFn();
    }
    QString InstallationFolder() override
    {
        return InstallationFolderFn ? InstallationFolderFn() : EngineHooks::InstallationFolder();
    }
};
