#pragma once
#include <QMetaObject>
#include <QString>
#include <cstdint>
#include <memory>

#include "platform/mapi/PMapiWrapper.h"
#include "platform/outlook/OutlookTypes.h"

class QObject;
class clsMessageAnalyser;
class clsQueue;
class clsStatistics;

// One watched folder of the mail client. On every mail tick the folder monitor calls TimerPulse;
// once the folder's check interval has passed, the pulse looks at the mail that arrived since the
// previous pulse and hands each mail item to the message analyser, which queues its rules. A pulse
// that finds no new mail may instead walk the whole folder, from its last item to its first and
// then over again, when the background check is on. The manual run drives the same walk to its
// end in one go.
//
// Mail younger than the engine's process delay (IRulesEngine::ProcessDelay) is not looked at by
// the new-mail scan: the scan stops before it and the next pulse looks again.
//
// All scanning works in slices of about 100 ms (on the injectable tick count): a scan that runs
// out of time keeps its position and goes on at the next pulse. While a new-mail scan is under way
// the folder is suspended in the queue, so the queue leaves this folder's items alone until the
// scan has reached the folder's count (or a later pulse finds nothing new).
//
// Positions are 1-based indexes into the folder's items, in arrival order (new mail last).
// NewItemIndex is the item the next new-mail scan looks at first; CurrentIndex counts the walk
// down. Items that leave the folder (moved by the queue or the user) shift the positions of the
// items after them; the folder keeps a live item collection and moves NewItemIndex back by the
// number of items that left, so that mail arriving meanwhile is not passed over.
//
// No member passes a failure to its caller: a failing step is skipped (or logged where noted) and
// the scan goes on with the next item.
class clsMonitoredFolder
{
public:
    // The slice length of every scan, in milliseconds.
    static constexpr uint32_t kSliceMilliseconds = 100;

    clsMonitoredFolder();
    ~clsMonitoredFolder();
    clsMonitoredFolder(const clsMonitoredFolder&) = delete;
    clsMonitoredFolder& operator=(const clsMonitoredFolder&) = delete;

    // Setting the folder takes its EntryID, forgets the scan positions of the walk (LastItemCount
    // and CurrentIndex 0) and sets the check interval to 15 s; NewItemIndex and the due time stay.
    Outlook::MAPIFolderPtr Folder() const { return m_folder; }
    void setFolder(const Outlook::MAPIFolderPtr& folder);
    // The key under which the folder is suspended in the queue.
    QString FolderEntryID() const { return m_folderEntryID; }
    // The folder's path as it was when the folder was set or loaded; kept for a folder since gone.
    QString SavedFolderPath() const { return m_folderPath; }

    // Collaborators; none is owned. A new folder counts into a statistics object of its own and
    // queues into a queue of its own until others are set.
    clsStatistics* Statistics() const { return m_statistics; }
    void setStatistics(clsStatistics* statistics);  // null is ignored
    clsQueue* Queue() const { return m_queue; }
    void setQueue(clsQueue* queue);  // taken as it comes, null included
    clsMessageAnalyser* MessageAnalyser() const { return m_analyser; }
    void setMessageAnalyser(clsMessageAnalyser* analyser);

    int32_t LastItemCount() const { return m_lastItemCount; }
    void setLastItemCount(int32_t value) { m_lastItemCount = value; }
    // Seconds from the end of one pulse to the next; 0 makes the folder due at every tick.
    int16_t CheckInterval() const { return m_checkInterval; }
    void setCheckInterval(int16_t seconds) { m_checkInterval = seconds; }
    int32_t CurrentIndex() const { return m_currentIndex; }
    int32_t NewItemIndex() const { return m_newItemIndex; }
    // Items of a folder holding count items that no scan has looked at yet (0 before the first
    // pulse, which takes the mail there as old).
    int32_t UnseenCount(int32_t count) const
    {
        if (m_newItemIndex < 1)
            return 0;
        return qMax(0, count - (m_newItemUnseen ? m_newItemIndex - 1 : m_newItemIndex));
    }
    // The tick count from which on the folder is due.
    uint32_t NextCheckTicks() const { return m_nextCheckTicks; }
    bool IsDue() const;
    // Where the time of the last scan went: "Get item count=0; Analyse item=3; ...", while the log
    // writes the level-4 lines that show it (empty otherwise).
    QString TimingText() const { return m_timingText; }

