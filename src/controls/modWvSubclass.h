#pragma once
#include <QString>
#include <cstdint>

#include "platform/win/Win32.h"

// The receiver of a hooked window's messages.
class IMessageTarget
{
public:
    virtual ~IMessageTarget() = default;
    // Called for every message of the window hooked in entry ID; the result goes back to the
    // sender. A target answers the messages it handles itself and returns CallOldWindowProc(ID)
    // for the others.
    virtual Win::LRESULT Message(int32_t ID, Win::HWND hWnd, uint32_t uMsg, Win::WPARAM wParam, Win::LPARAM lParam) = 0;
};

// Window hooking: a process-wide table of hooked windows, each with the target that receives its
// messages through the shared window procedure SubclassWndProc. At most 25 windows are hooked at
// once. A target stays registered until its window is unhooked; each user unhooks its window
// before the window or the target goes away.

inline constexpr int32_t kHookTableSize = 26;
inline constexpr int32_t kMaxHooks = 25;
// The window property that marks a hooked window; its value is the window's table index.
inline constexpr char kHookProperty[] = "WvX:HookID:0xdeadbeef";

// Hooks hWnd for target; the entry index, or 0 when refused (logged).
int32_t Subclass(Win::HWND hWnd, IMessageTarget* target, const QString& name);
// Unhooks hWnd; the window procedure put back, or 0 when the window was not hooked.
Win::WNDPROC Unsubclass(Win::HWND hWnd);
// Passes the message last stored in entry ID to the window's previous procedure.
Win::LRESULT CallOldWindowProc(int32_t ID);
// The shared window procedure of every hooked window.
Win::LRESULT SubclassWndProc(Win::HWND hWnd, uint32_t uMsg, Win::WPARAM wParam, Win::LPARAM lParam);
// The lowest free index from 0 to 24, or -1 when all are in use.
int32_t FindFreeHookEntry();
// Logs the entries in use.
void DumpHookTable();
