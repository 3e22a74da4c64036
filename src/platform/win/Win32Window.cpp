/*
 * Gives Qt widgets integer window handles and lets a registered procedure see their mouse events
 * before Qt handles them. HandleOf makes a handle on first use and ties it to the widget through a
 * property and a shared table. SetWindowProc puts a MessageBridge on the widget, whose event
 * filter passes mouse events through SendMessage and CallWindowProc to the procedure. Whether an
 * event then goes on to Qt depends on a shared flag that DefWindowProc raises. A procedure has to
 * be registered before it can be set.
 */
#include "platform/win/Win32.h"

#include <QChildEvent>
#include <QEvent>
#include <QHash>
#include <QMouseEvent>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace Win {
namespace {

// Stands for a window whose procedure was not replaced. It is not stored in the procedures table:
// SetWindowProc removes the entry instead, and GetWindowProc supplies this value as the fallback.
constexpr WNDPROC kDefaultProc = 1;
constexpr char kHandleProperty[] = "_win_hwnd";
constexpr char kPropPrefix[] = "_win_prop:";

struct WindowTable
{
    HWND next = 0x10010;  // handles look like the platform's: small, even, never 0
    // A QPointer turns null when its widget is destroyed, so a stale handle finds nothing instead
    // of a dangling pointer.
    QHash<HWND, QPointer<QWidget>> widgets;
    QHash<HWND, WNDPROC> procedures;  // windows whose procedure was replaced
    QHash<WNDPROC, WindowProcedure> known;
    // Ids start well away from 1, the default procedure, and 0, which reports failure.
    WNDPROC nextProc = 0x1000;
};

WindowTable& Table()
{
    static WindowTable table;
    return table;
}

// Set by DefWindowProc while a message made from a Qt event is delivered: the event then goes on
// to Qt.
bool gDefaultReached = false;

// Turns the Qt events of a window whose procedure was replaced (and of its descendants without a
// handle of their own) into messages.
class MessageBridge : public QObject
{
public:
    // The window is the bridge's parent, so Qt deletes the bridge together with it.
    explicit MessageBridge(QWidget* window) : QObject(window), m_window(window) { Watch(window); }

    // findChildren goes down through all levels. Watching a widget twice does not filter its
    // events twice, because Qt keeps one entry per filter object.
    void Watch(QWidget* widget)
    {
        widget->installEventFilter(this);
        for (QWidget* child : widget->findChildren<QWidget*>())
            child->installEventFilter(this);
    }

    void Unwatch()
    {
        m_window->removeEventFilter(this);
        for (QWidget* child : m_window->findChildren<QWidget*>())
            child->removeEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ChildAdded) {
            // A widget added later may bring descendants of its own, so its whole subtree is
            // watched.
            if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
                Watch(child);
            return false;
        }
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget)
            return false;
        const HWND self = HandleOf(m_window);
        const HWND owner = OwningWindow(widget);
        switch (event->type()) {
        case QEvent::MouseMove: {
            // The cursor is asked for first (a child's default handling asks its parent), then
            // the window under the pointer gets the move.
            Deliver(self, WM_SETCURSOR, owner, PackPoint(HTCLIENT, WM_MOUSEMOVE));
            // A descendant with its own handle only causes the cursor question; its move stays
            // with Qt.
            if (owner != self)
                return false;
            auto* mouse = static_cast<QMouseEvent*>(event);
            return Deliver(self, WM_MOUSEMOVE, KeyFlags(mouse), PointOf(mouse));
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            if (owner != self)
                return false;
            auto* mouse = static_cast<QMouseEvent*>(event);
            const uint32_t message = ButtonMessage(event->type(), mouse->button());
            // Buttons other than left and right have no message (0), so their events go straight
            // on to Qt.
            return message != 0 && Deliver(self, message, KeyFlags(mouse), PointOf(mouse));
        }
        default:
            return false;
        }
    }

