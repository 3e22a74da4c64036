#pragma once
#include "host/ConnectHooks.h"

// The composition root (Wiring.cpp): wires every hook interface of the lower folders to the
// windows and objects above them, once each. The add-in library's entry calls WireAllHooks when it
// is loaded; UnwireAllHooks puts every interface back to its do-least state.
void WireAllHooks();
void UnwireAllHooks();

// The add-in object's hooks on the program's own objects: the helper library, the engine in
// gEngine, the program-wide objects, the mail timer and the pipeline. Tests derive from it to
// replace one member.
class WiredConnectHooks : public ConnectHooks
{
public:
    bool ProbeHelper() override;
    QString RegistrationTool() override;  // in AddinFolder()
    QString AddinFolder() override;
    bool RunTool(const QString& tool, const QStringList& arguments) override;
    void CreateOutlookIcons() override;
    void CreateEngine() override;
    bool EngineExists() override;
    void StartEngine(clsLogFile* log) override;
    void QuitEngine() override;
    void CreateArchive() override;
    void CancelArchive() override;
    void ReleaseObjects() override;
    void ShowOptions() override;
    void StopMailTimer() override;
    void SetToolbarExplorer(const Outlook::ExplorerPtr& explorer) override;
    QString SessionProfileName(const Outlook::NameSpacePtr& session) override;
    bool PipelineIdle() override;
    void PipelineProgress(int32_t* waiting, int32_t* filed) override;
    int32_t FilingsNotWritten(QString* why) override;
};
