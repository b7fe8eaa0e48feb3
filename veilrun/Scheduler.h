// The pass scheduler: turns button presses into timed wipe passes on the plug-in's own clock,
// retires finished passes and advances the spread animation. Pure: one step is a function of the
// state and the frame's inputs, with fixed work, no allocation and no locks.
#pragma once

#include "veilrun/Auto.h"
#include "veilrun/Params.h"
#include "veilrun/Tempo.h"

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

// Where a pass pressed while following the tempo starts ("Start On").
enum class StartOn : int { Now = 0, Beat = 1, Bar = 2 };
// A press up to this many beats after a beat or bar counts for it: its pass starts there.
constexpr double kLateBeats = 0.125;
// "UP Beats" .. "SHAPE Beats": a pass's length in beats, by element.
inline constexpr float kBeatLengths[] = {0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f, 16.0f};
inline constexpr const char* kBeatLengthNames[] = {"1/4", "1/2", "1", "2", "4", "8", "16"};
inline constexpr int kBeatLengthCount = int(sizeof kBeatLengths / sizeof kBeatLengths[0]);
inline constexpr int kDefaultBeatLength = 3;  // "2"
// Beats of an option value (rounded, clamped to the elements).
float beatLength(float optionValue);

// No press waits; a waiting press holds the beat it starts at.
constexpr double kNotWaiting = -1.0;

// Everything the scheduler keeps from frame to frame.
struct SchedulerState {
    std::array<float, kSlots> slotStart = idleSlots();  // seconds on the pass clock; slot k is kind k / 4
    std::array<int32_t, kKinds> nextSlot{};              // position 0..3 the kind's next pass takes
    double clockEpoch = 0.0;                             // whole hours taken off the pass clock
    double spreadTime = 0.0;                             // spread animation time
    std::array<double, kSlots> slotSpreadStart{};        // the spread time at each slot's start
    std::array<float, kSlots> slotSpreadRate{};          // and how fast it advanced then, per second
    double lastFrameTime = -1.0;                         // clock of the last frame; -1 before the first
    // Following the tempo: the passes are timed in beats (TempoTracker's position), every running
    // one from the beat it started at; presses may wait for a beat or a bar.
    bool inBeats = false;
    std::array<double, kSlots> slotBeat{};   // the beat position at each slot's start
    std::array<double, kKinds> waitUntil = {kNotWaiting, kNotWaiting, kNotWaiting, kNotWaiting, kNotWaiting};
    std::array<double, kKinds> waitUnit{};  // 1 (a beat) or 4 (a bar): what the press waits for
    // The presses Auto makes on the boundaries (Auto.h).
    AutoState autoPresses;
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
    // The tempo: the passes follow it while "Tempo Sync" is on and the host's tempo is live.
    bool sync = false;                            // "Tempo Sync"
    TempoFrame tempo;                             // the beat position at this frame
    StartOn startOn = StartOn::Beat;              // "Start On"
    std::array<float, kKinds> beats = {2.0f, 2.0f, 2.0f, 2.0f, 2.0f};  // "UP Beats" .. "SHAPE Beats", in beats
    // Auto: the elements of "Auto Every" (0: Off) and "Auto Wipe".
    int autoEvery = kAutoOff;
    int autoWipe = kAutoCycle;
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
    // Timed in beats: each running slot's phase is given (slotPhase) in place of (now - start) /
    // duration; its start is then only a mark that it runs, and duration the seconds its beats
    // last at the current tempo.
    bool inBeats = false;
    std::array<float, kSlots> slotPhase{};
};

// Seconds one pass of a kind lasts at a speed of 0..1: 4.12 s at 0, 0.36 s at 1.
float passDuration(float speed);

// The kind "RANDOM" starts at pass clock uNow: a single-precision hash of the time, 0..4.
int randomKind(float uNow);

// One scheduling step: clock and spread time, hour shift, the switch between seconds and beats,
// STOP, ALL, RANDOM, Auto's presses, starts (and waiting presses), durations, expiry, in that
// order. With no tempo followed and Auto off, every step is as it was before passes could follow
// one. Auto's pass starts on its boundary, as a press on the beat does: in beats from the
// boundary's beat, in seconds from the boundary's time (at most a frame before this one); a press
// or a waiting press of the kind that Auto starts in the same frame is that pass (one start per
// kind and frame). STOP leaves Auto on.
FrameTiming scheduleStep(SchedulerState& state, const SchedulerInput& input);

}  // namespace veilrun
