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
// advances `rate` a second. Answers the slot.
size_t startPass(SchedulerState& state, int kind, float uNow, double rate)
{
    const int32_t j = state.nextSlot[kind];
    const size_t slot = size_t(kind * kSlotsPerKind + j);
    state.slotStart[slot] = uNow;
    state.slotSpreadStart[slot] = state.spreadTime;
    state.slotSpreadRate[slot] = float(rate);
    state.nextSlot[kind] = (j + 1) % kSlotsPerKind;
    return slot;
}

// Starts a pass of the kind that began `late` seconds before this frame (a boundary Auto pressed
// on), its spread time as far on.
void startPassLate(SchedulerState& state, int kind, float uNow, double rate, double late)
{
    const size_t slot = startPass(state, kind, uNow, rate);
    state.slotStart[slot] = std::max(0.0f, uNow - float(late));
    state.slotSpreadStart[slot] -= rate * late;
}

double secondsPerBeat(float bpm) { return 60.0 / double(bpm); }

// The last boundary of `unit` beats (a beat or a bar) of the host's grid at or before the beat
// position, as a beat position.
double lastBoundary(const TempoFrame& tempo, double unit)
{
    const double count = tempo.beat + tempo.gridOffset;
    return std::floor(count / unit) * unit - tempo.gridOffset;
}

// Starts a pass of the kind timed in beats from startBeat (at or before the beat position now: a
// pass caught up is already a little way in, its spread time as far on).
void startPassAtBeat(SchedulerState& state, int kind, float uNow, double rate, double startBeat,
                     const TempoFrame& tempo)
{
    const size_t slot = startPass(state, kind, uNow, rate);
    state.slotBeat[slot] = startBeat;
    state.slotSpreadStart[slot] -= rate * (tempo.beat - startBeat) * secondsPerBeat(tempo.bpm);
}

// A press while following the tempo: at once ("Now"), at the beat or bar it came up to
// kLateBeats after, or waiting for the next one. A kind with a press waiting takes no other.
void pressInBeats(SchedulerState& state, int kind, const SchedulerInput& input, float uNow, double rate)
{
    if (state.waitUntil[kind] != kNotWaiting)
        return;
    const TempoFrame& tempo = input.tempo;
    if (input.startOn == StartOn::Now) {
        startPassAtBeat(state, kind, uNow, rate, tempo.beat, tempo);
        return;
    }
    const double unit = input.startOn == StartOn::Bar ? kBeatsPerBar : 1.0;
    const double last = lastBoundary(tempo, unit);
    if (tempo.beat - last <= kLateBeats) {
        startPassAtBeat(state, kind, uNow, rate, last, tempo);
        return;
    }
    state.waitUntil[kind] = last + unit;
    state.waitUnit[kind] = unit;
}

// The switch between timing in seconds and in beats: each running pass keeps its phase, and goes
// on at the speed of its new timing. Presses waiting for a beat start at once in seconds.
void switchTiming(SchedulerState& state, const SchedulerInput& input, float uNow,
                  const std::array<float, kKinds>& secondsDuration, std::array<bool, kKinds>& startNow)
{
    const TempoFrame& tempo = input.tempo;
    const bool toBeats = !state.inBeats;
    for (int i = 0; i < kSlots; ++i) {
        float& start = state.slotStart[size_t(i)];
        if (start < 0.0f)
            continue;
        const int k = i / kSlotsPerKind;
        const double beats = double(input.beats[size_t(k)]);
        if (toBeats) {
            const double ph = double((uNow - start) / secondsDuration[size_t(k)]);
            state.slotBeat[size_t(i)] = tempo.beat - ph * beats;
        } else {
            const double ph = (tempo.beat - state.slotBeat[size_t(i)]) / beats;
            start = std::max(0.0f, uNow - float(ph * double(secondsDuration[size_t(k)])));
        }
    }
    for (int k = 0; k < kKinds; ++k) {
        if (state.waitUntil[size_t(k)] != kNotWaiting)
            startNow[size_t(k)] = true;
        state.waitUntil[size_t(k)] = kNotWaiting;
    }
    state.inBeats = toBeats;
}

}  // namespace

float passDuration(float speed) { return 4.0f * std::pow(0.06f, speed) + 0.12f; }

