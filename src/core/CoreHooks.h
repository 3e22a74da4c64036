#pragma once
#include <QString>

class ISplashWindow;

// What the core's window helpers and the store's folder cache need of the layers above them: the
// add-in's splash window and the options of the engine's rules database (view font, window
// placement, the folder cache's options). The host wires it (src/host/Wiring.cpp); unwired there
// is no splash, reads give their defaults and writes are dropped.
class CoreHooks
{
public:
    virtual ~CoreHooks() = default;

    // A new splash window, owned by the caller; null makes ShowSplash do nothing.
    virtual ISplashWindow* CreateSplash() { return nullptr; }

    virtual QString ReadOption(const QString& /*section*/, const QString& /*name*/, const QString& defaultValue)
    {
        return defaultValue;
    }
    virtual void SaveOption(const QString& /*section*/, const QString& /*name*/, const QString& /*value*/) {}
    virtual bool ReadBooleanOption(const QString& /*section*/, const QString& /*name*/, bool defaultValue)
    {
        return defaultValue;
    }
    virtual void SaveOptionBoolean(const QString& /*section*/, const QString& /*name*/, bool /*value*/) {}
};
