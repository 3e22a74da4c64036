#pragma once
#include <QPushButton>
#include <QString>

#include "platform/win/modTwips.h"

// The "&OK" and "&Cancel" buttons the small input dialogs share, right of their frame, one above the
// other, named OKButton and CancelButton. Neither is a default button unless the dialog makes it one.
inline void AddOkCancelButtons(QWidget* dialog, QPushButton*& ok, QPushButton*& cancel)
{
    ok = new QPushButton(QStringLiteral("&OK"), dialog);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setGeometry(TwipsRect(4680, 240, 1215, 375));
    cancel = new QPushButton(QStringLiteral("&Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    cancel->setGeometry(TwipsRect(4680, 720, 1215, 375));
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
}
