#pragma once
#include <QString>
#include <QStringList>

#include "platform/outlook/OutlookTypes.h"

class clsLogFile;

// What the add-in object (Connect) starts, stops and asks below it: the helper library, the
// engine, the archive, the folder icons, the mail timer and the toolbar. It is handed to Connect's
// constructor: the program's own objects (ProgramServices, src/host/Wiring.cpp) or a test's fakes.
// This base does the least: nothing is made, there is no engine, and a probe and a tool run
// answer true.
class ConnectServices
{
public:
    virtual ~ConnectServices() = default;

    // Makes the helper's class and calls its Close; true when the helper can be used.
    virtual bool ProbeHelper() { return true; }
    // The folder of the add-in's library, where the helper and its registration tool are.
    virtual QString AddinFolder() { return {}; }
    // Runs the registration tool with its arguments and waits for its end; false when it failed.
    virtual bool RunTool(const QString& /*tool*/, const QStringList& /*arguments*/) { return true; }
    virtual void CreateArchive() {}
    virtual void CancelArchive() {}
    virtual void CreateOutlookIcons() {}
    virtual void CreateEngine() {}
    virtual bool EngineExists() { return false; }
    // SetLogFile, then InitialiseEngine; raises the current error when the engine could not start.
    virtual void StartEngine(clsLogFile* /*log*/) {}
    // Quit, then release the engine.
    virtual void QuitEngine() {}
    virtual void ShowOptions() {}
    virtual void StopMailTimer() {}
    virtual void SetToolbarExplorer(const Outlook::ExplorerPtr& /*explorer*/) {}
    // The profile name of the client's session; empty when it cannot be read.
    virtual QString SessionProfileName(const Outlook::NameSpacePtr& /*session*/) { return {}; }
};
