// The commands of the rule groups window: groups made, renamed and deleted, rules moved between
// groups, and rules made, edited and deleted. Each changes the database first and then single
// nodes of the tree.
#include <QAction>
#include <QTreeWidget>

#include "core/ErrorTrap.h"
#include "platform/err/Err.h"
#include "platform/jet/Connection.h"
#include "platform/win/Modal.h"
#include "rulesui/RuleEditControl.h"
#include "rulesui/dlgNewGroup.h"
#include "rulesui/frmManageRuleGroups.h"
#include "store/classRulesDatabase.h"

namespace {

// Must be the role under which the tree's filling code stores the node keys, as DeleteGroup reads
// rule IDs out of them.
constexpr int kKeyRole = Qt::UserRole;

}  // namespace

// Tells the user, then drops the node. An ID without a node is harmless: take gives null, and
// deleting null does nothing.
void frmManageRuleGroups::ForgetVanishedRule(int32_t ruleID)
{
    MsgBox(QStringLiteral("This rule no longer exists; it may have been deleted elsewhere."), vbOKOnly | vbExclamation,
           QStringLiteral("Rule not found"));
    delete m_ruleNodes.take(ruleID);
    RichTextBoxLinks1->SetText(QString());
}

void frmManageRuleGroups::AddNewGroup()
{
    if (!Db())
        return;
    Err::Attempt guard;
    QString description;
    const QString name = dlgNewGroup(this).GetNewGroup(description);
    if (name == kCancelValue || name.isEmpty())
        return;
    if (Db()->RunCommand(QStringLiteral("INSERT INTO Groups (Name, Description) VALUES (?, ?)"), {name, description}) >= 1) {
        // The ID is asked for straight after the INSERT, before another one could change the
        // answer. The node goes to the end of the tree and takes its place by name at the next
        // fill.
        const int32_t id = Db()->GetLastID();
        LogLine(QStringLiteral("Added group (ID = ") + QString::number(id) + QLatin1Char(')'), 4);
        if (id > 0)
            AddGroupNode(id, name);
    }
    LogPendingError(QStringLiteral("AddNewGroup"));
}

void frmManageRuleGroups::EditGroup()
{
    const int32_t id = SelectedGroupID();
    if (id < 1 || !Db())
        return;
    Err::Attempt guard;
    QString oldName, description;
    if (Jet::RecordsetPtr rs = Db()->GetRS(QStringLiteral("SELECT * FROM Groups WHERE ID=?"), {id})) {
        if (!rs->Eof()) {
            oldName = rs->Value(QStringLiteral("Name")).toString();
            description = rs->Value(QStringLiteral("Description")).toString();
        }
        rs->Close();
    }
    Err::Clear();
    // An empty name also stands for a group that is no longer stored; the dialog is then not
    // opened.
    if (oldName.isEmpty())
        return;
    // The description goes in with the stored text and is written back with whatever it holds
    // after the dialog.
    const QString name = dlgNewGroup(this).GetNewGroup(description, oldName);
    if (name == kCancelValue || name.isEmpty())
        return;
    if (Db()->RunCommand(QStringLiteral("UPDATE Groups SET Name=?, Description=? WHERE ID=?"), {name, description, id}) > 0) {
        tvwRuleGroups->currentItem()->setText(0, name);
        // Matched by ID, because two groups may have the same name.
        for (QAction* entry : mnuAddToGroup)
            if (entry->data().toInt() == id) {
                entry->setText(name);
                break;
            }
    }
    Err::Clear();
}

