/*
 * Asks for one line of text in a modal window. The constructor builds the fixed layout without
 * captions; GetInput supplies the prompt, title and starting text, blocks until the dialog closes
 * and reads the box. Each call sets all of these again, so nothing from an earlier call shows.
 */
#include "controls/dlgGetInput.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include "platform/win/modTwips.h"
#include "core/modRuleRecords.h"
#include "platform/win/Modal.h"
#include "controls/DialogButtons.h"

dlgGetInput::dlgGetInput(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgGetInput"));
    setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(Twips(6030), Twips(1215));

    frameInput = new QGroupBox(this);
    frameInput->setObjectName(QStringLiteral("frameInput"));
    frameInput->setGeometry(TwipsRect(120, 120, 4455, 855));
    txtInput = new QLineEdit(frameInput);
    txtInput->setObjectName(QStringLiteral("txtInput"));
    txtInput->setGeometry(TwipsRect(120, 360, 4215, 285));
    // Supplies both button pointers, so it has to come before the connects that use them.
    AddOkCancelButtons(this, OKButton, CancelButton);
    IgnoreEnterAndEscape(this);

    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

QString dlgGetInput::GetInput(const QString& InputDescription, const QString& CurrentValue, const QString& WindowTitle)
{
    frameInput->setTitle(InputDescription);
    setWindowTitle(WindowTitle.isEmpty() ? InputDescription : WindowTitle);
    txtInput->setText(CurrentValue);
    txtInput->selectAll();
    txtInput->setFocus();
    if (Win::RunModal(*this) != QDialog::Accepted)
        return kCancelValue;
    // Text is returned untrimmed; an empty box confirmed with OK gives an empty string, which
    // callers can tell from kCancelValue.
    return txtInput->text();
}
