// The direct path's actions: what happens to a message once rules have matched it.
#include "core/clsLogFile.h"
#include "actions/RuleActionRunner.h"
#include "engine/classOstrel.h"
#include "platform/err/Err.h"
#include "platform/mapi/PMapiWrapper.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/MAPIFolder.h"
#include "store/clsFolderCache.h"
#include "store/modStoreGlobals.h"
#include "store/classRulesDatabase.h"

// Carries out what matched rules ask for on one message, and moves or deletes a message on
// request. ApplyActions collects the actions of every valid rule ID from the rules database, then
// hands them to RuleActionRunner in a single run, which deletes and reads text through a service
// object backed by the engine's MAPI helper. Its result is the runner's AllFoldersDone, or false
// when there was nothing to run. MoveItem and CDODelete write a failure to the log and return
// false.
bool classOstrel::ApplyActions(const Outlook::ItemPtr& item, const QList<int32_t>& ruleIDs)
{
    // The first ID decides for the whole list: {0, 7} ends here, while {7, 0, 9} goes on and the
    // loop skips the 0.
    if (ruleIDs.isEmpty() || ruleIDs.first() < 1)
        return false;

    QList<RuleActionRunner::RuleActionSet> rules;
    int32_t count = 0;
    // The first failure to read actions, written once the actions have run.
    Err::Record readFailure;
    for (int32_t id : ruleIDs) {
        if (id < 1)
            continue;
        RuleActionRunner::RuleActionSet set;
        set.RuleID = id;
        Err::Attempt read;
        set.Actions = m_rulesDatabase->GetRuleActions(id);
        const Err::Record failure = read.Take();
        // Later failures do not replace the first. The rule still joins the list with whatever
        // actions came back, so one unreadable rule does not hold up the others.
        if (failure.number != 0 && readFailure.number == 0)
            readFailure = failure;
        // A negative count adds nothing: 2, -1 and 3 give 5, not 4.
        count += std::max<int32_t>(0, set.Actions.ActionCount);
        rules.append(set);
    }
    logLine(QStringLiteral("Ostrel->ApplyAction: ") + QString::number(count) + QStringLiteral(" actions apply"), 4);

    bool result = false;
    if (count >= 1) {
        // The direct path deletes and reads through the engine's own MAPI helper.
        class DirectServices : public RuleActionServices
        {
        public:
            explicit DirectServices(classOstrel& engine) : m_engine(engine) {}
            bool DeleteMessage(const Outlook::ItemPtr& message) override { return m_engine.CDODelete(message); }
            QString ReadText(const Outlook::ItemPtr& message, bool subject) override
            {
                return subject ? m_engine.mapi().GetOneProp(message, MapiTag::PR_SUBJECT).toString()
                               : m_engine.mapi().GetOnePropString(message, MapiTag::PR_BODY);
            }

        private:
            classOstrel& m_engine;
        };
        RuleActionRunner::Settings settings;
        settings.Log = m_log;
        settings.DuplicateCheck = !m_skipDuplicateCheck;
        settings.MarkCopiesCreated = true;
        settings.YieldBetweenActions = true;
        RuleActionRunner runner(settings, std::make_unique<DirectServices>(*this));
        result = runner.Run(item, rules).AllFoldersDone;
    }
    if (readFailure.number != 0) {
        // Raised again so that logError has an error to describe; the result of the run stays as
        // it was.
        Err::Raise(readFailure);
        logError(QStringLiteral("Ostrel->ApplyActions"));
    } else {
        logLine(QStringLiteral("Ostrel->ApplyActions: Finished processing actions"), 4);
    }
    return result;
}

bool classOstrel::MoveItem(const Outlook::ItemPtr& item, const QString& path)
{
    Outlook::MAPIFolderPtr folder = gFolderCache ? gFolderCache->FindFolder(path) : Outlook::MAPIFolderPtr();
    Err::Attempt move;
    if (!folder) {
        logLine(QStringLiteral("Ostrel->MoveItem: could not locate folder ") + path, 0);
        return false;
    }
    if (item && item->Move(folder))
        return true;
    // A null item, or a move that yields nothing without raising an error, gets an error here so
    // that the log line has a cause.
    if (move.Succeeded())
        Err::Raise(Outlook::Error::OperationFailed, QStringLiteral("The message could not be moved"));
    logError(QStringLiteral("Ostrel->MoveItem"));
    return false;
}

bool classOstrel::CDODelete(const Outlook::ItemPtr& MSG, bool /*CDOAlternative*/)
{
    logLine(QStringLiteral("Ostrel->CDODelete: Call DeleteMessage"), 4);
    Err::Attempt del;
    QString answer = MSG ? mapi().DeleteMAPIMessage(MSG, MSG->Parent()) : QString();
    // The error's description takes the place of the answer, so the failure line below says why. A
    // null message leaves the answer empty and also ends in false.
    if (del.Failed())
        answer = del.Take().description;
    if (answer == QLatin1String("SUCCESS")) {
        logLine(QStringLiteral("Ostrel->DeleteMessage: success"), 4);
        return true;
    }
    logLine(QStringLiteral("Ostrel->DeleteMessage: failed - ") + answer, 0);
    return false;
}
