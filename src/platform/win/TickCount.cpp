/*
 * Serves two independent millisecond counters, one of 32 and one of 64 bits. Each asks its
 * replacement source when one is set and otherwise reads the steady clock, which does not jump
 * when the system time is changed.
 */
#include "platform/win/TickCount.h"

#include <chrono>

namespace Win {
namespace {
// A function-local static is built on first use, so other static initialisers may call the counter
// too.
std::function<uint32_t()>& tickSource()
{
    static std::function<uint32_t()> source;
    return source;
}
std::function<uint64_t()>& tick64Source()
{
    static std::function<uint64_t()> source;
    return source;
}
}  // namespace

uint32_t GetTickCount()
{
    const auto& source = tickSource();
    if (source)
        return source();
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    // A count of 2^32 + 5 milliseconds comes out as 5.
    return static_cast<uint32_t>(static_cast<uint64_t>(ms));  // modulo 2^32
}

void SetTickCountSource(std::function<uint32_t()> source) { tickSource() = std::move(source); }

void ResetTickCountSource() { tickSource() = nullptr; }

uint64_t GetTickCount64()
{
    if (const auto& source = tick64Source())
        return source();
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

void SetTickCount64Source(std::function<uint64_t()> source) { tick64Source() = std::move(source); }

}  // namespace Win
