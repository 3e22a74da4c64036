#pragma once
#include "platform/win/PropertySheet.h"

class QCheckBox;
class QComboBox;

namespace Slb {

// The "Fonts" page: the font name, size, bold, italic and underline of the list's lines, read from
// and written to the first selected control by property name. Only a row chosen from a list
// counts: a name typed into the name box is not used, a typed size is read as a number.
class FontsPage : public PropertyPage
{
    Q_OBJECT

public:
    explicit FontsPage(QWidget* parent = nullptr);

    void SelectionChanged() override;
    void ApplyChanges() override;

private:
    QComboBox* m_names;
    QComboBox* m_sizes;
    QCheckBox* m_bold;
    QCheckBox* m_italic;
    QCheckBox* m_underline;
};

}  // namespace Slb
