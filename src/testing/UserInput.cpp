/*
 * Drives widgets in tests through mouse, wheel and key events rather than by calling their
 * methods. The mouse helpers work out a point in the widget's coordinates and go through Fail to
 * WhyUnreachable before they send anything; rows, tabs, text, combo boxes and menus are built on
 * ClickAt or DoubleClickAt. PressKey and TypeKeys let KeyboardOf find the receiver instead. A
 * refused step is a Refused() statement, which fails the test while the helper returns false or
 * null. Nothing is stored here between calls, but each call meets the focus, open popup, scroll
 * position and clipboard that earlier ones left.
 */
#include "testing/UserInput.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTreeWidget>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <sstream>

namespace UserInput {
namespace {

// A press a user could not make, with the reason streamed into it: when the statement ends it
// fails the running test fatally, so that HasFatalFailure() holds and a caller checking the
// helper's result with ASSERT_TRUE stops there.
class Refusal
{
public:
    template <typename T>
    Refusal& operator<<(const T& part)
    {
        m_why << part;
        return *this;
    }
    // The report is made here because the temporary dies at the end of the full statement, when
    // all parts of the reason have been streamed in.
    ~Refusal()
    {
        // FAIL() returns from the function it stands in, and gtest allows it only in functions
        // returning void, which a destructor does not count as. The lambda gives it such a
        // function.
        [this] { FAIL() << m_why.str(); }();
    }

private:
    std::ostringstream m_why;
};

Refusal Refused()
{
    // Builds the result in place. A Refusal cannot be copied, since its stream cannot, so there is
    // one object and one failure for each refusal.
    return {};
}

QString Describe(const QWidget* widget)
{
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        name += QStringLiteral(" \"%1\"").arg(widget->objectName());
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget); button && !button->text().isEmpty())
        name += QStringLiteral(" (%1)").arg(button->text());
    return name;
}

// True means the press can go ahead. False means it cannot and the test has already been failed,
// so callers just return false without a message of their own.
bool Fail(QWidget* widget, QPoint at, const char* what)
{
    const QString why = WhyUnreachable(widget, at);
    if (why.isEmpty())
        return true;
    Refused() << what << ": " << why.toStdString();
    return false;
}

QWidget* Named(QWidget* parent, const char* name)
{
    // findChild searches all levels below the parent, not only its direct children.
    QWidget* widget = parent ? parent->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
    if (!widget)
        Refused() << "no control named " << name;
    return widget;
}

}  // namespace

// The indicator matters when a check box is stretched by its layout: at 300 pixels wide its middle
// is x = 149, which may lie well past a short caption, where a click does not toggle it. If the
// style gives no valid indicator, the middle is used after all.
QPoint PressPoint(QWidget* widget)
{
    if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget)) {
        QStyleOptionButton option;
        option.initFrom(widget);
        const QStyle::SubElement box = qobject_cast<QCheckBox*>(widget) ? QStyle::SE_CheckBoxIndicator
                                                                         : QStyle::SE_RadioButtonIndicator;
        const QRect indicator = widget->style()->subElementRect(box, &option, widget);
        if (indicator.isValid())
            return indicator.center();
    }
    return widget->rect().center();
}

// The checks run from the broadest cause to the narrowest and the first that applies is reported.
// A control in a hidden window is itself not visible, so the window is tested first to name the
// real cause.
QString WhyUnreachable(QWidget* widget, QPoint at)
{
    if (!widget)
        return QStringLiteral("there is no such control");
    const QString name = Describe(widget);
    QWidget* window = widget->window();
    if (!window->isVisible())
        return name + QStringLiteral(": its window ") + Describe(window) + QStringLiteral(" is not shown");
    if (!widget->isVisible())
        return name + QStringLiteral(" is not shown (hidden, or on a page that is not shown)");
    if (!widget->isEnabled())
        return name + QStringLiteral(" is disabled");
    // QPoint(0, 0) is Qt's null point, so the top left pixel cannot be asked for: it stands for
    // the default place.
    if (at.isNull())
        at = PressPoint(widget);
    if (!widget->rect().contains(at))
        return name + QStringLiteral(": the point is outside the control");
    // Every parent clips what it holds: the point must be inside each of them.
    for (QWidget* inner = widget; inner != window; inner = inner->parentWidget()) {
        // The point is mapped afresh from the widget to each ancestor. In a scroll area whose
        // viewport is 300 high, a control scrolled to y = 500 maps outside the viewport's rect and
        // is refused, though isVisible() still holds for it. A widget that is itself the window
        // skips the loop.
        QWidget* parent = inner->parentWidget();
        if (!parent->rect().contains(widget->mapTo(parent, at)))
            return name + QStringLiteral(" is outside ") + Describe(parent);
    }
    const QPoint inWindow = widget->mapTo(window, at);
    // childAt returns null where no child lies under the point, which leaves the window itself as
    // the widget there.
    QWidget* under = window->childAt(inWindow);
    if (!under)
        under = window;
    // A child lying on the control, such as a label inside it, still counts as the control; a
    // sibling or a stranger on top of it does not.
    if (under != widget && !widget->isAncestorOf(under))
        return name + QStringLiteral(" is covered by ") + Describe(under);
    return {};
}

