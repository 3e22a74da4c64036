#pragma once
#include <QDialog>

class QComboBox;
class QFileSystemModel;
class QLabel;
class QPushButton;
class QTreeView;

// The directory picker "Select Directory": a drive (mounted volume) list over a directory list.
class frmChoosePath : public QDialog
{
    Q_OBJECT

public:
    explicit frmChoosePath(QWidget* parent = nullptr);

    // Shows thePath in the two lists and remembers it as the start path. A path that cannot be
    // shown is replaced by the directory the list shows.
    void SetPath(QString& thePath);
    // Shows the picker modally, starting at startPath; returns the chosen directory, or empty
    // text when the user cancels or keeps the starting directory.
    QString GetPath(const QString& startPath = {});

    // The directory the directory list shows, and moving it (false when the directory does not
    // exist).
    QString DirectoryPath() const;
    bool SetDirectoryPath(const QString& path);

    QComboBox* Drive1;
    QLabel* Label2;
    QTreeView* Dir1;
    QLabel* Label3;
    QPushButton* Command1;
    QPushButton* Command2;

private slots:
    void Drive1_Change(int index);
    void Command2_Click();
    void FollowCurrentDirectory();

private:
    bool SetDrive(const QString& path);
    // Expands the way to the directory list's current directory and scrolls it into view.
    void ShowCurrentDirectory();

    QFileSystemModel* m_model;
    QString m_startPath;
    QString m_shownPath;  // the directory last set, kept in view while the file system is read
    bool m_showPending = false;
};
