// A MIDI clock read as a tempo: 0xF8 ticks (24 a beat), Start, Stop, Continue and Song Position,
// each with the time it arrived. No port, thread or clock of its own: the bytes and their times
// are handed in, so it is exact under test. The tempo is a least-squares line through the ticks
// since the clock (re)started, the last bar's worth at most, which averages the jitter of each
// tick's time away; the position is the ticks since Start (Song Position x 6 after Continue), and
// bars of four beats count from it.
//
// A steady clock is held steady: the tempo is told once two beats of ticks are in, made exact once
// a bar is, and from then on a line that differs from it by less than kSteadyShare (0.5 %, 0.7 BPM
// at 140) is the same tempo; only the phase follows the ticks. A larger difference is a change:
// the line starts again from the next ticks, the tempo held runs on for the two beats they take,
// and the new tempo is told once.
#pragma once

#include "host/control/TempoSource.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace host {

struct LineFitResult {
    double intercept = 0, slope = 0;  // tick count = intercept + slope * seconds
    bool valid = false;
};

class MidiClock {
public:
    static constexpr int kTicksPerBeat = 24;
    static constexpr size_t kFitTicks = 96;      // a bar
    static constexpr size_t kLeastTicks = 48;    // two beats before a tempo is told
    static constexpr double kSteadyShare = 0.005;  // a smaller difference is no change
    static constexpr double kBackwardJitter = 0.05;  // seconds a tick may be stamped before the last

    // Whether a message of this status byte is the clock's: tick, Start, Continue, Stop, Song Position.
    static bool takes(unsigned char status);

    // One message, status byte first, arrived at `seconds` on the caller's clock. Others are ignored.
    void receive(const unsigned char* bytes, size_t size, double seconds);

    // The tempo as a line on the caller's clock (beat 0 where the position was 0 at Start), once
    // enough ticks came since the tempo was last lost; false otherwise, leaving *tempo alone.
    bool tempo(Tempo* tempo) const;
    // Whether the clock runs at `seconds`: not stopped, and a tick within the last two beats.
    bool running(double seconds) const;
    // Counts every message taken, so that a poll can tell whether the clock spoke since the last.
    uint64_t messages() const { return messages_; }

private:
    LineFitResult fit() const;
    // The line at tempo bpm through the fitted time of the last tick, beat 0 on a bar line.
    Tempo lineAt(double bpm, const LineFitResult& fit) const;
    void settle();  // after each tick: the tempo held, told or changed

    std::array<double, kFitTicks> times_{};  // the last ticks' times, a ring
    double held_ = 0;        // the tempo held, 0 before one was told since the clock (re)started
    Tempo frozen_;           // the line held while a change settles (valid only then)
    bool refined_ = false;   // the tempo held was made exact on a full bar
    size_t ticks_ = 0;       // ticks kept since the fit restarted (the ring holds the last kFitTicks)
    int64_t count_ = 0;      // ticks since the first, never jumping: the fit's other axis
    int64_t origin_ = 0;     // the count at which the position is 0
    int64_t position_ = 0;   // the position of the next tick, in ticks
    bool stopped_ = false;
    double lastTick_ = 0;  // the latest tick's time
    uint64_t messages_ = 0;
};

// A MIDI clock as a show's tempo source. receive() may be called on MIDI's own thread, as each
// message arrives (its time taken there, not at the frame's poll: a 60 Hz poll would stamp a tick
// up to 17 ms late and triple the tempo's error).
class MidiClockSource : public TempoSource {
public:
    // Seconds on the clock the messages are stamped with (a steady clock unless a test hands one).
    using Now = std::function<double()>;
    static double steadySeconds();

    explicit MidiClockSource(Now now = steadySeconds) : now_(std::move(now)) {}
    void receive(const unsigned char* bytes, size_t size, double seconds);

    std::string name() const override { return "MIDI clock"; }
    // Speaks while the clock runs, its line moved onto the show's clock.
    bool poll(double showSeconds, Tempo* tempo) override;
    bool present() const override;

private:
    mutable std::mutex mutex_;
    MidiClock clock_;
    Now now_;
    uint64_t heard_ = 0;
    bool present_ = false;
};

}  // namespace host
