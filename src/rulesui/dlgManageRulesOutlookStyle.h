#pragma once
#include <QWidget>
#include <array>
#include <cstdint>

#include "core/modRuleRecords.h"
#include "rulesui/ManagerSplitter.h"
#include "rulesui/RuleFilter.h"
#include "rulesui/RuleWizardLauncher.h"

class QLabel;
class QPushButton;
class RuleEditControl;
class RulesList;
class classOstrel;
class classRulesDatabase;

// The rules list window, modeless: every rule in priority order with its enabled box, a splitter,
// the selected rule's description and a bar of buttons to create, edit, delete, filter, find and
// reorder rules. Raises Quit when it closes.
class dlgManageRulesOutlookStyle : public QWidget
{
    Q_OBJECT

public:
    explicit dlgManageRulesOutlookStyle(QWidget* parent = nullptr);
    ~dlgManageRulesOutlookStyle() override;

    // Keeps the engine, fills the list and shows the window modeless; returns at once.
    void ManageRules(classOstrel& Ostrel);

    QWidget* picEmailRules;
    RulesList* RulesList1;
    UISizeBar* UISizeBar1;
    QWidget* picDescription;
    QLabel* Label1;
    RuleEditControl* RichTextBoxLinks1;
    QWidget* picBottomBar;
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

signals:
    void Quit();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    classRulesDatabase* Db() const;
    // The change stamps of the rules tables now; the window compares them with those of its last
    // read to learn whether rules were stored elsewhere meanwhile.
    std::array<uint64_t, 2> RulesStamps() const;
    // Reads the list and the shown rule again when rules were stored elsewhere since the window
    // last read them; the selection stays on the same rule. False when the rule the description
    // showed is gone.
    bool ReloadIfRulesChanged();
    // After a write of the window's own: the rules count as read when they were current before it.
    template <class Write>
    void OwnWrite(Write write);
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
    void ResizeControls(bool SplitterMoved);

    classOstrel* m_engine = nullptr;
    RULE m_currentRule;
    QString m_findText;
    RuleFilter m_filter;
    QWidget* m_previousOwner = nullptr;
    ManagerSplitter m_splitter;
    std::array<uint64_t, 2> m_rulesStamps = {0, 0};
    bool m_quitRaised = false;
    bool m_killed = false;
};