bool Reachable(QWidget* widget, QPoint at)
{
    return WhyUnreachable(widget, at).isEmpty();
}

// A null widget passes as unreachable. ADD_FAILURE is not fatal, so the test goes on after the
// failure, unlike after a refused press.
bool Unreachable(QWidget* widget)
{
    if (widget && Reachable(widget)) {
        ADD_FAILURE() << Describe(widget).toStdString() << " can be pressed by a user";
        return false;
    }
    return true;
}

bool ClickAt(QWidget* widget, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    if (!Fail(widget, at, "click"))
        return false;
    QTest::mouseClick(widget, button, modifiers, at);
    return true;
}

bool DoubleClickAt(QWidget* widget, QPoint at)
{
    if (!Fail(widget, at, "double click"))
        return false;
    // A double click is a click and then a second press: the first one selects, as for a user.
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
    return true;
}

namespace {

bool SendWheel(QWidget* widget, QPoint angleDelta, QPoint at, Qt::KeyboardModifiers modifiers)
{
    if (!Fail(widget, at, "wheel"))
        return false;
    if (at.isNull())
        at = widget->rect().center();
    // Looks up the receiver as WhyUnreachable does. It is often a child of the widget, for example
    // the viewport of a scroll area.
    QWidget* window = widget->window();
    QWidget* under = window->childAt(widget->mapTo(window, at));
    if (!under)
        under = window;
    // The event carries its position in the receiver's own coordinates, so the point goes up to
    // the window and down again into the widget found.
    const QPoint local = under->mapFrom(window, widget->mapTo(window, at));
    QWheelEvent event(local, under->mapToGlobal(local), QPoint(), angleDelta, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(under, &event);
    return true;
}

}  // namespace

bool Wheel(QWidget* widget, int notches, QPoint at, Qt::KeyboardModifiers modifiers)
{
    // One notch is 120 units of angle delta: 3 notches give (0, 360), and -2 give (0, -240).
    return SendWheel(widget, QPoint(0, notches * QWheelEvent::DefaultDeltasPerStep), at, modifiers);
}

bool WheelSideways(QWidget* widget, int notches, QPoint at)
{
    return SendWheel(widget, QPoint(notches * QWheelEvent::DefaultDeltasPerStep, 0), at, {});
}

bool Click(QWidget* widget, Qt::MouseButton button)
{
    // Tested before PressPoint, which reads the widget's rect and cannot take null.
    if (!widget) {
        Refused() << "click: there is no such control";
        return false;
    }
    return ClickAt(widget, PressPoint(widget), button);
}

bool Click(QWidget* parent, const char* name)
{
    QWidget* widget = Named(parent, name);
    return widget && Click(widget);
}

bool ClickItem(QAbstractItemView* view, const QModelIndex& index, Qt::MouseButton button)
{
    if (!view || !index.isValid()) {
        Refused() << "click: no such row";
        return false;
    }
    // Scrolling must come before visualRect, whose result is in viewport coordinates and changes
    // with the scroll position. For the same reason the click goes to the viewport and not to the
    // view.
    view->scrollTo(index);
    return ClickAt(view->viewport(), view->visualRect(index).center(), button);
}

bool ClickItem(QTreeWidget* view, QTreeWidgetItem* item, Qt::MouseButton button)
{
    if (!view || !item) {
        Refused() << "click: no such row";
        return false;
    }
    view->scrollToItem(item);
    return ClickAt(view->viewport(), view->visualItemRect(item).center(), button);
}

bool DoubleClickItem(QAbstractItemView* view, const QModelIndex& index)
{
    if (!view || !index.isValid()) {
        Refused() << "double click: no such row";
        return false;
    }
    view->scrollTo(index);
    return DoubleClickAt(view->viewport(), view->visualRect(index).center());
}

bool ClickTab(QTabWidget* tabs, int index)
{
    if (!tabs || index < 0 || index >= tabs->count()) {
        Refused() << "click: no such tab " << index;
        return false;
    }
    return ClickTab(tabs->tabBar(), index);
}

bool ClickTab(QTabBar* bar, int index)
{
    if (!bar || index < 0 || index >= bar->count()) {
        Refused() << "click: no such tab " << index;
        return false;
    }
    return ClickAt(bar, bar->tabRect(index).center());
}

bool ClickTextRange(QTextEdit* box, int start, int end)
{
    if (!box) {
        Refused() << "click: there is no such text box";
        return false;
    }
    QTextCursor at(box->document());
    // The caret goes to the middle position, rounded down: for the range 10 to 15 that is 12, and
    // for the single character 4 to 5 it is 4, the gap just before it.
    at.setPosition((start + end) / 2);
    // Text below or above what the box shows is scrolled into view first, as a user scrolls.
    QRect where = box->cursorRect(at);
    const QRect shown = box->viewport()->rect();
    if (where.bottom() > shown.bottom() || where.top() < shown.top()) {
        QScrollBar* bar = box->verticalScrollBar();
        // Moves the text to the middle of the viewport. With 200 pixels shown the centre is y =
        // 99, so text centred at y = 499 scrolls by 400. The bar stops at its ends, so near the
        // start or end of the document the text lands elsewhere, and its rect is read again.
        bar->setValue(bar->value() + where.center().y() - shown.center().y());
        where = box->cursorRect(at);
    }
    // The caret's rect marks the gap between two characters; one pixel to the right puts the click
    // on the character after it.
    if (!ClickAt(box->viewport(), where.center() + QPoint(1, 0)))
        return false;
    // What the click started once it was handled (a link's editor) runs before the test goes on.
    QCoreApplication::processEvents();
    return true;
}

// A null box or text that is not found gives false without failing the test, so the caller has to
// check the result. The search is case sensitive and does not match across paragraphs.
bool ClickText(QTextEdit* box, const QString& text, int from)
{
    if (!box)
        return false;
    const QTextCursor found = box->document()->find(text, from, QTextDocument::FindCaseSensitively);
    if (found.isNull())
        return false;
    return ClickTextRange(box, found.selectionStart(), found.selectionEnd());
}

namespace {

// The line edit a user types into (an editable combo box's own), clicked into with all of its
// text selected; null, and the test fails, when that cannot be done.
QWidget* SelectAllIn(QWidget* box, const char* what)
{
    QWidget* target = box;
    // A combo box that is not editable has no line edit and stays the target itself.
    if (auto* combo = qobject_cast<QComboBox*>(box); combo && combo->lineEdit())
        target = combo->lineEdit();
    if (!target) {
        Refused() << what << ": there is no such box";
        return nullptr;
    }
    if (!ClickAt(target, target->rect().center()))
        return nullptr;
    // The selection left here is what makes the next key or paste replace the old text instead of
    // adding to it.
    QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
    return target;
}

}  // namespace

bool Type(QWidget* box, const QString& text)
{
    QWidget* target = SelectAllIn(box, "type");
    if (!target)
        return false;
    // An empty text has no keys to send, which would leave the old text selected but in place;
    // Delete removes it.
    if (text.isEmpty())
        QTest::keyClick(target, Qt::Key_Delete);
    else
        QTest::keyClicks(target, text);
    return true;
}

bool Paste(QWidget* box, const QString& text)
{
    QWidget* target = SelectAllIn(box, "paste");
    if (!target)
        return false;
    // Replaces what the clipboard held, and does not put it back afterwards.
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
    return true;
}

bool Type(QWidget* parent, const char* name, const QString& text)
{
    QWidget* widget = Named(parent, name);
    return widget && Type(widget, text);
}

bool Choose(QComboBox* combo, const QString& text)
{
    if (!combo) {
        Refused() << "choose: there is no such combo box";
        return false;
    }
    // findText matches the whole text with its case and gives the first such row. Later rows with
    // the same text need ChooseEntry.
    const int row = combo->findText(text);
    if (row < 0) {
        Refused() << "choose: " << text.toStdString() << " is not in " << Describe(combo).toStdString();
        return false;
    }
    return ChooseEntry(combo, row);
}

bool ChooseEntry(QComboBox* combo, int row)
{
    if (!combo || row < 0 || row >= combo->count()) {
        Refused() << "choose: no entry " << row;
        return false;
    }
    // An editable box opens its list from the arrow; a click on its text only puts the caret there.
    if (combo->isEditable()) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = true;
        const QRect arrow = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, combo);
        if (!ClickAt(combo, arrow.center()))
            return false;
    } else if (!Click(combo)) {
        return false;
    }
    QAbstractItemView* view = combo->view();
    // qWaitFor keeps the event loop running while it waits, which the list needs in order to open.
    if (!QTest::qWaitFor([view] { return view->isVisible(); }, 2000)) {
        Refused() << "choose: the list of " << Describe(combo).toStdString() << " did not open";
        return false;
    }
    // The open list is walked with the arrow keys to the entry and the entry taken with Return:
    // the offscreen list does not stay open long enough to be pointed at.
    for (int at = view->currentIndex().isValid() ? view->currentIndex().row() : -1; at != row;) {
        // Walks towards the row from wherever the list stands: from row 1 to row 4 takes three
        // Downs. With no current entry the walk starts at -1, so the first key is Down.
        const Qt::Key step = at < row ? Qt::Key_Down : Qt::Key_Up;
        QTest::keyClick(view, step);
        const int now = view->currentIndex().row();
        // A key that leaves the current row unchanged would be repeated forever, so it ends the
        // walk with a failure.
        if (now == at) {
            Refused() << "choose: the list of " << Describe(combo).toStdString() << " does not move to "
                          << combo->itemText(row).toStdString();
            return false;
        }
        at = now;
    }
    QTest::keyClick(view, Qt::Key_Return);
    // Waits for the list to close, because an open popup would still take the input that the test
    // sends next.
    if (!QTest::qWaitFor([view] { return !view->isVisible(); }, 2000)) {
        Refused() << "choose: the list of " << Describe(combo).toStdString() << " stayed open";
        return false;
    }
    return true;
}

