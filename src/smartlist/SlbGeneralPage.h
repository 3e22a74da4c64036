#pragma once
#include <QString>
#include <QVariant>
#include <cstdint>

#include "platform/win/PropertySheet.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace Slb {

// A number typed into a page's box as the control takes it: blanks anywhere are dropped, "&H" and
// "&O" prefixes read hexadecimal and octal, an exponent may be E or D; the value is rounded half
// to even and clamped to 16 bits. Reading stops at the first character that cannot continue the
// number ("12pt" is 12); text that starts with no number gives 0.
int16_t NumberFromText(const QString& text);

// A property read as a 16-bit whole number: a larger value is clamped, never wrapped.
int16_t Value16(const QVariant& value);

// The "General" page: list style, sorting and the sort column, multiple selection, duplicates and
// the trace switch, read from and written to the first selected control by property name.
class GeneralPage : public PropertyPage
{
    Q_OBJECT

public:
    explicit GeneralPage(QWidget* parent = nullptr);

    void SelectionChanged() override;
    void ApplyChanges() override;

private:
    QCheckBox* m_duplicates;
    QRadioButton* m_style[2];
    QRadioButton* m_select[3];
    QRadioButton* m_sort[3];
    QLabel* m_sortColLabel;
    QLineEdit* m_sortColBox;
    QCheckBox* m_debug;
};

}  // namespace Slb
