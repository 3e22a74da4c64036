// Rule storage: RULE and RULEACTIONS records to and from the tables Rules and RuleActions.
#include "store/classRulesDatabase.h"

#include <QStringList>

#include "core/ErrorTrap.h"
#include "platform/err/Err.h"
#include "platform/win/Modal.h"

namespace {

// "Column=?" with the text added to the values, or "(Column='' OR Column IS NULL)" for the empty
// text.
QString TextCondition(const QString& column, const QString& value, QVariantList& values)
{
    // Jet::Recordset may hold either '' or Null for an empty text, and "=''" alone does not match
    // Null. This branch adds no value, so the number of values can be smaller than the number of
    // conditions.
    if (value.isEmpty())
        return QLatin1Char('(') + column + QStringLiteral("='' OR ") + column + QStringLiteral(" IS NULL)");
    values.append(value);
    return column + QStringLiteral("=?");
}

// "?, ?, ?" for a list of n values.
QString Placeholders(qsizetype n)
{
    // With n = 0 the result is empty and "IN ()" would follow, so callers make sure that the list
    // has an element.
    QStringList marks;
    for (qsizetype i = 0; i < n; ++i)
        marks.append(QStringLiteral("?"));
    return marks.join(QStringLiteral(", "));
}

// Field readers that leave the target as it was when the field is missing or Null. Only a
// failure of the read itself counts.
bool ReadField(const Jet::Recordset* rs, const QString& name, QVariant* value)
{
    // A missing column is answered here without a read, so it raises no error that would end up in
    // the log.
    if (!rs || !rs->HasField(name))
        return false;
    // The value may be overwritten even when the answer is false. The readers below therefore pass
    // a local variant and copy it to the target on success.
    Err::Attempt read;
    *value = rs->Value(name);
    return read.Succeeded() && !value->isNull();
}

void ReadText(const Jet::Recordset* rs, const QString& name, QString& target)
{
    QVariant v;
    if (ReadField(rs, name, &v))
        target = v.toString();
}

void ReadInt(const Jet::Recordset* rs, const QString& name, int32_t& target)
{
    QVariant v;
    bool ok = false;
    // ok stays false when there was nothing to read and also when the value does not convert to a
    // number, so in both cases the target keeps its old content.
    const int32_t n = ReadField(rs, name, &v) ? v.toInt(&ok) : 0;
    if (ok)
        target = n;
}

void ReadBool(const Jet::Recordset* rs, const QString& name, bool& target)
{
    QVariant v;
    if (ReadField(rs, name, &v))
        target = v.toBool();
}

}  // namespace