bool Choose(QWidget* parent, const char* name, const QString& text)
{
    auto* combo = qobject_cast<QComboBox*>(Named(parent, name));
    return combo && Choose(combo, text);
}

namespace {

// Where the keyboard of a shown window is: its focus widget, or the window itself.
QWidget* KeyboardOf(QWidget* window)
{
    // Any widget of the window may be passed in; window() leads to its top level.
    if (!window || !window->window()->isVisible()) {
        Refused() << "key: the window is not shown";
        return nullptr;
    }
    // An open menu has the keyboard until it closes.
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup;
    QWidget* top = window->window();
    // The application's focus widget counts only if it belongs to this window. Otherwise the
    // window's own remembered focus child is used, which exists even while the window is not
    // active.
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != top)
        target = top->focusWidget() ? top->focusWidget() : top;
    return target;
}

}  // namespace

bool PressKey(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QWidget* target = KeyboardOf(window);
    if (!target)
        return false;
    QTest::keyClick(target, key, modifiers);
    return true;
}

bool TypeKeys(QWidget* window, const QString& text)
{
    // The receiver is found once, so all the characters go to the same widget even if the focus
    // moves while they are typed.
    QWidget* target = KeyboardOf(window);
    if (!target)
        return false;
    QTest::keyClicks(target, text);
    return true;
}

