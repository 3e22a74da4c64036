#pragma once
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <memory>

#include "pipeline/QueueLedger.h"
#include "platform/outlook/OutlookTypes.h"
#include "rules/ActionPlan.h"

class PMapiWrapper;
class RuleActionRunner;
class classRulesDatabase;
class clsSpamFilter;
class clsStatistics;
namespace Jet {
class Connection;
}

// The action queue: items waiting for the actions of the rules the message analyser chose for
// them. One entry per item, keyed by the item's EntryID, worked oldest first in time slices
// (Process), so that a burst of new mail is acted on a few items at a time.
//
// An entry holds the rule identifiers in the order given; they are written joined by "," ("12,7,33")
// only in the log and by QueuedRuleIDs. A negative first identifier is a
// fixed rule: JunkRuleID (-1) moves the item to the client's junk folder, JunkSuspectRuleID (-2)
// to the folder "Junk Suspects". Every action row of every database rule is carried out by the
// engine's RuleActionRunner, in its fixed order, so queued mail gets what the direct path gives.
// Each rule applied is recorded on the item in the text user property "OstProcessed" (" 12  7 ",
// every identifier framed by blanks), which the analyser reads to skip rules already applied.
//
// A watched folder that is being scanned is suspended: while the head entry's item lies in a
// suspended folder the queue does nothing (the slice ends at once) until the folder is released.
//
// No member passes a failure to its caller: failing steps are logged and skipped.
class clsQueue
{
public:
    static constexpr int32_t JunkRuleID = -1;
    static constexpr int32_t JunkSuspectRuleID = -2;
    // The text user property that records the rules applied to an item.
    static constexpr const char* kProcessedProperty = "OstProcessed";
    static constexpr const char* kJunkSuspectsFolder = "Junk Suspects";
    // The most entries whose writes the stores hold before they write them: a failed write loses
    // the filing of no more than these (they are filed at the next start).
    static constexpr size_t kEntriesWrittenTogether = 64;
    // The queue keeps the objects of the items it is given, up to these many bytes of the memory
    // they hold, until it carries them out: an item just read by the analyser is then not read
    // again from the store. Items queued past the budget are found again by their EntryID.
    static constexpr int64_t kKeptItemBytes = 1024 * 1024;

    clsQueue();
    ~clsQueue();
    clsQueue(const clsQueue&) = delete;
    clsQueue& operator=(const clsQueue&) = delete;

    // The rules database the action rows are read from. Without one, entries are taken off the
    // queue without any action.
    void Initialise(classRulesDatabase* oRulesDatabase);
    classRulesDatabase* RulesDatabase() const { return m_db; }

    // The counters raised for each entry carried out (processed, matched to rules). A new queue
    // counts into a private object of its own; setting null keeps the current one. The object
    // set is not owned.
    clsStatistics* Statistics() const { return m_statistics; }
    void setStatistics(clsStatistics* objStatistics);

    // Number of entries waiting.
    int32_t ItemCount() const { return int32_t(m_order.size()); }
    // Messages whose filing the mail store refused to write (a full disk) and that are not filed
    // since; they are filed when next looked at, at the latest after the next start. The reason
    // is the store's last refusal.
    int32_t FilingsNotWritten() const { return m_ledger.UnfinishedCount(); }
    QString NotWrittenReason() const { return m_ledger.UnfinishedReason(); }
    // Messages whose rules' folders were not all filed into when last carried out: a folder
    // missing, or a copy or move that failed.
    int32_t NotFiledCount() const { return m_ledger.NotFiledCount(); }
    // Whether the item of that EntryID has an entry waiting, and its rule identifiers joined by ","
    // (empty when none).
    bool IsQueued(const QString& sItemEntryID) const { return m_entries.contains(sItemEntryID); }
    QString QueuedRuleIDs(const QString& sItemEntryID) const;

    // Suspended folders (by folder EntryID; exact, case-sensitive). An empty identifier is
    // ignored. The queue never releases a folder by itself.
    void Suspend(const QString& sSourceFolderEntryID);
    void Unsuspend(const QString& sSourceFolderEntryID);
    bool IsSuspended(const QString& sSourceFolderEntryID) const;
    QStringList SuspendedFolders() const;

    // Folders held for a manual run over them: the queue leaves their items alone, as those of a
    // suspended folder, until they are released. Kept apart from the scans' suspensions so that
    // neither lifts the other; each Hold is lifted by one Release.
    void Hold(const QString& sSourceFolderEntryID);
    void Release(const QString& sSourceFolderEntryID);
    bool IsHeld(const QString& sSourceFolderEntryID) const { return m_held.contains(sSourceFolderEntryID); }

    // Another queue (not owned; null for none) from which each entry carried out here is taken
    // first, so that an item queued on both is acted on once.
    void setSharedWith(clsQueue* other) { m_sharedWith = other; }
    // Takes the item's entry off the queue without acting on it; false when it had none.
    bool RemoveItem(const QString& sItemEntryID);

    // Queues the item with its rules. A list that is empty or whose first identifier is 0 queues
    // nothing. An item already queued keeps its first list.
    void AddItem(const Outlook::ItemPtr& oItem, const QList<int32_t>& lRuleIDs);

    // Carries out entries from the head for about MaxTime milliseconds (checked between entries,
    // so one entry is never cut short and a slice with MaxTime above 0 carries out at least one).
    // MaxTime 0 carries out nothing. A head entry held back by a suspended folder ends the slice.
    void Process(int32_t MaxTime = 0);

