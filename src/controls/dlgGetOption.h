#pragma once
#include <QDialog>
#include <QList>
#include <QStringList>

class QGroupBox;
class QPushButton;
class QRadioButton;

// The option dialog: one choice out of a few option buttons, with OK and Cancel.
class dlgGetOption : public QDialog
{
    Q_OBJECT

public:
    explicit dlgGetOption(QWidget* parent = nullptr);

    // Shows the options (at least two), CurrentOption selected when one matches it exactly;
    // returns the caption of the chosen option, or "#Ost#Cancel#" on Cancel, on the close box and
    // on OK with no option chosen.
    QString GetOption(const QStringList& options, const QString& OptionDescription, const QString& CurrentOption);

    QGroupBox* frameOptions;
    QList<QRadioButton*> Option1;
    QPushButton* OKButton;
    QPushButton* CancelButton;
};