bool PressAccessKey(QWidget* window, Qt::Key key)
{
    // Access keys belong to the active window: the key waits until the window has the keyboard.
    QWidget* top = window ? window->window() : nullptr;
    // A null or hidden window skips the wait and is refused by PressKey below, so top is not null
    // once that has succeeded.
    if (top && top->isVisible() && !QTest::qWaitForWindowActive(top)) {
        Refused() << "access key: " << Describe(top).toStdString() << " is not the active window";
        return false;
    }
    if (!PressKey(window, key, Qt::AltModifier))
        return false;
    // The press may close a dialog and delete its buttons during the wait. A QPointer then turns
    // null, and a deleted button counts as no longer down.
    QList<QPointer<QAbstractButton>> buttons;
    for (QAbstractButton* button : top->findChildren<QAbstractButton*>())
        buttons << button;
    const bool released = QTest::qWaitFor([&buttons] {
        return std::none_of(buttons.cbegin(), buttons.cend(), [](const QPointer<QAbstractButton>& b) { return b && b->isDown(); });
    }, 2000);
    if (!released)
        Refused() << "access key: the button stayed down";
    return released;
}

bool PressContextMenuKey(QWidget* window)
{
    return PressKey(window, Qt::Key_Menu);
}

bool TabTo(QWidget* window, QWidget* target, int limit)
{
    return TabUntil(window, [window, target] { return window->window()->focusWidget() == target; }, limit);
}