void frmManageRuleGroups::DeleteGroup()
{
    const int32_t id = SelectedGroupID();
    // "No Group" gives -1 here, so it cannot be deleted.
    if (id < 1 || !Db())
        return;
    QTreeWidgetItem* node = tvwRuleGroups->currentItem();
    Err::Attempt guard;
    // The rules of the group as stored, with those added since the tree was filled: the question
    // is asked whenever the group holds a rule, and without it no rule is ever deleted.
    QList<int32_t> held;
    if (Jet::RecordsetPtr rs = Db()->GetRS(QStringLiteral("SELECT ID FROM Rules WHERE GroupID=? ORDER BY Priority"), {id})) {
        for (; !rs->Eof(); rs->MoveNext())
            held << rs->Value(QStringLiteral("ID")).toInt();
        rs->Close();
    }
    // Rules the tree still shows in this group are added to the stored ones. With 4 and 7 stored
    // and 7 and 9 in the tree, held becomes 4, 7, 9.
    for (int i = 0; i < node->childCount(); ++i) {
        const int32_t ruleID = node->child(i)->data(0, kKeyRole).toString().mid(6).toInt();
        if (!held.contains(ruleID))
            held << ruleID;
    }
    // An empty group skips the question and keeps this mode, in which no rule is deleted.
    enum { Everything, KeepRules } mode = KeepRules;
    if (!held.isEmpty()) {
        const VbMsgBoxResult answer =
            MsgBox(QStringLiteral("Delete all rules within group?\r\n\r\nSelect No to delete the group and move all "
                                  "rules to no group."),
                   vbYesNoCancel | vbQuestion, QStringLiteral("Delete Group"));
        if (answer == vbCancel)
            return;
        mode = answer == vbYes ? Everything : KeepRules;
    }
    // One transaction: the tree changes only once all of it is stored.
    Jet::Connection* connection = Db()->Connection();
    bool ok = connection && connection->BeginTrans();
    if (ok && mode == Everything) {
        // The actions go before the rules, because the subquery finds them through the rules'
        // rows; the other way round it would match nothing and leave the actions behind.
        Db()->RunCommand(QStringLiteral("DELETE FROM RuleActions WHERE RuleID IN (SELECT ID FROM Rules WHERE GroupID=?)"), {id});
        Db()->RunCommand(QStringLiteral("DELETE FROM Rules WHERE GroupID=?"), {id});
    } else if (ok) {
        Db()->RunCommand(QStringLiteral("UPDATE Rules SET GroupID=0 WHERE GroupID=?"), {id});
    }
    // The results of the statements above are not looked at, so their errors show through the
    // guard. Exactly one group row must go: if the group was already deleted elsewhere, the count
    // is 0 and everything is rolled back.
    ok = ok && guard.Succeeded() && Db()->RunCommand(QStringLiteral("DELETE FROM Groups WHERE ID=?"), {id}) == 1
         && guard.Succeeded();
    ok = ok && connection->CommitTrans();
    if (!ok) {
        if (connection)
            connection->RollbackTrans();
        LogPendingError(QStringLiteral("ManageRuleGroups->DeleteGroup"));
        MsgBox(QStringLiteral("Failed to delete group."), vbOKOnly | vbExclamation, QStringLiteral("Action failed"));
        return;
    }
    m_groupNodes.remove(id);
    // Deleting the group's node also deletes its children, so their entries must leave the hash
    // first; otherwise UpdateTreeView would find and delete them a second time.
    for (int i = 0; i < node->childCount(); ++i)
        m_ruleNodes.remove(node->child(i)->data(0, kKeyRole).toString().mid(6).toInt());
    delete node;
    for (int32_t ruleID : held) {
        if (mode == Everything) {
            delete m_ruleNodes.take(ruleID);
            continue;
        }
        // Each kept rule is read again and gets a new node under the group it is now stored with,
        // normally "No Group". A rule that no longer exists gets none.
        m_currentRule = Db()->GetRule(ruleID);
        if (m_currentRule.ID >= 1)
            UpdateTreeView();
    }
    RichTextBoxLinks1->SetText(QString());
}

// Expects m_currentRule to be freshly loaded by GetSelectedRule, which also makes sure of the
// database. The rule is stored first, and the tree is left as it is when that fails.
void frmManageRuleGroups::MoveSelectedRuleTo(int32_t groupID)
{
    if (m_currentRule.GroupID == groupID)
        return;
    m_currentRule.GroupID = groupID;
    if (!Db()->AddUpdateRule(m_currentRule))
        return;
    RichTextBoxLinks1->SetActiveRule(m_currentRule);
    UpdateTreeView();  // the rule's node moves under its new group
    if (QTreeWidgetItem* parent = GroupNode(groupID))
        parent->setExpanded(true);
    SelectMovedRule();
}

void frmManageRuleGroups::SelectMovedRule()
{
    // The moved rule's new node stays the selected one, as the description shows it: the next
    // command must not fall on the neighbour that took the old node's place.
    if (QTreeWidgetItem* node = RuleNode(m_currentRule.ID)) {
        tvwRuleGroups->setCurrentItem(node);
        tvwRuleGroups->scrollToItem(node);
    }
}

