// Rule storage: RULE and RULEACTIONS records to and from the tables Rules and RuleActions.
#include "store/classRulesDatabase.h"

#include <QStringList>

#include "core/ErrorTrap.h"
#include "core/modHelpers.h"
#include "platform/err/Err.h"
#include "platform/win/Modal.h"

namespace {

// "Column='text'", or "(Column='' OR Column IS NULL)" for the empty text.
QString TextCondition(const QString& column, const QString& value)
{
    if (value.isEmpty())
        return QLatin1Char('(') + column + QStringLiteral("='' OR ") + column + QStringLiteral(" IS NULL)");
    return column + QStringLiteral("='") + SQLEscapeString(value) + QLatin1Char('\'');
}

// Field readers that leave the target as it was when the field is missing or Null. Each read
// starts from a clear error, so that only a failure of the read itself counts.
bool ReadField(const Jet::Recordset* rs, const QString& name, QVariant* value)
{
    if (!rs || !rs->HasField(name))
        return false;
    Err::Clear();
    *value = rs->Value(name);
    const bool ok = !Err::Failed() && !value->isNull();
    Err::Clear();
    return ok;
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

bool classRulesDatabase::AddUpdateRule(RULE& theRule)
{
    const QString source = QStringLiteral("RulesDatabase->AddUpdateRule");
    theRule.fromEmail = theRule.fromEmail.toLower();
    theRule.toEmail = theRule.toEmail.toLower();
    LogLine(QStringLiteral("RulesDatabase->AddUpdateRule: Subject=") + theRule.SubjectContains, 5);
    LogLine(QStringLiteral("RulesDatabase->AddUpdateRule: Body=") + theRule.BodyContains, 5);

    bool stored = false;
    if (theRule.ID >= 1) {
        const QString sql = QStringLiteral("UPDATE Rules SET FromEmail='") + SQLEscapeString(theRule.fromEmail)
                            + QStringLiteral("', ToEmail='") + SQLEscapeString(theRule.toEmail)
                            + QStringLiteral("', SubjectContains='") + SQLEscapeString(theRule.SubjectContains)
                            + QStringLiteral("', BodyContains='") + SQLEscapeString(theRule.BodyContains)
                            + QStringLiteral("', Priority=") + QString::number(theRule.Priority)
                            + QStringLiteral(", RuleName='") + SQLEscapeString(theRule.name)
                            + QStringLiteral("', StopProcessing=") + SQLBoolean(theRule.StopProcessing)
                            + QStringLiteral(", IncomingRule=") + SQLBoolean(theRule.IncomingRule)
                            + QStringLiteral(",GroupID=") + QString::number(theRule.GroupID)
                            + QStringLiteral(",Enabled=") + SQLBoolean(theRule.enabled)
                            + QStringLiteral(" WHERE ID=") + QString::number(theRule.ID) + QLatin1Char(';');
        LogLine(QStringLiteral("RulesDatabase->AddUpdateRule: ") + sql, 4);
        // A rule that is no longer stored is not brought back through its actions.
        stored = RunCommand(sql) >= 1;
    } else {
        const QString conditions = TextCondition(QStringLiteral("FromEmail"), theRule.fromEmail)
                                   + QStringLiteral(" AND ") + TextCondition(QStringLiteral("ToEmail"), theRule.toEmail)
                                   + QStringLiteral(" AND ")
                                   + TextCondition(QStringLiteral("SubjectContains"), theRule.SubjectContains)
                                   + QStringLiteral(" AND ")
                                   + TextCondition(QStringLiteral("BodyContains"), theRule.BodyContains)
                                   + QStringLiteral(" AND IncomingRule=") + SQLBoolean(theRule.IncomingRule)
                                   + QStringLiteral(" AND StopProcessing=") + SQLBoolean(theRule.StopProcessing);
        if (Jet::RecordsetPtr rs = GetRS(QStringLiteral("SELECT ID FROM Rules WHERE ") + conditions + QLatin1Char(';'))) {
            if (rs->RecordCount() == 1)
                ReadInt(rs.get(), QStringLiteral("ID"), theRule.ID);
            rs->Close();
        }
        LogPendingError(source);

        if (theRule.ID < 1) {
            const QString sql =
                QStringLiteral("INSERT INTO Rules (GroupID, FromEmail, ToEmail, SubjectContains, BodyContains, "
                               "RuleName, Priority, IncomingRule, StopProcessing, Enabled) VALUES (")
                + QString::number(theRule.GroupID) + QStringLiteral(", '") + SQLEscapeString(theRule.fromEmail)
                + QStringLiteral("', '") + SQLEscapeString(theRule.toEmail) + QStringLiteral("', '")
                + SQLEscapeString(theRule.SubjectContains) + QStringLiteral("', '") + SQLEscapeString(theRule.BodyContains)
                + QStringLiteral("', '") + SQLEscapeString(theRule.name) + QStringLiteral("', ")
                + QString::number(theRule.Priority) + QStringLiteral(", ") + SQLBoolean(theRule.IncomingRule)
                + QStringLiteral(", ") + SQLBoolean(theRule.StopProcessing) + QStringLiteral(", ")
                + SQLBoolean(theRule.enabled) + QStringLiteral(");");
            if (RunCommand(sql) == 1) {
                theRule.ID = GetLastID();
                if (theRule.ID >= 1 && theRule.Priority == 0) {
                    theRule.Priority = theRule.ID;
                    RunCommand(QStringLiteral("UPDATE Rules SET Priority=") + QString::number(theRule.Priority)
                               + QStringLiteral(" WHERE ID=") + QString::number(theRule.ID));
                }
            }
        }
        stored = theRule.ID >= 1;
    }
    LogPendingError(source);

    if (!stored) {
        MsgBox(QStringLiteral("Failed to create/update rule."), vbOKOnly | vbExclamation, QStringLiteral("Critical Error"));
        return false;
    }

    RULEACTIONS& a = theRule.action;
    for (int32_t i = 0; i < a.ActionCount; ++i) {
        Err::Clear();
        if (!a.HasSlot(i)) {
            Err::Raise(Err::SubscriptOutOfRange, {}, source);
            LogPendingError(source);
            continue;
        }
        const QString ruleId = QString::number(theRule.ID);
        if (a.ID[i] <= 0) {
            const QString conditions =
                TextCondition(QStringLiteral("TargetFolder"), a.TargetFolder[i]) + QStringLiteral(" AND ")
                + TextCondition(QStringLiteral("AutoReply"), a.AutoReply[i]) + QStringLiteral(" AND ")
                + TextCondition(QStringLiteral("ChangeImportanceTo"), a.ChangeImportanceTo[i]) + QStringLiteral(" AND ")
                + TextCondition(QStringLiteral("ForwardTo"), a.ForwardTo[i]) + QStringLiteral(" AND Copy=")
                + (a.Copy[i] ? QStringLiteral("True") : QStringLiteral("False")) + QStringLiteral(" AND MarkAsRead=")
                + (a.MarkAsRead[i] ? QStringLiteral("True") : QStringLiteral("False"))
                + QStringLiteral(" AND [Delete]=") + (a.Delete ? QStringLiteral("True") : QStringLiteral("False"))
                + QStringLiteral(" AND RuleID=") + ruleId;
            if (Jet::RecordsetPtr rs = GetRS(QStringLiteral("SELECT ID FROM RuleActions WHERE ") + conditions
                                             + QStringLiteral(" ORDER BY ID;"))) {
                if (rs->RecordCount() > 0)
                    ReadInt(rs.get(), QStringLiteral("ID"), a.ID[i]);
                rs->Close();
            }
            Err::Clear();
        }

        if (a.ID[i] >= 1) {
            RunCommand(QStringLiteral("UPDATE RuleActions SET Copy=") + SQLBoolean(a.Copy[i])
                       + QStringLiteral(", TargetFolder='") + SQLEscapeString(a.TargetFolder[i]) + QLatin1Char('\'')
                       + QStringLiteral(", [Delete]=") + SQLBoolean(a.Delete) + QStringLiteral(", MarkAsRead=")
                       + SQLBoolean(a.MarkAsRead[i]) + QStringLiteral(", ChangeImportanceTo='")
                       + SQLEscapeString(a.ChangeImportanceTo[i]) + QLatin1Char('\'') + QStringLiteral(", ForwardTo='")
                       + SQLEscapeString(a.ForwardTo[i]) + QLatin1Char('\'') + QStringLiteral(", AutoReply='")
                       + SQLEscapeString(a.AutoReply[i]) + QLatin1Char('\'') + QStringLiteral(" WHERE id=")
                       + QString::number(a.ID[i]) + QLatin1Char(';'));
            LogPendingError(source);
        } else {
            const QString sql = QStringLiteral("INSERT INTO RuleActions (RuleID, Copy, TargetFolder, [Delete], "
                                               "MarkAsRead, ChangeImportanceTo, ForwardTo, AutoReply) VALUES (")
                                + ruleId + QStringLiteral(", ") + SQLBoolean(a.Copy[i]) + QStringLiteral(", '")
                                + SQLEscapeString(a.TargetFolder[i]) + QStringLiteral("', ") + SQLBoolean(a.Delete)
                                + QStringLiteral(", ") + SQLBoolean(a.MarkAsRead[i]) + QStringLiteral(", '")
                                + SQLEscapeString(a.ChangeImportanceTo[i]) + QStringLiteral("','") + SQLEscapeString(a.ForwardTo[i])
                                + QStringLiteral("','") + SQLEscapeString(a.AutoReply[i]) + QStringLiteral("')");
            if (RunCommand(sql) == 1)
                a.ID[i] = GetLastID();
        }
    }
    Err::Clear();
    return true;
}

bool classRulesDatabase::DeleteRule(int32_t RuleID)
{
    if (GetRule(RuleID).ID < 1)
        return false;
    RunCommand(QStringLiteral("DELETE FROM RuleActions WHERE RuleID=") + QString::number(RuleID));
    return RunCommand(QStringLiteral("DELETE FROM Rules WHERE ID=") + QString::number(RuleID)) >= 1;
}

RULE classRulesDatabase::GetRule(int32_t RuleID)
{
    Jet::RecordsetPtr rs = GetRS(QStringLiteral("SELECT * FROM Rules WHERE ID=") + QString::number(RuleID));
    RULE rule = ReadRuleFromCurrentRecord(rs.get());
    if (rs)
        rs->Close();
    return rule;
}

RULE classRulesDatabase::ReadRuleFromCurrentRecord(Jet::Recordset* rs)
{
    if (rs && rs->Eof())
        return NewEmptyRule();

    RULE rule;  // every field zero, false or empty
    if (rs) {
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
    Err::Clear();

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
        Err::Clear();
    } else {
        rule.action = GetRuleActions(rule.ID);
    }
    LogPendingError(QStringLiteral("RulesDatabase->ReadRuleFromCurrentRecord"));
    return rule;
}

RULEACTIONS classRulesDatabase::GetRuleActions(const QVariant& RuleID)
{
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
    if (RuleIDs.isEmpty())
        return NewEmptyRule().action;
    return ReadActionsOfRules(RuleIDs);
}

RULEACTIONS classRulesDatabase::ReadActionsOfRules(const QList<int32_t>& ids)
{
    RULEACTIONS result = NewEmptyRule().action;

    QString selection;
    if (ids.size() == 1) {
        selection = QStringLiteral("ID=") + QString::number(ids.first());
    } else {
        QStringList parts;
        for (int32_t id : ids)
            parts.append(QString::number(id));
        selection = QStringLiteral("ID IN (") + parts.join(QLatin1Char(',')) + QLatin1Char(')');
    }

    QStringList ruleIds;
    if (Jet::RecordsetPtr rs = GetRS(QStringLiteral("SELECT ID, Priority, StopProcessing FROM Rules WHERE (")
                                     + selection + QStringLiteral(") ORDER BY Priority;"))) {
        for (; !rs->Eof(); rs->MoveNext()) {
            ruleIds.append(QString::number(rs->Value(QStringLiteral("ID")).toInt()));
            if (rs->Value(QStringLiteral("StopProcessing")).toBool())
                break;
        }
        rs->Close();
    }
    Err::Clear();
    if (ruleIds.isEmpty())
        return result;

    Jet::RecordsetPtr rs = GetRS(QStringLiteral("SELECT * FROM RuleActions WHERE RuleID IN (")
                                 + ruleIds.join(QStringLiteral(", ")) + QStringLiteral(") ORDER BY ID;"));
    if (!rs)
        return result;
    int32_t n = 0;
    for (; !rs->Eof(); rs->MoveNext(), ++n) {
        if (n > 0)
            result.ResizeSlots(n + 1);
        ReadInt(rs.get(), QStringLiteral("ID"), result.ID[n]);
        ReadText(rs.get(), QStringLiteral("TargetFolder"), result.TargetFolder[n]);
        ReadBool(rs.get(), QStringLiteral("Copy"), result.Copy[n]);
        ReadBool(rs.get(), QStringLiteral("MarkAsRead"), result.MarkAsRead[n]);
        ReadText(rs.get(), QStringLiteral("ChangeImportanceTo"), result.ChangeImportanceTo[n]);
        ReadText(rs.get(), QStringLiteral("ForwardTo"), result.ForwardTo[n]);
        ReadText(rs.get(), QStringLiteral("AutoReply"), result.AutoReply[n]);
        bool deleteFlag = false;
        ReadBool(rs.get(), QStringLiteral("Delete"), deleteFlag);
        if (deleteFlag)
            result.Delete = true;
    }
    result.ActionCount = n;
    rs->Close();
    Err::Clear();
    return result;
}

int32_t classRulesDatabase::GetLastID()
{
    Jet::RecordsetPtr rs = GetRS(QStringLiteral("SELECT @@identity AS ID"));
    if (!rs)
        return -1;
    int32_t id = 0;
    if (!rs->Eof())
        ReadInt(rs.get(), QStringLiteral("ID"), id);
    rs->Close();
    Err::Clear();
    return id;
}
