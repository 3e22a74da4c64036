/*
 * Keeps the ordered list of watched folders, each under its EntryID, and pulses them from Timer. A
 * folder gets the queue, statistics and analyser in force when it is added or loaded, so these are
 * set first. SaveState turns the list into text and LoadState rebuilds it; once KeepStateSaved has
 * named a place, Timer saves there whenever the text has changed. ForEachOpenFolder supplies the
 * item counts behind EveryFolderLookedAt and UnseenMessages.
 */
#include "pipeline/clsFolderMonitor.h"

#include <QComboBox>
#include <QListWidget>
#include <QMetaObject>
#include <QObject>
#include <QVariant>

#include "controls/dlgFindFolder.h"
#include "core/ErrorTrap.h"
#include "core/Hooks.h"
#include "core/modGlobals.h"
#include "pipeline/PipelineHooks.h"
#include "pipeline/clsMonitoredFolder.h"
#include "pipeline/clsQueue.h"
#include "pipeline/clsStatistics.h"
#include "platform/err/Err.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/NameSpace.h"
#include "platform/win/Modal.h"
#include "platform/win/TickCount.h"
#include "store/classRulesDatabase.h"
#include "store/clsFolderCache.h"

namespace {

const QString kStateName = QStringLiteral("State");
// Ends each folder's line in the saved text, and LoadState splits on it, so both sides must use
// the same value.
const QString kLineEnd = QStringLiteral("\r\n");

}  // namespace

clsFolderMonitor::clsFolderMonitor()
    : m_ownQueue(std::make_unique<clsQueue>()), m_ownStatistics(std::make_unique<clsStatistics>())
{
    // The raw pointers start at the monitor's own objects. The setters only redirect the pointers,
    // so the own objects live on as long as the monitor.
    m_queue = m_ownQueue.get();
    m_statistics = m_ownStatistics.get();
}

clsFolderMonitor::~clsFolderMonitor()
{
    Err::Attempt guard;
    // The folders go first: they point at the queue and the statistics.
    m_folders.clear();
}

// Null is ignored and the statistics in use stay in place.
void clsFolderMonitor::setStatistics(clsStatistics* statistics)
{
    if (statistics)
        m_statistics = statistics;
}

void clsFolderMonitor::setMessageAnalyser(clsMessageAnalyser* analyser)
{
    if (!analyser) {
        LogLine(QStringLiteral("FolderMonitor->MessageAnalyser: null analyser passed"), 4);
        return;
    }
    // Reaches the folders added or loaded from now on; it is not passed on to those already in the
    // list.
    m_analyser = analyser;
}

// Like the analyser, the queue is handed only to folders added or loaded afterwards.
void clsFolderMonitor::setQueue(clsQueue* queue) { m_queue = queue; }

clsFolderMonitor::FolderList::iterator clsFolderMonitor::find(const QString& entryID)
{
    return std::find_if(m_folders.begin(), m_folders.end(), [&](const auto& f) { return f.first == entryID; });
}

// The list keeps ownership of the folder returned, so the pointer must not be kept beyond a change
// of the list. Null when the ID is not watched.
clsMonitoredFolder* clsFolderMonitor::FolderByEntryID(const QString& entryID) const
{
    for (const auto& f : m_folders)
        if (f.first == entryID)
            return f.second.get();
    return nullptr;
}

// Gives one path for each folder in list order, so a position here is the same as in
// FolderEntryIDs and in a list filled by ListFolders. A folder that cannot be read is given by its
// saved path instead of being left out, which would shift the positions.
QStringList clsFolderMonitor::FolderPaths() const
{
    Err::Attempt guard;
    QStringList paths;
    for (const auto& f : m_folders) {
        // A trap for each folder, so that one unreadable folder does not make the check fail for
        // those after it.
        Err::Attempt read;
        const Outlook::MAPIFolderPtr folder = f.second->Folder();
        const QString path = folder ? folder->FolderPath() : QString();
        paths.append(read.Failed() || path.isEmpty() ? f.second->SavedFolderPath() : path);
    }
    return paths;
}

