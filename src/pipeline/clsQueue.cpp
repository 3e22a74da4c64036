#include "pipeline/clsQueue.h"

#include <algorithm>

#include <QSet>

#include "core/ErrorTrap.h"
#include "core/Hooks.h"
#include "core/clsLogFile.h"
#include "core/modGlobals.h"
#include "junk/IRulesEngine.h"
#include "junk/clsSpamFilter.h"
#include "pipeline/PipelineHooks.h"
#include "pipeline/clsStatistics.h"
#include "platform/err/Err.h"
#include "platform/jet/Connection.h"
#include "platform/mapi/PMapiWrapper.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/NameSpace.h"
#include "platform/win/Modal.h"
#include "platform/win/TickCount.h"
#include "rules/RuleActionRunner.h"
#include "store/classRulesDatabase.h"
#include "store/clsFolderCache.h"

using Outlook::ItemPtr;
using Outlook::MAPIFolderPtr;

namespace {

Outlook::NameSpacePtr MapiNamespace()
{
    if (!gOutlook) {
        Err::Raise(Err::ObjectVariableNotSet);
        return {};
    }
    return gOutlook->GetNamespace(QStringLiteral("MAPI"));
}

MAPIFolderPtr FindFolder(const QString& path)
{
    clsFolderCache* folders = hooks<PipelineHooks>().FolderCache();
    return folders ? folders->FindFolder(path) : MAPIFolderPtr();
}

// The spam filter the engine holds; null without an engine.
clsSpamFilter* SpamFilter()
{
    const IRulesEngine* engine = hooks<PipelineHooks>().Engine();
    return engine ? engine->SpamFilter() : nullptr;
}

// The identifiers as the queue writes them: decimal, joined by "," without spaces ("12,7").
QString JoinRuleIDs(const QList<int32_t>& ruleIDs)
{
    QString text;
    for (int32_t id : ruleIDs) {
        if (!text.isEmpty())
            text += QLatin1Char(',');
        text += QString::number(id);
    }
    return text;
}

}  // namespace

clsQueue::clsQueue()
    : m_ownStatistics(std::make_unique<clsStatistics>()), m_mapi(std::make_unique<PMapiWrapper>())
{
    Err::Attempt guard;
    m_statistics = m_ownStatistics.get();
    m_mapi->Initialize();
}

clsQueue::~clsQueue()
{
    const Err::Preserve keep;
    m_mapi->Uninitialize();
}

bool clsQueue::logs(int16_t level) const
{
    return gLog && gLog->Writes(level);
}

void clsQueue::log(const QString& text, int16_t level) const
{
    if (gLog)
        gLog->AddLog(text, level);
}

void clsQueue::Initialise(classRulesDatabase* oRulesDatabase)
{
    m_db = oRulesDatabase;
}

void clsQueue::setStatistics(clsStatistics* objStatistics)
{
    if (objStatistics)
        m_statistics = objStatistics;
}

QString clsQueue::QueuedRuleIDs(const QString& sItemEntryID) const
{
    const auto it = m_entries.constFind(sItemEntryID);
    return it == m_entries.constEnd() ? QString() : JoinRuleIDs(it->ruleIDs);
}

// --- Suspended folders ---

void clsQueue::Suspend(const QString& sSourceFolderEntryID)
{
    if (sSourceFolderEntryID.isEmpty() || m_suspended.contains(sSourceFolderEntryID))
        return;
    m_suspended.append(sSourceFolderEntryID);
    log(QStringLiteral("Queue->Suspend: ") + sSourceFolderEntryID + QStringLiteral(" (")
            + QString::number(m_suspended.size()) + QLatin1Char(')'),
        5);
}

void clsQueue::Unsuspend(const QString& sSourceFolderEntryID)
{
    if (!m_suspended.removeOne(sSourceFolderEntryID))
        return;
    log(QStringLiteral("Queue->Unsuspend: ") + sSourceFolderEntryID + QStringLiteral(" (")
            + QString::number(m_suspended.size()) + QLatin1Char(')'),
        5);
}

