#pragma once
#include <QString>
#include <QStringList>

#include "platform/outlook/OutlookTypes.h"

class clsLogFile;

// What the add-in object (Connect) reaches beyond the core: the engine, the archive, the folder
// icons, the mail timer, the toolbar and the helper library. src/host/Wiring.cpp wires the
// program's own objects (WiredConnectHooks); tests wire fakes. Unwired, nothing is done, there is
// no engine, a probe and a tool run answer true, and the pipeline counts as idle.
class ConnectHooks
{
public:
    virtual ~ConnectHooks() = default;

    // Makes the helper's class and calls its Close; true when the helper can be used.
    virtual bool ProbeHelper() { return true; }
    // The registration tool's path.
    virtual QString RegistrationTool() { return {}; }
    // The folder of the add-in's library.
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
    // Releases the program-wide objects the engine made (toolbar, auto-reply) when the add-in
    // object ends.
    virtual void ReleaseObjects() {}
    virtual void ShowOptions() {}
    virtual void StopMailTimer() {}
    virtual void SetToolbarExplorer(const Outlook::ExplorerPtr& /*explorer*/) {}
    // The profile name of the client's session; empty when it cannot be read.
    virtual QString SessionProfileName(const Outlook::NameSpacePtr& /*session*/) { return {}; }
    // The pipeline has nothing left to do (no queued work, no unseen mail).
    virtual bool PipelineIdle() { return true; }
    // Mail not filed yet (not looked at in the watched folders, or queued) and mail filed since
    // the start.
    virtual void PipelineProgress(int32_t* waiting, int32_t* filed)
    {
        *waiting = 0;
        *filed = 0;
    }
    // Mail whose filing the mail store refused to write (a full disk), and why.
    virtual int32_t FilingsNotWritten(QString* /*why*/) { return 0; }
};
