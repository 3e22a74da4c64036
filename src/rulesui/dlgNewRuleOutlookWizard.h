#pragma once
#include <QDialog>
#include <cstdint>

#include "core/modRuleRecords.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class RuleEditControl;
class SmartListBox;
class classRulesDatabase;

// "Rules Wizard": a rule built or changed in three steps: tick the conditions, tick the actions,
// name the rule and put it in a group. Ticking a row that needs a value only marks it wanted
// ("select"); the value is chosen through the link in the description below the list, which holds
// the rule being built.
class dlgNewRuleOutlookWizard : public QDialog
{
    Q_OBJECT

public:
    explicit dlgNewRuleOutlookWizard(QWidget* parent = nullptr);
    ~dlgNewRuleOutlookWizard() override;

    // Shows the wizard on an existing rule. Finish stores the edited rule through RulesDB and
    // returns it; Cancel stores nothing and returns theRule. With OutlookOwner the mail client's
    // main window owns the wizard while it is open.
    RULE EditRule(const RULE& theRule, classRulesDatabase& RulesDB, bool OutlookOwner = false);
    // Shows the wizard on a new rule. Finish stores it (which gives it its ID) and returns it;
    // Cancel returns an empty rule whose ID is 0.
    RULE AddRule(classRulesDatabase& RulesDB);

    int CurrentPage() const { return m_currentPage; }

    QLabel* Label1;
    QLabel* Label2;
    SmartListBox* slbOptions;
    QGroupBox* frameName;
    QLabel* Label4;
    QLineEdit* txtRuleName;
    QLabel* Label5;
    QComboBox* comboRuleGroups;  // each entry keeps its group's ID; "No group" is 0
    QPushButton* cmdNewGroup;
    QLabel* Label3;
    RuleEditControl* RichTextBoxLinks1;
    QPushButton* cmdBack;
    QPushButton* cmdNext;
    QPushButton* OKButton;
    QPushButton* CancelButton;

private:
    RULE Run(const RULE& start);
    void PopulateListBoxCriteria();
    void PopulateListBoxActions();
    void ShowFinishRuleSetup();
    void ShowList(bool show);
    void CellClicked(int column, int row);
    void ApplyCriteriaSelection(int row, bool ticked);
    void ApplyActionSelection(int row, bool ticked);
    void PopulateRuleGroupsCombo();
    void SetRuleGroupsCombo();
    void GroupChosen(int index);
    void SetRuleGroup(int32_t id);
    void NewGroup();
    void Finish();
    // The rule as the description holds it, changed by change, given back to the description.
    template <class Change>
    void ChangeRule(Change change);

    classRulesDatabase* m_db = nullptr;
    RULE m_currentRule;
    int m_currentPage = 1;
    bool m_cancelled = false;
    bool m_populating = false;
    bool m_loadingGroups = false;
};
