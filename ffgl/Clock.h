// The machine's monotonic clock, which the pass clock follows when the host hands over no live
// time. Tests may install their own source; the shipped libraries never do, so they always read
// the steady clock.
#pragma once

#include <cstdint>

namespace ffgl {

using ClockSource = int64_t (*)();

// Nanoseconds on a monotonic clock.
int64_t monotonicNanoseconds();

// Replaces the clock (null restores the steady clock).
void setClockSource(ClockSource source);

}  // namespace ffgl
