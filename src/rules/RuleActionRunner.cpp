#include "rules/RuleActionRunner.h"

#include <QCoreApplication>
#include <QSet>
#include <QVariant>

#include "core/Hooks.h"
#include "core/clsLogFile.h"
#include "core/modGlobals.h"
#include "platform/err/Err.h"
#include "platform/mapi/PMapiWrapper.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MAPIFolder.h"
#include "rules/ActionHooks.h"
#include "rules/MailHeaders.h"
#include "store/classRulesDatabase.h"
#include "store/clsFolderCache.h"

using Outlook::ItemPtr;
using Outlook::MAPIFolderPtr;

RuleActionServices::RuleActionServices(clsFolderCache* folders)
    : m_folders(folders), m_mapi(std::make_unique<PMapiWrapper>())
{
    m_mapi->Initialize();
}

RuleActionServices::~RuleActionServices() = default;

MAPIFolderPtr RuleActionServices::FindFolder(const QString& path)
{
    return m_folders ? m_folders->FindFolder(path) : MAPIFolderPtr();
}

bool RuleActionServices::DeleteMessage(const ItemPtr& item)
{
    if (!item)
        return false;
    Err::Attempt attempt;  // the helper's answer tells the outcome
    return m_mapi->DeleteMAPIMessage(item, item->Parent()) == QLatin1String("SUCCESS");
}

bool RuleActionServices::SendAutoreply(const ItemPtr& item, int32_t templateID)
{
    return hooks<ActionHooks>().SendAutoreply(item, templateID);
}

QStringList RuleActionServices::OwnAddresses()
{
    Err::Attempt read;  // a profile whose addresses cannot be read has none
    QStringList own;
    if (gOutlook)
        m_mapi->GetMyAddresses(gOutlook->GetNamespace(QStringLiteral("MAPI")), own);
    own.removeAll(QString());
    return own;
}

QString RuleActionServices::ReadText(const ItemPtr& item, bool subject)
{
    return subject ? m_mapi->GetOneProp(item, MapiTag::PR_SUBJECT).toString()
                   : m_mapi->GetOnePropString(item, MapiTag::PR_BODY);
}

RuleActionRunner::RuleActionRunner() : RuleActionRunner(Settings()) {}

RuleActionRunner::RuleActionRunner(Settings settings, std::unique_ptr<RuleActionServices> services)
    : m_env(std::move(settings)),
      m_services(services ? std::move(services) : std::make_unique<RuleActionServices>(nullptr))
{
}

RuleActionRunner::~RuleActionRunner() = default;

clsLogFile* RuleActionRunner::logFile() const
{
    return m_env.Log ? m_env.Log : gLog;
}

void RuleActionRunner::log(const QString& text, int16_t level) const
{
    if (clsLogFile* l = logFile())
        l->AddLog(text, level);
}

void RuleActionRunner::logError(const QString& source) const
{
    if (clsLogFile* l = logFile())
        l->AddErrorLog(source, true);
    Err::Clear();  // also when there is no log
}

void RuleActionRunner::fail(Result& result, const QString& source, const QString& line)
{
    if (Err::Failed()) {
        const Err::Record e = Err::Current();
        if (result.FirstError.isEmpty())
            result.FirstError = e.description;
        result.Failures.append(source + QStringLiteral(": ") + e.description + QLatin1Char('(')
                               + QString::number(e.number) + QLatin1Char(')'));
        logError(source);
    }
    if (!line.isEmpty()) {
        result.Failures.append(line);
        log(line, 0);
    }
}

int32_t RuleActionRunner::ImportanceFromCode(const QString& code)
{
    if (code == QLatin1String("H") || code == QLatin1String("h"))
        return Outlook::olImportanceHigh;
    if (code == QLatin1String("N") || code == QLatin1String("n"))
        return Outlook::olImportanceNormal;
    if (code == QLatin1String("L") || code == QLatin1String("l"))
        return Outlook::olImportanceLow;
    return -1;
}

RuleActionRunner::Result RuleActionRunner::RunRules(const ItemPtr& item, const QList<int32_t>& ruleIDs,
                                                    classRulesDatabase& db)
{
    QList<RuleActionSet> rules;
    {
        Err::Attempt read;  // the database logs what it cannot read; such a rule has no actions
        for (int32_t id : ruleIDs) {
            if (id < 1)
                continue;
            RuleActionSet set;
            set.RuleID = id;
            set.Actions = db.GetRuleActions(id);
            rules.append(set);
        }
    }
    return Run(item, rules);
}

