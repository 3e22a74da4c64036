// Rule groups: name to identifier, the group list of a drop-down, and creating a group.
#include "store/classRulesDatabase.h"

#include <QComboBox>
#include <QListWidget>

#include "core/ErrorTrap.h"
#include "core/Hooks.h"
#include "core/modHelpers.h"
#include "platform/err/Err.h"
#include "store/StoreHooks.h"

namespace {

// The list operations the group members need, over the list widgets the windows use.
void ListClear(QObject* list)
{
    if (auto* combo = qobject_cast<QComboBox*>(list))
        combo->clear();
    else if (auto* widget = qobject_cast<QListWidget*>(list))
        widget->clear();
}

void ListAdd(QObject* list, const QString& text)
{
    if (auto* combo = qobject_cast<QComboBox*>(list))
        combo->addItem(text);
    else if (auto* widget = qobject_cast<QListWidget*>(list))
        widget->addItem(text);
}

void ListSelectLast(QObject* list)
{
    if (auto* combo = qobject_cast<QComboBox*>(list))
        combo->setCurrentIndex(combo->count() - 1);
    else if (auto* widget = qobject_cast<QListWidget*>(list))
        widget->setCurrentRow(widget->count() - 1);
}

QString GroupInsert(const QString& name, const QString& description)
{
    return QStringLiteral("INSERT INTO Groups (Name, Description) VALUES ('") + SQLEscapeString(name) + QStringLiteral("', '")
           + SQLEscapeString(description) + QStringLiteral("');");
}

}  // namespace

int32_t classRulesDatabase::GetGroupID(const QString& GroupName, const QString& GroupDescription, bool CreateGroup)
{
    if (GroupName == m_lastGroupName)
        return m_lastGroupID;

    int32_t id = 0;
    if (Jet::RecordsetPtr rs = GetRS(QStringLiteral("SELECT ID FROM Groups WHERE Name='") + SQLEscapeString(GroupName)
                                     + QStringLiteral("' ORDER BY ID;"))) {
        if (!rs->Eof())
            id = rs->Value(QStringLiteral("ID")).toInt();
        rs->Close();
    }
    Err::Clear();

    if (CreateGroup && id < 1) {
        const QString sql = GroupInsert(GroupName, GroupDescription);
        if (RunCommand(sql) == 0) {
            LogLine(QStringLiteral("RulesDatabase->GetGroupID: RunCommand returned 0 rows: ") + sql, 0);
        } else {
            if (LogPendingError(QStringLiteral("RulesDatabase->GetGroupID")))
                LogLine(sql, 0);
            id = GetLastID();
        }
    }

    if (id > 0) {
        m_lastGroupName = GroupName;
        m_lastGroupID = id;
    }
    return id;
}

void classRulesDatabase::PopulateRuleGroupCombo(QObject* TargetCombo)
{
    ListClear(TargetCombo);
    ListAdd(TargetCombo, QStringLiteral("No group"));
    Jet::RecordsetPtr rs = GetRS(QStringLiteral("SELECT * FROM Groups ORDER BY Name;"));
    if (rs) {
        for (; !rs->Eof(); rs->MoveNext())
            ListAdd(TargetCombo, rs->Value(QStringLiteral("Name")).toString());
    }
    Err::Clear();
    if (rs)
        rs->Close();
    else
        Err::Raise(Err::ObjectVariableNotSet);
    LogPendingError(QStringLiteral("RulesDatabase->PopulateRuleGroupsCombo"));
}

void classRulesDatabase::CreateNewGroup(QObject* UpdateCombobox)
{
    QString description;
    const QString name = hooks<StoreHooks>().GetNewGroup(description, QString());
    if (name == kCancelValue || name.isEmpty())
        return;

    if (RunCommand(GroupInsert(name, description)) >= 1) {
        const int32_t id = GetLastID();
        LogLine(QStringLiteral("Added group (ID = ") + QString::number(id) + QLatin1Char(')'), 4);
        if (id > 0 && UpdateCombobox) {
            ListAdd(UpdateCombobox, name);
            ListSelectLast(UpdateCombobox);
        }
    }
    LogPendingError(QStringLiteral("RulesDatabase->cmdNewGroup"));
}