    // The folder's line of the watched-folder state (six fields, each followed by a TAB): EntryID,
    // folder path, LastItemCount, CurrentIndex, CheckInterval, NewItemIndex. The saved
    // NewItemIndex never lies beyond an item of this folder whose queue entry has not been carried
    // out yet, so such mail is analysed again after the next start.
    QString Serialize();
    // Loads the folder from a state line: opens the folder by its path through the folder cache
    // and accepts it only when its EntryID is the one saved. A missing or malformed number stays 0.
    // The folder is then due at once.
    bool Unserialize(const QString& serialized);

    // One pulse, when the folder is due: the new-mail scan, or one slice of the walk when it found
    // nothing new; then the next check is due CheckInterval seconds later.
    void TimerPulse();
    // One slice of the new-mail scan; true when there were new items.
    bool CheckNew();
    // One slice of the walk over the whole folder. With bIsBackground the walk runs only while the
    // option "Rules Engine"/"Enable background check" is on. The walk never suspends the folder.
    void CheckFolder(bool bIsBackground = false);
    // The manual run: walks the whole folder to its end, showing the progress in the controls
    // given (any may be null): a progress bar (properties minimum, maximum and value, as
    // QProgressBar), a text box for "done/total" and one for the queue's item count (property
    // text); the run stops early when the cancel button's property "Tag" reads "Cancelled".
    void ProcessAllMessages(QObject* oStatusProgressbar = nullptr, QObject* oStatusTextbox = nullptr,
                            QObject* oMatchedTextbox = nullptr, QObject* CancelButton = nullptr);

private:
    // The steps of CheckNew. Whether mail arrived since the last scan: when none did (or the rules
    // are missing), the position is brought up to date and the folder no longer suspended.
    bool HasNewItems(int32_t count, const QString& name);
    // One slice over the new items, from NewItemIndex on.
    void ScanNewItems(int32_t count);
    // Hands the new items from the one given on to the analyser until the count, the slice's end or
    // mail younger than the process delay; true when it stopped for such mail.
    bool ProcessNewItems(Outlook::ItemPtr item, int32_t count, uint32_t sliceEnd);
    // The first item at NewItemIndex or after it that can be had, moving NewItemIndex to it (one
    // past the count, with null, when none can).
    Outlook::ItemPtr FetchFirstFromNewItemIndex(int32_t count);
    void ProcessItem(const Outlook::ItemPtr& item);
    // The engine started without its rules: the scans of new mail and the background walk wait.
    static bool RulesMissing();
    // Whether the mail arrived less than the delay ago.
    static bool TooYoung(const Outlook::ItemPtr& item, int16_t delayMinutes);
    void ResetState();
    void TimeStep(const QString& label, bool reset);

    // The folder's item count: the content count through the MAPI helper, else the count of its
    // item collection; failures are logged under source. 0 when neither can be read.
    int32_t ItemCount(const QString& source);
    // The item at a 1-based position; null (with the error pending) when it cannot be had.
    Outlook::ItemPtr FetchItem(int32_t index);
    // Takes in the items that left the folder since the last new-mail scan.
    void FollowRemovals();
    void WatchItems();
    void Suspend();
    void Unsuspend();
    bool SliceEnded(uint32_t sliceEnd) const;
    // The folder's display name; sets the current error when it cannot be read.
    QString FolderName() const;

    Outlook::MAPIFolderPtr m_folder;
    QString m_folderEntryID;
    QString m_folderPath;  // as it was when the folder was set, for log lines once it is gone
    int32_t m_lastItemCount = 0;
    int32_t m_currentIndex = 0;
    int16_t m_checkInterval = 0;
    PMapiWrapper m_mapi;
    QString m_timingText;
    int32_t m_newItemIndex = 0;
    uint32_t m_nextCheckTicks = 0;
    bool m_dueAtOnce = true;  // new or loaded: due at the first tick, whatever the tick count
    // The item at NewItemIndex has not been looked at yet (the scan stopped before it, or went to
    // the end, or positions moved back after removals, or it was loaded from the saved state), so
    // the next scan begins there as soon as the folder holds it. Otherwise NewItemIndex is the
    // last item looked at, and a scan begins there only once items follow it.
    bool m_newItemUnseen = false;
    std::unique_ptr<clsQueue> m_ownQueue;
    std::unique_ptr<clsStatistics> m_ownStatistics;
    clsQueue* m_queue = nullptr;
    clsMessageAnalyser* m_analyser = nullptr;
    clsStatistics* m_statistics = nullptr;
    uint32_t m_timingStart = 0;

    // The live item collection whose removal events move NewItemIndex back.
    Outlook::ItemsPtr m_items;
    QMetaObject::Connection m_removeConnection;
    int32_t m_removedSinceScan = 0;
    // The folder no longer exists; reported once.
    bool m_goneReported = false;
};
