// The pass scheduler: turns button presses into timed wipe passes on the plug-in's own clock,
// retires finished passes and advances the spread animation. Pure: one step is a function of the
// state and the frame's inputs, with fixed work, no allocation and no locks.
#pragma once

#include "veilrun/Params.h"

#include <array>
#include <cstdint>

namespace veilrun {

// A slot start below 0 means idle; idle slots hold this value.
constexpr float kIdle = -1.0f;
// Seconds a pass keeps its slot after its phase passes 1.
constexpr float kExpiryGrace = 0.05f;
// The pass clock drops by whole hours so that it stays small in single precision.
constexpr double kEpochSeconds = 3600.0;
// Spread time runs modulo this.
constexpr double kSpreadWrap = 1000.0;

constexpr std::array<float, kSlots> idleSlots()
{
    std::array<float, kSlots> slots{};
    for (float& s : slots)
        s = kIdle;
    return slots;
}

// Everything the scheduler keeps from frame to frame.
struct SchedulerState {
    std::array<float, kSlots> slotStart = idleSlots();  // seconds on the pass clock; slot k is kind k / 4
    std::array<int32_t, kKinds> nextSlot{};              // position 0..3 the kind's next pass takes
    double clockEpoch = 0.0;                             // whole hours taken off the pass clock
    double spreadTime = 0.0;                             // spread animation time
    std::array<double, kSlots> slotSpreadStart{};        // the spread time at each slot's start
    std::array<float, kSlots> slotSpreadRate{};          // and how fast it advanced then, per second
    double lastFrameTime = -1.0;                         // clock of the last frame; -1 before the first
};

// One frame's inputs: the clock, the presses taken since the last frame, and the values read.
struct SchedulerInput {
    double now = 0.0;  // the pass clock (fx::PassClock), seconds
    bool stop = false;
    bool all = false;
    bool random = false;
    std::array<bool, kKinds> kindPressed{};       // the kind buttons, in kind order
    std::array<float, kKinds> speed{};            // "UP Speed" .. "SHAPE Speed", 0..1
    float spreadMotion = 0.0f;                    // "Spread Motion", 0..1
};

// What one step hands to the uniforms.
struct FrameTiming {
    float now = 0.0f;                          // the pass clock, seconds
    std::array<float, kSlots> slotStart{};     // start of every slot after the step
    std::array<float, kKinds> duration{};      // seconds per pass of each kind
    bool anyRunning = false;                   // some slot still holds a pass
    double spreadTime = 0.0;
    double frameStep = 0.0;                    // seconds the spread animation advanced by
    std::array<double, kSlots> slotSpreadStart{};  // the spread time at each slot's start (phase 0)
    std::array<float, kSlots> slotSpreadRate{};    // spread time a second at its start
};

// Seconds one pass of a kind lasts at a speed of 0..1: 4.12 s at 0, 0.36 s at 1.
float passDuration(float speed);

// The kind "RANDOM" starts at pass clock uNow: a single-precision hash of the time, 0..4.
int randomKind(float uNow);

// One scheduling step: clock and spread time, hour shift, STOP, ALL, RANDOM, starts, durations,
// expiry, in that order.
FrameTiming scheduleStep(SchedulerState& state, const SchedulerInput& input);

}  // namespace veilrun
