#pragma once
#include <QDialog>
#include <optional>

#include "rulesui/RuleFilter.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

// "Filter Rules": the user builds the rules list's filter from criteria (a field, a comparison and
// a value), all joined by AND or all by OR.
class frmFilterRules : public QDialog
{
    Q_OBJECT

public:
    explicit frmFilterRules(QWidget* parent = nullptr);

    // Shows the dialog modally with the filter in force; the new filter, or nothing when the user
    // cancelled (Cancel or the window's close box).
    std::optional<RuleFilter> GetFilterCriteria(const RuleFilter& sExistingCriteria = {});

    QGroupBox* Frame2;
    QComboBox* comboFieldName;
    QComboBox* comboMatchType;
    QLineEdit* txtMatchValue;
    QPushButton* cmdAddCriteria;
    QListWidget* lstCriteria;
    QPushButton* cmdClear;
    QPushButton* cmdRemove;
    QRadioButton* optMatchAny;
    QRadioButton* optMatchAll;
    QPushButton* cmdCancel;
    QPushButton* cmdFind;

private:
    void LoadCriteria(const RuleFilter& filter);
    void AddCriterion(const RuleCriterion& criterion);
    void FieldnameChange();
    void PopulateMatchTypes();
    void UpdateButtons();
    void OnAdd();
    void OnRemove();
    void OnClear();

    QList<RuleCriterion> m_criteria;  // one per entry of lstCriteria, in order
    bool m_cancelled = false;
};