bool clsQueue::IsSuspended(const QString& sSourceFolderEntryID) const
{
    return m_suspended.contains(sSourceFolderEntryID);
}

QStringList clsQueue::SuspendedFolders() const
{
    return m_suspended;
}

void clsQueue::Hold(const QString& sSourceFolderEntryID)
{
    if (!sSourceFolderEntryID.isEmpty())
        m_held.append(sSourceFolderEntryID);
}

void clsQueue::Release(const QString& sSourceFolderEntryID)
{
    m_held.removeOne(sSourceFolderEntryID);
}

// --- Entries ---

void clsQueue::forgetEntry(QHash<QString, Entry>::const_iterator it)
{
    m_queuedByFolder.remove(it->sourceFolderID, it.key());
    m_keptBytes -= it->keptBytes;
    m_entries.erase(it);
}

bool clsQueue::RemoveItem(const QString& sItemEntryID)
{
    const auto it = m_entries.constFind(sItemEntryID);
    if (it == m_entries.constEnd())
        return false;
    forgetEntry(it);
    m_order.erase(std::find(m_order.begin(), m_order.end(), sItemEntryID));
    return true;
}

void clsQueue::AddItem(const ItemPtr& oItem, const QList<int32_t>& lRuleIDs)
{
    if (lRuleIDs.isEmpty() || lRuleIDs.first() == 0) {
        log(QStringLiteral("Queue->AddItem: no rule actions"), 5);
        return;
    }
    if (!oItem) {
        Err::Raise(Err::ObjectVariableNotSet);
        LogPendingError(QStringLiteral("Queue->AddItem"));
        return;
    }
    if (logs(5)) {
        log(QStringLiteral("Queue->AddItem: ") + oItem->Subject(), 5);
        log(QStringLiteral("Queue->AddItem: ") + JoinRuleIDs(lRuleIDs), 5);
    }

    const QString key = oItem->EntryID();
    if (key.isEmpty()) {
        // An item that was never saved cannot be found again.
        if (!Err::Failed())
            Err::Raise(Outlook::Error::ItemMovedOrDeleted, QStringLiteral("The item has no EntryID"));
    } else if (!m_entries.contains(key)) {
        Entry entry;
        entry.ruleIDs = lRuleIDs;
        {
            Err::Attempt read;  // a folder that cannot be read leaves the entry without one
            if (MAPIFolderPtr parent = oItem->Parent())
                entry.sourceFolderID = parent->EntryID();
        }
        if (entry.sourceFolderID == m_lastSourceFolderID)
            entry.sourceFolderID = m_lastSourceFolderID;
        else
            m_lastSourceFolderID = entry.sourceFolderID;
        {
            // Kept, it is the one object every handle to the item shares: changes made through
            // any of them, and the item's move or deletion, are what the queue then finds.
            const int64_t bytes = oItem->MemoryHeld();
            if (m_keptBytes + bytes <= kKeptItemBytes) {
                entry.kept = oItem;
                entry.keptBytes = bytes;
                m_keptBytes += bytes;
            }
        }
        m_queuedByFolder.add(entry.sourceFolderID, key);
        m_entries.insert(key, std::move(entry));
        m_order.push_back(key);
    }
    LogPendingError(QStringLiteral("Queue->AddItem"));
    if (logs(5))
        log(QStringLiteral("Queue->AddItem: ") + QString::number(ItemCount()) + QStringLiteral(" items"), 5);
}

void clsQueue::removeHead()
{
    if (m_order.empty())
        return;
    if (const auto it = m_entries.constFind(m_order.front()); it != m_entries.constEnd())
        forgetEntry(it);
    m_order.pop_front();
}