QStringList clsFolderMonitor::FolderEntryIDs() const
{
    QStringList keys;
    for (const auto& f : m_folders)
        keys.append(f.first);
    return keys;
}

void clsFolderMonitor::ListFolders(QObject* lstTarget) const
{
    if (!lstTarget)
        return;
    const QStringList paths = FolderPaths();
    if (auto* list = qobject_cast<QListWidget*>(lstTarget)) {
        list->clear();
        list->addItems(paths);
    } else if (auto* combo = qobject_cast<QComboBox*>(lstTarget)) {
        combo->clear();
        combo->addItems(paths);
    } else {
        // Any other target is driven by method name through Qt's meta-object system, so its Clear
        // and AddItem must be invokable.
        QMetaObject::invokeMethod(lstTarget, "Clear");
        for (const QString& path : paths)
            QMetaObject::invokeMethod(lstTarget, "AddItem", Q_ARG(QString, path));
    }
}

void clsFolderMonitor::Release(const FolderList& folders)
{
    for (const auto& f : folders)
        if (clsQueue* queue = f.second->Queue())
            queue->Unsuspend(f.first);
}

void clsFolderMonitor::Reset()
{
    Err::Attempt guard;
    FolderList dropped;
    // The list is emptied before the queue is called, so whatever Unsuspend sets off finds no
    // folders and cannot change the list being walked.
    dropped.swap(m_folders);
    Release(dropped);
}

// Adding a folder that is already watched succeeds and only changes its check interval; its
// position in the mail is kept. False means that the folder was not added, and the reason is
// logged.
bool clsFolderMonitor::AddFolder(const Outlook::MAPIFolderPtr& oFolder, int16_t iInterval)
{
    const QString source = QStringLiteral("FolderMonitor->AddFolder");
    Err::Attempt guard;
    // Both reads are made under guard, so a folder that fails to give its names skips the block
    // below and ends in the error log.
    const QString key = oFolder ? oFolder->EntryID() : QString();
    const QString path = oFolder ? oFolder->FolderPath() : QString();
    if (!oFolder)
        Err::Raise(Err::ObjectVariableNotSet);

    if (!guard.Failed()) {
        auto it = find(key);
        if (it != m_folders.end()) {
            it->second->setCheckInterval(iInterval);
            return true;
        }

        auto folder = std::make_shared<clsMonitoredFolder>();
        folder->setFolder(oFolder);
        if (m_analyser)
            folder->setMessageAnalyser(m_analyser);
        else
            LogLine(QStringLiteral("FolderMonitor->AddFolder: no message analyser"), 4);
        folder->setStatistics(m_statistics);
        folder->setCheckInterval(iInterval);
        folder->setLastItemCount(0);
        folder->setQueue(m_queue);
        // The folder enters the list only when every step of its set-up succeeded, so a
        // half-prepared one is never pulsed.
        if (!guard.Failed())
            m_folders.emplace_back(key, std::move(folder));
    }

    if (!guard.Failed()) {
        LogLine(QStringLiteral("FolderMonitor->AddFolder: ") + path + QStringLiteral(" added to monitored folders"), 4);
        return true;
    }
    LogPendingError(source);
    LogLine(QStringLiteral("FolderMonitor->AddFolder: ") + path, 0);
    return false;
}

// A null or unreadable folder gives an empty key, which RemoveFolderByEntryID treats as nothing to
// remove and answers with true.
bool clsFolderMonitor::RemoveFolder(const Outlook::MAPIFolderPtr& oFolder)
{
    QString key;
    {
        Err::Attempt read;  // a folder whose names cannot be read is not among the watched ones
        key = oFolder ? oFolder->EntryID() : QString();
    }
    return RemoveFolderByEntryID(key);
}

