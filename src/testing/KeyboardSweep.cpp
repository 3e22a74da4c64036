#include "testing/KeyboardSweep.h"

#include "testing/UserInput.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QRadioButton>
#include <QToolButton>
#include <gtest/gtest.h>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSet>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>

namespace {

// The control a focused widget belongs to: a combo box or spin box for its text field.
QWidget* ControlOf(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w))
            return w;
        if (w->isWindow())
            break;
    }
    return widget;
}

bool InsideToolBar(QWidget* widget, QWidget* window)
{
    for (QWidget* w = widget; w && w != window; w = w->parentWidget())
        if (qobject_cast<QToolBar*>(w))
            return true;
    return false;
}

// Tab goes to one option button of a group, the arrows to the others: a group is reached when one
// of its buttons is.
bool GroupReached(QWidget* widget, const QSet<QWidget*>& reached)
{
    auto* option = qobject_cast<QRadioButton*>(widget);
    if (!option || !option->autoExclusive())
        return false;
    for (QWidget* other : reached)
        if (qobject_cast<QRadioButton*>(other) && other->parentWidget() == option->parentWidget())
            return true;
    return false;
}

// The parts a user works with: buttons, boxes, lists, sliders and tab strips, and any other widget
// that takes the focus by Tab. A tab strip's scroll arrows and scroll bars are parts of their
// controls, not controls of their own.
bool IsControl(QWidget* widget)
{
    if (qobject_cast<QScrollBar*>(widget) || qobject_cast<QHeaderView*>(widget) ||
        qobject_cast<QTabBar*>(widget->parentWidget()))
        return false;
    // A box drawn to show a fact, which takes neither clicks nor the focus, is no control.
    if (widget->testAttribute(Qt::WA_TransparentForMouseEvents) && widget->focusPolicy() == Qt::NoFocus)
        return false;
    // The arrows of an up-down control step the field beside them, which the arrow keys step too.
    if (auto* arrow = qobject_cast<QToolButton*>(widget); arrow && arrow->autoRepeat() && arrow->focusPolicy() == Qt::NoFocus)
        return false;
    if (widget->parentWidget() && (qobject_cast<QComboBox*>(widget->parentWidget()) ||
                                   qobject_cast<QAbstractSpinBox*>(widget->parentWidget())))
        return false;
    return qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
           qobject_cast<QTextEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget) ||
           qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
           qobject_cast<QAbstractItemView*>(widget) || qobject_cast<QAbstractSlider*>(widget) ||
           qobject_cast<QTabBar*>(widget) || (widget->focusPolicy() & Qt::TabFocus);
}

QString Name(QWidget* widget)
{
    if (!widget)
        return QStringLiteral("(nothing)");
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        name += QStringLiteral(" \"%1\"").arg(widget->objectName());
    if (auto* button = qobject_cast<QAbstractButton*>(widget); button && !button->text().isEmpty())
        name += QStringLiteral(" (%1)").arg(button->text());
    return name;
}

}  // namespace

QString KeyboardSweep::faults(bool escapeCloses) const
{
    QStringList list;
    if (!cameBack)
        list << QStringLiteral("Tab never came back to the first focus: ") + road.join(QStringLiteral(", "));
    if (!unreached.isEmpty())
        list << QStringLiteral("never reached: ") + unreached.join(QStringLiteral(", ")) +
                    QStringLiteral(" (Tab went to: ") + road.join(QStringLiteral(", ")) + QLatin1Char(')');
    if (!twice.isEmpty())
        list << QStringLiteral("reached twice: ") + twice.join(QStringLiteral(", "));
    if (escapeCloses && !closedByEscape)
        list << QStringLiteral("Escape did not close the window");
    return list.join(QStringLiteral("; "));
}

KeyboardSweep SweepKeyboard(QWidget* window, bool escape, int limit)
{
    KeyboardSweep sweep;
    if (!window || !QTest::qWaitForWindowExposed(window) || !UserInput::ActivateWindow(window))
        return sweep;
    if (!QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }, 2000)) {
        ADD_FAILURE() << qPrintable(Name(window)) << " never took the keyboard";
        return sweep;
    }
    QWidget* first = QApplication::focusWidget();
    if (!first || first->window() != window) {
        // Nothing has the focus yet: the first Tab gives it to the first control.
        UserInput::PressKey(window, Qt::Key_Tab);
        first = QApplication::focusWidget();
    }
    QSet<QWidget*> reached;
    if (first)
        reached.insert(ControlOf(first));
    QWidget* previous = first ? ControlOf(first) : nullptr;
    for (int i = 0; i < limit && first; ++i) {
        UserInput::PressKey(window, Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (now == first) {
            sweep.cameBack = true;
            break;
        }
        QWidget* control = ControlOf(now);
        // Tab going on inside one control (from field to field of a date box) is one visit.
        if (control == previous)
            continue;
        previous = control;
        sweep.road << Name(control);
        if (reached.contains(control) && !sweep.twice.contains(Name(control)))
            sweep.twice << Name(control);
        reached.insert(control);
    }
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisible() || !widget->isEnabled() || widget->window() != window || !IsControl(widget) ||
            InsideToolBar(widget, window) || reached.contains(ControlOf(widget)) || GroupReached(widget, reached))
            continue;
        // A widget whose focus goes to another is reached through that one.
        if (widget->focusProxy() && reached.contains(ControlOf(widget->focusProxy())))
            continue;
        sweep.unreached << Name(widget);
    }
    if (escape) {
        UserInput::PressKey(window, Qt::Key_Escape);
        sweep.closedByEscape = QTest::qWaitFor([&] { return !window->isVisible(); }, 1000);
    }
    return sweep;
}

QList<int> WalkListLines(QWidget* window, const std::function<int()>& currentLine, int limit)
{
    QList<int> lines;
    if (!UserInput::PressKey(window, Qt::Key_Home))
        return lines;
    lines << currentLine();
    for (int i = 0; i < limit; ++i) {
        if (!UserInput::PressKey(window, Qt::Key_Down))
            break;
        const int line = currentLine();
        if (line == lines.last())
            break;
        lines << line;
    }
    return lines;
}
