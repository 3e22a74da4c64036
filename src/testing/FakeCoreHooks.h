/*
 * Lets a test swap single core hooks for callables. Each override looks at its std::function on
 * every call, so a test can set or clear one at any time.
 */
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
    std::function<void(const QString& section, const QString& name, bool value)> SaveOptionBooleanFn;

    ISplashWindow* CreateSplash() override { return CreateSplashFn ? CreateSplashFn() : CoreHooks::CreateSplash(); }
    bool ReadBooleanOption(const QString& section, const QString& name, bool defaultValue) override
    {
        return ReadBooleanOptionFn ? ReadBooleanOptionFn(section, name, defaultValue)
                                   : CoreHooks::ReadBooleanOption(section, name, defaultValue);
    }
    void SaveOptionBoolean(const QString& section, const QString& name, bool value) override
    {
        // The base class is not called whether or not a function is set: without one, the value is
        // simply dropped.
        if (SaveOptionBooleanFn)
            SaveOptionBooleanFn(section, name, value);
    }
};