RuleActionRunner::Result RuleActionRunner::Run(const ItemPtr& item, const QList<RuleActionSet>& rules)
{
    Err::Attempt guard;  // each failure is logged and recorded in the result
    Result result;
    result.FinalItem = item;
    for (const RuleActionSet& set : rules) {
        RuleOutcome outcome;
        outcome.RuleID = set.RuleID;
        outcome.ActionCount = std::max<int32_t>(0, set.Actions.ActionCount);
        result.Rules.append(outcome);
        result.ActionCount += outcome.ActionCount;
    }
    if (!item)
        return result;
    if (result.ActionCount == 0) {
        m_services->ActionsFiled(item);
        return result;
    }

    QList<ActionRow> rows = ActionRows(rules);
    const QList<MAPIFolderPtr> folders = lookUpFolders(result, rules, rows);
    carryOut(result, item, rules, rows, folders, PlanActions(rules, rows));
    fail(result, m_env.ActionSource);
    return result;
}

QList<MAPIFolderPtr> RuleActionRunner::lookUpFolders(Result& result, const QList<RuleActionSet>& rules,
                                                     QList<ActionRow>& rows)
{
    // A rule whose folder is missing still gets its marks, but it files nothing, forwards nothing,
    // and keeps the message where it is.
    QList<MAPIFolderPtr> folders;
    for (ActionRow& row : rows) {
        // The rows of the last rule are the final ones.
        if (clsLogFile* l = logFile(); l && l->Writes(4))
            log(m_env.ActionSource
                    + (row.Rule == rules.size() - 1 ? QStringLiteral(": processing final action ")
                                                    : QStringLiteral(": processing action "))
                    + QString::number(rules[row.Rule].Actions.ID[row.Slot]),
                4);
        MAPIFolderPtr folder;
        if (!row.Target.isEmpty()) {
            {
                Err::Attempt lookUp;  // the lookups log their own failures; the folder found is what counts
                folder = m_services->FindFolder(row.Target);
                if (!folder) {
                    lookUp.Take();
                    folder = m_services->ResolveMissingFolder(rules[row.Rule].RuleID, row.Target);
                }
                if (folder) {
                    lookUp.Take();
                    row.Path = folder->FolderPath();
                }
            }
            if (!folder) {
                row.Missing = true;
                result.AllFoldersDone = false;
                result.Rules[row.Rule].FoldersFound = false;
                result.Rules[row.Rule].Succeeded = false;
                fail(result, m_env.ActionSource,
                     m_env.ActionSource + QStringLiteral(": Couldn't find folder to copy to - ") + row.Target);
            }
        }
        folders.append(folder);
    }
    return folders;
}

void RuleActionRunner::carryOut(Result& result, const ItemPtr& item, const QList<RuleActionSet>& rules,
                                const QList<ActionRow>& rows, const QList<MAPIFolderPtr>& folders,
                                const ActionPlan& plan)
{
    if (!sendAutoReplies(result, item, plan.AutoReplies))
        return;
    applyMarks(result, item, plan);
    for (int r = 0; r < rules.size(); ++r) {
        if (plan.FoldersFound[r]) {
            Err::Attempt record;  // the recorder logs its own failures
            m_services->RecordRule(item, rules[r].RuleID);
        }
    }
    for (const QString& address : plan.Forwards)
        forward(result, item, address);
    fileCopiesAndMove(result, item, rows, folders, plan);
    m_services->ActionsFiled(result.FinalItem);
    // Delete, last, and only when everything before it was filed. With more than one action the
    // delete is of the message where it was: a message the final move filed stays filed. Only a
    // lone "move and delete" action deletes the message it has just moved.
    if (plan.Delete && result.AllFoldersDone && (!result.Moved || plan.DeleteMoved))
        deleteOriginal(result);
}

bool RuleActionRunner::sendAutoReplies(Result& result, const ItemPtr& item, const QStringList& templates)
{
    for (const QString& templateText : templates) {
        bool ok = false;
        const int32_t templateID = templateText.toInt(&ok);
        if (!ok) {
            Err::Raise(Err::TypeMismatch);
            fail(result, m_env.ActionSource);
            continue;
        }
        Err::Attempt reply;  // the auto-reply logs its own failures
        if (!m_services->SendAutoreply(item, templateID)) {
            const Err::Record why = reply.Take();
            result.ReplyNotWritten = why.description.isEmpty() ? QStringLiteral("the auto-reply could not be written")
                                                                : why.description;
            result.AllFoldersDone = false;
            result.Unfinished = true;
            fail(result, m_env.ActionSource,
                 m_env.ActionSource + QStringLiteral(": the auto-reply could not be written (") + result.ReplyNotWritten
                     + QStringLiteral("); the message is left as it is until it is next looked at"));
            return false;
        }
    }
    return true;
}

void RuleActionRunner::applyMarks(Result& result, const ItemPtr& item, const ActionPlan& plan)
{
    // Saved before anything is filed, so that copies carry them.
    if (plan.MarkRead) {
        item->SetUnRead(false);
        fail(result, m_env.ActionSource);
    }
    if (plan.ImportanceGiven) {
        if (plan.Importance >= 0)
            item->SetImportance(plan.Importance);
        item->Save();  // an unknown code changes nothing, but the message is still saved
        fail(result, m_env.ActionSource);
    }
}

