// Passes the effect presses by itself ("Auto Every", "Auto Wipe"): one press on every boundary of
// a length in beats or bars. With a live tempo the boundaries lie on the host's grid (its beats,
// its bars, and runs of bars counted from the first bar line after Auto was set); without one they
// run on the pass clock at the tempo last handed over, or 120 BPM when none ever came, starting on
// the frame Auto was set (or, once a tempo is lost, going on from the host's last boundary). Pure:
// one step is a function of the state, the pass clock and the frame's tempo.
#pragma once

#include "veilrun/Params.h"
#include "veilrun/Tempo.h"

#include <array>

namespace veilrun {

// "Auto Every": element 0 is Off, the others a length in beats.
inline constexpr const char* kAutoEveryNames[] = {"Off", "1 Beat", "2 Beats", "1 Bar", "2 Bars", "4 Bars", "8 Bars"};
inline constexpr double kAutoEveryBeats[] = {0.0, 1.0, 2.0, 4.0, 8.0, 16.0, 32.0};
inline constexpr int kAutoEveryCount = int(sizeof kAutoEveryBeats / sizeof kAutoEveryBeats[0]);
inline constexpr int kAutoOff = 0;

// "Auto Wipe": a kind (elements 0..4 in kind order), all of them, one chosen as "RANDOM" chooses,
// or the kinds in turn.
inline constexpr const char* kAutoWipeNames[] = {"UP", "DOWN", "RIGHT", "LEFT", "SHAPE WIPE", "ALL", "RANDOM", "Cycle"};
inline constexpr int kAutoWipeCount = int(sizeof kAutoWipeNames / sizeof kAutoWipeNames[0]);
inline constexpr int kAutoAll = 5;
inline constexpr int kAutoRandom = 6;
inline constexpr int kAutoCycle = 7;
// Cycle's turn: round the frame's edges (from the bottom, the left, the top, the right), then the
// shape from the centre; it begins again with UP whenever Auto is set.
inline constexpr std::array<int, kKinds> kCycleOrder = {Up, Right, Down, Left, Shape};

// The tempo Auto runs at when no tempo ever came, beats a minute.
constexpr double kAutoDefaultBpm = 120.0;
// A count this close below a boundary has reached it (the host's bar phase is single precision).
constexpr double kBoundarySlack = 1e-6;

// What Auto keeps from frame to frame. The count is the host's beat count while its tempo is live
// (the tempo's beat + gridOffset: beats at the whole numbers, bars at the multiples of 4), else a
// count of its own run on the pass clock.
struct AutoState {
    int every = kAutoOff;     // the "Auto Every" element of the last frame
    bool onHostGrid = false;  // the count is the host's
    double count = 0.0;       // the count at the last frame
    double lastNow = 0.0;     // the pass clock at the last frame
    double anchor = 0.0;      // the first boundary after Auto was set (a bar line for runs of bars)
    double next = 0.0;        // the next boundary
    double lastPressAt = -1e9;  // the pass clock at the last press
    int cycle = 0;            // Cycle's position in kCycleOrder
};

// Auto's press at one frame.
struct AutoPress {
    std::array<bool, kKinds> kinds{};  // the kinds pressed (none: no boundary reached)
    double secondsLate = 0.0;          // since the boundary, at the frame's tempo (0 .. a frame)
    double boundaryBeat = 0.0;         // the boundary as a beat position of the tempo (live only)
    bool any() const { return kinds[0] || kinds[1] || kinds[2] || kinds[3] || kinds[4]; }
};

// One frame. every, wipe: the options' elements (clamped); now: the pass clock; uNow: its value
// as the shader gets it (RANDOM's hash). "Off" only notes it, and presses nothing.
AutoPress autoStep(AutoState& state, int every, int wipe, double now, float uNow, const TempoFrame& tempo);

}  // namespace veilrun