private:
    // The nearest window with a handle at or above widget, stopping at the watched window.
    HWND OwningWindow(QWidget* widget) const
    {
        for (QWidget* w = widget; w && w != m_window; w = w->parentWidget()) {
            // The property is tested before HandleOf is called, because HandleOf would give a
            // handle to any widget it is asked about and so make every child an owner.
            if (w->property(kHandleProperty).isValid())
                return HandleOf(w);
        }
        return HandleOf(m_window);
    }

    // True when the procedure took the event for itself (did not pass it to the default).
    static bool Deliver(HWND hWnd, uint32_t message, WPARAM wParam, LPARAM lParam)
    {
        // Deliveries can nest when a procedure causes another Qt event. Each one starts with the
        // flag down and puts the outer value back, so the inner result does not decide the outer
        // event.
        const bool saved = gDefaultReached;
        gDefaultReached = false;
        SendMessage(hWnd, message, wParam, lParam);
        const bool taken = !gDefaultReached;
        gDefaultReached = saved;
        // The procedure's return value plays no part here; only reaching DefWindowProc counts. A
        // cursor message is never reported as taken.
        return taken && message != WM_SETCURSOR;
    }

    // Qt's buttons() holds the state after the event: a left press with Shift gives MK_LBUTTON |
    // MK_SHIFT, while the matching release gives MK_SHIFT alone.
    static WPARAM KeyFlags(const QMouseEvent* mouse)
    {
        WPARAM flags = 0;
        if (mouse->buttons() & Qt::LeftButton)
            flags |= MK_LBUTTON;
        if (mouse->buttons() & Qt::RightButton)
            flags |= MK_RBUTTON;
        if (mouse->modifiers() & Qt::ShiftModifier)
            flags |= MK_SHIFT;
        if (mouse->modifiers() & Qt::ControlModifier)
            flags |= MK_CONTROL;
        return flags;
    }

    LPARAM PointOf(const QMouseEvent* mouse) const
    {
        const QPoint p = mouse->position().toPoint();
        return PackPoint(p.x(), p.y());
    }

    static uint32_t ButtonMessage(QEvent::Type type, Qt::MouseButton button)
    {
        const bool left = button == Qt::LeftButton;
        if (!left && button != Qt::RightButton)
            return 0;
        switch (type) {
        case QEvent::MouseButtonPress: return left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
        case QEvent::MouseButtonRelease: return left ? WM_LBUTTONUP : WM_RBUTTONUP;
        // eventFilter passes only three event types, so what is left here is the double click.
        default: return left ? WM_LBUTTONDBLCLK : WM_RBUTTONDBLCLK;
        }
    }

    QWidget* m_window;
};

// The prefix keeps these names apart from the handle property and from Qt's own: "Icon" is stored
// as "_win_prop:Icon".
QByteArray PropertyName(const QString& name)
{
    return QByteArray(kPropPrefix) + name.toUtf8();
}

}  // namespace

HWND HandleOf(QWidget* widget)
{
    if (!widget)
        return 0;
    const QVariant stored = widget->property(kHandleProperty);
    if (stored.isValid())
        return stored.toInt();
    WindowTable& table = Table();
    const HWND hWnd = table.next;
    // Handles are not reused: the first widgets get 0x10010, 0x10014 and 0x10018.
    table.next += 4;
    table.widgets.insert(hWnd, widget);
    widget->setProperty(kHandleProperty, hWnd);
    // Captures the number rather than the widget, which is already being torn down when this runs.
    QObject::connect(widget, &QObject::destroyed, [hWnd] {
        Table().widgets.remove(hWnd);
        Table().procedures.remove(hWnd);
    });
    return hWnd;
}

QWidget* WidgetFromHandle(HWND hWnd)
{
    return Table().widgets.value(hWnd);
}

bool IsWindow(HWND hWnd)
{
    return hWnd != 0 && WidgetFromHandle(hWnd) != nullptr;
}

bool DestroyWindow(HWND hWnd)
{
    QWidget* widget = WidgetFromHandle(hWnd);
    if (!widget)
        return false;
    // Deletes at once, child widgets included; the destroyed handler from HandleOf then clears the
    // table entries.
    delete widget;
    return true;
}

bool MoveWindow(HWND hWnd, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint)
{
    QWidget* widget = WidgetFromHandle(hWnd);
    if (!widget)
        return false;
    widget->setGeometry(x, y, width, height);
    if (repaint)
        widget->update();
    return true;
}

bool SetProp(HWND hWnd, const QString& name, intptr_t value)
{
    QWidget* widget = WidgetFromHandle(hWnd);
    if (!widget)
        return false;
    widget->setProperty(PropertyName(name).constData(), QVariant::fromValue<qlonglong>(value));
    return true;
}

