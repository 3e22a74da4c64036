// Many new rules at once: the conversion of old rule files stores thousands in one go.
#include "store/classRulesDatabase.h"

#include <QHash>
#include <QStringList>

#include "core/ErrorTrap.h"
#include "platform/err/Err.h"

namespace {

// Texts compare as the tables compare them (without regard to case), and a missing text equals
// the empty one.
QString Folded(const QString& text) { return text.toCaseFolded(); }

QString RuleKey(const QString& from, const QString& to, const QString& subject, const QString& body, bool incoming,
                bool stop)
{
    return QStringList{Folded(from), Folded(to), Folded(subject), Folded(body), QString::number(incoming),
                       QString::number(stop)}
        .join(QChar(0));
}

// Builds the key of the action in slot i, which the caller must have checked with HasSlot. Delete
// is one value for the whole rule, so it enters the key of every slot unchanged.
QString ActionKey(const RULEACTIONS& a, int i)
{
    return QStringList{Folded(a.TargetFolder[i]), Folded(a.AutoReply[i]), Folded(a.ChangeImportanceTo[i]),
                       Folded(a.ForwardTo[i]), QString::number(a.Copy[i]), QString::number(a.MarkAsRead[i]),
                       QString::number(a.Delete)}
        .join(QChar(0));
}

}  // namespace

// Returns -1 when the count could not be read, so that 0 always means an empty table.
int32_t classRulesDatabase::RuleCount()
{
    Err::Attempt guard;
    Jet::RecordsetPtr rs = GetRS(QStringLiteral("SELECT COUNT(*) FROM Rules;"));
    const int32_t count = rs && !rs->Eof() && guard.Succeeded() ? rs->Value(0).toInt() : -1;
    if (rs)
        rs->Close();
    // Asked again after Close, because a failure while closing also makes the count invalid.
    return guard.Succeeded() ? count : -1;
}

