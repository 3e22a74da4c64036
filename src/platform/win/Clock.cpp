/*
 * Now() calls a replaceable function kept in one function-local static, and reads the system's
 * local time while that function is empty.
 */
#include "platform/win/Clock.h"

namespace Win {
namespace {
std::function<QDateTime()>& clockSource()
{
    static std::function<QDateTime()> source;
    return source;
}
}  // namespace

QDateTime Now()
{
    const auto& source = clockSource();
    return source ? source() : QDateTime::currentDateTime();
}

void SetClockSource(std::function<QDateTime()> source) { clockSource() = std::move(source); }

void ResetClockSource() { clockSource() = nullptr; }

}  // namespace Win
