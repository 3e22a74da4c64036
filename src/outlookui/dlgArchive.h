#pragma once
#include <QDialog>

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// "Archive Mail": the options of an archive run. Its choices are kept in the registry section
// "Archive" (all but the only-e-mail box and the single-file choice); the archive object reads
// the controls and Cancelled once ShowModal returns.
class dlgArchive : public QDialog
{
    Q_OBJECT

public:
    explicit dlgArchive(QWidget* parent = nullptr);

    // Fills the controls from the settings, shows the window modally and returns when it is
    // closed; Cancelled tells how.
    void ShowModal();

    // True unless the window was ended accepted ("&Archive"); set when ShowModal returns.
    bool Cancelled = false;

    QGroupBox* Frame3;
    QLineEdit* txtArchiveFolder;
    QPushButton* cmdSelectArchiveFolder;
    QCheckBox* chkIncludeSubfolders;
    QCheckBox* chkOnlyEmail;
    QGroupBox* Frame1;
    QLabel* Label1;
    QLineEdit* txtArchiveName;
    QLabel* Label2;
    QLineEdit* txtArchiveToFolder;
    QPushButton* cmdSelectFolder;
    QGroupBox* Frame2;
    QLabel* Label3;
    QDateEdit* dtArchiveBefore;
    QRadioButton* optArchiveToSingleFile;
    QRadioButton* OptArchiveByYear;
    QRadioButton* OptArchiveByMonth;
    QPushButton* OKButton;
    QPushButton* CancelButton;

public slots:
    // An accepted end keeps the choices in the registry, however the window was ended.
    void done(int result) override;

protected:
    void hideEvent(QHideEvent* event) override;

private slots:
    void cmdSelectArchiveFolder_Click();
    void cmdSelectFolder_Click();
    void OKButton_Click();

private:
    void Form_Load();
    // Keeps the choices in the registry; false (nothing kept) for a name that is no file name.
    bool SaveSettings();

    QWidget* m_previousOwner = nullptr;
};
