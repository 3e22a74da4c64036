#pragma once
#include <QDialog>

class QGroupBox;
class QLineEdit;
class QPushButton;

// The text input dialog: one line of text under a prompt, with OK and Cancel.
class dlgGetInput : public QDialog
{
    Q_OBJECT

public:
    explicit dlgGetInput(QWidget* parent = nullptr);

    // Shows the dialog modally with CurrentValue in the box, all selected; the window is titled
    // WindowTitle, or the prompt when that is empty. Returns the text when the user confirms, or
    // "#Ost#Cancel#" when the user cancels.
    QString GetInput(const QString& InputDescription, const QString& CurrentValue = {},
                     const QString& WindowTitle = {});

    QGroupBox* frameInput;
    QLineEdit* txtInput;
    QPushButton* OKButton;
    QPushButton* CancelButton;
};