void clsQueue::Process(int32_t MaxTime)
{
    if (m_order.empty() || MaxTime <= 0 || m_processing)
        return;
    m_processing = true;
    ForgetActionsChangedElsewhere();
    const uint32_t start = Win::GetTickCount();
    clsSpamFilter* filter = BeginSlice();
    // Differences of the 32-bit counter stay right across its wrap.
    while (!m_order.empty() && uint32_t(Win::GetTickCount() - start) < uint32_t(MaxTime)) {
        if (!ProcessNextItem())
            break;  // the head waits for a suspended folder: nothing behind it may go first
        if (m_ledger.HeldCount() >= kEntriesWrittenTogether)
            WriteHeld(true);
    }
    EndSlice(filter);
    m_processing = false;
}

bool clsQueue::ProcessNextItem()
{
    if (m_order.empty())
        return true;
    const QString key = m_order.front();
    const auto head = m_entries.constFind(key);
    const QList<int32_t> ruleIDs = head != m_entries.constEnd() ? head->ruleIDs : QList<int32_t>();

    Err::Attempt find;
    ItemPtr item;
    if (Outlook::NameSpacePtr ns = MapiNamespace())
        item = ns->GetItemFromID(key);
    if (!item || find.Failed()) {
        // Deleted or moved away meanwhile: nothing left to act on.
        if (find.Succeeded())
            Err::Raise(Outlook::Error::ObjectNotFound, QStringLiteral("The item could not be found"));
        if (gLog)
            gLog->AddErrorLog(QStringLiteral("Queue->Process"), true);
        removeHead();
        return true;
    }

    QString folderID;
    bool folderKnown = false;
    {
        Err::Attempt folderRead;
        const MAPIFolderPtr parent = item->Parent();
        if (parent)
            folderID = parent->EntryID();
        folderKnown = parent && folderRead.Succeeded();
    }
    const bool heldBack = folderKnown ? m_suspended.contains(folderID) || m_held.contains(folderID)
                                      : !m_suspended.isEmpty() || !m_held.isEmpty();
    if (heldBack) {
        if (logs(5))
            log(QStringLiteral("Queue->Process: waiting for suspended folder ") + folderID, 5);
        return false;
    }

    // Off the queue first (and off the queue shared with), so that nothing the actions let run can
    // take the same entry again.
    const auto entry = m_entries.constFind(key);
    const QString sourceFolderID = entry != m_entries.constEnd() ? entry->sourceFolderID : QString();
    removeHead();
    if (m_sharedWith && m_sharedWith != this)
        m_sharedWith->RemoveItem(key);
    QString movedTo;
    QString failure;
    if (ProcessItem(item, ruleIDs, movedTo, failure)) {
        m_ledger.CarriedOut(key, sourceFolderID, movedTo, m_holding != nullptr);
    } else {
        // A filing that failed (a full disk refused a move or a save) is tried again at the next
        // start, and said now.
        m_ledger.NotCarriedOut(key, sourceFolderID,
                               failure.isEmpty() ? QStringLiteral("an action could not be carried out") : failure);
    }
    return true;
}

// --- The slice's commit order ---
//
// A slice commits what it did in this order, and what a kill or a full disk leaves rests on it:
//  1. From its start the junk filter holds the marks of what the slice trains, and the stores hold
//     the slice's writes (its moves, saves and records of rules applied).
//  2. The stores write what they hold every kEntriesWrittenTogether entries, before a question to
//     the user and at the end. The entries of a write refused are unfinished in the ledger, so the
//     watched folders' scan positions stop before them and the next start files them.
//  3. Only after the stores' last write does the filter save the slice's training, and then write
//     the marks it held: a kill before the save leaves the filings written and their items
//     unmarked, so that a later training still takes them, and no mark outlives its tokens.
// The tests that fail when a step is dropped or moved:
//  - the marks held, and the save after the stores' write: QueueBalanceKilled (clsQueue_test);
//  - the writes held: MailHostFaultTest's AMessageCopiedAndMovedIsFiledOnce... and
//    AWriteRefusedAtEachFaultPoint..., MailHostAutoReplyTest.AClientKilledWhileItAnswers...;
//  - the write every kEntriesWrittenTogether entries: MailHostFaultTest.MovesHeldForOneWrite...;
//  - a refused write's entries unfinished: MailHostFaultTest's AWriteRefusedAtEachFaultPoint... and
//    ADiskThatFillsWhileMailIsFiled..., EngineFullDisk (engine tests), the QueueLedger table.

