/*
 * Offers a list of captions as radio buttons in a modal window and returns the caption picked. The
 * constructor lays out two buttons, and GetOption adds one for each further option, growing the
 * frame and the window by a row each time. It then sets captions, selection and focus before the
 * modal loop, and searches the buttons for the checked one afterwards. Added rows are not removed,
 * so a dialog object is meant for one GetOption call.
 */
#include "controls/dlgGetOption.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include "core/modRuleRecords.h"
#include "platform/win/Modal.h"
#include "platform/win/modTwips.h"
#include "controls/DialogButtons.h"

dlgGetOption::dlgGetOption(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgGetOption"));
    setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(Twips(6030), Twips(1215));
    frameOptions = new QGroupBox(QStringLiteral("Choose "), this);
    frameOptions->setObjectName(QStringLiteral("frameOptions"));
    frameOptions->setGeometry(TwipsRect(120, 120, 4455, 975));
    for (int i = 0; i < 2; ++i) {
        auto* option = new QRadioButton(frameOptions);
        option->setObjectName(QStringLiteral("Option1"));
        option->setGeometry(TwipsRect(120, 360 + 240 * i, 4215, 255));
        Option1.append(option);
    }
    AddOkCancelButtons(this, OKButton, CancelButton);
    IgnoreEnterAndEscape(this);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

QString dlgGetOption::GetOption(const QStringList& options, const QString& OptionDescription,
                                const QString& CurrentOption)
{
    setWindowTitle(OptionDescription);
    const QRect first = Option1.first()->geometry();
    // Starts at 2 because the constructor made rows 0 and 1. With four options, the new rows sit
    // 480 and 720 twips below the first, and the frame and window each grow by 480.
    for (qsizetype i = 2; i < options.size(); ++i) {
        auto* option = new QRadioButton(frameOptions);
        option->setObjectName(QStringLiteral("Option1"));
        option->setGeometry(first.x(), first.y() + Twips(240) * static_cast<int>(i), first.width(), first.height());
        QPalette palette = option->palette();
        palette.setColor(QPalette::Window, QColor(237, 237, 235));
        option->setPalette(palette);
        option->setAutoFillBackground(true);
        option->show();
        Option1.append(option);
        frameOptions->resize(frameOptions->width(), frameOptions->height() + Twips(240));
        setFixedSize(width(), height() + Twips(240));
    }
    // The keyboard starts on the chosen option, as it does in the platform's groups of options.
    QRadioButton* focused = Option1.first();
    for (qsizetype i = 0; i < options.size() && i < Option1.size(); ++i) {
        Option1[i]->setText(options.at(i));
        // The comparison is case-sensitive. Buttons under one parent exclude each other, so if two
        // captions both match, the later one stays checked.
        if (options.at(i) == CurrentOption) {
            Option1[i]->setChecked(true);
            focused = Option1[i];
        }
    }
    focused->setFocus();
    if (Win::RunModal(*this) != QDialog::Accepted)
        return kCancelValue;
    // The answer is the caption and not a position, so captions need to differ for the caller to
    // tell them apart.
    for (QRadioButton* option : std::as_const(Option1)) {
        if (option->isChecked())
            return option->text();
    }
    return kCancelValue;
}
