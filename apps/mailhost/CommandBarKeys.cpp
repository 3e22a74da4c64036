/*
 * Moves the keyboard focus among a main window's menu bar and toolbars from one event filter on
 * the application. A key press is checked for F10 first; other keys count only while a bar holds
 * the focus, which currentBar works out from the live widgets. Bars and buttons are listed afresh
 * for each key, so an index is never kept from one key to the next. The control to return to is
 * kept: enterBar notes it on the way in, and leaveBars gives it the focus back.
 */
#include "CommandBarKeys.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

namespace {

bool OpensMenu(const QToolButton* button)
{
    return button->menu() || (button->defaultAction() && button->defaultAction()->menu());
}

}  // namespace

CommandBarKeys::CommandBarKeys(QMainWindow* window) : QObject(window), m_window(window)
{
    // The filter sits on the application because a key goes to the focused child first, and a
    // child that accepts it keeps it from the window.
    qApp->installEventFilter(this);
}

QList<QWidget*> CommandBarKeys::bars() const
{
    QList<QWidget*> list;
    if (!m_window)
        return list;
    QList<QToolBar*> toolBars;
    // A toolbar without a usable button is left out; enterBar relies on this when it takes the
    // first button.
    for (QToolBar* bar : m_window->findChildren<QToolBar*>())
        if (bar->isVisible() && !buttonsOf(bar).isEmpty())
            toolBars << bar;
    // Compares y first, then x, in window coordinates: a bar at (200, 30) comes before one at (0,
    // 60).
    std::sort(toolBars.begin(), toolBars.end(), [this](QToolBar* a, QToolBar* b) {
        const QPoint pa = a->mapTo(m_window, QPoint()), pb = b->mapTo(m_window, QPoint());
        return std::pair(pa.y(), pa.x()) < std::pair(pb.y(), pb.x());
    });
    if (QMenuBar* menuBar = m_window->menuBar(); menuBar && menuBar->isVisible())
        list << menuBar;
    for (QToolBar* bar : toolBars)
        list << bar;
    return list;
}

QList<QToolButton*> CommandBarKeys::buttonsOf(QToolBar* bar)
{
    QList<QToolButton*> buttons;
    for (QAction* action : bar->actions()) {
        if (action->isSeparator() || !action->isVisible() || !action->isEnabled())
            continue;
        // The cast drops embedded widgets such as combo boxes, and the visibility test drops
        // buttons that do not fit in the bar.
        if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action)); button && button->isVisible())
            buttons << button;
    }
    return buttons;
}

int CommandBarKeys::currentBar() const
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return -1;
    const QList<QWidget*> list = bars();
    for (int i = 0; i < list.size(); ++i)
        if (focus == list[i] || (qobject_cast<QToolBar*>(list[i]) && list[i]->isAncestorOf(focus)))
            return i;
    return -1;
}

bool CommandBarKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !m_window || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    // A key that a widget ignores is offered to its parents in turn, and the filter sees each
    // delivery. Acting on the focused widget alone handles the key once.
    if (widget->window() != m_window || widget != QApplication::focusWidget())
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() == Qt::Key_F10 && modifiers == Qt::NoModifier) {
        toggleMenuBar();
        return true;
    }
    const int bar = currentBar();
    if (bar < 0)
        return false;
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    if (tab && (modifiers & Qt::ControlModifier)) {
        const bool back = key->key() == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier);
        const int count = int(bars().size());
        // Going back adds count - 1 so that the sum never turns negative: with 3 bars, back from 0
        // gives 2 % 3 = 2, and forward from 2 gives 3 % 3 = 0.
        enterBar((bar + (back ? count - 1 : 1)) % count);
        return true;
    }
    auto* button = qobject_cast<QToolButton*>(widget);
    // A focused combo box or the menu bar keeps its own arrows, Return and Escape.
    if (!button || !qobject_cast<QToolBar*>(button->parentWidget()))
        return false;
    switch (key->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        moveInBar(button, -1);
        return true;
    case Qt::Key_Right:
        moveInBar(button, 1);
        return true;
    case Qt::Key_Down:
        if (OpensMenu(button))
            press(button);
        else
            moveInBar(button, 1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // A held key presses the button once; the repeats are still swallowed.
        if (!key->isAutoRepeat())
            press(button);
        return true;
    case Qt::Key_Escape:
        leaveBars();
        return true;
    default:
        return false;
    }
}

void CommandBarKeys::toggleMenuBar()
{
    QMenuBar* menuBar = m_window->menuBar();
    QWidget* focus = QApplication::focusWidget();
    if (focus == menuBar) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(menuBar, &escape);
        return;
    }
    // The menu bar remembers the focused control when it enters its keyboard mode, so a toolbar
    // gives the focus back first. Otherwise Escape in the menu bar would end on a toolbar button.
    if (currentBar() > 0)
        leaveBars();
    // The menu bar enters its keyboard mode on Alt pressed and released alone.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : m_window.data();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

void CommandBarKeys::enterBar(int index)
{
    QMenuBar* menuBar = m_window->menuBar();
    if (QApplication::focusWidget() == menuBar) {
        // The menu bar leaves its keyboard mode and gives the keyboard back to where it was.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(menuBar, &escape);
        m_returnTo = QApplication::focusWidget();
    } else if (currentBar() < 0) {
        // Set only when coming from outside the bars, so going from toolbar to toolbar keeps the
        // original control.
        m_returnTo = QApplication::focusWidget();
    }
    QWidget* bar = bars().value(index);
    if (bar == menuBar) {
        leaveBars();
        toggleMenuBar();
    } else if (auto* toolBar = qobject_cast<QToolBar*>(bar)) {
        buttonsOf(toolBar).first()->setFocus(Qt::ShortcutFocusReason);
    }
}

void CommandBarKeys::leaveBars()
{
    // The remembered control may have been deleted, hidden or moved to another window since; then
    // the central widget takes the focus.
    if (m_returnTo && m_returnTo->isVisible() && m_returnTo->window() == m_window)
        m_returnTo->setFocus(Qt::ShortcutFocusReason);
    else if (m_window->centralWidget())
        m_window->centralWidget()->setFocus(Qt::ShortcutFocusReason);
}

void CommandBarKeys::moveInBar(QToolButton* from, int step)
{
    const QList<QToolButton*> buttons = buttonsOf(static_cast<QToolBar*>(from->parentWidget()));
    if (buttons.isEmpty())
        return;
    const int at = int(buttons.indexOf(from));
    const int count = int(buttons.size());
    // Adding count keeps the dividend from going negative: with 4 buttons, left from 0 gives (0 -
    // 1 + 4) % 4 = 3. A button no longer in the list counts as the first.
    buttons[((at < 0 ? 0 : at) + step + count) % count]->setFocus(Qt::ShortcutFocusReason);
}

void CommandBarKeys::press(QToolButton* button)
{
    if (OpensMenu(button)) {
        button->showMenu();
        return;
    }
    // The keyboard leaves the bar before the command runs, so that what the command opens or
    // changes starts from the control the user left for the bar.
    leaveBars();
    button->click();
}