// The condition is tested before each Tab, so nothing is pressed if it already holds, and once
// more after the last one: a limit of 3 means up to three Tabs and four tests. Running out of
// presses gives false without failing the test.
bool TabUntil(QWidget* window, const std::function<bool()>& reached, int limit)
{
    for (int i = 0; i < limit; ++i) {
        if (reached())
            return true;
        if (!PressKey(window, Qt::Key_Tab))
            return false;
    }
    return reached();
}

bool ActivateWindow(QWidget* window)
{
    QWidget* top = window ? window->window() : nullptr;
    if (!top || !top->isVisible()) {
        Refused() << "activate: the window is not shown";
        return false;
    }
    top->raise();
    top->activateWindow();
    // Activation is only requested above and arrives through the event loop, so it has to be
    // waited for.
    if (!QTest::qWaitForWindowActive(top)) {
        Refused() << "activate: " << Describe(top).toStdString() << " did not become the active window";
        return false;
    }
    return true;
}

QAction* MenuEntry(const QList<QAction*>& actions, const QString& text)
{
    // text() returns a copy, so the action keeps its '&'. Every '&' is dropped: "&File" is found
    // as "File". The first match wins.
    for (QAction* a : actions)
        if (a->text().remove(QLatin1Char('&')) == text)
            return a;
    return nullptr;
}

namespace {

// The entry with that text of a menu once it is open; null, and the test fails, when the menu does
// not open or has no such entry that can be chosen.
QAction* ChoosableEntry(QMenu* menu, const QString& text)
{
    // A null menu is refused as well. That happens when a path goes on after an entry that has no
    // submenu.
    if (!menu || !QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000)) {
        Refused() << "no open menu for " << text.toStdString();
        return nullptr;
    }
    QAction* entry = MenuEntry(menu->actions(), text);
    if (!entry || !entry->isVisible() || !entry->isEnabled()) {
        Refused() << "no entry " << text.toStdString() << " that can be chosen";
        return nullptr;
    }
    return entry;
}

}  // namespace

bool ChooseFrom(QMenu* menu, const QStringList& path)
{
    for (const QString& text : path) {
        QAction* entry = ChoosableEntry(menu, text);
        if (!entry)
            return false;
        if (!ClickAt(menu, menu->actionGeometry(entry).center()))
            return false;
        QMenu* sub = entry->menu();
        // A submenu that the click left closed (the menu's delay for a pointer moving towards an
        // open submenu can swallow it) is opened with the keys, as the user then does.
        if (sub && !QTest::qWaitFor([sub] { return sub->isVisible(); }, 1000)) {
            // The presses are limited to the number of actions, so an entry that never becomes
            // active cannot hold the loop.
            for (qsizetype i = 0; i < menu->actions().size() && menu->activeAction() != entry; ++i)
                QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Right);
        }
        // Null after an ordinary entry, which is fine at the end of the path; a further name is
        // then refused by ChoosableEntry.
        menu = sub;
    }
    return true;
}

bool ChooseMenu(QMainWindow* window, const QStringList& path)
{
    QMenuBar* bar = window->menuBar();
    QAction* top = MenuEntry(bar->actions(), path.first());
    if (!top) {
        Refused() << "no menu " << path.first().toStdString();
        return false;
    }
    if (!ClickAt(bar, bar->actionGeometry(top).center()))
        return false;
    // The first name has been used on the bar: for "File", "Open" the open File menu gets just
    // "Open". A path of one name only opens the menu, as ChooseFrom does nothing for an empty
    // path.
    return ChooseFrom(top->menu(), path.mid(1));
}

bool ChooseByKeys(QMenu* menu, const QStringList& path)
{
    for (const QString& text : path) {
        QAction* entry = ChoosableEntry(menu, text);
        if (!entry)
            return false;
        // Allows one press more than there are actions: at most 5 in a menu of 4.
        for (qsizetype i = 0; i <= menu->actions().size() && menu->activeAction() != entry; ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        if (menu->activeAction() != entry) {
            Refused() << "the arrow keys do not reach " << text.toStdString();
            return false;
        }
        // Right opens the submenu, which the next round waits for; Return triggers an ordinary
        // entry.
        QTest::keyClick(menu, entry->menu() ? Qt::Key_Right : Qt::Key_Return);
        menu = entry->menu();
    }
    return true;
}

}  // namespace UserInput
