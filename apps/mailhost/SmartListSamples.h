#pragma once
#include <QDialog>
#include <QString>

class SmartListBox;

// A developer's form of the stand-in client (Tools > Smart List Box Samples...): the new-rule
// wizard's condition list (slbOptions) and a multi-column list with headers, footer totals,
// pictures and separators, each loaded from a property bag file in the user's data folder and
// saved back there when the form closes.
class frmSmartListSamples : public QDialog
{
    Q_OBJECT

public:
    explicit frmSmartListSamples(QWidget* parent = nullptr);
    ~frmSmartListSamples() override;

    // The folder of the two bag files.
    static QString BagFolder();

    SmartListBox* options() const { return m_options; }
    SmartListBox* grid() const { return m_grid; }

private:
    void SaveBags();

    SmartListBox* m_options;
    SmartListBox* m_grid;
};
