#pragma once
#include <memory>
#include <utility>

// The one mechanism by which lower code calls into the layers above it.
//
// A hook interface is a small class of virtual members, declared beside the code that calls it
// (core/CoreHooks.h, store/StoreHooks.h, ...). The bodies in the interface itself do the least:
// a picker answers as if cancelled, a window opens nothing, an option reads as its default. The
// caller writes hooks<StoreHooks>().GetInput(...); until something is wired that reaches the
// do-least bodies.
//
// The host's composition root (src/host/Wiring.cpp) wires one implementation of every interface
// at start-up with WireHooks and unwires them at shut-down. Tests wire fakes through the same
// call (src/testing/ScopedHooks.h puts back what was wired before).

namespace HooksDetail {
template <class Interface>
std::unique_ptr<Interface>& slot()
{
    static std::unique_ptr<Interface> wired;
    return wired;
}
}  // namespace HooksDetail

// The wired implementation of Interface, or the interface's own do-least one.
template <class Interface>
Interface& hooks()
{
    if (const std::unique_ptr<Interface>& wired = HooksDetail::slot<Interface>())
        return *wired;
    static Interface least;
    return least;
}

// Wires impl (null unwires) and returns what was wired before.
template <class Interface>
std::unique_ptr<Interface> WireHooks(std::unique_ptr<Interface> impl)
{
    return std::exchange(HooksDetail::slot<Interface>(), std::move(impl));
}

template <class Interface>
bool HooksWired()
{
    return HooksDetail::slot<Interface>() != nullptr;
}
