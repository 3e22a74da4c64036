#pragma once
#include <QDialog>

class QComboBox;
class QPushButton;
class classRulesDatabase;

// "Select Group": picks the group of a rule from "No group" and every group, or makes a new one.
// Each entry keeps its group's identifier, so two groups of one name stay apart.
class dlgChooseGroup : public QDialog
{
    Q_OBJECT

public:
    // Reads the groups of the program's engine.
    explicit dlgChooseGroup(QWidget* parent = nullptr);

    // Shows the dialog modally with CurrentGroup selected; returns -1 when cancelled, 0 for
    // "No group" or no choice, otherwise the chosen group's identifier.
    int32_t ChooseGroup(int32_t CurrentGroup = 0);

    QComboBox* comboRuleGroups;
    QPushButton* cmdNewGroup;
    QPushButton* CancelButton;
    QPushButton* OKButton;

private:
    void PopulateRuleGroupsCombo();
    void cmdNewGroup_Click();
    classRulesDatabase* Db() const;
};
