// The clock an effect's passes run on: one per instance, advanced once per processed frame. It
// follows the host's time while the host hands over a live one, so that a host rendering slower
// or faster than real time gets its own timeline; otherwise it follows the machine's clock.
// Pure: a frame's reading is a function of the state, the machine time and the host's time.
#pragma once

#include <cstdint>
#include <limits>

namespace fx {

class PassClock {
public:
    // The unit the host's time is read in, inferred from its steps.
    enum class Unit { Unknown, Seconds, Milliseconds };

    // A host time instant repeated on up to this many frames in a row still counts as live (a host
    // drawing one instant several times); after that the machine clock moves the passes on.
    static constexpr int kStillFrames = 3;
    // Agreeing steps in a row that fix the host's unit for the instance.
    static constexpr int kVotesToFix = 3;
    // Longest host step followed, seconds; a longer one is a jump (a seek, a garbage value).
    static constexpr double kMaxHostStep = 1.0;

    // machineNanoseconds: the machine clock when the instance is made.
    explicit PassClock(int64_t machineNanoseconds) : lastMachine_(machineNanoseconds) {}

    // The clock after one processed frame, seconds since the instance was made (or since its first
    // frame, when the host had handed over a time by then). machineNanoseconds: the machine clock
    // now; hostTime: the time the host last handed over, NaN when it never has.
    //
    // The step is the host's advance since the previous frame (0 for an instant drawn again) while
    // the host's clock is live; otherwise the machine's: before any host time, after the host's
    // time stood still for more than kStillFrames frames, and for a step backwards, one over
    // kMaxHostStep or a value that is not finite.
    double frame(int64_t machineNanoseconds, double hostTime);

    // The reading of the last frame (0 before the first).
    double now() const { return machineSeconds() + hostSeconds_ + openHostSeconds_; }
    // The host's unit as far as it is known: fixed after kVotesToFix agreeing steps, until then the
    // last step's guess.
    Unit unit() const { return fixed_ != Unit::Unknown ? fixed_ : guess_; }
    bool unitFixed() const { return fixed_ != Unit::Unknown; }

private:
    static constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

    double machineSeconds() const { return double(machineNanos_) / 1e9; }
    void machineStep(int64_t nanoseconds);
    // Closes the run of host steps, keeping what it added.
    void closeHostRun();
    // Counts the unit a positive host step speaks for: seconds below 1, milliseconds from 1 to 1000
    // (1000 to 1 frames a second), none above.
    void vote(double step);

    // The clock is kept as the machine's share in whole nanoseconds plus the host's share, so that
    // a clock that only ever follows one of them reads that one exactly. A run of host steps is
    // measured from its first instant (no sum of small steps): the reading stays exact over hours.
    int64_t machineNanos_ = 0;
    double hostSeconds_ = 0.0;      // host runs closed so far
    double openHostSeconds_ = 0.0;  // the open run: (host time - runStart_) × its unit
    bool runOpen_ = false;
    double runStart_ = 0.0;
    double runScale_ = 1.0;

    int64_t lastMachine_;
    double lastHost_ = kNone;  // host time at the previous frame; NaN when none to step from
    bool firstFrame_ = true;
    int stillFrames_ = 0;

    Unit fixed_ = Unit::Unknown;
    Unit guess_ = Unit::Unknown;
    int agreeing_ = 0;
};

}  // namespace fx
