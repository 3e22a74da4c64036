/*
 * Asks for a group's name and description in a small modal dialog and hands the texts back without
 * storing them. The constructor builds the boxes and buttons, and GetNewGroup fills them, runs the
 * dialog and reads them out. A cancel is reported through the returned name, so callers compare it
 * with kCancelValue before using either text.
 */
#include "rulesui/dlgNewGroup.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/win/modTwips.h"
#include "core/modRuleRecords.h"
#include "platform/win/Modal.h"
#include "controls/DialogButtons.h"

dlgNewGroup::dlgNewGroup(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgNewGroup"));
    setWindowTitle(QStringLiteral("Add New Group"));
    setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(Twips(6030), Twips(2055));

    frameInput = new QGroupBox(QStringLiteral("Add new group"), this);
    frameInput->setObjectName(QStringLiteral("frameInput"));
    frameInput->setGeometry(TwipsRect(120, 120, 4455, 1815));
    auto* nameLabel = new QLabel(QStringLiteral("Name:"), frameInput);
    nameLabel->setGeometry(TwipsRect(120, 240, 4215, 255));
    txtGroupName = new QLineEdit(frameInput);
    txtGroupName->setObjectName(QStringLiteral("txtGroupName"));
    txtGroupName->setGeometry(TwipsRect(120, 480, 4215, 285));
    auto* descriptionLabel = new QLabel(QStringLiteral("Description (optional):"), frameInput);
    descriptionLabel->setGeometry(TwipsRect(120, 840, 4215, 255));
    txtGroupDescription = new QPlainTextEdit(frameInput);
    txtGroupDescription->setObjectName(QStringLiteral("txtGroupDescription"));
    txtGroupDescription->setGeometry(TwipsRect(120, 1080, 4215, 615));
    // Tab leaves the description for the buttons, as in any multi-line box of a dialog.
    txtGroupDescription->setTabChangesFocus(true);
    // Sets OKButton and CancelButton, so the lines that use them must follow this call.
    AddOkCancelButtons(this, OKButton, CancelButton);
    // Here Enter in the name box presses the button that has the focus, as dialog buttons do.
    OKButton->setAutoDefault(true);
    CancelButton->setAutoDefault(true);

    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// GroupDescription is both input and output, and it is written back after a cancel too, with
// whatever the box then holds.
QString dlgNewGroup::GetNewGroup(QString& GroupDescription, const QString& CurrentName)
{
    // Both boxes are filled on each call, so a dialog used twice does not show the texts, or the
    // cancel value, left from the time before.
    txtGroupName->setText(CurrentName);
    txtGroupDescription->setPlainText(GroupDescription);
    // The cancel value goes into the name box itself, so that the single return below serves both
    // outcomes. An empty name after OK is returned as it is; refusing it is up to the caller.
    if (Win::RunModal(*this) != QDialog::Accepted)
        txtGroupName->setText(kCancelValue);
    GroupDescription = txtGroupDescription->toPlainText();
    return txtGroupName->text();
}
