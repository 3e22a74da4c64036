// The "Go to folder:" button and the combo box "Find Folder" with its history.
#include "outlookui/clsOutlookUI.h"

#include "controls/dlgFindFolder.h"
#include "core/modGlobals.h"
#include "core/modOptions.h"
#include "engine/classOstrel.h"
#include "engine/modEngineGlobals.h"
#include "platform/err/Err.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/ui/Explorer.h"
#include "platform/outlook/MAPIFolder.h"
#include "store/classRulesDatabase.h"
#include "store/clsFolderCache.h"

using namespace Outlook;

namespace {

// Ends each stored entry, the last one included: "A" and "B" are saved as "A\r\nB\r\n". Saving and
// loading must use the same mark.
const QString kCrLf = QStringLiteral("\r\n");

// Null while no engine runs; SaveFindFolderHistory then writes nothing.
classRulesDatabase* rulesDatabase() { return gEngine ? gEngine->RulesDatabase() : nullptr; }

}  // namespace

// Both ways of choosing a folder end here. Without an open explorer window or a folder, the view
// stays as it is.
void clsOutlookUI::ShowInActiveExplorer(const MAPIFolderPtr& folder)
{
    const ExplorerPtr explorer = gOutlook ? gOutlook->ActiveExplorer() : nullptr;
    if (explorer && folder)
        explorer->SetCurrentFolder(folder);
}

void clsOutlookUI::tbtnFindFolder_Click()
{
    Err::Attempt guard;  // nothing here is shown or logged
    const QString path = dlgFindFolder(EngineFolderCache()).FindFolder(QString());
    clsFolderCache* folders = EngineFolderCache();  // the engine may have stopped meanwhile
    if (path.isEmpty() || !folders)
        return;
    ShowInActiveExplorer(folders->OpenMappedFolder(path));
}

void clsOutlookUI::tedtFindFolder_Change() { GoToFolder(); }

// Tries three lookups, each only when the one before found nothing: the cache by the typed text,
// the looser match, then the picker opened with that text. An exact hit keeps the text as typed;
// the other two replace it with the folder's own name.
void clsOutlookUI::GoToFolder()
{
    Err::Attempt guard;  // nothing here is shown or logged
    clsFolderCache* folders = EngineFolderCache();
    if (!m_tedtFindFolder || !folders)
        return;
    QString text = m_tedtFindFolder->Text().trimmed();
    if (text.isEmpty())
        return;

    MAPIFolderPtr folder = folders->FindFolder(text);
    if (!folder) {
        folder = folders->FindFolderFuzzy(text);
        if (folder)
            text = folder->Name();
    }
    if (!folder) {
        const QString path = dlgFindFolder(folders).FindFolder(text);
        folders = EngineFolderCache();  // the engine may have stopped while the picker was open
        if (path.isEmpty() || !folders)
            return;
        folder = folders->OpenMappedFolder(path);
        if (!folder)
            return;
        text = folder->Name();
    }

    // List positions start at 1. The comparison minds case, so "projects" and "Projects" stay
    // separate entries. The loop ends after a removal, since later entries have then moved up.
    for (int32_t i = 1; i <= m_tedtFindFolder->ListCount(); ++i) {
        if (m_tedtFindFolder->List(i) == text) {
            m_tedtFindFolder->RemoveItem(i);
            break;
        }
    }
    // The newest entry goes to position 1, which also becomes the shown one.
    m_tedtFindFolder->AddItem(text, 1);
    m_tedtFindFolder->SetListIndex(1);
    SaveFindFolderHistory();
    ShowInActiveExplorer(folder);
}

// Rewrites the whole list in its present order. An empty box returns early and leaves the stored
// history untouched.
void clsOutlookUI::SaveFindFolderHistory()
{
    Err::Attempt guard;  // any failure is dropped
    if (!m_tedtFindFolder || m_tedtFindFolder->ListCount() == 0)
        return;
    QString value;
    for (int32_t i = 1; i <= m_tedtFindFolder->ListCount(); ++i)
        value += m_tedtFindFolder->List(i) + kCrLf;
    if (classRulesDatabase* db = rulesDatabase())
        SaveOption(*db, kOptionToolbarFindFolders, value);
}

void clsOutlookUI::LoadFindFolderHistory()
{
    Err::Attempt guard;  // any failure is dropped
    if (!m_tedtFindFolder)
        return;
    m_tedtFindFolder->Clear();
    const QString value = ReadOption(rulesDatabase(), kOptionToolbarFindFolders);
    if (value.isEmpty())
        return;
    // The mark after the last entry makes split give an empty last piece, which the check below
    // drops.
    for (const QString& entry : value.split(kCrLf)) {
        if (!entry.isEmpty())
            m_tedtFindFolder->AddItem(entry);
    }
}