void RuleActionRunner::fileCopiesAndMove(Result& result, const ItemPtr& item, const QList<ActionRow>& rows,
                                         const QList<MAPIFolderPtr>& folders, const ActionPlan& plan)
{
    // Copies first, then the final move.
    const bool yield = m_env.YieldBetweenActions && result.ActionCount > 10;
    QSet<QString> handled;
    for (const ActionPlan::CopyStep& step : plan.Copies) {
        if (step.Repeat && handled.contains(rows[step.Row].Path))
            continue;  // filed once, by its first action
        if (copyInto(result, item, rows[step.Row], folders[step.Row], yield))
            handled.insert(rows[step.Row].Path);
    }
    if (plan.MoveRow < 0)
        return;
    const ActionRow& row = rows[plan.MoveRow];
    if (!result.AllFoldersDone) {
        // Something was not filed: the message stays where it is, and this folder gets a copy.
        copyInto(result, item, row, folders[plan.MoveRow], yield);
    } else if (ItemPtr moved = item->Move(folders[plan.MoveRow])) {
        result.FinalItem = moved;
        result.Moved = true;
        result.MovedTo = row.Path;
        log(m_env.ActionSource + QStringLiteral(": Successfully moved item to ") + row.Path, 0);
    } else {
        result.AllFoldersDone = false;
        result.Unfinished = true;
        result.Rules[row.Rule].Succeeded = false;
        fail(result, m_env.ActionSource, m_env.ActionSource + QStringLiteral(": Failed to move item to ") + row.Path);
    }
}

bool RuleActionRunner::copyInto(Result& result, const ItemPtr& item, const ActionRow& row,
                                const MAPIFolderPtr& folder, bool yield)
{
    const bool copied = CopyItem(item, folder) != nullptr;
    if (copied) {
        result.CopiedTo.append(row.Path);
        log(m_env.ActionSource + QStringLiteral(": Successfully copied item to ") + row.Path, 0);
    } else {
        result.AllFoldersDone = false;
        result.Unfinished = true;
        result.Rules[row.Rule].Succeeded = false;
        fail(result, m_env.ActionSource, m_env.ActionSource + QStringLiteral(": Failed to copy item to ") + row.Path);
    }
    if (yield)
        QCoreApplication::processEvents();
    return copied;
}

void RuleActionRunner::deleteOriginal(Result& result)
{
    log(m_env.ActionSource + QStringLiteral(": deleting original message"), 4);
    bool deleted = false;
    {
        Err::Attempt remove;  // the answer tells the outcome
        deleted = m_services->DeleteMessage(result.FinalItem);
    }
    if (deleted) {
        result.Deleted = true;
        result.FinalItem.reset();
        log(m_env.ActionSource + QStringLiteral(": Successfully deleted message"), 4);
    } else {
        result.Unfinished = true;
        result.Failures.append(m_env.ActionSource + QStringLiteral(": Failed to delete message"));
        log(m_env.ActionSource + QStringLiteral(": Failed to delete message"), 4);
    }
}

void RuleActionRunner::forward(Result& result, const ItemPtr& item, const QString& address)
{
    // A message that names one of the user's addresses in its forward marks has come back after
    // the user forwarded it: forwarded again, it would go round for ever.
    const QStringList own = m_services->OwnAddresses();
    QStringList marks;
    {
        Err::Attempt read;  // a message whose headers cannot be read carries no marks
        marks = ForwardMarks(QString::fromUtf8(item->InternetHeaders()));
    }
    for (const QString& mark : marks)
        if (own.contains(mark, Qt::CaseInsensitive)) {
            log(m_env.ForwardSource + QStringLiteral(": not forwarded to ") + address
                    + QStringLiteral(": the message was forwarded by %1 before (%2)").arg(mark, QLatin1String(kForwardMarkHeader)),
                0);
            return;
        }

    Err::Attempt attempt;
    ItemPtr fw = item->Forward();
    if (fw) {
        if (Outlook::RecipientsPtr recipients = fw->Recipients())
            recipients->Add(address);
        // Marked as sent by a program (RFC 3834), and with the address it goes out from.
        fw->SetInternetHeader(QStringLiteral("Auto-Submitted"), QStringLiteral("auto-generated"));
        if (!own.isEmpty())
            fw->SetInternetHeader(QLatin1String(kForwardMarkHeader), (marks + QStringList{own.first()}).join(QStringLiteral(", ")));
        if (attempt.Succeeded())
            fw->Send();
    }
    if (attempt.Failed() || !fw) {
        if (attempt.Succeeded())
            Err::Raise(Outlook::Error::OperationFailed, QStringLiteral("The message could not be forwarded"));
        fail(result, m_env.ForwardSource);
    }
}

