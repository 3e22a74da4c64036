#pragma once
#include <cstdint>

#include "core/modRuleRecords.h"
#include "rulesui/RuleFilter.h"
#include "rulesui/RuleManagerWindow.h"
#include "rulesui/RuleWizardLauncher.h"

class QLabel;
class QPushButton;
class RulesList;

// The rules list window, modeless: every rule in priority order with its enabled box, a splitter,
// the selected rule's description and a bar of buttons to create, edit, delete, filter, find and
// reorder rules. Raises Quit when it closes.
class dlgManageRulesOutlookStyle : public RuleManagerWindow
{
    Q_OBJECT

public:
    explicit dlgManageRulesOutlookStyle(QWidget* parent = nullptr);
    ~dlgManageRulesOutlookStyle() override;

    // Keeps the engine, fills the list and shows the window modeless; returns at once.
    void ManageRules(classOstrel& Ostrel);

    QWidget* picEmailRules;
    RulesList* RulesList1;
    QLabel* Label1;
    QPushButton* cmdNewRule;
    QPushButton* cmdChangeRule;
    QPushButton* cmdDeleteRule;
    QPushButton* cmdFilter;
    QPushButton* cmdFind;
    QPushButton* cmdFindNext;
    QPushButton* OKButton;
    QWidget* picPriorityEdit;
    QPushButton* cmdIncreasePriority;
    QPushButton* cmdTopPriority;
    QPushButton* cmdDecreasePriority;
    QPushButton* cmdBottomPriority;

    NewRuleWizardFn NewRuleWizard = DefaultNewRuleWizard();
    EditRuleWizardFn EditRuleWizard = DefaultEditRuleWizard();

    RuleFilter Filter() const { return m_filter; }

protected:
    void changeEvent(QEvent* event) override;
    void Unload() override;
    void ReadRulesStoredElsewhere() override { ReloadIfRulesChanged(); }
    void ResizeControls(bool SplitterMoved) override;

private:
    // Reads the list and the shown rule again when rules were stored elsewhere since the window
    // last read them; the selection stays on the same rule. False when the rule the description
    // showed is gone.
    bool ReloadIfRulesChanged();
    bool LoadSelectedRule();
    // Says that the rule is gone and drops its row and description.
    void ForgetVanishedRule(int32_t id);
    void OnRuleSelected();
    void OnRuleEnabled(int32_t ID, bool IsEnabled);
    void SaveActiveRule();
    void NewRule();
    void EditRule();
    void DeleteRule();
    void FilterRules();
    void FindRule();
    void FindNextRule();
    void UpdateButtons();

    RULE m_currentRule;
    QString m_findText;
    RuleFilter m_filter;
    bool m_killed = false;
};