// Stores the rule first and its action slots second, because the slots need the rule's ID. An ID
// of 1 or more selects an update; otherwise an equal stored rule is looked up before an insert.
// The IDs found or created are written back into the caller's record, so a second call with the
// same record updates.
bool classRulesDatabase::AddUpdateRule(RULE& theRule)
{
    Err::Attempt guard;  // starts clean, passes none of its failures on
    const QString source = QStringLiteral("RulesDatabase->AddUpdateRule");
    theRule.fromEmail = theRule.fromEmail.toLower();
    theRule.toEmail = theRule.toEmail.toLower();
    LogLine(QStringLiteral("RulesDatabase->AddUpdateRule: Subject=") + theRule.SubjectContains, 5);
    LogLine(QStringLiteral("RulesDatabase->AddUpdateRule: Body=") + theRule.BodyContains, 5);

    bool stored = false;
    if (theRule.ID >= 1) {
        const QString sql = QStringLiteral(
            "UPDATE Rules SET FromEmail=?, ToEmail=?, SubjectContains=?, BodyContains=?, Priority=?, RuleName=?, "
            "StopProcessing=?, IncomingRule=?,GroupID=?,Enabled=? WHERE ID=?;");
        // The order follows the question marks of the statement, with the ID last for the WHERE
        // clause. A new column has to be added at the same place in both.
        const QVariantList values = {theRule.fromEmail,    theRule.toEmail,      theRule.SubjectContains,
                                     theRule.BodyContains, theRule.Priority,     theRule.name,
                                     theRule.StopProcessing, theRule.IncomingRule, theRule.GroupID,
                                     theRule.enabled,      theRule.ID};
        LogLine(QStringLiteral("RulesDatabase->AddUpdateRule: ") + Jet::StatementText(sql, values), 4);
        // A rule that is no longer stored is not brought back through its actions.
        stored = RunCommand(sql, values) >= 1;
    } else {
        // A new rule is compared by its conditions, direction and stop flag. Name, priority, group
        // and enabled state do not take part, and a stored rule that matches keeps its own values
        // for them.
        QVariantList values;
        QStringList conditions;
        conditions << TextCondition(QStringLiteral("FromEmail"), theRule.fromEmail, values)
                   << TextCondition(QStringLiteral("ToEmail"), theRule.toEmail, values)
                   << TextCondition(QStringLiteral("SubjectContains"), theRule.SubjectContains, values)
                   << TextCondition(QStringLiteral("BodyContains"), theRule.BodyContains, values)
                   << QStringLiteral("IncomingRule=?") << QStringLiteral("StopProcessing=?");
        // These two come after the texts because their conditions stand last in the list.
        values << theRule.IncomingRule << theRule.StopProcessing;
        if (Jet::RecordsetPtr rs = GetRS(QStringLiteral("SELECT ID FROM Rules WHERE ")
                                             + conditions.join(QStringLiteral(" AND ")) + QLatin1Char(';'),
                                         values)) {
            // Exactly one match is taken over. With two or more there is no telling which one is
            // meant, so the ID stays below 1 and the rule is inserted.
            if (rs->RecordCount() == 1)
                ReadInt(rs.get(), QStringLiteral("ID"), theRule.ID);
            rs->Close();
        }
        // A failed look-up is logged here and then treated like one without a match: the insert is
        // still tried.
        LogPendingError(source);

        if (theRule.ID < 1) {
            const QString sql =
                QStringLiteral("INSERT INTO Rules (GroupID, FromEmail, ToEmail, SubjectContains, BodyContains, "
                               "RuleName, Priority, IncomingRule, StopProcessing, Enabled) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?);");
            if (RunCommand(sql, {theRule.GroupID, theRule.fromEmail, theRule.toEmail, theRule.SubjectContains,
                                 theRule.BodyContains, theRule.name, theRule.Priority, theRule.IncomingRule,
                                 theRule.StopProcessing, theRule.enabled})
                == 1) {
                // This has to follow the insert directly, since another insert in between would
                // change the identity that is returned.
                theRule.ID = GetLastID();
                // Priority 0 stands for "not chosen" and is replaced by the new ID, which is not
                // known until the insert is done; hence the second statement. A rule that gets ID
                // 12 also gets priority 12.
                if (theRule.ID >= 1 && theRule.Priority == 0) {
                    theRule.Priority = theRule.ID;
                    RunCommand(QStringLiteral("UPDATE Rules SET Priority=? WHERE ID=?"), {theRule.Priority, theRule.ID});
                }
            }
        }
        // True for a matched rule as well as for an inserted one. GetLastID answers 0 or -1 when
        // it has no identity, and both count as not stored.
        stored = theRule.ID >= 1;
    }
    LogPendingError(source);

    // This can only be the update branch, because the other one sets stored whenever the ID is 1
    // or more.
    if (!stored && theRule.ID >= 1) {
        // The rule was deleted meanwhile (the update comes from a window or from background work
        // that still held it): nothing to tell the user, the log says it.
        LogLine(QStringLiteral("RulesDatabase->AddUpdateRule: rule ") + QString::number(theRule.ID)
                    + QStringLiteral(" is not stored; nothing was updated"),
                0);
        return false;
    }
    // What is left is a new rule that could be neither matched nor inserted.
    if (!stored) {
        MsgBox(QStringLiteral("Failed to create/update rule."), vbOKOnly | vbExclamation, QStringLiteral("Critical Error"));
        return false;
    }

    // A reference, so that the row IDs assigned below reach the caller's record.
    RULEACTIONS& a = theRule.action;
    bool actionsStored = true;  // an action the database refuses leaves the rule not (wholly) stored
    for (int32_t i = 0; i < a.ActionCount; ++i) {
        Err::Attempt slot;  // each slot starts clean
        // ActionCount is a plain number and can exceed the arrays. Such an index is logged, and
        // the loop goes on without touching them.
        if (!a.HasSlot(i)) {
            Err::Raise(Err::SubscriptOutOfRange, {}, source);
            LogPendingError(source);
            continue;
        }
        // A slot without an ID may already have its row, for instance when the rule was matched to
        // a stored one. Looking it up avoids a second row with the same content; two identical new
        // slots of one rule likewise end up sharing a row.
        if (a.ID[i] <= 0) {
            Err::Attempt lookup;  // a look-up that fails finds no stored row
            QVariantList values;
            QStringList conditions;
            conditions << TextCondition(QStringLiteral("TargetFolder"), a.TargetFolder[i], values)
                       << TextCondition(QStringLiteral("AutoReply"), a.AutoReply[i], values)
                       << TextCondition(QStringLiteral("ChangeImportanceTo"), a.ChangeImportanceTo[i], values)
                       << TextCondition(QStringLiteral("ForwardTo"), a.ForwardTo[i], values)
                       << QStringLiteral("Copy=?") << QStringLiteral("MarkAsRead=?") << QStringLiteral("[Delete]=?")
                       << QStringLiteral("RuleID=?");
            // Delete belongs to the whole record, not to a slot, so the same value is compared and
            // written for each row.
            values << a.Copy[i] << a.MarkAsRead[i] << a.Delete << theRule.ID;
            if (Jet::RecordsetPtr rs = GetRS(QStringLiteral("SELECT ID FROM RuleActions WHERE ")
                                                 + conditions.join(QStringLiteral(" AND ")) + QStringLiteral(" ORDER BY ID;"),
                                             values)) {
                // Of several equal rows the one with the lowest ID is taken, thanks to the ORDER
                // BY.
                if (rs->RecordCount() > 0)
                    ReadInt(rs.get(), QStringLiteral("ID"), a.ID[i]);
                rs->Close();
            }
        }

        // Reached with an ID the caller brought along or one the look-up has just found. No row
        // changed means that the action row is gone, and the result becomes false.
        if (a.ID[i] >= 1) {
            if (RunCommand(QStringLiteral("UPDATE RuleActions SET Copy=?, TargetFolder=?, [Delete]=?, MarkAsRead=?, "
                                          "ChangeImportanceTo=?, ForwardTo=?, AutoReply=? WHERE id=?;"),
                           {a.Copy[i], a.TargetFolder[i], a.Delete, a.MarkAsRead[i], a.ChangeImportanceTo[i],
                            a.ForwardTo[i], a.AutoReply[i], a.ID[i]})
                < 1)
                actionsStored = false;
            LogPendingError(source);
        } else {
            const QString sql = QStringLiteral("INSERT INTO RuleActions (RuleID, Copy, TargetFolder, [Delete], "
                                               "MarkAsRead, ChangeImportanceTo, ForwardTo, AutoReply) "
                                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
            // The new ID is kept in the slot, so that the next store updates this row instead of
            // adding another.
            if (RunCommand(sql, {theRule.ID, a.Copy[i], a.TargetFolder[i], a.Delete, a.MarkAsRead[i],
                                 a.ChangeImportanceTo[i], a.ForwardTo[i], a.AutoReply[i]})
                == 1)
                a.ID[i] = GetLastID();
            else
                actionsStored = false;
            LogPendingError(source);
        }
    }
    return actionsStored;
}

// GetRule answers ID 0 for a missing rule and for a database that can't be read, so both end here
// with false. The number of deleted action rows is not looked at because a rule may have none.
bool classRulesDatabase::DeleteRule(int32_t RuleID)
{
    if (GetRule(RuleID).ID < 1)
        return false;
    RunCommand(QStringLiteral("DELETE FROM RuleActions WHERE RuleID=?"), {RuleID});
    return RunCommand(QStringLiteral("DELETE FROM Rules WHERE ID=?"), {RuleID}) >= 1;
}

RULE classRulesDatabase::GetRule(int32_t RuleID)
{
    Jet::RecordsetPtr rs = GetRS(QStringLiteral("SELECT * FROM Rules WHERE ID=?"), {RuleID});
    // No record set gives a rule with all fields zero, while a set without a row gives the empty
    // rule with its defaults. The ID is 0 in both.
    RULE rule = ReadRuleFromCurrentRecord(rs.get());
    if (rs)
        rs->Close();
    return rule;
}

RULE classRulesDatabase::ReadRuleFromCurrentRecord(Jet::Recordset* rs)
{
    if (rs && rs->Eof())
        return NewEmptyRule();
    Err::Attempt guard;  // starts clean, passes none of its failures on

    RULE rule;  // every field zero, false or empty
    if (rs) {
        // A join of Rules and RuleActions has two ID columns, which then carry their table's name.
        // A plain SELECT on Rules has just "ID".
        if (rs->HasField(QStringLiteral("ID")))
            ReadInt(rs, QStringLiteral("ID"), rule.ID);
        else
            ReadInt(rs, QStringLiteral("Rules.ID"), rule.ID);
        ReadText(rs, QStringLiteral("RuleName"), rule.name);
        ReadText(rs, QStringLiteral("FromEmail"), rule.fromEmail);
        ReadText(rs, QStringLiteral("ToEmail"), rule.toEmail);
        ReadText(rs, QStringLiteral("SubjectContains"), rule.SubjectContains);
        ReadText(rs, QStringLiteral("BodyContains"), rule.BodyContains);
        ReadBool(rs, QStringLiteral("StopProcessing"), rule.StopProcessing);
        ReadBool(rs, QStringLiteral("IncomingRule"), rule.IncomingRule);
        ReadInt(rs, QStringLiteral("Priority"), rule.Priority);
        ReadInt(rs, QStringLiteral("GroupID"), rule.GroupID);
        ReadBool(rs, QStringLiteral("Enabled"), rule.enabled);
    }

    if (rs && rs->HasField(QStringLiteral("TargetFolder"))) {
        // A row of Rules joined with RuleActions: that row's one action.
        RULEACTIONS& a = rule.action;
        a = RULEACTIONS();
        a.ActionCount = 1;
        ReadInt(rs, QStringLiteral("RuleActions.ID"), a.ID[0]);
        ReadText(rs, QStringLiteral("TargetFolder"), a.TargetFolder[0]);
        ReadBool(rs, QStringLiteral("Copy"), a.Copy[0]);
        ReadBool(rs, QStringLiteral("MarkAsRead"), a.MarkAsRead[0]);
        ReadText(rs, QStringLiteral("ChangeImportanceTo"), a.ChangeImportanceTo[0]);
        ReadText(rs, QStringLiteral("ForwardTo"), a.ForwardTo[0]);
        ReadText(rs, QStringLiteral("AutoReply"), a.AutoReply[0]);
        ReadBool(rs, QStringLiteral("Delete"), a.Delete);
    } else {
        // A row of Rules alone says nothing about actions, so they take queries of their own for
        // each rule read this way.
        rule.action = GetRuleActions(rule.ID);
    }
    LogPendingError(QStringLiteral("RulesDatabase->ReadRuleFromCurrentRecord"));
    return rule;
}

RULEACTIONS classRulesDatabase::GetRuleActions(const QVariant& RuleID)
{
    // A string or byte array is kept out of the list branch and read as one number, so "5" means
    // rule 5. An element or value that is no number becomes 0.
    if (RuleID.canConvert<QVariantList>() && RuleID.typeId() != QMetaType::QString
        && RuleID.typeId() != QMetaType::QByteArray) {
        QList<int32_t> ids;
        const QVariantList list = RuleID.toList();
        for (const QVariant& v : list)
            ids.append(v.toInt());
        return GetRuleActions(ids);
    }
    return GetRuleActions(RuleID.toInt());
}

RULEACTIONS classRulesDatabase::GetRuleActions(int32_t RuleID)
{
    return ReadActionsOfRules({RuleID});
}

RULEACTIONS classRulesDatabase::GetRuleActions(const QList<int32_t>& RuleIDs)
{
    // An empty list must not reach the SQL, where it would become "ID IN ()".
    if (RuleIDs.isEmpty())
        return NewEmptyRule().action;
    return ReadActionsOfRules(RuleIDs);
}

// Works in two queries: the first picks the rules that take effect, the second reads all their
// action rows into one record. The slots are in the order of the row IDs, whatever the order of
// the given IDs.
RULEACTIONS classRulesDatabase::ReadActionsOfRules(const QList<int32_t>& ids)
{
    Err::Attempt guard;  // starts clean, passes none of its failures on
    RULEACTIONS result = NewEmptyRule().action;

    QVariantList selected;
    for (int32_t id : ids)
        selected.append(id);
    const QString selection = ids.size() == 1 ? QStringLiteral("ID=?")
                                              : QStringLiteral("ID IN (") + Placeholders(ids.size()) + QLatin1Char(')');

    QVariantList ruleIds;
    if (Jet::RecordsetPtr rs = GetRS(QStringLiteral("SELECT ID, Priority, StopProcessing FROM Rules WHERE (")
                                         + selection + QStringLiteral(") ORDER BY Priority;"),
                                     selected)) {
        for (; !rs->Eof(); rs->MoveNext()) {
            ruleIds.append(rs->Value(QStringLiteral("ID")).toInt());
            // The stopping rule itself still counts, the ones after it do not. With priorities 10,
            // 20 (stops) and 30, the actions of the first two are read.
            if (rs->Value(QStringLiteral("StopProcessing")).toBool())
                break;
        }
        rs->Close();
    }
    if (ruleIds.isEmpty())
        return result;

    Jet::RecordsetPtr rs = GetRS(QStringLiteral("SELECT * FROM RuleActions WHERE RuleID IN (")
                                     + Placeholders(ruleIds.size()) + QStringLiteral(") ORDER BY ID;"),
                                 ruleIds);
    if (!rs)
        return result;
    int32_t n = 0;
    for (; !rs->Eof(); rs->MoveNext(), ++n) {
        // The empty record already has slot 0, so the arrays grow from the second row on, and
        // before the row is read into them.
        if (n > 0)
            result.ResizeSlots(n + 1);
        ReadInt(rs.get(), QStringLiteral("ID"), result.ID[n]);
        ReadText(rs.get(), QStringLiteral("TargetFolder"), result.TargetFolder[n]);
        ReadBool(rs.get(), QStringLiteral("Copy"), result.Copy[n]);
        ReadBool(rs.get(), QStringLiteral("MarkAsRead"), result.MarkAsRead[n]);
        ReadText(rs.get(), QStringLiteral("ChangeImportanceTo"), result.ChangeImportanceTo[n]);
        ReadText(rs.get(), QStringLiteral("ForwardTo"), result.ForwardTo[n]);
        ReadText(rs.get(), QStringLiteral("AutoReply"), result.AutoReply[n]);
        // Read into a local flag first: read straight into the result, a later row with FALSE
        // would undo an earlier TRUE.
        bool deleteFlag = false;
        ReadBool(rs.get(), QStringLiteral("Delete"), deleteFlag);
        if (deleteFlag)
            result.Delete = true;
    }
    // Without any row the count is 0 although slot 0 exists, so ActionCount and not the array size
    // tells how many actions there are.
    result.ActionCount = n;
    rs->Close();
    return result;
}

// Gives -1 when the query fails and 0 when it yields no row or no number, so callers test for 1 or
// more.
int32_t classRulesDatabase::GetLastID()
{
    Err::Attempt guard;  // starts clean, passes none of its failures on
    Jet::RecordsetPtr rs = GetRS(QStringLiteral("SELECT @@identity AS ID"));
    if (!rs)
        return -1;
    int32_t id = 0;
    if (!rs->Eof())
        ReadInt(rs.get(), QStringLiteral("ID"), id);
    rs->Close();
    return id;
}
