/*
 * Reads go through one function pointer, which starts at the steady clock and is never null, so no
 * read checks it.
 */
#include "ffgl/Clock.h"

#include <chrono>

namespace ffgl {
namespace {

int64_t steadyNanoseconds()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

ClockSource g_source = &steadyNanoseconds;

}  // namespace

int64_t monotonicNanoseconds() { return g_source(); }

void setClockSource(ClockSource source) { g_source = source ? source : &steadyNanoseconds; }

}  // namespace ffgl
