#include "veilrun/Scheduler.h"

#include <algorithm>
#include <cmath>

// Everything below that reaches the shader, or decides which pass starts or ends, is single
// precision with float literals; the library is built without fused multiply-add contraction, so
// every build computes the same bits.

namespace veilrun {
namespace {

constexpr double kFirstFrameStep = 1.0 / 60.0;
constexpr double kMaxFrameStep = 0.1;

// A pass has given up its slot once more than its duration and the grace time have passed.
bool expired(float uNow, float start, float duration) { return uNow - start > duration + kExpiryGrace; }

// The hour mark the clock would drop by (a whole number of hours), or 0 while it stays.
double hourShift(double sinceEpoch)
{
    if (sinceEpoch <= kEpochSeconds)
        return 0.0;
    return std::trunc(sinceEpoch / kEpochSeconds) * kEpochSeconds;
}

// True while a pass started before the mark would still be drawn: dropping the clock now would
// give it a start of 0 and restart it, so the shift waits for it (at most one pass, 4.17 s).
bool passRunsAcrossMark(const SchedulerState& state, const std::array<float, kKinds>& duration, double mark,
                        float uNow)
{
    for (int i = 0; i < kSlots; ++i) {
        const float start = state.slotStart[i];
        if (start >= 0.0f && double(start) < mark && !expired(uNow, start, duration[i / kSlotsPerKind]))
            return true;
    }
    return false;
}

// Starts a pass of the kind in its next slot, at phase 0 at the frame's spread time, which
// advances `rate` a second.
void startPass(SchedulerState& state, int kind, float uNow, double rate)
{
    const int32_t j = state.nextSlot[kind];
    const size_t slot = size_t(kind * kSlotsPerKind + j);
    state.slotStart[slot] = uNow;
    state.slotSpreadStart[slot] = state.spreadTime;
    state.slotSpreadRate[slot] = float(rate);
    state.nextSlot[kind] = (j + 1) % kSlotsPerKind;
}

}  // namespace

float passDuration(float speed) { return 4.0f * std::pow(0.06f, speed) + 0.12f; }

int randomKind(float uNow)
{
    float x = 13.7f * uNow;
    x = x * 127.1f;
    x = x + 311.7f;
    const float y = std::sin(x) * 43758.546875f;
    const float f = y - std::floor(y);
    return int(f * 4.999f);
}

FrameTiming scheduleStep(SchedulerState& state, const SchedulerInput& input)
{
    FrameTiming out;

    // Durations follow the speeds alone; the hour shift below needs them too.
    for (int k = 0; k < kKinds; ++k)
        out.duration[k] = passDuration(input.speed[k]);

    // 1. Clock, frame step and spread time (double precision): a pass started this frame is at
    // phase 0 at this frame's spread time.
    const double now = input.now;
    if (state.lastFrameTime < 0.0)
        out.frameStep = kFirstFrameStep;
    else if (now - state.lastFrameTime > 0.0)
        out.frameStep = std::min(now - state.lastFrameTime, kMaxFrameStep);
    else
        out.frameStep = 0.0;
    state.lastFrameTime = now;
    const double rate = 3.0 * double(input.spreadMotion) + 0.05;
    state.spreadTime += rate * out.frameStep;
    if (state.spreadTime > kSpreadWrap)
        state.spreadTime -= kSpreadWrap;

    // 2. Hour shift: passes started after the mark move back with the clock and keep their phase;
    // the shift waits while a pass from before the mark is still drawn.
    double sinceEpoch = now - state.clockEpoch;
    const double mark = hourShift(sinceEpoch);
    if (mark > 0.0 && !passRunsAcrossMark(state, out.duration, mark, float(sinceEpoch))) {
        state.clockEpoch += mark;
        const float shift = float(mark);
        for (float& start : state.slotStart) {
            if (start < 0.0f)
                continue;
            const float moved = start - shift;
            // A start before the mark belongs to a pass that has ended: free it, never restart it.
            start = moved < 0.0f ? kIdle : moved;
        }
        sinceEpoch = now - state.clockEpoch;
    }
    const float uNow = float(sinceEpoch);
    out.now = uNow;

    // 3. STOP clears every slot; the next positions stay.
    if (input.stop)
        state.slotStart = idleSlots();

    // 4, 5. ALL starts every kind, RANDOM one kind chosen by the time.
    const int randomPick = input.random ? randomKind(uNow) : -1;

    // 6. At most one start per kind and frame.
    for (int k = 0; k < kKinds; ++k) {
        if (input.kindPressed[k] || input.all || k == randomPick)
            startPass(state, k, uNow, rate);
    }

    // 8. Expiry.
    for (int i = 0; i < kSlots; ++i) {
        float& start = state.slotStart[i];
        if (start < 0.0f)
            continue;
        if (expired(uNow, start, out.duration[i / kSlotsPerKind]))
            start = kIdle;
        else
            out.anyRunning = true;
    }
    out.slotStart = state.slotStart;
    out.spreadTime = state.spreadTime;
    out.slotSpreadStart = state.slotSpreadStart;
    out.slotSpreadRate = state.slotSpreadRate;
    return out;
}

}  // namespace veilrun
