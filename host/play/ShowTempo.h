// The show's tempo: its sources as play's options ask (--bpm from the start, taps, OSC, a MIDI
// clock on the --midi inputs, the Link session, the clip's beats, the room's) and the clock that follows the
// last that spoke. Once a frame the show hands it the frame's time and what was asked (taps, a
// downbeat, a tempo set from outside); it says each tempo it starts to follow, once.
#pragma once

#include "host/control/ClipTempoSource.h"
#include "host/control/LinkSource.h"
#include "host/control/ListenSource.h"
#include "host/control/MidiClock.h"
#include "host/control/TempoClock.h"
#include "host/play/PlayOptions.h"

#include <memory>
#include <string>
#include <vector>

namespace host {

class ShowTempo {
public:
    // clipSeconds: one run of the clip, whose beats --beats follows.
    ShowTempo(const PlayOptions& o, double clipSeconds);

    // The MIDI clock, fed on MIDI's thread.
    MidiClockSource& midiClock() { return midiClock_; }

    // The frame at show time t: the tempo commands from outside, taps and a downbeat applied, the
    // sources polled; what changed is said on standard output (warnings on standard error).
    void step(double t, const std::vector<TempoCommand>& commands, int taps, bool downbeat);

    const TempoClock& clock() const { return clock_; }
    // The Link session's peers; -1 without --link.
    int linkPeers() const { return link_ ? int(link_->peers()) : -1; }
    // What the room's sound gives, for the panel; null without --listen.
    const ListenSource* listening() const { return listen_.get(); }

private:
    void tell();

    FixedTempo fixed_;
    TapTempo taps_;
    SetTempo oscTempo_{"OSC"};
    MidiClockSource midiClock_;
    std::unique_ptr<LinkSource> link_;
    std::unique_ptr<ClipTempoSource> clipBeats_;
    std::unique_ptr<ListenSource> listen_;
    TempoClock clock_;
    bool beatsTold_ = false;
    std::shared_ptr<std::string> beatsFound_ = std::make_shared<std::string>();  // their tempo and beat 1
    std::string toldSource_;
    double toldBpm_ = 0;
    double linkTold_ = 0;  // the tempo last proposed to Link, or heard from it
};

}  // namespace host
