// The monotonic clock the wipes run on. Tests may install their own source; the shipped libraries
// never do, so they always read the steady clock.
#pragma once

#include <cstdint>

namespace ffgl {

using ClockSource = int64_t (*)();

// Nanoseconds on a monotonic clock.
int64_t monotonicNanoseconds();

// Replaces the clock (null restores the steady clock).
void setClockSource(ClockSource source);

}  // namespace ffgl
