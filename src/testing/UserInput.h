#pragma once
#include <QAbstractItemView>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <Qt>
#include <functional>

class QAction;
class QComboBox;
class QMainWindow;
class QMenu;
class QTabBar;
class QTabWidget;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// Mouse and key input made as a user makes it. Every press first checks that a user could make
// it: the window is shown, the control is shown (so on the page that is shown), enabled, inside
// its window and its parents, and is the widget under the place pressed. A press a user could not
// make sends nothing and fails the running test fatally with the reason; a test that goes on to
// use what the press makes checks its result with ASSERT_TRUE, so that it stops there.
namespace UserInput {

// Why a user cannot press the widget at the point (widget coordinates; the centre when null);
// empty when the press can be made.
QString WhyUnreachable(QWidget* widget, QPoint at = {});
// Whether a user can press it; the EXPECT form of the check above.
bool Reachable(QWidget* widget, QPoint at = {});

// The place a user clicks to press the control: a check box's or option button's box, otherwise
// the middle.
QPoint PressPoint(QWidget* widget);

// A left click (or another button) on the control where a user presses it, or at a point of it.
// False, and the test fails, when a user could not make it.
bool Click(QWidget* widget, Qt::MouseButton button = Qt::LeftButton);
bool ClickAt(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton,
             Qt::KeyboardModifiers modifiers = {});
bool DoubleClickAt(QWidget* widget, QPoint at);
// The same for the child of parent with that object name (the test fails when there is none).
bool Click(QWidget* parent, const char* name);

// Turns the mouse wheel over the control (the centre, or a point of it) by whole notches:
// positive away from the user (scrolling up), negative towards. The wheel event goes to the
// widget under the pointer, as a user's does, and on to its parents while they ignore it.
bool Wheel(QWidget* widget, int notches, QPoint at = {}, Qt::KeyboardModifiers modifiers = {});
// The wheel tilted, or a touchpad swiped, sideways by whole notches: positive to the left.
bool WheelSideways(QWidget* widget, int notches, QPoint at = {});

// A click on a row of a list or tree view, scrolled into view first as a user scrolls.
bool ClickItem(QAbstractItemView* view, const QModelIndex& index, Qt::MouseButton button = Qt::LeftButton);
bool ClickItem(QTreeWidget* view, QTreeWidgetItem* item, Qt::MouseButton button = Qt::LeftButton);
bool DoubleClickItem(QAbstractItemView* view, const QModelIndex& index);

// A click on the tab of a tab widget, or of a tab strip of its own, that bears this index.
bool ClickTab(QTabWidget* tabs, int index);
bool ClickTab(QTabBar* bar, int index);

// A left click on the middle of the characters [start, end) of a text box's document, or on the
// first place at or after from where text is written (false when it is not there). Text out of
// view is scrolled to first; what the click posts (a link's editor) has run when they return.
bool ClickTextRange(QTextEdit* box, int start, int end);
bool ClickText(QTextEdit* box, const QString& text, int from = 0);

// Replaces the text of a line edit (or an editable combo box) as a user does: a click into it,
// select all, then type.
bool Type(QWidget* box, const QString& text);
bool Type(QWidget* parent, const char* name, const QString& text);
// The same with the text pasted from the clipboard (Ctrl+V): how text that no key types, such as a
// control character, gets into a box.
bool Paste(QWidget* box, const QString& text);

// Opens a combo box's list with a click and clicks the entry with that text, or the entry of that
// row (for entries that share a text).
bool Choose(QComboBox* combo, const QString& text);
bool ChooseEntry(QComboBox* combo, int row);
bool Choose(QWidget* parent, const char* name, const QString& text);

// A key pressed and released where the keyboard is: the focus widget of the window (the window
// itself when nothing in it has the focus), or the open popup menu. The window must be shown.
bool PressKey(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = {});
// Characters typed where the keyboard is, one key each (upper case as a user types it).
bool TypeKeys(QWidget* window, const QString& text);
// Alt and a button's access key (the letter after the '&' of its caption), pressed where the
// keyboard is; returns once the button, shown down a moment as for a click, has been pressed.
bool PressAccessKey(QWidget* window, Qt::Key key);
// The context-menu key pressed where the keyboard is. (Shift+F10, the other key for a context
// menu, is PressKey(window, Qt::Key_F10, Qt::ShiftModifier).)
bool PressContextMenuKey(QWidget* window);
// Tab presses until the focus widget of the window is the one asked, at most limit of them; false
// when it is never reached.
bool TabTo(QWidget* window, QWidget* target, int limit = 64);
// Tab presses until reached() holds (a link inside a text box has the focus, say), at most limit
// of them; false when it never does.
bool TabUntil(QWidget* window, const std::function<bool()>& reached, int limit = 64);

// Brings a shown window to the front with the keyboard in it, as a click on its frame does; false
// when it is not shown or does not become the active window.
bool ActivateWindow(QWidget* window);

// Menus: clicks the entries of an open menu, one level after another, or opens a menu of the
// window's menu bar and follows the path. Entries are named by their text without the '&'.
QAction* MenuEntry(const QList<QAction*>& actions, const QString& text);
bool ChooseFrom(QMenu* menu, const QStringList& path);
bool ChooseMenu(QMainWindow* window, const QStringList& path);
// The same by keys in an open menu: Down presses until the entry is the active one, then Return
// (Right for an entry that opens a submenu), one level after another.
bool ChooseByKeys(QMenu* menu, const QStringList& path);

// The widget a test expects a user cannot press (hidden, disabled, covered, off its page): the
// check a test makes instead of pressing it.
bool Unreachable(QWidget* widget);

}  // namespace UserInput
