/*
 * Keeps a class name on a widget as a dynamic property, finds top-level windows by it, and changes
 * a window's owner by giving it a new QWidget parent. The search uses the same name lookup as
 * other callers, so a window that was never given a name is matched by its Qt class name.
 */
#include "platform/win/WindowOwner.h"

#include <QApplication>
#include <QVariant>
#include <QWidget>

namespace {
const char* const kWindowClassProperty = "windowClass";
}

namespace Win {

QString WindowClassName(const QWidget* window)
{
    if (!window)
        return {};
    const QVariant value = window->property(kWindowClassProperty);
    if (value.isValid())
        return value.toString();
    return QString::fromLatin1(window->metaObject()->className());
}

void SetWindowClassName(QWidget* window, const QString& className)
{
    if (window)
        window->setProperty(kWindowClassProperty, className);
}

QWidget* FindTopLevelWindowByClass(const QString& className)
{
    QWidget* hidden = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (WindowClassName(widget).compare(className, Qt::CaseInsensitive) != 0)
            continue;
        if (widget->isVisible())
            return widget;
        // Only the first hidden match is kept; a shown one further on still wins.
        if (!hidden)
            hidden = widget;
    }
    return hidden;
}

QWidget* WindowOwner(const QWidget* window)
{
    return window ? window->parentWidget() : nullptr;
}

QWidget* SetWindowOwner(QWidget* window, QWidget* owner)
{
    if (!window)
        return nullptr;
    QWidget* previous = window->parentWidget();
    if (owner == previous)
        return previous;
    if (owner && (owner == window || window->isAncestorOf(owner)))
        return previous;
    // A new parent hides the widget; it is shown again where it was.
    const bool visible = window->isVisible();
    const QRect geometry = window->geometry();
    // This setParent overload replaces the flags too, so the current ones are passed along;
    // Qt::Window stops the widget from being embedded in its owner.
    window->setParent(owner, window->windowFlags() | Qt::Window);
    if (visible) {
        window->setGeometry(geometry);
        window->show();
    }
    return previous;
}

}  // namespace Win