void clsFolderMonitor::RemoveFoldersAt(const QList<int>& positions)
{
    // Positions are turned into EntryIDs before anything is removed, since each removal shifts
    // those behind it. With A, B, C and positions 0 and 2, removing A first would leave nothing at
    // 2. Positions outside the list are skipped.
    const QStringList keys = FolderEntryIDs();
    QStringList chosen;
    for (int position : positions) {
        if (position >= 0 && position < keys.size())
            chosen.append(keys[position]);
    }
    for (const QString& key : chosen)
        RemoveFolderByEntryID(key);
}

bool clsFolderMonitor::RemoveFolderByEntryID(const QString& entryID)
{
    Err::Attempt guard;
    auto it = find(entryID);
    if (entryID.isEmpty() || it == m_folders.end())
        return true;

    // This copy keeps the folder alive after the erase, as its queue and path are still needed.
    // entryID is used after the erase too, so a caller must not pass a reference to the key inside
    // the list.
    const std::shared_ptr<clsMonitoredFolder> folder = it->second;
    m_folders.erase(it);
    if (clsQueue* queue = folder->Queue())
        queue->Unsuspend(entryID);
    const QString path = folder->SavedFolderPath();
    // By now the folder has left the list, so false reports an error on the way and not that the
    // folder is still watched.
    if (LogPendingError(QStringLiteral("FolderMonitor->RemoveFolder"))) {
        LogLine(QStringLiteral("FolderMonitor->RemoveFolder: ") + path, 0);
        return false;
    }
    LogLine(QStringLiteral("FolderMonitor->RemoveFolder: ") + path + QStringLiteral(" removed from monitored folders"), 4);
    return true;
}

// Timer compares this text with the last one saved, so anything Serialize writes counts as a
// change worth saving.
QString clsFolderMonitor::StateText() const
{
    QString state;
    for (const auto& f : m_folders)
        state += f.second->Serialize() + kLineEnd;
    return state;
}

void clsFolderMonitor::SaveState(classRulesDatabase* oRulesDatabase, const QString& sDescription)
{
    Err::Attempt guard;
    // Taken before the stores are synced: a position that moves on during the sync is not in this
    // text, and so is not saved ahead of the filing it stands for.
    const QString state = StateText();
    if (!oRulesDatabase)
        return;
    // A position says that the mail below it was filed. The rules database syncs every commit,
    // the stores do not: the filing, wherever in the stores it went, reaches the disk first.
    if (!m_folders.empty() && gOutlook) {
        const Outlook::NameSpacePtr ns = gOutlook->GetNamespace(QStringLiteral("MAPI"));
        // When the sync fails, nothing is written and m_savedState stays as it was, so Timer tries
        // again as long as the text differs from it.
        if (!ns || !ns->SyncStores()) {
            // Said once for each state not saved: a store that failed its sync fails every later one.
            if (state == m_stateNotSaved) {
                // Takes the error without logging it, since the same state was already reported.
                guard.Take();
                return;
            }
            m_stateNotSaved = state;
            LogPendingError(QStringLiteral("FolderMonitor->SaveState"));
            LogLine(QStringLiteral("FolderMonitor->SaveState: the watched folders' positions were not saved"), 0);
            return;
        }
    }
    oRulesDatabase->SaveOption(sDescription, kStateName, state);
    // Only a save to the place Timer watches counts. A copy saved elsewhere must not make Timer
    // believe that its own place is up to date.
    if (oRulesDatabase == m_stateDatabase && sDescription == m_stateSection)
        m_savedState = state;
}

// A null database ends the saving from Timer. Otherwise the present list is written at once, so a
// list stored in the same section has to be loaded before this call or it is overwritten.
void clsFolderMonitor::KeepStateSaved(classRulesDatabase* oRulesDatabase, const QString& sDescription)
{
    m_stateDatabase = oRulesDatabase;
    m_stateSection = sDescription;
    // What was saved in the former place says nothing about the new one.
    m_savedState.clear();
    if (m_stateDatabase)
        SaveState(m_stateDatabase, m_stateSection);
}

