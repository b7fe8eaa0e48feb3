// Where a show's tempo comes from: --bpm, taps, Ableton Link, a MIDI clock, the beats of a clip's
// sound. Each source lives behind this one small interface, which the show polls once a frame; its
// threads and callbacks stay inside it. The show follows one source at a time: the last that spoke,
// unless a source governs the beats (a Link session with peers), which is then always followed.
#pragma once

#include <cmath>
#include <string>

namespace host {

// A tempo as a line through time: beat 0 (the first beat of a bar) at `downbeat` seconds of the
// show's clock, `bpm` beats a minute after it. Bars have four beats.
struct Tempo {
    double bpm = 0;       // beats per minute; 0: no tempo
    double downbeat = 0;  // show seconds at which a bar starts

    bool valid() const { return std::isfinite(bpm) && bpm > 0 && std::isfinite(downbeat); }
    // Beats since the downbeat at show time t (negative before it).
    double beatAt(double t) const { return (t - downbeat) * bpm / 60.0; }
    // Position in the bar of four beats at show time t, 0 to below 1: the beat information's barPhase.
    double barPhaseAt(double t) const
    {
        const double bars = beatAt(t) / 4.0;
        return bars - std::floor(bars);
    }
};

class TempoSource {
public:
    virtual ~TempoSource() = default;
    // The source's name as the panel and the summary show it: "--bpm", "tap", "Link", "MIDI clock", "beats".
    virtual std::string name() const = 0;
    // Called once a frame with the show's clock. Answers true when the source has spoken since the
    // last poll (a tempo or phase of its own, to be followed), with *tempo set; false otherwise,
    // leaving *tempo alone.
    virtual bool poll(double showSeconds, Tempo* tempo) = 0;
    // Whether the source is there now (Link with peers, a clock running). A source that was followed
    // and is no longer there leaves the last tempo running; the show says so once.
    virtual bool present() const { return true; }
    // While true, the show's beats and bars are this source's (a Link session with peers): a tempo
    // another source speaks is proposed to it (propose), its phase is not followed, and a downbeat
    // marked in the show is refused (downbeatRefusal says why).
    virtual bool governs() const { return false; }
    virtual void propose(double /*bpm*/) {}
    virtual std::string downbeatRefusal() const { return ""; }
};

}  // namespace host
