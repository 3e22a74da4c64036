#include "platform/win/TickCount.h"

#include <chrono>

namespace Win {
namespace {
std::function<uint32_t()>& tickSource()
{
    static std::function<uint32_t()> source;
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
    return static_cast<uint32_t>(static_cast<uint64_t>(ms));  // modulo 2^32
}

void SetTickCountSource(std::function<uint32_t()> source) { tickSource() = std::move(source); }

void ResetTickCountSource() { tickSource() = nullptr; }

}  // namespace Win
