#pragma once
#include "platform/err/FaultPoint.h"

namespace Win {
// The places of the object model and the windows name their fault points through this name.
using Err::FaultPoint;
}  // namespace Win
