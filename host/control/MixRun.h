// play's "Go" for a mixer: its Mix run to the other end, over a number of beats from the next beat
// when the show has a tempo, else over a number of seconds from now. No threads, no clock of its
// own: the show hands its time in, each frame.
#pragma once

#include "host/control/TempoSource.h"

#include <optional>

namespace host {

class MixRun {
public:
    // How long a run takes: beats on a tempo, seconds without one.
    static constexpr double kDefaultBeats = 4;    // one bar
    static constexpr double kDefaultSeconds = 2;

    MixRun(double beats = kDefaultBeats, double seconds = kDefaultSeconds) : beats_(beats), seconds_(seconds) {}

    // Go at show time t, with Mix at `mix` now. The run goes from there to the other end (1 from
    // below 0.5, else 0), starting on the next beat of tempo (now when t is on a beat) or now when
    // tempo is null or holds none. A Go while a run is on or waiting for its beat turns it round:
    // to the end it came from, from where Mix is, on the next beat again.
    void go(double t, float mix, const Tempo* tempo);

    // The value Mix takes at show time t, or nothing when no run moves it: before its beat, after
    // it ended (the frame it ends on gets the end's value) and once Mix was moved by anything else
    // (`mix`, the value now, differs from what the run last set), which ends the run.
    std::optional<float> at(double t, float mix);

    // Whether a run is on or waiting for its beat, and the end it goes to.
    bool running() const { return running_; }
    float target() const { return to_; }

private:
    double beats_, seconds_;
    bool running_ = false;
    double start_ = 0, length_ = 0;  // show seconds
    float from_ = 0, to_ = 0;
    std::optional<float> lastSet_;  // what the run set last; nothing before its first value
};

}  // namespace host
