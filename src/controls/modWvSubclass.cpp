/*
 * Puts a shared window procedure in front of a window's own one and hands the window's messages to
 * a registered target. Subclass records the previous procedure in a free table entry and stores
 * the entry's index as a window property; SubclassWndProc finds the entry through that property,
 * notes the message in it and calls the target. CallOldWindowProc sends the noted message on, and
 * Unsubclass puts the previous procedure back. The table is shared and has no lock, so the calls
 * belong on one thread.
 */
#include "controls/modWvSubclass.h"

#include "core/ErrorTrap.h"
#include "platform/err/Err.h"

namespace {

struct HookEntry
{
    // 0 marks a free entry.
    Win::WNDPROC PrevWndProc = 0;
    IMessageTarget* Target = nullptr;
    QString Name;
    Win::HWND hWnd = 0;
    uint32_t uMsg = 0;
    Win::WPARAM wParam = 0;
    Win::LPARAM lParam = 0;
};

HookEntry HookTable[kHookTableSize];

Win::WNDPROC SharedProcedure()
{
    // Registered on first use; the hooked windows share this one handle.
    static const Win::WNDPROC procedure = Win::RegisterWindowProc(&SubclassWndProc);
    return procedure;
}

void Log(const QString& text)
{
    Err::Preserve keep;  // a failure while logging is ignored
    LogLine(text, 4);
}

}  // namespace

int32_t Subclass(Win::HWND hWnd, IMessageTarget* target, const QString& name)
{
    Log(QStringLiteral("Subclass->Subclass: hWnd=%1 (%2)").arg(hWnd).arg(name));
    if (hWnd == 0) {
        Log(QStringLiteral("Subclass->Subclass: failed hWnd check"));
        return 0;
    }
    if (!Win::IsWindow(hWnd)) {
        Log(QStringLiteral("Subclass->Subclass: failed IsWindow check"));
        return 0;
    }
    if (!target) {
        Log(QStringLiteral("Subclass->Subclass: failed target check"));
        return 0;
    }
    // A second hook would record SubclassWndProc as the previous procedure, and CallOldWindowProc
    // would then lead back into it.
    if (Win::HasProp(hWnd, QLatin1String(kHookProperty))) {
        Log(QStringLiteral("Subclass->Subclass: already subclassed"));
        return 0;
    }
    const int32_t index = FindFreeHookEntry();
    if (index < 0) {
        Log(QStringLiteral("Subclass->Subclass: maximum hooks reached"));
        DumpHookTable();
        return 0;
    }
    const Win::WNDPROC previous = Win::SetWindowProc(hWnd, SharedProcedure());
    if (previous == 0) {
        Log(QStringLiteral("Subclass->Subclass: failed SetWindowLong"));
        return 0;
    }
    HookEntry& entry = HookTable[index];
    entry.PrevWndProc = previous;
    entry.Target = target;
    entry.Name = name;
    Log(QStringLiteral("Subclass->Subclass: subclassed, entry %1").arg(index));
    // Set after the entry is filled, as SubclassWndProc reaches the entry through this property.
    Win::SetProp(hWnd, QLatin1String(kHookProperty), index);
    return index;
}

Win::WNDPROC Unsubclass(Win::HWND hWnd)
{
    Log(QStringLiteral("Subclass->Unsubclass: hWnd=%1").arg(hWnd));
    if (!Win::HasProp(hWnd, QLatin1String(kHookProperty))) {
        Log(QStringLiteral("Subclass->Unsubclass: failed GetProp"));
        return 0;
    }
    const auto index = static_cast<int32_t>(Win::GetProp(hWnd, QLatin1String(kHookProperty)));
    if (index < 0 || index >= kHookTableSize)
        return 0;
    HookEntry& entry = HookTable[index];
    entry.hWnd = 0;
    entry.uMsg = 0;
    entry.wParam = 0;
    entry.lParam = 0;
    // Without a target SubclassWndProc answers 0, should a message arrive while the old procedure
    // is being put back.
    entry.Target = nullptr;
    Win::SetWindowProc(hWnd, entry.PrevWndProc);
    const Win::WNDPROC restored = entry.PrevWndProc;
    entry.PrevWndProc = 0;
    Log(QStringLiteral("Subclass->Unsubclass: removed entry %1").arg(index));
    Win::RemoveProp(hWnd, QLatin1String(kHookProperty));
    return restored;
}

Win::LRESULT CallOldWindowProc(int32_t ID)
{
    if (ID < 0 || ID >= kHookTableSize)
        return 0;
    const HookEntry& entry = HookTable[ID];
    return Win::CallWindowProc(entry.PrevWndProc, entry.hWnd, entry.uMsg, entry.wParam, entry.lParam);
}

Win::LRESULT SubclassWndProc(Win::HWND hWnd, uint32_t uMsg, Win::WPARAM wParam, Win::LPARAM lParam)
{
    if (!Win::HasProp(hWnd, QLatin1String(kHookProperty)))
        return 0;
    const auto index = static_cast<int32_t>(Win::GetProp(hWnd, QLatin1String(kHookProperty)));
    if (index < 0 || index >= kHookTableSize || !HookTable[index].Target)
        return 0;
    HookEntry& entry = HookTable[index];
    // CallOldWindowProc is given just the entry's ID, so the message is noted here for it; a
    // nested message to the same window replaces what is noted.
    entry.hWnd = hWnd;
    entry.uMsg = uMsg;
    entry.wParam = wParam;
    entry.lParam = lParam;
    return entry.Target->Message(index, hWnd, uMsg, wParam, lParam);
}

int32_t FindFreeHookEntry()
{
    for (int32_t i = 0; i < kMaxHooks; ++i) {
        if (HookTable[i].PrevWndProc == 0)
            return i;
    }
    return -1;
}

void DumpHookTable()
{
    for (int32_t i = 0; i < kMaxHooks; ++i) {
        const HookEntry& entry = HookTable[i];
        // The window is the one noted with the last message, so an entry that has had none shows
        // 0.
        if (entry.PrevWndProc != 0)
            Log(QStringLiteral("Subclass %1: %2( %3)").arg(i).arg(entry.Name).arg(entry.hWnd));
    }
}
