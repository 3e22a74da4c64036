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

// Each entry keeps its group's identifier (0: no group) as its data, so that a choice is never
// looked up by name.
void ListAdd(QObject* list, const QString& text, int32_t groupID)
{
    if (auto* combo = qobject_cast<QComboBox*>(list)) {
        combo->addItem(text, groupID);
    } else if (auto* widget = qobject_cast<QListWidget*>(list)) {
        auto* item = new QListWidgetItem(text, widget);
        item->setData(Qt::UserRole, groupID);
    }
}

void ListSelectLast(QObject* list)
{
    if (auto* combo = qobject_cast<QComboBox*>(list))
        combo->setCurrentIndex(combo->count() - 1);
    else if (auto* widget = qobject_cast<QListWidget*>(list))
        widget->setCurrentRow(widget->count() - 1);
}

const QString kGroupInsert = QStringLiteral("INSERT INTO Groups (Name, Description) VALUES (?, ?);");

}  // namespace

int32_t classRulesDatabase::GetGroupID(const QString& GroupName, const QString& GroupDescription, bool CreateGroup)
{
    if (GroupName == m_lastGroupName)
        return m_lastGroupID;

    Err::Attempt guard;  // starts clean, passes none of its failures on
    int32_t id = 0;
    {
        Err::Attempt lookup;  // a look-up that fails finds no group
        if (Jet::RecordsetPtr rs = GetRS(QStringLiteral("SELECT ID FROM Groups WHERE Name=? ORDER BY ID;"), {GroupName})) {
            if (!rs->Eof())
                id = rs->Value(QStringLiteral("ID")).toInt();
            rs->Close();
        }
    }

    if (CreateGroup && id < 1) {
        const QVariantList values = {GroupName, GroupDescription};
        if (RunCommand(kGroupInsert, values) == 0) {
            LogLine(QStringLiteral("RulesDatabase->GetGroupID: RunCommand returned 0 rows: ")
                        + Jet::StatementText(kGroupInsert, values),
                    0);
        } else {
            if (LogPendingError(QStringLiteral("RulesDatabase->GetGroupID")))
                LogLine(Jet::StatementText(kGroupInsert, values), 0);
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
    Err::Attempt guard;  // starts clean, passes none of its failures on
    ListClear(TargetCombo);
    ListAdd(TargetCombo, QStringLiteral("No group"), 0);
    Jet::RecordsetPtr rs;
    {
        Err::Attempt filling;  // only the closing below is reported
        rs = GetRS(QStringLiteral("SELECT * FROM Groups ORDER BY Name;"));
        if (rs) {
            for (; !rs->Eof(); rs->MoveNext())
                ListAdd(TargetCombo, rs->Value(QStringLiteral("Name")).toString(),
                        rs->Value(QStringLiteral("ID")).toInt());
        }
    }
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

    if (RunCommand(kGroupInsert, {name, description}) >= 1) {
        const int32_t id = GetLastID();
        LogLine(QStringLiteral("Added group (ID = ") + QString::number(id) + QLatin1Char(')'), 4);
        if (id > 0 && UpdateCombobox) {
            ListAdd(UpdateCombobox, name, id);
            ListSelectLast(UpdateCombobox);
        }
    }
    LogPendingError(QStringLiteral("RulesDatabase->cmdNewGroup"));
}
