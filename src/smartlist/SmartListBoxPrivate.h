#pragma once
#include <cmath>
#include <cstdint>

#include "smartlist/SmartListBox.h"

// Shared by the smart list box's source files: the abort that ends a member once it has raised its
// error, and small numeric helpers.
namespace SlbDetail {

// Thrown after the current error is set; caught where the member (or platform event) began.
struct Abort
{
};

inline constexpr const char* kSource = "Smart List Box";
// The work area stops growing here (pixels) and clips what lies beyond.
inline constexpr int kWorkAreaMaxWidth = 8192;
inline constexpr int kWorkAreaMaxHeight = 2048;
// The list canvas stops growing here (pixels).
inline constexpr int kCanvasMaxWidth = 16384;
inline constexpr int kCanvasMaxHeight = 4'000'000;

// The nearest whole number, halves to the even neighbour.
inline int RoundEven(double value) { return static_cast<int>(std::nearbyint(value)); }

}  // namespace SlbDetail

template <typename F>
void SmartListBox::Guarded(F&& body)
{
    try {
        body();
    } catch (const SlbDetail::Abort&) {
        // The member ends here; its error stays current for the caller.
    }
}