void clsFolderMonitor::LoadState(classRulesDatabase* oRulesDatabase, const QString& sDescription)
{
    Err::Attempt guard;
    if (!oRulesDatabase)
        return;
    const QString state = oRulesDatabase->ReadOption(sDescription, kStateName, QString());
    // Returns before the list is touched: without a saved state the folders watched now stay.
    if (state.isEmpty())
        return;

    FolderList dropped;
    dropped.swap(m_folders);
    Release(dropped);
    dropped.clear();

    for (const QString& line : state.split(kLineEnd)) {
        // The text ends with a line end, so the split yields an empty last part.
        if (line.isEmpty())
            continue;
        auto folder = std::make_shared<clsMonitoredFolder>();
        // A line that cannot be read back is passed over, and the next saved state no longer has
        // it.
        if (!folder->Unserialize(line))
            continue;
        const QString key = folder->FolderEntryID();
        if (find(key) != m_folders.end())
            continue;  // a folder saved twice is watched once
        folder->setMessageAnalyser(m_analyser);
        folder->setStatistics(m_statistics);
        folder->setQueue(m_queue);
        // Fetched before the emplace below, which moves from folder and leaves it null.
        const Outlook::MAPIFolderPtr f = folder->Folder();
        m_folders.emplace_back(key, std::move(folder));
        LogLine(QStringLiteral("FolderMonitor->LoadState: added watch folder ") + f->FolderPath(), 5);
    }
}

void clsFolderMonitor::Timer()
{
    // A pulse may let window messages run, which may change the list: work from a copy, and skip
    // a folder that has left the list meanwhile.
    const FolderList folders = m_folders;
    for (const auto& [key, folder] : folders) {
        auto it = find(key);
        // The object is compared as well as the key: a folder removed and added again during a
        // pulse has the same EntryID but is a new object, and the old one is not pulsed.
        if (it == m_folders.end() || it->second != folder)
            continue;
        folder->TimerPulse();
    }
    LogPendingError(QStringLiteral("FolderMonitor->Timer"));
    if (m_stateDatabase) {
        Err::Attempt save;  // a save that fails is logged by the options store and tried at the next change
        // Comparing first spares the stores a sync at every tick on which no folder moved on.
        if (StateText() != m_savedState)
            SaveState(m_stateDatabase, m_stateSection);
    }
}

void clsFolderMonitor::ProcessAllMessages(QObject* oStatusProgressbar, QObject* oStatusTextbox,
                                          QObject* oMatchedTextbox, QObject* CancelButton, QObject* StatusLabel)
{
    if (m_folders.empty())
        return;
    // The copy holds the folders alive and the loop valid if the list changes while messages are
    // processed.
    const FolderList folders = m_folders;
    for (const auto& [key, folder] : folders) {
        if (StatusLabel) {
            const Outlook::MAPIFolderPtr f = folder->Folder();
            StatusLabel->setProperty("text", QStringLiteral("Processing ") + (f ? f->Name() : QString()));
        }
        folder->ProcessAllMessages(oStatusProgressbar, oStatusTextbox, oMatchedTextbox, CancelButton);
        // The button's Tag is read after each folder; once it says "Cancelled", the remaining
        // folders are not started.
        if (CancelButton && CancelButton->property("Tag").toString() == QStringLiteral("Cancelled"))
            break;
    }
    LogPendingError(QStringLiteral("FolderMonitor->ProcessAllMessages"));
}

// Visits the watched folders that can be opened now. Without a folder cache it visits none, and a
// folder that does not open is passed over, so results built on it cover only the others.
void clsFolderMonitor::ForEachOpenFolder(
    const std::function<void(const QString& entryID, clsMonitoredFolder&, int32_t count)>& visit) const
{
    clsFolderCache* folders = hooks<PipelineHooks>().FolderCache();
    if (!folders)
        return;
    for (const QString& path : FolderPaths()) {
        Outlook::MAPIFolderPtr folder = folders->OpenMappedFolder(path);
        // The folder was opened by path, so its EntryID is matched again. A path that now leads to
        // another folder is not counted for the watched one.
        clsMonitoredFolder* watched = folder ? FolderByEntryID(folder->EntryID()) : nullptr;
        Outlook::ItemsPtr items = folder ? folder->Items() : nullptr;
        if (watched && items)
            visit(folder->EntryID(), *watched, items->Count());
    }
}

