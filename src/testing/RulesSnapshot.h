#pragma once
#include <QString>
#include <QStringList>
#include <algorithm>

#include "platform/err/Err.h"
#include "platform/jet/Connection.h"
#include "platform/jet/Recordset.h"

// The rules of a rules database file as one line each, in priority order, for comparing the rules
// of two files: name, conditions, direction, stop and enabled flags, group name and the action
// rows (sorted). Identifiers and priority numbers are left out, so two files holding the same
// rules in the same order give the same lines. Opens a connection of its own on the file.
// Header only: the tests that use it link the database layer anyway.
inline QStringList RulesSnapshot(const QString& databaseFile)
{
    auto text = [](const QVariant& v) { return v.isValid() && !v.isNull() ? v.toString() : QString(); };
    auto flag = [](const QVariant& v) { return v.isValid() && !v.isNull() && v.toBool() ? QStringLiteral("1") : QStringLiteral("0"); };
    QStringList lines;
    Jet::Connection db;
    if (!db.Open(databaseFile)) {
        lines << QStringLiteral("cannot open: ") + Err::Description();
        Err::Clear();
        return lines;
    }
    Jet::RecordsetPtr rules = db.OpenRecordset(QStringLiteral(
        "SELECT Rules.ID AS RuleID, RuleName, FromEmail, ToEmail, SubjectContains, BodyContains, IncomingRule, "
        "StopProcessing, Enabled, Groups.Name AS GroupName FROM Rules LEFT JOIN Groups ON Groups.ID = Rules.GroupID "
        "ORDER BY Priority, Rules.ID"));
    if (!rules) {
        lines << QStringLiteral("cannot read: ") + Err::Description();
        Err::Clear();
        return lines;
    }
    for (; !rules->Eof(); rules->MoveNext()) {
        QStringList actions;
        Jet::RecordsetPtr rs = db.OpenRecordset(
            QStringLiteral("SELECT Copy, TargetFolder, [Delete], MarkAsRead, ChangeImportanceTo, ForwardTo, AutoReply "
                           "FROM RuleActions WHERE RuleID = ?"),
            {rules->Value(QStringLiteral("RuleID"))});
        for (; rs && !rs->Eof(); rs->MoveNext())
            actions << QStringList{flag(rs->Value(0)), text(rs->Value(1)), flag(rs->Value(2)), flag(rs->Value(3)),
                                   text(rs->Value(4)), text(rs->Value(5)), text(rs->Value(6))}
                           .join(QLatin1Char('/'));
        std::sort(actions.begin(), actions.end());
        lines << QStringList{text(rules->Value(QStringLiteral("RuleName"))),
                             text(rules->Value(QStringLiteral("FromEmail"))),
                             text(rules->Value(QStringLiteral("ToEmail"))),
                             text(rules->Value(QStringLiteral("SubjectContains"))),
                             text(rules->Value(QStringLiteral("BodyContains"))),
                             QStringLiteral("in=") + flag(rules->Value(QStringLiteral("IncomingRule"))),
                             QStringLiteral("stop=") + flag(rules->Value(QStringLiteral("StopProcessing"))),
                             QStringLiteral("on=") + flag(rules->Value(QStringLiteral("Enabled"))),
                             QStringLiteral("group=") + text(rules->Value(QStringLiteral("GroupName"))),
                             QStringLiteral("actions=[") + actions.join(QStringLiteral("; ")) + QLatin1Char(']')}
                     .join(QLatin1Char('|'));
    }
    Err::Clear();
    return lines;
}
