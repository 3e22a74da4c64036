#pragma once
#include <QString>
#include <cstdint>
#include <functional>

class QWidget;

// The window level the controls are written against: window handles, named window properties,
// window procedures and messages, over Qt widgets.
//
// Every widget can be given a handle, a non-zero 32-bit number that names it while it lives;
// IsWindow tells whether the widget behind a handle still exists. Messages go to the window's
// current window procedure. A widget starts with the default procedure, which is Qt's own handling;
// SetWindowProc replaces it and makes the widget's mouse and cursor events arrive as messages,
// the ones the new procedure does not pass on to the default procedure being taken from Qt.
// Message arguments that carry a record (WM_NOTIFY and the like) hold its address, so wParam,
// lParam and results are pointer-sized.
namespace Win {

using HWND = int32_t;
using WPARAM = intptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using WNDPROC = intptr_t;  // a window procedure's handle; 0 = none

using WindowProcedure = std::function<LRESULT(HWND, uint32_t, WPARAM, LPARAM)>;

// Messages.
inline constexpr uint32_t WM_SETFONT = 0x0030;
inline constexpr uint32_t WM_GETTEXT = 0x000D;
inline constexpr uint32_t WM_GETTEXTLENGTH = 0x000E;
inline constexpr uint32_t WM_SETCURSOR = 0x0020;
inline constexpr uint32_t WM_NOTIFY = 0x004E;
inline constexpr uint32_t WM_KEYDOWN = 0x0100;
inline constexpr uint32_t WM_MOUSEMOVE = 0x0200;
inline constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
inline constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
inline constexpr uint32_t WM_RBUTTONUP = 0x0205;
inline constexpr uint32_t WM_RBUTTONDBLCLK = 0x0206;
inline constexpr uint32_t WM_USER = 0x0400;

// Mouse key flags of wParam in mouse messages; hit-test code of WM_SETCURSOR.
inline constexpr int32_t MK_LBUTTON = 0x1;
inline constexpr int32_t MK_RBUTTON = 0x2;
inline constexpr int32_t MK_SHIFT = 0x4;
inline constexpr int32_t MK_CONTROL = 0x8;
inline constexpr int32_t HTCLIENT = 1;

// Virtual-key codes of WM_KEYDOWN's wParam.
inline constexpr int32_t VK_RETURN = 0x0D;
inline constexpr int32_t VK_SPACE = 0x20;

// Window styles the wrappers look at.
inline constexpr uint32_t WS_VISIBLE = 0x10000000;
inline constexpr uint32_t WS_CHILD = 0x40000000;
inline constexpr uint32_t WS_EX_CLIENTEDGE = 0x200;

inline constexpr int32_t GWL_WNDPROC = -4;

// ---- Notification records ----

// The header every WM_NOTIFY record starts with.
struct NMHDR
{
    HWND hwndFrom = 0;
    int32_t idFrom = 0;
    int32_t code = 0;
};

// Common notification codes.
inline constexpr int32_t NM_CLICK = -2;
inline constexpr int32_t NM_DBLCLK = -3;
inline constexpr int32_t NM_RCLICK = -5;

// ---- Handles ----

// The widget's handle, given on first use; 0 for null.
HWND HandleOf(QWidget* widget);
// The live widget behind a handle, null when there is none (any more).
QWidget* WidgetFromHandle(HWND hWnd);
bool IsWindow(HWND hWnd);
// Destroys the window (and its children); false when the handle names no window.
bool DestroyWindow(HWND hWnd);
// Moves and sizes the window in its parent's pixels.
bool MoveWindow(HWND hWnd, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint);

// ---- Window properties ----
// A named value on a window. Presence is told apart from a stored 0 by HasProp.

bool SetProp(HWND hWnd, const QString& name, intptr_t value);
// The value, 0 when the window or the property is missing.
intptr_t GetProp(HWND hWnd, const QString& name);
bool HasProp(HWND hWnd, const QString& name);
// Removes the property and returns its value (0 when it was missing).
intptr_t RemoveProp(HWND hWnd, const QString& name);

// ---- Window procedures and messages ----

// Makes a procedure known and gives it a handle; UnregisterWindowProc forgets it.
WNDPROC RegisterWindowProc(WindowProcedure procedure);
void UnregisterWindowProc(WNDPROC procedure);
// The handle of Qt's default handling.
WNDPROC DefaultWindowProc();

// The window's procedure (the default one until replaced); 0 when the handle names no window.
WNDPROC GetWindowProc(HWND hWnd);
// SetWindowLong with GWL_WNDPROC: installs procedure and returns the one it replaces; 0 (nothing
// changed) when the window or the procedure is unknown.
WNDPROC SetWindowProc(HWND hWnd, WNDPROC procedure);

// Calls a procedure with a message; 0 when the procedure is unknown.
LRESULT CallWindowProc(WNDPROC procedure, HWND hWnd, uint32_t uMsg, WPARAM wParam, LPARAM lParam);
// Delivers a message to the window's current procedure; 0 for an unknown window.
LRESULT SendMessage(HWND hWnd, uint32_t uMsg, WPARAM wParam, LPARAM lParam);
// The default handling: for a message made from a Qt event, lets Qt handle that event; every
// other message is ignored. Returns 0.
LRESULT DefWindowProc(HWND hWnd, uint32_t uMsg, WPARAM wParam, LPARAM lParam);

// Sends a notification from a child window to its parent: fills the record's header (the child's
// handle and code) and sends WM_NOTIFY with the record's address. Returns the parent's answer.
LRESULT SendNotify(QWidget* from, int32_t code, NMHDR* header);

// Packs two 16-bit numbers into a 32-bit value (low word first), as mouse messages carry points.
inline int32_t PackPoint(int32_t x, int32_t y)
{
    return static_cast<int32_t>((static_cast<uint32_t>(y & 0xFFFF) << 16) | static_cast<uint32_t>(x & 0xFFFF));
}

}  // namespace Win
