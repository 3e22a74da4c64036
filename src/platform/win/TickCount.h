#pragma once
#include <cstdint>
#include <functional>

namespace Win {

// Milliseconds since an arbitrary start, as a 32-bit counter that wraps modulo 2^32. Take
// differences as uint32_t (now - then) so that they stay right across the wrap.
uint32_t GetTickCount();

// Replaces the counter (tests); an empty function puts the monotonic system counter back.
void SetTickCountSource(std::function<uint32_t()> source);
void ResetTickCountSource();

// Milliseconds since an arbitrary start as a 64-bit count that never wraps, for intervals longer
// than the 32-bit counter can measure (cache expiry). Replaceable for tests like the counter.
uint64_t GetTickCount64();
void SetTickCount64Source(std::function<uint64_t()> source);

}  // namespace Win