intptr_t GetProp(HWND hWnd, const QString& name)
{
    QWidget* widget = WidgetFromHandle(hWnd);
    return widget ? static_cast<intptr_t>(widget->property(PropertyName(name).constData()).toLongLong()) : 0;
}

// Tells a stored 0 from a missing property, which GetProp reports alike.
bool HasProp(HWND hWnd, const QString& name)
{
    QWidget* widget = WidgetFromHandle(hWnd);
    return widget && widget->property(PropertyName(name).constData()).isValid();
}

intptr_t RemoveProp(HWND hWnd, const QString& name)
{
    QWidget* widget = WidgetFromHandle(hWnd);
    if (!widget)
        return 0;
    const QByteArray key = PropertyName(name);
    const intptr_t value = static_cast<intptr_t>(widget->property(key.constData()).toLongLong());
    // Setting an invalid QVariant removes a dynamic property, so HasProp is false afterwards.
    widget->setProperty(key.constData(), QVariant());
    return value;
}

WNDPROC RegisterWindowProc(WindowProcedure procedure)
{
    WindowTable& table = Table();
    const WNDPROC id = table.nextProc++;
    table.known.insert(id, std::move(procedure));
    return id;
}

// Windows that still use the id are not changed, so give them their previous procedure back first.
void UnregisterWindowProc(WNDPROC procedure)
{
    Table().known.remove(procedure);
}

WNDPROC DefaultWindowProc()
{
    return kDefaultProc;
}

WNDPROC GetWindowProc(HWND hWnd)
{
    if (!IsWindow(hWnd))
        return 0;
    return Table().procedures.value(hWnd, kDefaultProc);
}

// Returns the id that was in force, which the new procedure can hand to CallWindowProc to pass
// messages on; 0 means the window or the id is unknown and nothing changed.
WNDPROC SetWindowProc(HWND hWnd, WNDPROC procedure)
{
    WindowTable& table = Table();
    QWidget* widget = WidgetFromHandle(hWnd);
    if (!widget || (procedure != kDefaultProc && !table.known.contains(procedure)))
        return 0;
    const WNDPROC previous = table.procedures.value(hWnd, kDefaultProc);
    // One bridge serves a window however often its procedure is swapped; the object name is how it
    // is found again.
    auto* bridge = widget->findChild<QObject*>(QStringLiteral("_win_message_bridge"), Qt::FindDirectChildrenOnly);
    if (procedure == kDefaultProc) {
        table.procedures.remove(hWnd);
        if (bridge) {
            static_cast<MessageBridge*>(bridge)->Unwatch();
            delete bridge;
        }
    } else {
        table.procedures.insert(hWnd, procedure);
        if (!bridge) {
            auto* created = new MessageBridge(widget);
            created->setObjectName(QStringLiteral("_win_message_bridge"));
        }
    }
    return previous;
}

LRESULT CallWindowProc(WNDPROC procedure, HWND hWnd, uint32_t uMsg, WPARAM wParam, LPARAM lParam)
{
    if (procedure == kDefaultProc)
        return DefWindowProc(hWnd, uMsg, wParam, lParam);
    const auto it = Table().known.constFind(procedure);
    if (it == Table().known.constEnd())
        return 0;
    const WindowProcedure call = it.value();  // a copy: the procedure may unregister itself
    return call(hWnd, uMsg, wParam, lParam);
}

LRESULT SendMessage(HWND hWnd, uint32_t uMsg, WPARAM wParam, LPARAM lParam)
{
    const WNDPROC procedure = GetWindowProc(hWnd);
    return procedure ? CallWindowProc(procedure, hWnd, uMsg, wParam, lParam) : 0;
}

// Does no default work itself: the raised flag lets the Qt event through, and Qt's handling is the
// default. It must be called before the procedure returns, as Deliver reads the flag right after.
LRESULT DefWindowProc(HWND, uint32_t, WPARAM, LPARAM)
{
    gDefaultReached = true;
    return 0;
}

// The caller fills in idFrom beforehand. The call is synchronous, so the header may live on the
// caller's stack.
LRESULT SendNotify(QWidget* from, int32_t code, NMHDR* header)
{
    if (!from || !header)
        return 0;
    header->hwndFrom = HandleOf(from);
    header->code = code;
    QWidget* parent = from->parentWidget();
    return parent ? SendMessage(HandleOf(parent), WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header)) : 0;
}

}  // namespace Win