clsSpamFilter* clsQueue::BeginSlice()
{
    clsSpamFilter* filter = SpamFilter();
    if (filter)
        filter->HoldMarks(true);
    Err::Attempt hold;  // without a client nothing is held, and each write is its own
    m_holding = MapiNamespace();
    if (m_holding)
        m_holding->HoldWrites();
    return filter;
}

void clsQueue::WriteHeld(bool again)
{
    if (!m_holding)
        return;
    Err::Attempt write;
    if (m_holding->WriteHeld()) {
        m_ledger.Written();
    } else {
        // Nothing of these entries reached the store: they count as filings that failed.
        const Err::Record failure = write.Take();
        const QString source = runner().settings().ActionSource;
        for (const QueueLedger::Held& entry : m_ledger.Refused(failure.description)) {
            Err::Raise(failure);
            if (gLog)
                gLog->AddErrorLog(source, true);
            if (!entry.movedTo.isEmpty())
                log(source + QStringLiteral(": Failed to move item to ") + entry.movedTo, 0);
        }
    }
    write.Take();
    if (again)
        m_holding->HoldWrites();
}

void clsQueue::EndSlice(clsSpamFilter* filter)
{
    WriteHeld(false);
    m_holding.reset();
    if (filter) {
        if (filter->HasUnsavedTraining() || filter->HeldMarkCount() > 0)
            filter->SaveTokenDatabase();
        filter->HoldMarks(false);
    }
}

bool clsQueue::DeleteMessage(const ItemPtr& oMessage)
{
    Err::Attempt del;
    QString result;
    if (oMessage) {
        const MAPIFolderPtr parent = oMessage->Parent();
        result = m_mapi->DeleteMAPIMessage(oMessage, parent);
    } else {
        Err::Raise(Err::ObjectVariableNotSet);
    }
    if (del.Failed())
        result = del.Take().description;
    if (result == QLatin1String("SUCCESS")) {
        log(QStringLiteral("Queue->DeleteMessage: success"), 5);
        return true;
    }
    log(QStringLiteral("Queue->DeleteMessage: failed - ") + result, 0);
    return false;
}

int32_t clsQueue::LowestPendingPosition(const MAPIFolderPtr& folder, int32_t lTo)
{
    Err::Attempt guard;
    if (!folder || lTo < 1)
        return 0;
    const QString folderID = folder->EntryID();
    if (folderID.isEmpty())
        return 0;
    const std::set<QString>* queued = m_queuedByFolder.of(folderID);
    const std::set<QString>* unfinished = m_ledger.UnfinishedFrom(folderID);
    if (!queued && !unfinished)
        return 0;
    const Outlook::ItemsPtr items = folder->Items();
    if (!items)
        return 0;
    const int32_t first = queued ? items->FirstPositionOfSorted(*queued, lTo) : 0;
    const int32_t retried = unfinished ? items->FirstPositionOfSorted(*unfinished, lTo) : 0;
    if (first < 1 || retried < 1)
        return std::max(first, retried);
    return std::min(first, retried);
}

// --- The executor ---

