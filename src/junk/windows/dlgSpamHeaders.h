#pragma once
#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class clsSpamFilter;

// "Spam Message Headers": lists, adds, changes and removes the spam filter's header tests. Changes
// reach the filter at once; "Close" also writes them to the database, the close box does not.
class dlgSpamHeaders : public QDialog
{
    Q_OBJECT

public:
    explicit dlgSpamHeaders(clsSpamFilter& filter, QWidget* parent = nullptr);
    ~dlgSpamHeaders() override;

    // Shows the window modally and returns when it is closed.
    void EditSpamHeaders();

    // The list entry of a test.
    static QString EntryText(const QString& header, const QString& criteria);

    QListWidget* lstHeaders;
    QPushButton* cmdAdd;
    QPushButton* cmdRemove;
    QGroupBox* Frame1;
    QLabel* Label1;
    QLineEdit* txtMsgHeader;
    QRadioButton* optHeaderPresentMeansSpam;
    QLineEdit* txtHeaderContains;
    QRadioButton* optHeaderContainsSpamScore;
    QLineEdit* txtMaxHeaderSpamScore;
    QPushButton* cmdUpdate;
    QPushButton* cmdCancel;
    QPushButton* OKButton;

private slots:
    void lstHeaders_Click();
    void cmdAdd_Click();
    void cmdUpdate_Click();
    void cmdRemove_Click();
    void cmdCancel_Click();
    void OKButton_Click();
    void optHeaderPresentMeansSpam_Click();
    void optHeaderContainsSpamScore_Click();
    void txtMaxHeaderSpamScore_Change();

private:
    void UpdateHeaderControls(bool editable, bool updatable, bool clear);
    void LoadHeaderList();
    void ShowSelectedHeader();

    clsSpamFilter& m_filter;
    QWidget* m_previousOwner = nullptr;
};
