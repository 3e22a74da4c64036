#pragma once
#include <QHash>
#include <QPoint>
#include <cstdint>
#include <functional>

#include "core/modRuleRecords.h"
#include "rulesui/RuleManagerWindow.h"
#include "rulesui/RuleWizardLauncher.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class sProgbar;

// "Rule Groups Manager", modeless: a tree of every rule under its group ("No Group" first, then
// the groups by name), the selected rule's description, and commands to make, rename and delete
// groups, move rules between groups, and make, edit and delete rules. Raises Quit when it closes.
class frmManageRuleGroups : public RuleManagerWindow
{
    Q_OBJECT

public:
    static constexpr int kQuickGroups = 5;

    explicit frmManageRuleGroups(QWidget* parent = nullptr);
    ~frmManageRuleGroups() override;

    // Keeps the engine, shows the window modeless and fills the tree; returns when it is filled.
    void ManageRuleGroups(classOstrel& Ostrel);

    QTreeWidget* tvwRuleGroups;
    QLabel* Label1;
    QPushButton* cmdNewGroup;
    QPushButton* cmdDeleteGroup;
    QPushButton* cmdNewRule;
    QPushButton* cmdChangeRule;
    QPushButton* cmdDeleteRule;
    QPushButton* OKButton;
    sProgbar* ProgressBar1;

    QMenu* MenuRulePopup;
    QMenu* mnuAddToGroupMenu;
    QAction* mnuAddToGroup[kQuickGroups];
    QAction* mnuAddToGroupOther;
    QAction* mnuEditRule;
    QAction* mnuDeleteRule;
    QMenu* MenuGroupPopup;
    QAction* mnuNewGroup;
    QAction* mnuEditGroup;
    QAction* mnuDeleteGroup;

    NewRuleWizardFn NewRuleWizard = DefaultNewRuleWizard();
    EditRuleWizardFn EditRuleWizard = DefaultEditRuleWizard();
    // Picks a group for "Other...": the group's identifier, 0 for no group, below 0 when cancelled.
    // By default the "Select Group" dialog; unset, "Other..." is not offered.
    std::function<int32_t(int32_t currentGroup)> ChooseGroup;

    // The node of a rule or a group (0: "No Group"); null when there is none.
    QTreeWidgetItem* RuleNode(int32_t ruleID) const;
    QTreeWidgetItem* GroupNode(int32_t groupID) const { return m_groupNodes.value(groupID); }

    // The commands of the buttons and menus, on the selected node.
    void AddNewGroup();
    void EditGroup();
    void DeleteGroup();
    void AddToGroup(int index);
    void AddToOtherGroup();
    void NewRule();
    void EditSelectedRule();
    void DeleteSelectedRule();

protected:
    void changeEvent(QEvent* event) override;
    void Unload() override;
    void ReadRulesStoredElsewhere() override { ReloadIfRulesChanged(); }
    void ResizeControls(bool SplitterMoved) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window's parts and their connections, made by the constructor in this order.
    void BuildTree();
    void BuildDescription();
    void BuildBottomBar();
    void BuildMenus();
    void ConnectCommands();
    void ConnectTree();
    void ConnectDescription();
    // Fills the tree and the shown rule again when rules or groups were stored elsewhere since the
    // window last read them; the same node stays selected.
    void ReloadIfRulesChanged();
    void PopulateTree();
    void PopulateGroups();
    QTreeWidgetItem* AddGroupNode(int32_t id, const QString& name);
    void UpdateTreeView();
    bool GetSelectedRule();
    void NodeClick(QTreeWidgetItem* node);
    // Shows the selected node's rule (or the hint to select one); false when the rule was gone.
    bool DescribeNode();
    void DescribeNodeLater();
    // The rule's or the group's menu of the selected node, at a point of the screen.
    void ShowNodeMenu(QTreeWidgetItem* node, QPoint at);
    void ShowProgress(bool show);
    void SetQuickGroup(int index, int32_t groupID, const QString& name);
    void MoveSelectedRuleTo(int32_t groupID);
    void SelectMovedRule();
    QString RuleLabel(const RULE& rule) const;
    void ForgetVanishedRule(int32_t ruleID);
    // The identifier of the selected node when it is a group node (key "GroupID" + n); else -1.
    int32_t SelectedGroupID() const;
    int32_t SelectedRuleID() const;

    RULE m_currentRule;
    QHash<int32_t, QTreeWidgetItem*> m_groupNodes;
    QHash<int32_t, QTreeWidgetItem*> m_ruleNodes;
    QHash<QTreeWidgetItem*, QList<QTreeWidgetItem*>>* m_pendingChildren = nullptr;  // while the tree fills
    Qt::MouseButton m_lastButton = Qt::NoButton;
    bool m_reloading = false;
    bool m_describePending = false;
};
