/*
 * Turns criteria picked in a modal dialog into a RuleFilter for the caller. GetFilterCriteria
 * loads the filter it is given, runs the dialog and returns a new filter, or nothing if the user
 * backed out. While it runs, the field box decides which comparisons are offered and whether a
 * value can be typed, and adding or removing changes m_criteria and the visible list together. Row
 * n of the list must stay entry n of m_criteria, because the list holds only text and the result
 * is copied from m_criteria.
 */
#include "rulesui/frmFilterRules.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "core/ErrorTrap.h"
#include "platform/err/Err.h"
#include "platform/win/Modal.h"
#include "platform/win/modTwips.h"

namespace {

// The parent owns the widget, so nothing here deletes it. The position is relative to that parent,
// so widgets in Frame2 count from the frame's corner.
template <class W>
W* Make(QWidget* parent, const char* name, const QRect& at)
{
    auto* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    w->setGeometry(at);
    return w;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& caption, const QRect& at)
{
    auto* b = Make<QPushButton>(parent, name, at);
    b->setText(caption);
    // Push buttons in a QDialog are auto-default, and a focused one would take Return. With this
    // off, Return goes to cmdFind, the default button.
    b->setAutoDefault(false);
    return b;
}

}  // namespace

frmFilterRules::frmFilterRules(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmFilterRules"));
    setWindowTitle(QStringLiteral("Filter Rules"));
    setFixedSize(Twips(7095), Twips(3735));

    Frame2 = Make<QGroupBox>(this, "Frame2", TwipsRect(120, 120, 6855, 670));
    Frame2->setTitle(QStringLiteral("Criteria"));
    // Inside the frame, below its title.
    comboFieldName = Make<QComboBox>(Frame2, "comboFieldName", TwipsRect(120, 240, 1695, 315));
    comboMatchType = Make<QComboBox>(Frame2, "comboMatchType", TwipsRect(1800, 240, 1455, 315));
    txtMatchValue = Make<QLineEdit>(Frame2, "txtMatchValue", TwipsRect(3240, 240, 2415, 315));
    cmdAddCriteria = Button(Frame2, "cmdAddCriteria", QStringLiteral("&Add"), TwipsRect(5760, 225, 990, 360));
    lstCriteria = Make<QListWidget>(this, "lstCriteria", TwipsRect(120, 840, 6855, 1815));
    cmdClear = Button(this, "cmdClear", QStringLiteral("Cl&ear"), TwipsRect(120, 2760, 975, 375));
    cmdRemove = Button(this, "cmdRemove", QStringLiteral("&Remove"), TwipsRect(1200, 2760, 990, 375));
    optMatchAny = Make<QRadioButton>(this, "optMatchAny", TwipsRect(2400, 2760, 1995, 255));
    optMatchAny->setText(QStringLiteral("Match A&NY criteria"));
    optMatchAll = Make<QRadioButton>(this, "optMatchAll", TwipsRect(2400, 3000, 1995, 255));
    optMatchAll->setText(QStringLiteral("Match A&LL criteria"));
    optMatchAny->setChecked(true);
    cmdCancel = Button(this, "cmdCancel", QStringLiteral("&Cancel"), TwipsRect(4560, 3240, 1095, 375));
    cmdFind = Button(this, "cmdFind", QStringLiteral("A&pply"), TwipsRect(5760, 3240, 1215, 375));
    cmdFind->setDefault(true);
    txtMatchValue->setEnabled(false);

    comboFieldName->addItems(RuleFilterFieldNames());
    // Starts with no field chosen, which is why the value box is disabled above. The signals are
    // connected after this, so filling the box doesn't run FieldnameChange.
    comboFieldName->setCurrentIndex(-1);
    connect(comboFieldName, &QComboBox::currentIndexChanged, this, &frmFilterRules::FieldnameChange);
    connect(txtMatchValue, &QLineEdit::textChanged, this, &frmFilterRules::UpdateButtons);
    connect(lstCriteria, &QListWidget::currentRowChanged, this, &frmFilterRules::UpdateButtons);
    connect(cmdAddCriteria, &QPushButton::clicked, this, &frmFilterRules::OnAdd);
    connect(cmdRemove, &QPushButton::clicked, this, &frmFilterRules::OnRemove);
    connect(cmdClear, &QPushButton::clicked, this, &frmFilterRules::OnClear);
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        m_cancelled = true;
        reject();
    });
    connect(cmdFind, &QPushButton::clicked, this, &QDialog::accept);
}