ItemPtr RuleActionRunner::CopyItem(const ItemPtr& item, const MAPIFolderPtr& folder)
{
    Err::Attempt attempt;
    if (!item || !folder)
        return {};
    {
        Err::Attempt own;  // a parent that cannot be read does not stop the copy
        if (MAPIFolderPtr parent = item->Parent()) {
            if (parent->EntryID() == folder->EntryID())
                return {};
        }
    }
    if (m_env.DuplicateCheck && isDuplicate(item, folder))
        return {};

    // A copy this message left in the folder in a run that stopped before the message was moved
    // on or its record saved is its copy there: none is made twice.
    if (ItemPtr earlier = FindCopy(item->EntryID(), folder)) {
        attempt.Take();
        log(m_env.CopySource + QStringLiteral(": The folder holds the item's copy already: ") + folder->Name(), 0);
        return earlier;
    }

    // The copy is written into the folder in one go, with its marks, and the message itself is
    // not saved: its pending changes (the rules recorded on it) reach the store with its own
    // final save or move.
    ItemPtr placed = WriteCopy(item, folder, m_env.MarkCopiesCreated);
    if (!placed) {
        attempt.Take();
        placed = WriteCopy(item, folder, m_env.MarkCopiesCreated);  // a copy may fail once while the store is busy
    }
    if (placed && attempt.Succeeded()) {
        log(m_env.CopySource + QStringLiteral(": Successfully copied item to folder ") + folder->Name(), 0);
        return placed;
    }
    if (attempt.Succeeded())
        Err::Raise(Outlook::Error::OperationFailed, QStringLiteral("The copy could not be placed in the folder"));
    logError(m_env.CopySource + QStringLiteral(" (Copy to ") + folder->FolderPath() + QLatin1Char(')'));
    return {};
}

ItemPtr RuleActionRunner::WriteCopy(const ItemPtr& item, const MAPIFolderPtr& folder, bool markCreated)
{
    if (!item || !folder)
        return {};
    ItemPtr copy;
    Err::Record failure;
    {
        Err::Attempt write;
        const QString origin = item->EntryID();
        copy = item->PrepareCopy(folder);
        Outlook::UserPropertiesPtr props = copy ? copy->UserProperties() : nullptr;
        if (props && !origin.isEmpty()) {
            if (Outlook::UserPropertyPtr p = props->Add(QString::fromLatin1(kCopyOfProperty), Outlook::olText))
                p->SetValue(origin);
        }
        if (props && markCreated) {
            if (Outlook::UserPropertyPtr p = props->Add(QStringLiteral("RRCreated"), Outlook::olYesNo))
                p->SetValue(true);
        }
        if (copy && write.Succeeded())
            copy->Save();
        if (write.Failed() || !copy) {
            failure = write.Take();
            copy.reset();
        }
    }
    if (failure.number != 0)
        Err::Raise(failure);
    return copy;
}

ItemPtr RuleActionRunner::FindCopy(const QString& origin, const MAPIFolderPtr& folder)
{
    if (origin.isEmpty() || !folder)
        return {};
    Err::Attempt search;  // a folder that cannot be searched holds no copy
    const Outlook::ItemsPtr items = folder->Items();
    return items ? items->Find(QLatin1Char('[') + QLatin1String(kCopyOfProperty) + QStringLiteral("] = ")
                               + Outlook::QuoteFilterValue(origin))
                 : ItemPtr();
}

bool RuleActionRunner::isDuplicate(const ItemPtr& item, const MAPIFolderPtr& folder)
{
    auto read = [&](const ItemPtr& it, bool subject) { return m_services->ReadText(it, subject); };
    const QString body = read(item, false);
    const QString subject = read(item, true);
    if (Err::Failed())
        logError(QStringLiteral("copyItem (objProps call)"));
    log(QStringLiteral("Checking for duplicate item (") + subject + QLatin1Char(')'), 0);

    bool duplicate = false;
    {
        Err::Attempt search;  // a folder that cannot be searched holds no duplicate
        if (Outlook::ItemsPtr items = folder->Items()) {
            // The subject is quoted by the filter's own rule, so no subject can change the filter.
            for (ItemPtr found = items->Find(QStringLiteral("[Subject] = ") + Outlook::QuoteFilterValue(subject));
                 found && !duplicate; found = items->FindNext()) {
                duplicate = read(found, false) == body;
                search.Take();  // a message that cannot be read is no duplicate
            }
        }
    }
    if (duplicate)
        log(m_env.CopySource + QStringLiteral(": Duplicate item (") + subject + QStringLiteral(") not copied to folder ")
                + folder->Name(),
            0);
    return duplicate;
}