// Stores the batch in one outer transaction with a nested one per rule, so a bad rule is undone
// alone and the rest go on. True means the batch was committed, even if some rules failed: their
// zero-based positions are appended to failed and their ID is -1. False means nothing was stored,
// so the identifiers written into rules count only after true.
bool classRulesDatabase::AddNewRules(QList<RULE>& rules, QList<int>* failed,
                                     const std::function<void(int done, int total)>& progress)
{
    Err::Attempt guard;  // starts clean, passes none of its failures on
    const QString source = QStringLiteral("RulesDatabase->AddNewRules");
    if (!m_open)
        ReopenDatabase();
    if (!m_open)
        return false;

    // The rules stored already, by what makes two rules equal; a key met twice names no one rule,
    // as AddUpdateRule's look-up then finds none.
    QHash<QString, int32_t> ruleByKey;
    if (Jet::RecordsetPtr rs = GetRS(QStringLiteral(
            "SELECT ID, FromEmail, ToEmail, SubjectContains, BodyContains, IncomingRule, StopProcessing FROM Rules;"))) {
        for (; !rs->Eof(); rs->MoveNext()) {
            const QString key = RuleKey(rs->Value(1).toString(), rs->Value(2).toString(), rs->Value(3).toString(),
                                        rs->Value(4).toString(), rs->Value(5).toBool(), rs->Value(6).toBool());
            // The 0 is the same value the look-up below gives for an unknown key, so an ambiguous
            // key leads to an insert as well.
            ruleByKey.insert(key, ruleByKey.contains(key) ? 0 : rs->Value(0).toInt());
        }
        rs->Close();
    }
    // The actions of the rules this call stored, by rule and action key.
    QHash<int32_t, QHash<QString, int32_t>> actionsOfNew;
    // A failed read has to end the call here: with an incomplete ruleByKey, rules already stored
    // would be inserted a second time.
    if (LogPendingError(source) || !m_connection->BeginTrans()) {
        LogPendingError(source);
        return false;
    }

    const QString insertRule = QStringLiteral(
        "INSERT INTO Rules (GroupID, FromEmail, ToEmail, SubjectContains, BodyContains, RuleName, Priority, "
        "IncomingRule, StopProcessing, Enabled) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?);");
    const QString insertAction = QStringLiteral(
        "INSERT INTO RuleActions (RuleID, Copy, TargetFolder, [Delete], MarkAsRead, ChangeImportanceTo, ForwardTo, "
        "AutoReply) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    const int total = int(rules.size());
    for (int n = 0; n < total; ++n) {
        // With 1200 rules this reports 0, 500 and 1000; the call after the loop adds 1200.
        if (progress && n % 500 == 0)
            progress(n, total);
        RULE& rule = rules[n];
        rule.fromEmail = rule.fromEmail.toLower();
        rule.toEmail = rule.toEmail.toLower();
        const QString key = RuleKey(rule.fromEmail, rule.toEmail, rule.SubjectContains, rule.BodyContains,
                                    rule.IncomingRule, rule.StopProcessing);
        Err::Attempt row;
        // The result is kept in begun because the rollback below may only undo a transaction that
        // was really started.
        const bool begun = m_connection->BeginTrans();  // a savepoint: the rule is stored whole or not at all
        bool ok = begun;
        const int32_t existing = ruleByKey.value(key, 0);
        const bool isNew = existing < 1;
        if (!isNew) {
            rule.ID = existing;
        } else if (ok) {
            ok = RunCommand(insertRule, {rule.GroupID, rule.fromEmail, rule.toEmail, rule.SubjectContains,
                                         rule.BodyContains, rule.name, rule.Priority, rule.IncomingRule,
                                         rule.StopProcessing, rule.enabled})
                 == 1;
            // The identity has to be read before any action is inserted, since each insert
            // replaces it.
            rule.ID = ok ? int32_t(m_connection->LastIdentity()) : -1;
            ok = ok && rule.ID >= 1;
            // Priority 0 stands for none chosen, and the rule then takes its own identifier, for
            // example 42 for rule 42. That needs a second statement, as the identifier exists only
            // after the insert.
            if (ok && rule.Priority == 0) {
                rule.Priority = rule.ID;
                ok = RunCommand(QStringLiteral("UPDATE Rules SET Priority=? WHERE ID=?"), {rule.Priority, rule.ID}) == 1;
            }
        }
        // A rule stored before this call is given its new actions through the one-rule road.
        const bool storedBefore = !isNew && !actionsOfNew.contains(rule.ID);
        // A working copy: it goes back into actionsOfNew only after the commit, so a rule that is
        // rolled back leaves no identifiers of vanished rows behind.
        QHash<QString, int32_t> actions = actionsOfNew.value(rule.ID);
        RULEACTIONS& a = rule.action;
        for (int i = 0; ok && i < a.ActionCount; ++i) {
            // Also checked for rules stored before, which is why the loop runs for them although
            // it inserts nothing.
            if (!a.HasSlot(i)) {
                ok = false;
                break;
            }
            if (storedBefore)
                continue;
            const QString actionKey = ActionKey(a, i);
            // An equal action, from this rule or an equal one earlier in the batch, is not stored
            // twice. If the first has the folder "Work" and the second "work", both get the same
            // identifier.
            if (actions.contains(actionKey)) {
                a.ID[i] = actions.value(actionKey);
                continue;
            }
            ok = RunCommand(insertAction, {rule.ID, a.Copy[i], a.TargetFolder[i], a.Delete, a.MarkAsRead[i],
                                           a.ChangeImportanceTo[i], a.ForwardTo[i], a.AutoReply[i]})
                 == 1;
            a.ID[i] = ok ? int32_t(m_connection->LastIdentity()) : -1;
            actions.insert(actionKey, a.ID[i]);
        }
        if (ok && storedBefore) {
            // The one-rule call works on a copy, so what it changes there does not reach the
            // caller's list.
            RULE again = rule;
            ok = AddUpdateRule(again);
        }
        ok = ok && row.Succeeded();
        if (ok) {
            ok = m_connection->CommitTrans();
        }
        if (ok) {
            // The maps learn of the rule only now, so a later equal rule finds it and adds just
            // its new actions.
            if (isNew)
                ruleByKey.insert(key, rule.ID);
            if (!storedBefore)
                actionsOfNew.insert(rule.ID, actions);
        } else {
            LogPendingError(source);
            {
                Err::Attempt rollback;  // the row's failure is the one that counts
                // Without the inner transaction this would act on the outer one, which holds all
                // rules stored so far.
                if (begun)
                    m_connection->RollbackTrans();
            }
            LogLine(source + QStringLiteral(": rule ") + QString::number(n + 1) + QStringLiteral(" of ")
                        + QString::number(total) + QStringLiteral(" not stored"),
                    0);
            rule.ID = -1;
            if (failed)
                failed->append(n);
        }
    }
    if (progress)
        progress(total, total);
    if (!m_connection->CommitTrans()) {
        LogPendingError(source);
        Err::Attempt rollback;
        m_connection->RollbackTrans();
        return false;
    }
    return true;
}
