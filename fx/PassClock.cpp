#include "fx/PassClock.h"

#include <cmath>

namespace fx {

double PassClock::frame(int64_t machineNanoseconds, double hostTime)
{
    // A replaced machine clock may be set back; the passes never are.
    const int64_t machineStepNanos = machineNanoseconds > lastMachine_ ? machineNanoseconds - lastMachine_ : 0;
    lastMachine_ = machineNanoseconds;
    const bool first = firstFrame_;
    firstFrame_ = false;

    if (!std::isfinite(hostTime)) {
        // No host time yet, or one the clock cannot follow.
        lastHost_ = kNone;
        stillFrames_ = 0;
        machineStep(machineStepNanos);
        return now();
    }
    if (first) {
        // The host's timeline starts with the first frame: the time spent before it (the
        // instantiation, however long it took) is not counted, so the same host times give the
        // same readings on any machine.
        lastHost_ = hostTime;
        return now();
    }
    if (std::isnan(lastHost_)) {
        // Nothing to measure a step from yet.
        lastHost_ = hostTime;
        machineStep(machineStepNanos);
        return now();
    }

    const double previous = lastHost_;
    const double step = hostTime - previous;
    if (step == 0.0) {
        // The same instant drawn again; for longer, a paused clip whose passes must still move.
        if (++stillFrames_ > kStillFrames)
            machineStep(machineStepNanos);
        return now();
    }
    stillFrames_ = 0;
    lastHost_ = hostTime;

    if (step > 0.0)
        vote(step);
    else if (fixed_ == Unit::Unknown)
        agreeing_ = 0;
    const Unit read = unit();
    const double scale = read == Unit::Milliseconds ? 0.001 : 1.0;
    if (!(step > 0.0) || read == Unit::Unknown || step * scale > kMaxHostStep) {
        // Backwards (a loop), a jump, or a step of no known unit.
        machineStep(machineStepNanos);
        return now();
    }
    if (!runOpen_ || runScale_ != scale) {
        closeHostRun();
        runOpen_ = true;
        runStart_ = previous;
        runScale_ = scale;
    }
    openHostSeconds_ = (hostTime - runStart_) * runScale_;
    return now();
}

void PassClock::machineStep(int64_t nanoseconds)
{
    closeHostRun();
    machineNanos_ += nanoseconds;
}

void PassClock::closeHostRun()
{
    hostSeconds_ += openHostSeconds_;
    openHostSeconds_ = 0.0;
    runOpen_ = false;
}

void PassClock::vote(double step)
{
    if (fixed_ != Unit::Unknown)
        return;
    const Unit says = step < 1.0 ? Unit::Seconds : step <= 1000.0 ? Unit::Milliseconds : Unit::Unknown;
    if (says == Unit::Unknown) {
        agreeing_ = 0;
        return;
    }
    agreeing_ = says == guess_ ? agreeing_ + 1 : 1;
    guess_ = says;
    if (agreeing_ >= kVotesToFix)
        fixed_ = says;
}

}  // namespace fx
