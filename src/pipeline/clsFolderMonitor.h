#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/outlook/OutlookTypes.h"

class QListWidget;
class QObject;
class classRulesDatabase;
class clsMessageAnalyser;
class clsMonitoredFolder;
class clsQueue;
class clsStatistics;

// The list of watched folders: fans each mail tick out to them, keeps the list in the options
// store, shows it in list boxes and drives a manual run over every folder on it. The folders
// (clsMonitoredFolder) do the scanning; the monitor owns, orders and wires them.
//
// The list is ordered by when folders were added or loaded, and keyed by the folder's EntryID.
// Its saved form is the option "State" of a section ("Monitored Folders" for the program's
// monitor, "Manual Run Rules" for the run-rules window's): one line per folder ending in CR LF,
// each line six TAB-terminated fields (see clsMonitoredFolder::Serialize).
//
// A folder that leaves the list (RemoveFolder, Reset, LoadState) is released in its queue, so a
// scan it left unfinished cannot hold the queue back.
//
// No member passes a failure to its caller; failures are logged as each member says.
class clsFolderMonitor
{
public:
    clsFolderMonitor();
    ~clsFolderMonitor();
    clsFolderMonitor(const clsFolderMonitor&) = delete;
    clsFolderMonitor& operator=(const clsFolderMonitor&) = delete;

    // The collaborators handed to each folder when it is added or loaded; changing them later does
    // not reach folders already on the list. None is owned: a new monitor has a queue and a
    // statistics object of its own until others are set, and no analyser.
    clsStatistics* Statistics() const { return m_statistics; }
    void setStatistics(clsStatistics* statistics);  // null is ignored
    clsMessageAnalyser* MessageAnalyser() const { return m_analyser; }
    void setMessageAnalyser(clsMessageAnalyser* analyser);  // null is logged and ignored
    clsQueue* Queue() const { return m_queue; }
    void setQueue(clsQueue* queue);  // taken as it comes, null included

    int32_t FolderCount() const { return int32_t(m_folders.size()); }
    // The watched folder of that EntryID, or null.
    clsMonitoredFolder* FolderByEntryID(const QString& entryID) const;
    // The watched folders' full paths, in list order; a folder that no longer opens shows the path
    // it had when it was added or loaded.
    QStringList FolderPaths() const;
    // The watched folders' EntryIDs (the list's keys), in list order.
    QStringList FolderEntryIDs() const;

    // Clears the list box and adds each watched folder's full path, in list order. The list box
    // is a QListWidget, a QComboBox or any object with invokable Clear() and AddItem(QString).
    void ListFolders(QObject* lstTarget) const;
    // Empties the list.
    void Reset();
    // Adds the folder (due at once), or gives a folder already watched the new interval and keeps
    // its scan positions. True unless a step failed.
    bool AddFolder(const Outlook::MAPIFolderPtr& oFolder, int16_t iInterval);
    // Stops watching the folder; true also when it was not watched.
    bool RemoveFolder(const Outlook::MAPIFolderPtr& oFolder);
    // Stops watching the folder of that EntryID without opening it, so that a folder deleted or
    // moved out of reach can still leave the list; true also when it was not watched.
    bool RemoveFolderByEntryID(const QString& entryID);
    // Removes the entries at these positions of the list order (as FolderEntryIDs gives it), by
    // their keys: a folder deleted since it was added can still leave the list.
    void RemoveFoldersAt(const QList<int>& positions);
    // The folder windows' Add and Remove buttons: asks the folder picker for a folder and adds it
    // with that interval (true when the picked folder opened, whether or not adding it failed; a
    // folder whose path holds a TAB or line break is refused with a message, false);
    // removes the folders of the rows selected in a list box that ListFolders filled.
    bool AddFolderFromPicker(int16_t iInterval);
    void RemoveSelectedFolders(const QListWidget& lstSource);
    // Stores the list under (sDescription, "State"); an empty list stores the empty text. The
    // stores are synced first, so that no position is kept that the filing below it is not; when
    // one cannot be, nothing is stored (and it is logged).
    void SaveState(classRulesDatabase* oRulesDatabase, const QString& sDescription);
    // From now on keeps the list stored under (sDescription, "State") as it goes: saves it at once
    // and again after every tick whose pulses, or whose queue work, changed what would be stored,
    // so that a run that ends without a quit (killed, crashed, the machine off) starts again from
    // a scan position below every message whose actions have not run. Null stops the saving.
    void KeepStateSaved(classRulesDatabase* oRulesDatabase, const QString& sDescription);
    // Replaces the list by the stored one. Nothing stored (or the empty text) leaves the list as
    // it is; lines whose folder no longer opens as the same folder are dropped without a word.
    void LoadState(classRulesDatabase* oRulesDatabase, const QString& sDescription);
    // Pulses every watched folder in list order; each decides itself whether it is due. Then saves
    // the list when KeepStateSaved asked for it and it changed.
    void Timer();
    // Runs the rules over every message of every watched folder (see
    // clsMonitoredFolder::ProcessAllMessages); StatusLabel's text shows the folder in progress.
    // A cancel button whose property "Tag" reads "Cancelled" stops the run after that folder.
    void ProcessAllMessages(QObject* oStatusProgressbar = nullptr, QObject* oStatusTextbox = nullptr,
                            QObject* oMatchedTextbox = nullptr, QObject* CancelButton = nullptr,
                            QObject* StatusLabel = nullptr);

    // Whether every watched folder (opened through the folder cache) was looked at since its item
    // count last grew. The counts are taken at each call, so a caller that asks every few hundred
    // milliseconds learns of new mail before it can count as seen.
    bool EveryFolderLookedAt();
    // The messages of the watched folders that no scan has looked at yet.
    int32_t UnseenMessages() const;

private:
    using FolderList = std::vector<std::pair<QString, std::shared_ptr<clsMonitoredFolder>>>;

    FolderList::iterator find(const QString& entryID);
    // Releases every folder of the list in its queue.
    static void Release(const FolderList& folders);
    QString StateText() const;
    // Calls visit for each watched folder that opens through the folder cache, with its item count.
    void ForEachOpenFolder(const std::function<void(const QString& entryID, clsMonitoredFolder&, int32_t count)>& visit) const;

    FolderList m_folders;
    std::unique_ptr<clsQueue> m_ownQueue;
    std::unique_ptr<clsStatistics> m_ownStatistics;
    clsQueue* m_queue = nullptr;
    clsMessageAnalyser* m_analyser = nullptr;
    clsStatistics* m_statistics = nullptr;
    // Where KeepStateSaved keeps the list, and the text last stored there.
    classRulesDatabase* m_stateDatabase = nullptr;
    QString m_stateSection;
    QString m_savedState;
    QString m_stateNotSaved;  // the last state whose stores could not be synced
    // Each folder's item count at the last EveryFolderLookedAt, and when it last grew.
    struct SeenCount
    {
        int32_t count = -1;
        uint32_t grewAt = 0;
    };
    QHash<QString, SeenCount> m_seenCounts;
};
