// The show's tempo: the sources it may come from (--bpm, taps) behind TempoSource, and the clock that
// follows the last one that spoke, marks downbeats and gives the plug-in its beat information for
// any frame time. No threads, no platform: the show polls it once a frame with its own clock.
#pragma once

#include "host/control/TempoSource.h"

#include <string>
#include <utility>
#include <vector>

namespace host {

// A fixed tempo from the command line (--bpm, --downbeat): it speaks once, at the first poll.
class FixedTempo : public TempoSource {
public:
    FixedTempo(double bpm, double downbeat) : tempo_{bpm, downbeat} {}
    std::string name() const override { return "--bpm"; }
    bool poll(double showSeconds, Tempo* tempo) override;

private:
    Tempo tempo_;
    bool spoken_ = false;
};

// A tempo set from outside (an OSC message): it speaks once each time it is set.
class SetTempo : public TempoSource {
public:
    explicit SetTempo(std::string name) : name_(std::move(name)) {}
    std::string name() const override { return name_; }
    bool poll(double showSeconds, Tempo* tempo) override;
    void set(const Tempo& tempo)
    {
        tempo_ = tempo;
        fresh_ = true;
    }

private:
    std::string name_;
    Tempo tempo_;
    bool fresh_ = false;
};

// Tapped beats: a least-squares line through the last taps (beat i at time a + b i) gives the tempo
// (60 / b) and the phase together, the first tap of the run on a downbeat. A tap more than
// kRestartGap after the last starts again; two taps make a tempo. It speaks after each tap that
// makes one.
class TapTempo : public TempoSource {
public:
    static constexpr double kRestartGap = 2.0;  // seconds
    static constexpr size_t kMaxTaps = 16;      // the line goes through the last this many

    std::string name() const override { return "tap"; }
    bool poll(double showSeconds, Tempo* tempo) override;
    // A tap at show time t (seconds, never going back).
    void tap(double t);
    // Taps in the current run.
    size_t taps() const { return count_; }

private:
    std::vector<double> times_;  // the run's last kMaxTaps taps
    size_t count_ = 0;           // taps in the run, all of them (numbers the beats)
    bool fresh_ = false;
    Tempo tempo_;
};

// The beat information handed to a plug-in before a frame (code 38).
struct BeatInfo {
    float bpm = 0;       // beats per minute
    float barPhase = 0;  // position in the bar of four beats, 0 to below 1
};

class TempoClock {
public:
    // The sources, polled in this order; the last one that speaks in a frame wins. Not owned.
    void addSource(TempoSource* source) { sources_.push_back(source); }
    // Polls every source at show time t: the last that speaks is followed from now on. While a
    // source governs, what the others speak is proposed to it and it alone is followed.
    void poll(double t);
    // The bar starts now (show time t), at the tempo followed; nothing without one. While a source
    // governs, the bar stays where it is: the answer says why ("" when the downbeat was taken).
    std::string markDownbeat(double t);
    // A tempo of bpm from show time t on that keeps the bar where it is (from t, without one).
    Tempo withBpm(double bpm, double t) const;

    bool hasTempo() const { return tempo_.valid(); }
    const Tempo& tempo() const { return tempo_; }
    // The name of the source followed ("--bpm", "tap"); empty without one.
    const std::string& sourceName() const { return source_; }
    // The source followed is gone (Link's peers left, a clock stopped) and its last tempo runs on.
    bool sourceLost() const { return lost_; }
    // True once each time the source followed goes: the moment to say so.
    bool takeLostNews() { return std::exchange(lostNews_, false); }
    // Beat information at show time t; only with a tempo.
    BeatInfo beatInfoAt(double t) const;
    // The beat of the bar at show time t, 1 to 4, and how far into it, 0 to below 1.
    int beatInBar(double t) const;
    double beatFraction(double t) const;

private:
    TempoSource* governor() const;  // the first source that governs now, or none
    void follow(TempoSource* source, const Tempo& heard);

    std::vector<TempoSource*> sources_;
    Tempo tempo_;
    std::string source_;
    TempoSource* followed_ = nullptr;
    bool lost_ = false, lostNews_ = false;
};

}  // namespace host
