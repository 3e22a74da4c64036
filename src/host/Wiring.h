#pragma once
#include "host/ConnectServices.h"

// The composition root (Wiring.cpp): wires every hook interface of the lower folders to the
// windows and objects above them, once each. The add-in library's entry calls WireAllHooks when it
// is loaded; UnwireAllHooks puts every interface back to its do-least state.
void WireAllHooks();
void UnwireAllHooks();

// What the add-in object starts, stops and asks, on the program's own objects: the helper library,
// the engine in gEngine, the program-wide objects and the mail timer. Tests derive from it to
// replace one member.
class ProgramServices : public ConnectServices
{
public:
    bool ProbeHelper() override;
    QString AddinFolder() override;
    bool RunTool(const QString& tool, const QStringList& arguments) override;
    void CreateOutlookIcons() override;
    void CreateEngine() override;
    bool EngineExists() override;
    void StartEngine(clsLogFile* log) override;
    void QuitEngine() override;
    void CreateArchive() override;
    void CancelArchive() override;
    void ShowOptions() override;
    void StopMailTimer() override;
    void SetToolbarExplorer(const Outlook::ExplorerPtr& explorer) override;
    QString SessionProfileName(const Outlook::NameSpacePtr& session) override;
};
