#pragma once
#include <QString>

class QWidget;

// Window classes and owners. A top-level window's class is the text of its "windowClass" property
// (the mail client's main window sets it); a window without one has its Qt class name. A window's
// owner is its QWidget parent while it stays a window of its own (Qt::Window).
namespace Win {

QString WindowClassName(const QWidget* window);
void SetWindowClassName(QWidget* window, const QString& className);

// The first top-level window whose class is className (compared without regard to case), a shown
// one before a hidden one; null when there is none.
QWidget* FindTopLevelWindowByClass(const QString& className);

// The window's owner, null when it has none.
QWidget* WindowOwner(const QWidget* window);

// Makes owner (may be null) the owner of window and returns the owner it replaced. A visible
// window stays visible. An owner that is the window itself or one of its own children is refused:
// nothing changes and the current owner is returned.
QWidget* SetWindowOwner(QWidget* window, QWidget* owner);

}  // namespace Win
