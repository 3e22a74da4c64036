#pragma once
#include <QCheckBox>
#include <QDialog>
#include <QPointer>

class OutlookFolderView;
class clsFolderCache;
class QGroupBox;
class QLineEdit;
class QPushButton;

// A check box whose caption wraps onto a second line within its width.
class WrappingCheckBox : public QCheckBox
{
    Q_OBJECT

public:
    using QCheckBox::QCheckBox;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
};

// The modal "Select Folder" dialog: the full folder tree of the folder cache, a search box whose
// matches show as a flat list above it, a button that creates a folder under the selected one and
// a switch between the default mailbox and all mailboxes. The folder cache it is handed (not
// owned; null shows no folders, and one released while the dialog is open is let go) is rebuilt
// from the mail client each time the dialog opens. Return in the search box takes the first match
// and accepts it.
class dlgFindFolder : public QDialog
{
    Q_OBJECT

public:
    explicit dlgFindFolder(clsFolderCache* folders, QWidget* parent = nullptr);
    ~dlgFindFolder() override;

    // sFilter is a folder path to start on, or else a search text. Returns the path of the folder
    // selected in the full tree when the user accepts, "" when the user cancels or closes.
    QString FindFolder(const QString& sFilter = {});

    QGroupBox* Frame1;
    QLineEdit* txtSearch;
    OutlookFolderView* OutlookFolderView2;  // the matches
    OutlookFolderView* OutlookFolderView1;  // the full tree
    QPushButton* OKButton;
    QPushButton* CancelButton;
    QPushButton* cmdNewFolder;
    WrappingCheckBox* chkAllMailboxes;

private slots:
    void OKButton_Click();
    void CancelButton_Click();
    void cmdNewFolder_Click();
    void chkAllMailboxes_Click();
    void txtSearch_Change();
    void txtSearch_Return();
    void OutlookFolderView1_FolderSelected(const QString& FolderPath);
    void OutlookFolderView1_DblClick(const QString& FolderPath);
    void OutlookFolderView2_FolderSelected(const QString& FolderPath);
    void OutlookFolderView2_DblClick(const QString& FolderPath);

private:
    void Load();
    void Unload();

    QPointer<clsFolderCache> m_folders;
    bool m_loaded = false;
    bool m_unloaded = false;
};
