#pragma once
#include <QString>
#include <functional>

#include "core/CoreHooks.h"

// CoreHooks whose members a test sets one by one; an unset member does what the unwired one does.
struct FakeCoreHooks : CoreHooks
{
    using Interface = CoreHooks;
    std::function<ISplashWindow*()> CreateSplashFn;
    std::function<bool(const QString& section, const QString& name, bool defaultValue)> ReadBooleanOptionFn;

    ISplashWindow* CreateSplash() override { return CreateSplashFn ? CreateSplashFn() : CoreHooks::CreateSplash(); }
    bool ReadBooleanOption(const QString& section, const QString& name, bool defaultValue) override
    {
        return ReadBooleanOptionFn ? ReadBooleanOptionFn(section, name, defaultValue)
                                   : CoreHooks::ReadBooleanOption(section, name, defaultValue);
    }
};
