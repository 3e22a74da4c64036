#pragma once
#include <memory>

#include "core/Hooks.h"

// Wires a fake implementation of a hook interface for one scope and puts back what was wired
// before (usually nothing) when the scope ends.
//
//   struct Home : EngineHooks { QString InstallationFolder() override { return "/x"; } };
//   ScopedHooks<EngineHooks> wired(std::make_unique<Home>());
template <class Interface>
class ScopedHooks
{
public:
    explicit ScopedHooks(std::unique_ptr<Interface> fake) : m_previous(WireHooks<Interface>(std::move(fake))) {}
    ~ScopedHooks() { WireHooks<Interface>(std::move(m_previous)); }
    ScopedHooks(const ScopedHooks&) = delete;
    ScopedHooks& operator=(const ScopedHooks&) = delete;

private:
    std::unique_ptr<Interface> m_previous;
};

// A fake wired for one scope and reached through ->, for fakes whose members tests set as they go:
//
//   WiredFake<FakeStoreHooks> store;
//   store->GetInput = [](const QString&, const QString&, const QString&) { return QString("x"); };
template <class Fake>
class WiredFake
{
public:
    using Interface = typename Fake::Interface;
    WiredFake() : WiredFake(std::make_unique<Fake>()) {}
    Fake* operator->() const { return m_fake; }
    Fake& operator*() const { return *m_fake; }

private:
    explicit WiredFake(std::unique_ptr<Fake> fake) : m_fake(fake.get()), m_scope(std::move(fake)) {}
    Fake* m_fake;
    ScopedHooks<Interface> m_scope;
};