// The answer depends on earlier calls: m_seenCounts keeps each folder's last count and when it was
// seen to grow, by EntryID. With no folder to visit the answer is true.
bool clsFolderMonitor::EveryFolderLookedAt()
{
    // One reading of the clock serves all the folders of this call.
    const uint32_t now = Win::GetTickCount();
    bool lookedAt = true;
    ForEachOpenFolder([&](const QString& entryID, clsMonitoredFolder& watched, int32_t count) {
        // Only a folder that grew may hold mail nobody has looked at; one that shrank lost mail
        // the queue filed away.
        SeenCount& seen = m_seenCounts[entryID];
        if (count > seen.count)
            seen.grewAt = now;
        // Stored after a drop too, so that the next growth is measured from the lower count: 5,
        // then 3, then 4 counts as having grown.
        seen.count = count;
        // Not looked at yet, or not since it grew: the end of its last pulse lies one check
        // interval before its next.
        const uint32_t lastPulse = watched.NextCheckTicks() - uint32_t(qMax<int16_t>(watched.CheckInterval(), 0)) * 1000u;
        // With a 60 second interval and the next check at 100000, the last pulse was at 40000;
        // growth at 50000 gives -10000, so the folder still waits. The signed difference also
        // holds when the tick count wraps: a pulse at 5 after growth at 4294967290 gives 11. A tie
        // counts as not looked at.
        if (watched.NewItemIndex() < 1 || int32_t(lastPulse - seen.grewAt) <= 0)
            lookedAt = false;
    });
    return lookedAt;
}

int32_t clsFolderMonitor::UnseenMessages() const
{
    int32_t unseen = 0;
    ForEachOpenFolder([&](const QString&, clsMonitoredFolder& watched, int32_t count) {
        unseen += watched.UnseenCount(count);
    });
    return unseen;
}

bool clsFolderMonitor::AddFolderFromPicker(int16_t iInterval)
{
    Err::Attempt guard;
    const QString path = dlgFindFolder(hooks<PipelineHooks>().FolderCache()).FindFolder(QString());
    // Asked again: the engine may have stopped while the picker was open.
    clsFolderCache* folders = hooks<PipelineHooks>().FolderCache();
    // A cancelled picker gives an empty path and a stopped engine no cache; both end in false
    // without a message.
    const Outlook::MAPIFolderPtr folder = !path.isEmpty() && folders ? folders->OpenMappedFolder(path) : nullptr;
    if (!folder)
        return false;
    // The saved list keeps a folder on one line of TAB-separated fields: a folder whose path
    // holds a TAB or a line break would be lost from it at the next start.
    const QString folderPath = folder->FolderPath();
    if (folderPath.contains(QLatin1Char('\t')) || folderPath.contains(QLatin1Char('\n')) || folderPath.contains(QLatin1Char('\r'))) {
        MsgBox(QStringLiteral("The folder \"%1\" cannot be watched: its name holds a tab or a line break, which the list "
                              "of watched folders cannot keep.\r\n\r\nRename the folder to watch it.")
                   .arg(QString(folderPath).replace(QLatin1Char('\t'), QLatin1Char(' '))),
               vbOKOnly | vbExclamation, QStringLiteral("Folder not watched"));
        return false;
    }
    AddFolder(folder, iInterval);
    return true;
}

void clsFolderMonitor::RemoveSelectedFolders(const QListWidget& lstSource)
{
    Err::Attempt guard;
    // The rows are used as list positions, so the widget must still show the folders as
    // ListFolders filled it. The order of the selection does not matter, since RemoveFoldersAt
    // looks up all the IDs first.
    QList<int> rows;
    for (QListWidgetItem* row : lstSource.selectedItems())
        rows.append(lstSource.row(row));
    RemoveFoldersAt(rows);
}
