// The beat position the passes run on while they follow the host's tempo. It runs between the
// host's beat-info calls on the pass clock at the last tempo handed over, and is steered towards
// the host's bar phase at each call without ever going back; the host's grid may jump (its
// transport moved, a clip looped), which moves the grid at once but not the position, so that a
// running pass goes on from where it is. Pure: a frame is a function of the state, the pass clock
// and the host's last call.
#pragma once

#include "fx/HostBeat.h"

#include <cstdint>

namespace veilrun {

constexpr double kBeatsPerBar = 4.0;

// The tempo at one frame.
struct TempoFrame {
    bool live = false;        // a tempo to follow: a valid call came less than kTempoLostAfter ago
    double beat = 0.0;        // the beat position: counts on from 0, never goes back
    double gridOffset = 0.0;  // beat + gridOffset is the host's count: its beats at the whole
                              // numbers, its bars at the multiples of 4 (0..4)
    float bpm = 0.0f;         // the last tempo handed over
    bool gridMoved = false;   // the grid was found or jumped this frame
};

// What changed at a frame, for the host's log.
enum class TempoChange { None, Found, Lost };

class TempoTracker {
public:
    // Seconds of the pass clock without a valid call after which the tempo is lost.
    static constexpr double kLostAfter = 1.0;
    // A difference from the host's count above this (a quarter bar) moves the grid at once.
    static constexpr double kJumpBeats = 1.0;
    // The share of a smaller difference made up at each call.
    static constexpr double kSteer = 0.5;

    // now: the pass clock, seconds (never going back); call: the host's last valid call.
    TempoFrame frame(double now, const fx::BeatCall& call);
    TempoChange change() const { return change_; }

private:
    bool started_ = false;
    double lastNow_ = 0.0;
    uint32_t seenCount_ = 0;
    bool live_ = false;
    double lastCallAt_ = 0.0;
    double beat_ = 0.0;
    double gridOffset_ = 0.0;
    float bpm_ = 0.0f;
    TempoChange change_ = TempoChange::None;
};

// x wrapped into -2..2 beats (half a bar either way).
double wrapHalfBar(double x);

}  // namespace veilrun