bool clsQueue::ProcessItem(const ItemPtr& item, const QList<int32_t>& ruleIDs, QString& movedTo, QString& failure)
{
    if (!m_db) {
        log(QStringLiteral("Queue->ProcessItem: no rules database, cannot process"), 4);
        return true;
    }
    m_statistics->IncrementEmailsProcessed(1);
    if (logs(5)) {
        log(QStringLiteral("Queue->ProcessItem: processing item ") + item->EntryID(), 5);
        log(QStringLiteral("Queue->ProcessItem: processing ") + QString::number(ruleIDs.size())
                + QStringLiteral(" rule(s)"),
            5);
    }

    // A fixed rule travels alone: only the first identifier counts.
    if (ruleIDs.first() < 0) {
        const bool done = ProcessFixedRule(item, ruleIDs.first(), failure);
        LogPendingError(QStringLiteral("Queue->ProcessItem"));
        return done;
    }

    // Taken before the actions, which give a message moved an EntryID of its new place.
    const QString entryID = item->EntryID();
    const RuleActionRunner::Result result = runner().Run(item, ActionsOf(ruleIDs));
    movedTo = result.MovedTo;
    m_ledger.Filed(entryID, result.AllFoldersDone);
    // A message that stayed where it was keeps its marks and records once every action ran; one
    // whose filing failed is not saved here, so that what it has not had is done when it is next
    // looked at.
    bool done = !result.Unfinished;
    failure = result.ReplyNotWritten.isEmpty() ? result.FirstError : result.ReplyNotWritten;
    if (result.FinalItem && !result.Moved && result.AllFoldersDone) {
        Err::Attempt save;
        result.FinalItem->Save();
        if (save.Failed()) {
            done = false;
            failure = Err::Description();
        }
        LogPendingError(QStringLiteral("Queue->ProcessItem"));
    }

    m_statistics->IncrementEmailsMatchedToRules(1);
    LogPendingError(QStringLiteral("Queue->ProcessItem"));
    return done;
}

RuleActionRunner& clsQueue::runner()
{
    if (!m_runner) {
        // What the queue's path does differently: a missing folder may be mended through the rule
        // wizard, each rule is recorded on the message, and deletion goes through the queue.
        class QueueServices : public RuleActionServices
        {
        public:
            // Folders are looked up in the engine's cache at each call, not in one handed here: the
            // queue's runner outlives a start of the engine.
            explicit QueueServices(clsQueue& queue) : RuleActionServices(nullptr), m_queue(queue) {}
            MAPIFolderPtr FindFolder(const QString& path) override { return ::FindFolder(path); }
            MAPIFolderPtr ResolveMissingFolder(int32_t ruleID, const QString& path) override
            {
                return m_queue.ResolveMissingFolder(ruleID, path);
            }
            void RecordRule(const ItemPtr& item, int32_t ruleID) override { m_queue.AddProcessedFlag(item, ruleID); }
            // The message is good mail: it balances the corpora before a rule may delete it.
            void ActionsFiled(const ItemPtr& item) override
            {
                if (clsSpamFilter* filter = SpamFilter(); filter && item)
                    filter->Balance(item, true);
            }
            bool DeleteMessage(const ItemPtr& message) override { return m_queue.DeleteMessage(message); }

        private:
            clsQueue& m_queue;
        };
        RuleActionRunner::Settings settings;
        settings.ActionSource = QStringLiteral("Queue->ApplyActionv1");
        settings.CopySource = QStringLiteral("Queue->copyItem");
        settings.ForwardSource = QStringLiteral("Queue->ForwardMessage");
        // Copies carry "OstProcessed" (recorded before anything is filed), which keeps them from
        // being matched again.
        settings.MarkCopiesCreated = false;
        m_runner = std::make_unique<RuleActionRunner>(settings, std::make_unique<QueueServices>(*this));
    }
    return *m_runner;
}

QList<RuleActionSet> clsQueue::ActionsOf(const QList<int32_t>& ruleIDs)
{
    const Jet::Connection* connection = m_db->Connection();
    const uint64_t stamps[2] = {connection ? connection->TableChangeStamp(QStringLiteral("Rules")) : 0,
                                connection ? connection->TableChangeStamp(QStringLiteral("RuleActions")) : 0};
    if (!connection || connection != m_actionsConnection || stamps[0] != m_actionsStamp[0]
        || stamps[1] != m_actionsStamp[1]) {
        ForgetActions();
        m_actionsConnection = connection;
        m_actionsStamp[0] = stamps[0];
        m_actionsStamp[1] = stamps[1];
    }

    QList<RuleActionSet> rules;
    // The database logs what it cannot read and gives such a rule no actions; a rule without
    // actions is read again in the next slice.
    Err::Attempt read;
    for (int32_t id : ruleIDs) {
        if (id < 1)
            continue;
        auto it = m_actions.constFind(id);
        if (it == m_actions.constEnd()) {
            it = m_actions.insert(id, m_db->GetRuleActions(id));
            if (it->ActionCount == 0 && !it->Delete)
                m_actionsRereadNextSlice = true;
        }
        rules.append({id, *it});
    }
    return rules;
}