void frmManageRuleGroups::AddToGroup(int index)
{
    if (index < 0 || index >= kQuickGroups || SelectedRuleID() < 1 || !Db())
        return;
    // The ID may be -1 for an entry without a group, or belong to a group deleted since the menu
    // was filled. Both are caught by the query below, so no rule is moved into a missing group.
    const int32_t groupID = mnuAddToGroup[index]->data().toInt();
    bool exists = false;
    if (groupID >= 1) {
        if (Jet::RecordsetPtr rs = Db()->GetRS(QStringLiteral("SELECT ID FROM Groups WHERE ID=?"), {groupID})) {
            exists = !rs->Eof();
            rs->Close();
        }
    }
    Err::Clear();
    if (!exists) {
        LogLine(QStringLiteral("Failed to obtain group index"), 0);
        MsgBox(QStringLiteral("Add to group failed - error occurred finding group."), vbOKOnly | vbExclamation,
               QStringLiteral("Action not taken"));
        return;
    }
    // The rule is read again just before the move, so that storing it changes its group and does
    // not bring back older values.
    if (GetSelectedRule())
        MoveSelectedRuleTo(groupID);
}

void frmManageRuleGroups::AddToOtherGroup()
{
    if (!ChooseGroup || !GetSelectedRule())
        return;
    Err::Attempt guard;
    const int32_t chosen = ChooseGroup(m_currentRule.GroupID);
    // 0 is a valid choice and moves the rule to no group; only a negative value means cancelled.
    if (chosen < 0)
        return;
    MoveSelectedRuleTo(chosen);
    QString name;
    // A choice without a row in Groups leaves the name empty, and the quick entries then stay as
    // they are.
    if (Jet::RecordsetPtr rs = Db()->GetRS(QStringLiteral("SELECT Name FROM Groups WHERE ID=?"), {chosen})) {
        if (!rs->Eof())
            name = rs->Value(QStringLiteral("Name")).toString();
        rs->Close();
    }
    if (!name.isEmpty() && mnuAddToGroup[0]->data().toInt() != chosen) {
        // The chosen group goes to the head of the quick entries; its former place (or the last
        // entry) drops out.
        QList<QPair<int32_t, QString>> old;
        // The entries are copied first, because the loop below overwrites them while it still
        // needs their old values.
        for (QAction* entry : mnuAddToGroup)
            old.append({entry->data().toInt(), entry->text()});
        // Shifts the entries by one until the chosen group's old place is passed, then copies them
        // straight. From A, B, C, D, E, choosing C gives C, A, B, D, E; choosing a new X gives X,
        // A, B, C, D.
        int skip = 1;
        SetQuickGroup(0, chosen, name);
        for (int i = 1; i < kQuickGroups; ++i) {
            if (old[i - skip].first == chosen)
                skip = 0;
            SetQuickGroup(i, old[i - skip].first, old[i - skip].second);
        }
    }
    LogPendingError(QStringLiteral("AddToOtherGroup"));
}

void frmManageRuleGroups::NewRule()
{
    if (!Db() || !NewRuleWizard)
        return;
    const RULE rule = NewRuleWizard(*Db());
    // An ID below 1 means that the wizard ended without a stored rule.
    if (rule.ID < 1)
        return;
    m_currentRule = rule;
    UpdateTreeView();
    RichTextBoxLinks1->SetActiveRule(m_currentRule);
}

void frmManageRuleGroups::EditSelectedRule()
{
    if (!EditRuleWizard || !GetSelectedRule())
        return;
    // Kept before the wizard's result replaces m_currentRule, as it is the only way to see that
    // the rule changed its group. A changed group needs a new node elsewhere in the tree;
    // otherwise a new caption is enough.
    const int32_t oldGroup = m_currentRule.GroupID;
    m_currentRule = EditRuleWizard(m_currentRule, *Db());
    RichTextBoxLinks1->SetActiveRule(m_currentRule);
    if (m_currentRule.GroupID != oldGroup) {
        UpdateTreeView();
        SelectMovedRule();
    } else if (QTreeWidgetItem* node = RuleNode(m_currentRule.ID))
        node->setText(0, Db()->RuleSingleLineDescription(m_currentRule));
}

void frmManageRuleGroups::DeleteSelectedRule()
{
    if (!GetSelectedRule())
        return;
    // The node goes only after the database has let go of the rule, so a failed delete leaves it
    // on view.
    if (!Db()->DeleteRule(m_currentRule.ID)) {
        MsgBox(QStringLiteral("Failed to delete rule."), vbOKOnly | vbExclamation, QStringLiteral("Action failed"));
        return;
    }
    delete m_ruleNodes.take(m_currentRule.ID);
    // Removing the selected node can make a neighbour current; DescribeNodeLater then fills in
    // that node's description after this has been blanked.
    RichTextBoxLinks1->SetText(QString());
}