    // Deletes the message for good through the MAPI helper; true when it is gone.
    bool DeleteMessage(const Outlook::ItemPtr& oMessage);

    // For a watched folder that saves its scan position: the lowest 1-based position, not above
    // lTo, of an item of the folder whose entry has not been carried out yet, or whose filing
    // failed (a full disk, say) so that it is looked at again at the next start; 0 when none.
    // Only entries queued while their item lay in that folder count. Looks up the folder's first
    // pending entries in its order (no item is loaded, nothing is walked over the backlog), so it
    // is cheap enough to ask at every save of the scan position.
    int32_t LowestPendingPosition(const Outlook::MAPIFolderPtr& folder, int32_t lTo);

private:
    struct Entry
    {
        QList<int32_t> ruleIDs;  // 12, 7
        QString sourceFolderID;  // EntryID of the item's folder when it was queued
        Outlook::ItemPtr kept;   // the item given, while within kKeptItemBytes; else null
        int64_t keptBytes = 0;   // the memory it held when queued
    };

    // Carries out the head entry, or leaves it waiting; false when it was held back.
    bool ProcessNextItem();
    void removeHead();
    void forgetEntry(QHash<QString, Entry>::const_iterator it);
    // The slice's commits, in their order (see clsQueue.cpp): BeginSlice holds the junk filter's
    // marks and the stores' writes, and gives the filter holding them; WriteHeld has the stores
    // write what they hold, logging the entries whose writes were refused, and holds the writes
    // that follow again when again is true; EndSlice writes the rest, then saves the filter's
    // training with its marks.
    clsSpamFilter* BeginSlice();
    void WriteHeld(bool again);
    void EndSlice(clsSpamFilter* filter);

    // The executor. False when a copy, move, delete or save it tried failed, with why in failure.
    // movedTo: the folder path of the final move, when there was one.
    bool ProcessItem(const Outlook::ItemPtr& item, const QList<int32_t>& ruleIDs, QString& movedTo, QString& failure);
    // False, with why in failure, when the move it tried failed.
    bool ProcessFixedRule(const Outlook::ItemPtr& item, int32_t fixedRuleID, QString& failure);
    void AddProcessedFlag(const Outlook::ItemPtr& item, int32_t ruleID);
    Outlook::MAPIFolderPtr JunkSuspectsFolder();
    // Asks whether to mend a rule whose folder cannot be found; the folder of the mended rule.
    // Asked once for a rule and its folder: until the rules change, later mail of that rule stays
    // where it is without a question.
    Outlook::MAPIFolderPtr ResolveMissingFolder(int32_t ruleID, const QString& folderPath);
    Outlook::MAPIFolderPtr AskToMendRule(int32_t ruleID);
    RuleActionRunner& runner();
    // The action rows of each rule: kept by rule identifier until tables Rules or RuleActions
    // change, so a backlog of one rule's mail reads them once.
    QList<RuleActionSet> ActionsOf(const QList<int32_t>& ruleIDs);
    void ForgetActions();
    // At the start of a slice: forgets the actions when another connection or program has
    // committed to the rules file since the last slice (which the tables' stamps cannot see), or
    // when a rule was read without actions (as a failed read leaves it).
    void ForgetActionsChangedElsewhere();

    bool logs(int16_t level) const;
    void log(const QString& text, int16_t level) const;

    std::deque<QString> m_order;  // item EntryIDs, oldest first
    QHash<QString, Entry> m_entries;
    int64_t m_keptBytes = 0;  // of the entries' kept items
    // The folder ID of the last entry queued: the entries of one folder share its text.
    QString m_lastSourceFolderID;
    // The keys of m_entries by source folder ID, so that LowestPendingPosition looks up the first
    // of one folder's entries rather than every one.
    KeysByFolder m_queuedByFolder;
    // The entries carried out that are held unwritten, unfinished or not filed.
    QueueLedger m_ledger;
    Outlook::NameSpacePtr m_holding;  // the namespace holding the slice's writes
    QStringList m_suspended;  // folder EntryIDs, in the order suspended
    QStringList m_held;       // folder EntryIDs, once for each Hold
    clsQueue* m_sharedWith = nullptr;

    classRulesDatabase* m_db = nullptr;
    std::unique_ptr<clsStatistics> m_ownStatistics;
    clsStatistics* m_statistics = nullptr;
    std::unique_ptr<PMapiWrapper> m_mapi;
    Outlook::MAPIFolderPtr m_junkSuspects;  // found or made on first use
    QString m_junkSuspectsPath;             // its path then
    std::unique_ptr<RuleActionRunner> m_runner;
    QHash<int32_t, RULEACTIONS> m_actions;
    const Jet::Connection* m_actionsConnection = nullptr;
    uint64_t m_actionsStamp[2] = {0, 0};  // of tables Rules and RuleActions when read
    uint64_t m_actionsOtherCommitStamp = 0;  // of the connection at the start of the last slice
    bool m_actionsRereadNextSlice = false;
    // Rules asked about a missing folder, with that folder, and the stamps of the rule tables then.
    QSet<QPair<int32_t, QString>> m_askedMissing;
    uint64_t m_askedStamp[2] = {0, 0};
    bool m_processing = false;  // a slice is running (a message box lets events through)
};
