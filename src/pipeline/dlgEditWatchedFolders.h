#pragma once
#include <QDialog>

class QListWidget;
class QPushButton;
class clsFolderMonitor;

// The modal window, captioned "Edit Watched Folders", in which the user chooses the folders the
// mail timer watches. It works on the program's folder monitor directly: a folder added or
// deleted is watched, or no longer watched, at once; there is no cancel, and the list is saved
// (section "Monitored Folders") whenever the window closes.
class dlgEditWatchedFolders : public QDialog
{
    Q_OBJECT

public:
    // monitor: the folder monitor to edit; null for the program's one (gFolderMonitor).
    explicit dlgEditWatchedFolders(clsFolderMonitor* monitor = nullptr, QWidget* parent = nullptr);
    ~dlgEditWatchedFolders() override;

    // Shows the window modally on the program's folder monitor; returns when it is closed.
    static void EditWatchedFolders(QWidget* parent = nullptr);

    QListWidget* lstWatchedFolders;
    QPushButton* cmdAdd;
    QPushButton* cmdDelete;
    QPushButton* OKButton;

protected:
    void done(int result) override;

private slots:
    void cmdAdd_Click();
    void cmdDelete_Click();
    void lstWatchedFolders_Click();

private:
    void FillList();

    clsFolderMonitor* m_monitor = nullptr;
    bool m_saved = false;
};
