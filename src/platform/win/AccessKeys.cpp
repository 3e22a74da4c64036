/*
 * One event filter on the application object sees key presses before the widgets do and acts only
 * for the widget that has the focus. On a menu bar, a letter or digit shared by several menus
 * moves the highlight; on a push button, Return becomes a click. A result of false leaves the
 * press to Qt's usual handling, and true ends it here.
 */
#include "platform/win/AccessKeys.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenuBar>
#include <QPushButton>

namespace Win {
namespace {

// Whether the entry is shown and enabled and its caption's '&' marks that key.
bool HasAccessKey(const QAction* action, const QKeySequence& key)
{
    return action->isVisible() && action->isEnabled() && !action->isSeparator() &&
           QKeySequence::mnemonic(action->text()) == key;
}

class AccessKeyFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A press that a widget ignores goes on to its parents and passes through here again; the
        // focus test keeps it from being handled for them.
        if (event->type() != QEvent::KeyPress || watched != QApplication::focusWidget())
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (auto* menuBar = qobject_cast<QMenuBar*>(watched))
            return nextSharedMenu(menuBar, key);
        if (auto* button = qobject_cast<QPushButton*>(watched))
            return pressFocused(button, key);
        return false;
    }

private:
    static bool nextSharedMenu(QMenuBar* menuBar, const QKeyEvent* key)
    {
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (QApplication::activePopupWidget() || (modifiers != Qt::NoModifier && modifiers != Qt::AltModifier) ||
            key->text().size() != 1 || !key->text().at(0).isLetterOrNumber())
            return false;
        // QKeySequence::mnemonic gives Alt plus the upper-case letter, "&File" giving Alt+F, so a
        // typed f is put in that form with or without Alt held.
        const QKeySequence wanted(QKeyCombination(Qt::AltModifier, Qt::Key(key->text().at(0).toUpper().unicode())));
        const QList<QAction*> actions = menuBar->actions();
        QList<QAction*> owners;
        for (QAction* action : actions)
            if (HasAccessKey(action, wanted))
                owners << action;
        if (owners.size() < 2)
            return false;  // the menu bar opens a menu whose key is its own
        // The first owner after the highlighted menu, round to the first.
        const qsizetype current = actions.indexOf(menuBar->activeAction());
        // Owners are in menu order. With owners at 1 and 4, a highlight at 1 goes to 4, and one at
        // 4 finds no later owner and goes back to 1.
        QAction* next = owners.first();
        for (QAction* owner : owners) {
            if (actions.indexOf(owner) > current) {
                next = owner;
                break;
            }
        }
        // The highlight moves as the arrows move it, without opening a menu.
        for (qsizetype step = 0; step < actions.size() && menuBar->activeAction() != next; ++step) {
            // This event passes through the filter as well, but it carries no text, so
            // nextSharedMenu declines it and the menu bar handles the arrow.
            QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
            QCoreApplication::sendEvent(menuBar, &right);
        }
        return true;
    }

    static bool pressFocused(QPushButton* button, const QKeyEvent* key)
    {
        // Default and autoDefault buttons are left out because Qt already clicks them on Return.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || button->autoDefault() ||
            button->isDefault() || !button->isEnabled())
            return false;
        button->click();
        return true;
    }
};

}  // namespace

void InstallAccessKeys()
{
    static AccessKeyFilter* installed = nullptr;
    // A call made before the application object exists records nothing, so a later call can still
    // install the filter.
    if (installed || !qApp)
        return;
    installed = new AccessKeyFilter(qApp);
    qApp->installEventFilter(installed);
}

}  // namespace Win