std::optional<RuleFilter> frmFilterRules::GetFilterCriteria(const RuleFilter& sExistingCriteria)
{
    (sExistingCriteria.matchAll ? optMatchAll : optMatchAny)->setChecked(true);
    // Must come before UpdateButtons, which turns Apply on but never off. An empty filter thus
    // opens with Apply disabled, one with criteria opens with it enabled.
    cmdFind->setEnabled(false);
    LoadCriteria(sExistingCriteria);
    m_cancelled = false;
    UpdateButtons();
    // The close box counts as Cancel.
    const int answer = Win::RunModal(*this);
    LogLine(QStringLiteral("FindRule->GetFilterCriteria: process user input"), 5);
    // m_cancelled is set by the Cancel button alone; the dialog's answer covers the other ways of
    // closing it.
    if (m_cancelled || answer != QDialog::Accepted)
        return std::nullopt;
    RuleFilter result;
    result.criteria = m_criteria;
    result.matchAll = optMatchAll->isChecked();
    return result;
}

void frmFilterRules::LoadCriteria(const RuleFilter& filter)
{
    lstCriteria->clear();
    m_criteria.clear();
    for (const RuleCriterion& c : filter.criteria)
        AddCriterion(c);
}

void frmFilterRules::AddCriterion(const RuleCriterion& criterion)
{
    // Appended to both at the end, which keeps the row numbers equal. OnRemove relies on that.
    m_criteria.append(criterion);
    lstCriteria->addItem(RuleCriterionText(criterion));
}

void frmFilterRules::FieldnameChange()
{
    Err::Attempt attempt;
    PopulateMatchTypes();
    if (comboMatchType->currentIndex() < 0 && comboMatchType->count() > 0)
        comboMatchType->setCurrentIndex(0);
    LogPendingError(QStringLiteral("FindRule->FieldnameChange"));
}

// The field box's index is cast straight to Field, so RuleFilterFieldNames must list the names in
// enum order. The comparisons differ by field, so their enum value is kept as item data: if a
// field offers just values 3 and 5, index 1 means 5.
void frmFilterRules::PopulateMatchTypes()
{
    comboMatchType->clear();
    const int field = comboFieldName->currentIndex();
    if (field < 0)
        return;
    for (RuleCriterion::Comparison c : RuleFilterComparisons(static_cast<RuleCriterion::Field>(field)))
        comboMatchType->addItem(RuleFilterComparisonName(c), static_cast<int>(c));
    // The Enabled field takes no value, so any typed text is dropped and the box locked.
    const bool enabledField = field == RuleCriterion::Enabled;
    if (enabledField)
        txtMatchValue->clear();
    txtMatchValue->setEnabled(!enabledField);
    // Called directly because changing the field affects the Add button even when the text, and so
    // its signal, doesn't change.
    UpdateButtons();
}

void frmFilterRules::UpdateButtons()
{
    cmdRemove->setEnabled(lstCriteria->currentRow() >= 0);
    cmdClear->setEnabled(lstCriteria->count() > 0);
    // Apply stays on once there has been a criterion, so a list emptied later can still be applied
    // as a filter without criteria.
    if (lstCriteria->count() > 0)
        cmdFind->setEnabled(true);
    cmdAddCriteria->setEnabled(!txtMatchValue->text().isEmpty()
                               || comboFieldName->currentIndex() == RuleCriterion::Enabled);
}

void frmFilterRules::OnAdd()
{
    const int field = comboFieldName->currentIndex();
    if (field < 0 || comboMatchType->currentIndex() < 0)
        return;
    RuleCriterion c;
    c.field = static_cast<RuleCriterion::Field>(field);
    c.comparison = static_cast<RuleCriterion::Comparison>(comboMatchType->currentData().toInt());
    if (c.field != RuleCriterion::Enabled)
        c.value = txtMatchValue->text();
    AddCriterion(c);
    // With Enabled the value box is already empty and clearing it sends no signal, so this call is
    // what updates Clear and Apply. For other fields the clear below runs UpdateButtons again and
    // turns Add off until a new value is typed.
    UpdateButtons();
    txtMatchValue->clear();
}

void frmFilterRules::OnRemove()
{
    const int row = lstCriteria->currentRow();
    if (row < 0)
        return;
    // takeItem hands over ownership, hence the delete. The row was read beforehand because taking
    // the item can move the current row; removing row 1 of three leaves entries 0 and 2 in both
    // lists.
    delete lstCriteria->takeItem(row);
    m_criteria.removeAt(row);
}

void frmFilterRules::OnClear()
{
    lstCriteria->clear();
    m_criteria.clear();
}