float beatLength(float optionValue)
{
    const int element = int(std::lround(optionValue));
    return kBeatLengths[std::min(std::max(element, 0), kBeatLengthCount - 1)];
}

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
    // Passes timed in beats do not hang on their starts, so the shift never waits for them.
    if (mark > 0.0 && (state.inBeats || !passRunsAcrossMark(state, out.duration, mark, float(sinceEpoch)))) {
        state.clockEpoch += mark;
        const float shift = float(mark);
        for (float& start : state.slotStart) {
            if (start < 0.0f)
                continue;
            const float moved = start - shift;
            // A start before the mark belongs to a pass that has ended: free it, never restart it.
            // (Timed in beats, the start only marks a running pass.)
            start = moved < 0.0f ? (state.inBeats ? 0.0f : kIdle) : moved;
        }
        sinceEpoch = now - state.clockEpoch;
    }
    const float uNow = float(sinceEpoch);
    out.now = uNow;

    // The passes are timed in beats while the tempo is followed, else in seconds.
    std::array<bool, kKinds> startNow{};
    if ((input.sync && input.tempo.live) != state.inBeats)
        switchTiming(state, input, uNow, out.duration, startNow);
    const TempoFrame& tempo = input.tempo;

    // 3. STOP clears every slot and every waiting press; the next positions stay.
    if (input.stop) {
        state.slotStart = idleSlots();
        state.waitUntil.fill(kNotWaiting);
    }

    // 4, 5. ALL starts every kind, RANDOM one kind chosen by the time.
    const int randomPick = input.random ? randomKind(uNow) : -1;
    // Auto's presses on its boundaries.
    const AutoPress autoPress = autoStep(state.autoPresses, input.autoEvery, input.autoWipe, now, uNow, tempo);

    // 6. At most one start per kind and frame. In beats a press may wait for a beat or a bar; a
    // wait ends when the beat position reaches it, or again from the next one when the grid moved.
    for (int k = 0; k < kKinds; ++k) {
        const bool pressed = input.kindPressed[k] || input.all || k == randomPick;
        const bool autoPressed = autoPress.kinds[size_t(k)];
        if (!state.inBeats) {
            if (autoPressed)
                startPassLate(state, k, uNow, rate, autoPress.secondsLate);
            else if (pressed || startNow[size_t(k)])
                startPass(state, k, uNow, rate);
            continue;
        }
        double& wait = state.waitUntil[size_t(k)];
        if (autoPressed) {
            startPassAtBeat(state, k, uNow, rate, autoPress.boundaryBeat, tempo);
            if (wait != kNotWaiting && tempo.beat >= wait)
                wait = kNotWaiting;
            continue;
        }
        if (pressed)
            pressInBeats(state, k, input, uNow, rate);
        if (wait == kNotWaiting)
            continue;
        if (tempo.gridMoved) {
            const double last = lastBoundary(tempo, state.waitUnit[size_t(k)]);
            wait = last == tempo.beat ? last : last + state.waitUnit[size_t(k)];
        }
        if (tempo.beat >= wait) {
            startPassAtBeat(state, k, uNow, rate, wait, tempo);
            wait = kNotWaiting;
        }
    }

    // 7. Timed in beats: a kind's passes last its beats at the current tempo.
    if (state.inBeats) {
        for (int k = 0; k < kKinds; ++k)
            out.duration[size_t(k)] = float(double(input.beats[size_t(k)]) * secondsPerBeat(tempo.bpm));
    }

    // 8. Expiry. Timed in beats, a pass's phase is the beats since its start over its beats, and
    // its start marks it running (never below 0).
    out.inBeats = state.inBeats;
    for (int i = 0; i < kSlots; ++i) {
        float& start = state.slotStart[i];
        if (start < 0.0f)
            continue;
        const int k = i / kSlotsPerKind;
        if (state.inBeats) {
            const double beatsIn = tempo.beat - state.slotBeat[size_t(i)];
            const double seconds = beatsIn * secondsPerBeat(tempo.bpm);
            if (seconds > double(out.duration[size_t(k)] + kExpiryGrace)) {
                start = kIdle;
            } else {
                out.anyRunning = true;
                out.slotPhase[size_t(i)] = float(beatsIn / double(input.beats[size_t(k)]));
                start = std::max(0.0f, uNow - float(seconds));
            }
            continue;
        }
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
