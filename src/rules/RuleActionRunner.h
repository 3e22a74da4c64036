#pragma once
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

#include "core/modRuleRecords.h"
#include "platform/outlook/OutlookTypes.h"
#include "rules/ActionPlan.h"

class classRulesDatabase;
class clsFolderCache;
class clsLogFile;
class PMapiWrapper;

// The one routine that carries out the actions of the rules matched to a message. The engine's
// direct path and the pipeline's queue both call it, so a rule does the same wherever it runs.
//
// Whatever the rules' order, the actions run in one fixed order over all matched rules:
//   1. auto-replies (one that cannot be written stops the run: the message is left as it was),
//   2. mark read, then importance (the last code given wins), saved at once so copies carry them,
//   3. forwards (not for an action whose folder cannot be found; never of a message the user
//      forwarded before, see MailHeaders.h),
//   4. copies: every "copy to" folder, and every "move to" folder but the last,
//   5. the final move: the last "move to" folder whose folder was found,
//   6. delete, last, when a rule says so.
// A folder is filed into once however many actions name it. When any folder action fails (its
// folder cannot be found, a copy or the move fails), the message stays where it is: the final
// move is made as a copy, and nothing is deleted. A message whose actions name no folder is
// deleted only when a rule says delete. With more than one action, a delete never takes the
// message out of a folder an action filed it into.
//
//   RuleActionRunner runner(settings, std::make_unique<MyServices>(engine.ostFolderCache()));
//   RuleActionResult r = runner.RunRules(item, {12, 7}, *gEngine->RulesDatabase());
//   if (r.FinalItem) ... // the message where it ended (moved, or where it was); null when deleted
// The calls the runner makes into the program. The base members find folders through the folder
// cache they are handed (not owned; null, or one released meanwhile, finds none), delete and read
// texts through a MAPI helper of their own and send auto-replies through ActionHooks; a caller
// overrides what its path does differently.
class RuleActionServices
{
public:
    explicit RuleActionServices(clsFolderCache* folders);
    virtual ~RuleActionServices();

    // The folder of a path or a bare folder name; null when there is none.
    virtual Outlook::MAPIFolderPtr FindFolder(const QString& path);
    // Asked when a rule's folder cannot be found (may ask the user and mend the rule); null keeps
    // the folder missing.
    virtual Outlook::MAPIFolderPtr ResolveMissingFolder(int32_t /*ruleID*/, const QString& /*path*/) { return {}; }
    // Called once for every rule whose folders were all found (or that names none), after the
    // marks and before anything is filed, so that copies carry what it records.
    virtual void RecordRule(const Outlook::ItemPtr& /*item*/, int32_t /*ruleID*/) {}
    // Called once the marks, copies and moves are done and before a rule's delete, with the message
    // where it is now (null when it could not be kept track of), so that it can still be read.
    // Rules without actions come here at once. It handles its own failures.
    virtual void ActionsFiled(const Outlook::ItemPtr& /*item*/) {}
    // Deletes the message for good; true when it is gone.
    virtual bool DeleteMessage(const Outlook::ItemPtr& item);
    // Sends the auto-reply of a template to the message's sender; false, with the current error
    // set, when the reply could not be written (see ActionHooks).
    virtual bool SendAutoreply(const Outlook::ItemPtr& item, int32_t templateID);
    // The subject (subject true) or plain body of a message, for the duplicate check; sets the
    // current error when it cannot be read.
    virtual QString ReadText(const Outlook::ItemPtr& item, bool subject);
    // The user's own addresses, the one mail goes out from first; none when they cannot be read.
    QStringList OwnAddresses();

private:
    QPointer<clsFolderCache> m_folders;
    std::unique_ptr<PMapiWrapper> m_mapi;
};

class RuleActionRunner
{
public:
    // How the caller's path differs.
    struct Settings
    {
        // Sources of the log lines: "<ActionSource>: Successfully moved item to ..." and
        // "<CopySource>: Successfully copied item to folder ...".
        QString ActionSource = QStringLiteral("Ostrel->ApplyAction");
        QString CopySource = QStringLiteral("Ostrel->copyItem");
        QString ForwardSource = QStringLiteral("Ostrel->ForwardMessage");
        // The log the lines go to; null: the program's log (gLog).
        clsLogFile* Log = nullptr;
        // Refuse a copy into a folder that already holds a message with the same subject and
        // body.
        bool DuplicateCheck = false;
        // Mark every copy with the yes/no user property "RRCreated", so that it is not matched
        // again.
        bool MarkCopiesCreated = true;
        // With more than 10 actions, let pending events run between folder actions.
        bool YieldBetweenActions = false;
    };

    using RuleActionSet = ::RuleActionSet;

    // What happened to one rule.
    struct RuleOutcome
    {
        int32_t RuleID = 0;
        int32_t ActionCount = 0;
        bool FoldersFound = true;  // every target folder of the rule was found (RecordRule ran)
        bool Succeeded = true;     // and every folder action of the rule was carried out
    };

