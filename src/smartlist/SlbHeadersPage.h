#pragma once
#include <QStringList>
#include <cstdint>

#include "platform/win/PropertySheet.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace Slb {

// The "Headers/Footers" page: switches the list's header and footer lines and edits each column's
// header and footer text. The rows of its two lists ("01: " + text, one per column in column
// order) are the working copy until the user applies.
class HeadersPage : public PropertyPage
{
    Q_OBJECT

public:
    explicit HeadersPage(QWidget* parent = nullptr);

    void SelectionChanged() override;
    void ApplyChanges() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One of the two halves of the page: its switch, its list and its edit box.
    struct Half
    {
        QCheckBox* option;
        QListWidget* list;
        QLabel* label;
        QLineEdit* box;
        const char* getter;  // the control's member that reads a column's text
        const char* setter;
        bool typed = false;  // text was typed into the box since it was shown
        QStringList stored;  // each column's text as the control last held it, by row
    };

    void Load(Half& half);
    void DataEntryBoxes(Half& shown);
    void KillDataEntryBoxes();
    void RowClicked(Half& half, int row);
    void OptionClicked(Half& half);
    void Commit(Half& half);
    void Write(QObject* control, Half& half);

    Half m_header;
    Half m_footer;
    bool m_loadingSelection = false;
    int16_t m_numColumns = 0;
    int16_t m_editRow = 0;
};

}  // namespace Slb
