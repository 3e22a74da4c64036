#pragma once
#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "Add New Group": asks for the name and description of a new group or of one being edited.
class dlgNewGroup : public QDialog
{
    Q_OBJECT

public:
    explicit dlgNewGroup(QWidget* parent = nullptr);

    // Fills the boxes, shows the dialog modally, writes the description box back into
    // GroupDescription and returns the name as typed (also when empty), or "#Ost#Cancel#" when
    // the user cancels.
    QString GetNewGroup(QString& GroupDescription, const QString& CurrentName = {});

    QGroupBox* frameInput;
    QLineEdit* txtGroupName;
    QPlainTextEdit* txtGroupDescription;
    QPushButton* OKButton;
    QPushButton* CancelButton;
};
