#pragma once
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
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

// The input dialogs have no default and no cancel button: Enter and Escape press nothing and end
// nothing; only a button (or the close box) ends them.
inline void IgnoreEnterAndEscape(QDialog* dialog)
{
    class Filter final : public QObject
    {
    public:
        using QObject::QObject;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() != QEvent::KeyPress)
                return false;
            const int key = static_cast<QKeyEvent*>(event)->key();
            return key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter;
        }
    };
    dialog->installEventFilter(new Filter(dialog));
}