    struct Result
    {
        // The message after the actions: the moved message, the message where it was, or null
        // when it was deleted.
        Outlook::ItemPtr FinalItem;
        int32_t ActionCount = 0;     // action rows of all rules
        bool AllFoldersDone = true;  // no folder missing, no copy or move failed
        bool Unfinished = false;     // a copy, move or delete was tried and failed (a full disk, say)
        // Why an auto-reply could not be written (the store refused it): nothing else was done, so
        // that the message is answered and filed when next looked at. Empty otherwise.
        QString ReplyNotWritten;
        bool Moved = false;
        QString MovedTo;             // FolderPath of the final move
        QStringList CopiedTo;        // FolderPath of every folder that received a copy
        bool Deleted = false;
        QList<RuleOutcome> Rules;    // in the order the rules were given
        QStringList Failures;        // one text per failure, as logged
        QString FirstError;          // the description of the first error a failed action raised
    };

    // Runs with the caller's settings and services; null services: the base ones without a folder
    // cache.
    RuleActionRunner();
    explicit RuleActionRunner(Settings settings, std::unique_ptr<RuleActionServices> services = nullptr);
    ~RuleActionRunner();

    const Settings& settings() const { return m_env; }

    // Reads each rule's action rows from the database (in the order given) and runs them.
    // Identifiers below 1 are passed over.
    Result RunRules(const Outlook::ItemPtr& item, const QList<int32_t>& ruleIDs, classRulesDatabase& db);
    // Runs action rows already read: looks their folders up, plans (PlanActions) and carries the
    // plan out.
    Result Run(const Outlook::ItemPtr& item, const QList<RuleActionSet>& rules);

    // The text user property every copy carries: the EntryID of the message it was copied from.
    static constexpr const char* kCopyOfProperty = Outlook::kCopyOfProperty;
    // A copy of item written into folder in one transaction, carrying the item's EntryID in
    // kCopyOfProperty (and the yes/no property "RRCreated" when markCreated); the item itself is
    // not saved. Null, with the current error set, when it could not be written.
    static Outlook::ItemPtr WriteCopy(const Outlook::ItemPtr& item, const Outlook::MAPIFolderPtr& folder,
                                      bool markCreated = false);
    // The copy that folder holds of the message of that EntryID (one a run cut short left there),
    // or null.
    static Outlook::ItemPtr FindCopy(const QString& origin, const Outlook::MAPIFolderPtr& folder);

    // The copy of item placed in folder, or null: no copy into the item's own folder, none when
    // the duplicate check refuses it. A copy of the message already in the folder (one a run cut
    // short left there) is returned instead of a new one. The message itself is not saved. Logs
    // under the environment's CopySource.
    Outlook::ItemPtr CopyItem(const Outlook::ItemPtr& item, const Outlook::MAPIFolderPtr& folder);

    // The Outlook importance of an importance code: "H"/"h" 2, "N"/"n" 1, "L"/"l" 0, else -1.
    static int32_t ImportanceFromCode(const QString& code);


private:
    clsLogFile* logFile() const;
    void log(const QString& text, int16_t level) const;
    // Logs the pending error under source and clears it.
    void logError(const QString& source) const;
    // Logs the pending error under source (when one is pending) and then line, and records both.
    void fail(Result& result, const QString& source, const QString& line = {});
    // Looks up the folder of every row that names one, in row order; logs each missing one.
    QList<Outlook::MAPIFolderPtr> lookUpFolders(Result& result, const QList<RuleActionSet>& rules,
                                                QList<ActionRow>& rows);
    void carryOut(Result& result, const Outlook::ItemPtr& item, const QList<RuleActionSet>& rules,
                  const QList<ActionRow>& rows, const QList<Outlook::MAPIFolderPtr>& folders, const ActionPlan& plan);
    // The plan's steps, in the order carryOut takes them (see the class comment). False when an
    // auto-reply could not be written: nothing else is done then.
    bool sendAutoReplies(Result& result, const Outlook::ItemPtr& item, const QStringList& templates);
    void applyMarks(Result& result, const Outlook::ItemPtr& item, const ActionPlan& plan);
    void fileCopiesAndMove(Result& result, const Outlook::ItemPtr& item, const QList<ActionRow>& rows,
                           const QList<Outlook::MAPIFolderPtr>& folders, const ActionPlan& plan);
    // A copy into the row's folder, recorded in the result; true when it was placed.
    bool copyInto(Result& result, const Outlook::ItemPtr& item, const ActionRow& row,
                  const Outlook::MAPIFolderPtr& folder, bool yield);
    void deleteOriginal(Result& result);
    void forward(Result& result, const Outlook::ItemPtr& item, const QString& address);
    bool isDuplicate(const Outlook::ItemPtr& item, const Outlook::MAPIFolderPtr& folder);

    Settings m_env;
    std::unique_ptr<RuleActionServices> m_services;
};