void clsQueue::ForgetActions()
{
    m_actions.clear();
    m_actionsConnection = nullptr;
    m_actionsRereadNextSlice = false;
}

void clsQueue::ForgetActionsChangedElsewhere()
{
    const Jet::Connection* connection = m_db ? m_db->Connection() : nullptr;
    const uint64_t stamp = connection ? connection->OtherCommitStamp() : 0;
    if (!connection || connection != m_actionsConnection || stamp != m_actionsOtherCommitStamp
        || m_actionsRereadNextSlice)
        ForgetActions();
    m_actionsOtherCommitStamp = stamp;
}

MAPIFolderPtr clsQueue::ResolveMissingFolder(int32_t ruleID, const QString& folderPath)
{
    Err::Attempt guard;
    // A backlog of one rule's mail asks once: the answer stands until a rule is changed (the
    // wizard's save included), which may have mended the folder or left it missing still.
    const Jet::Connection* connection = m_db ? m_db->Connection() : nullptr;
    const uint64_t stamps[2] = {connection ? connection->TableChangeStamp(QStringLiteral("Rules")) : 0,
                                connection ? connection->TableChangeStamp(QStringLiteral("RuleActions")) : 0};
    if (stamps[0] != m_askedStamp[0] || stamps[1] != m_askedStamp[1]) {
        m_askedMissing.clear();
        m_askedStamp[0] = stamps[0];
        m_askedStamp[1] = stamps[1];
    }
    if (m_askedMissing.contains({ruleID, folderPath}))
        return {};
    m_askedMissing.insert({ruleID, folderPath});
    // The question lets other work run (the watched folders save their scan positions, another
    // queue files): what the entries before this one wrote reaches the store first, and nothing
    // is held while the user answers.
    WriteHeld(false);
    const MAPIFolderPtr folder = AskToMendRule(ruleID);
    if (m_holding)
        m_holding->HoldWrites();
    return folder;
}

MAPIFolderPtr clsQueue::AskToMendRule(int32_t ruleID)
{
    const VbMsgBoxResult answer =
        MsgBox(QStringLiteral("Rule folder cannot be identified, edit rule now?"), vbYesNo, QStringLiteral("Rule in error"));
    if (answer != vbYes || ruleID < 1 || !m_db)
        return {};
    const RULE edited = hooks<PipelineHooks>().EditRule(m_db->GetRule(ruleID), *m_db);
    const RULEACTIONS& a = edited.action;
    for (int32_t i = 0; i < a.ActionCount && a.HasSlot(i); ++i) {
        if (!a.TargetFolder[i].isEmpty())
            return FindFolder(a.TargetFolder[i]);
    }
    return {};
}

