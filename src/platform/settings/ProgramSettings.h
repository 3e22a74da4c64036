#pragma once
#include <concepts>
#include <mutex>
#include <utility>

// One program-wide value per settings type: defaults that a part of the program reads on every
// call (where DNS queries go, the time-outs of HTTP requests, where the network tables are read)
// and that tests replace for a while. A settings type declares `static T Initial();`, the value
// the program starts with (read on first use); the value is read with Get<T>(), replaced with
// Set, which returns the previous value, and replaced for the life of a Scoped<T>. Reads and
// writes hold the value's mutex, so worker threads may read while another thread replaces it.
namespace ProgramSettings {

template <typename T>
concept Setting = std::copyable<T> && requires {
    { T::Initial() } -> std::same_as<T>;
};

namespace Detail {

template <Setting T>
struct Store
{
    std::mutex mutex;
    T value = T::Initial();
};

template <Setting T>
Store<T>& StoreOf()
{
    static Store<T> store;
    return store;
}

}  // namespace Detail

template <Setting T>
T Get()
{
    Detail::Store<T>& store = Detail::StoreOf<T>();
    std::lock_guard lock(store.mutex);
    return store.value;
}

// Replaces the value and returns the previous one.
template <Setting T>
T Set(T value)
{
    Detail::Store<T>& store = Detail::StoreOf<T>();
    std::lock_guard lock(store.mutex);
    std::swap(store.value, value);
    return value;
}

// Sets the value for the life of the object, then puts back the one it replaced.
template <Setting T>
class [[nodiscard]] Scoped
{
public:
    explicit Scoped(T value) : m_previous(Set<T>(std::move(value))) {}
    ~Scoped() { Set<T>(std::move(m_previous)); }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;

private:
    T m_previous;
};

}  // namespace ProgramSettings