bool clsQueue::ProcessFixedRule(const ItemPtr& item, int32_t fixedRuleID, QString& failure)
{
    const QString source = QStringLiteral("Queue->ProcessFixedRule");
    switch (fixedRuleID) {
    case JunkSuspectRuleID: {
        clsSpamFilter* filter = SpamFilter();
        if (!filter || !filter->UseJunkSuspectsFolder()) {
            log(QStringLiteral("Queue->ProcessFixedRule: junk suspect ignored"), 5);
            return true;
        }
        bool moved = true;
        if (const MAPIFolderPtr folder = JunkSuspectsFolder()) {
            Err::Attempt move;
            moved = item->Move(folder) != nullptr;
            if (moved && move.Succeeded())
                log(QStringLiteral("Queue->ProcessFixedRule: message moved to junk suspects"), 5);
            if (!moved)
                failure = Err::Description();
            LogPendingError(source);
        }
        return moved;
    }
    case JunkRuleID: {
        clsFolderCache* folders = hooks<PipelineHooks>().FolderCache();
        const MAPIFolderPtr junk = folders ? folders->GetJunkFolder(QString()) : MAPIFolderPtr();
        if (!junk) {
            log(QStringLiteral("Queue->ProcessFixedRule: failed to obtain Junk E-mail folder"), 5);
            return true;
        }
        ItemPtr filed;
        {
            Err::Attempt move;
            filed = item->Move(junk);
            if (filed && move.Succeeded())
                log(QStringLiteral("Queue->ProcessFixedRule: message moved to junk"), 5);
            if (!filed)
                failure = Err::Description();
            LogPendingError(source);
        }
        // The message is trained where it now is: its mark, held until the slice's training is
        // saved, is written on that item.
        if (clsSpamFilter* filter = SpamFilter()) {
            Err::Attempt balance;  // a balance that fails is passed over
            filter->Balance(filed ? filed : item, false);
        }
        return filed != nullptr;
    }
    default:
        return true;
    }
}

MAPIFolderPtr clsQueue::JunkSuspectsFolder()
{
    Err::Attempt guard;
    // A folder the user has deleted (into Deleted Items, or for good) or moved since it was found
    // is looked for again, so that suspects never land where the user threw the folder away.
    if (m_junkSuspects && (!m_junkSuspects->alive() || m_junkSuspects->FolderPath() != m_junkSuspectsPath))
        m_junkSuspects.reset();
    guard.Take();  // a folder that cannot be read is simply looked for again
    if (m_junkSuspects)
        return m_junkSuspects;

    const QString name = QString::fromLatin1(kJunkSuspectsFolder);
    MAPIFolderPtr folder = FindFolder(name);
    MAPIFolderPtr inbox;
    if (!folder) {
        Err::Attempt lookup;  // a miss here is no failure: the folder is then made
        if (Outlook::NameSpacePtr ns = MapiNamespace())
            inbox = ns->GetDefaultFolder(Outlook::olFolderInbox);
        // The folder this queue makes lies in the Inbox, where a cache not yet rebuilt misses it.
        if (inbox) {
            if (Outlook::FoldersPtr children = inbox->Folders())
                folder = children->Item(name);
        }
    }
    clsFolderCache* folders = hooks<PipelineHooks>().FolderCache();
    if (!folder && inbox && folders)
        folder = folders->CreateFolder(name, inbox);
    LogPendingError(QStringLiteral("Queue->ProcessFixedRule"));
    m_junkSuspects = folder;
    m_junkSuspectsPath = folder ? folder->FolderPath() : QString();
    return folder;
}

void clsQueue::AddProcessedFlag(const ItemPtr& item, int32_t ruleID)
{
    const QString source = QStringLiteral("Queue->AddProcessedFlag");
    const QString name = QString::fromLatin1(kProcessedProperty);
    Err::Attempt guard;
    Outlook::UserPropertyPtr property;
    QString current;
    if (Outlook::UserPropertiesPtr properties = item->UserProperties()) {
        property = properties->Find(name);
        if (property)
            current = property->Value().toString();
        else if (!guard.Failed())
            property = properties->Add(name, Outlook::olText);
    }
    if (!property && !guard.Failed())
        Err::Raise(Outlook::Error::OperationFailed, QStringLiteral("The property could not be added"));
    if (LogPendingError(source))
        return;

    const QString framed = QLatin1Char(' ') + QString::number(ruleID) + QLatin1Char(' ');
    if (current.contains(framed))
        return;
    // Not saved here: the record reaches the store only with the final move (which carries the
    // item's unsaved changes in its own transaction) or with the save after the actions, so that
    // a run killed or stopped by a full disk in between leaves no record of a rule whose filing
    // never happened. Copies carry it without saving the message, and a copy left by such a run
    // is found again rather than made twice.
    property->SetValue(current + framed);
    LogPendingError(source);
}
