#include "host/control/MidiClock.h"

#include "host/core/LineFit.h"

#include <chrono>
#include <cmath>

namespace host {
namespace {

constexpr unsigned char kTick = 0xF8, kStart = 0xFA, kContinue = 0xFB, kStop = 0xFC, kSongPosition = 0xF2;

}  // namespace

bool MidiClock::takes(unsigned char status)
{
    return status == kTick || status == kStart || status == kContinue || status == kStop || status == kSongPosition;
}

void MidiClock::receive(const unsigned char* bytes, size_t size, double seconds)
{
    if (size == 0 || !takes(bytes[0]))
        return;
    ++messages_;
    switch (bytes[0]) {
    case kTick:
        // A gap of more than two beats at the last tempo (or a clock that stopped and came back)
        // starts the fit again: old ticks would drag the new tempo. A tick stamped a little before
        // the last one is the jitter of its stamp (a busy machine moves the moment the stamp is
        // taken), not a clock come back: the fit averages it away.
        if (ticks_ > 0) {
            Tempo last;
            if (seconds < lastTick_ - kBackwardJitter || (tempo(&last) && seconds - lastTick_ > 2 * 60.0 / last.bpm) ||
                seconds - lastTick_ > 2.0) {
                ticks_ = 0;
                held_ = 0;  // a clock come back is read afresh
                frozen_ = {};
                refined_ = false;
            }
        }
        if (ticks_ == 0 || seconds > lastTick_)
            lastTick_ = seconds;
        times_[size_t(count_) % kFitTicks] = seconds;
        if (ticks_ < kFitTicks)
            ++ticks_;
        ++count_;
        if (!stopped_)
            ++position_;
        else
            ++origin_;  // the position holds still while stopped
        settle();
        break;
    case kStart:
        // The next tick is the first of the song, whose tempo is read afresh.
        stopped_ = false;
        ticks_ = 0;
        held_ = 0;
        frozen_ = {};
        refined_ = false;
        position_ = 0;
        origin_ = count_;
        break;
    case kContinue:
        // The next tick plays from where the song stopped or was moved to.
        stopped_ = false;
        origin_ = count_ - position_;
        break;
    case kStop:
        stopped_ = true;
        break;
    case kSongPosition:
        // Sixteenth notes, 14 bits little end first: 6 ticks each.
        if (size >= 3) {
            position_ = int64_t((bytes[1] & 0x7F) | ((bytes[2] & 0x7F) << 7)) * 6;
            origin_ = count_ - position_;
        }
        break;
    }
}

LineFitResult MidiClock::fit() const
{
    LineFitResult result;
    if (ticks_ < 2)
        return result;
    // The kept ticks' times against their counts, oldest first.
    std::array<double, kFitTicks> xs{}, ys{};
    for (size_t i = 0; i < ticks_; ++i) {
        const int64_t count = count_ - int64_t(ticks_) + int64_t(i);
        xs[i] = times_[size_t(count) % kFitTicks];
        ys[i] = double(count);
    }
    const LineFit line = fitLine(xs, ys, ticks_);
    result.valid = line.valid && line.slope > 0;
    result.intercept = line.intercept;
    result.slope = line.slope;
    return result;
}

Tempo MidiClock::lineAt(double bpm, const LineFitResult& fit) const
{
    // The first tick of the bar the last tick is in, reached back from where the line puts the
    // last tick at the tempo held: a bar line near the ticks, where the line is sure (one far back
    // would carry the tempo's small error over every bar between).
    constexpr int64_t kBar = 4 * kTicksPerBeat;
    const int64_t last = count_ - 1;
    const int64_t position = last - origin_;
    const int64_t barStart = origin_ + (position >= 0 ? position / kBar : -((-position + kBar - 1) / kBar)) * kBar;
    const double lastTime = (double(last) - fit.intercept) / fit.slope;
    return {bpm, lastTime - double(last - barStart) * 60.0 / (bpm * kTicksPerBeat)};
}

void MidiClock::settle()
{
    const LineFitResult line = fit();
    if (!line.valid || ticks_ < kLeastTicks)
        return;
    const double bpm = line.slope * 60.0 / kTicksPerBeat;
    if (held_ == 0 || frozen_.valid()) {
        held_ = bpm;  // told: two beats of ticks since the clock started or changed
        frozen_ = {};
        refined_ = false;
    } else if (std::fabs(bpm - held_) > kSteadyShare * held_) {
        // A change: the tempo held runs on while the line starts again from the next ticks.
        frozen_ = lineAt(held_, line);
        ticks_ = 0;
    } else if (!refined_ && ticks_ == kFitTicks) {
        held_ = bpm;  // a bar of ticks makes the tempo exact, within the step that is no change
        refined_ = true;
    }
}

bool MidiClock::tempo(Tempo* tempo) const
{
    if (held_ == 0)
        return false;
    if (frozen_.valid()) {
        *tempo = frozen_;
        return true;
    }
    const LineFitResult line = fit();
    if (!line.valid)
        return false;
    const Tempo t = lineAt(held_, line);
    if (!t.valid())
        return false;
    *tempo = t;
    return true;
}

bool MidiClock::running(double seconds) const
{
    Tempo t;
    return !stopped_ && tempo(&t) && seconds - lastTick_ <= 2 * 60.0 / t.bpm;
}

double MidiClockSource::steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void MidiClockSource::receive(const unsigned char* bytes, size_t size, double seconds)
{
    std::lock_guard<std::mutex> lock(mutex_);
    clock_.receive(bytes, size, seconds);
}

bool MidiClockSource::poll(double showSeconds, Tempo* tempo)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const double now = now_();
    present_ = clock_.running(now);
    const bool spoke = clock_.messages() != heard_;
    heard_ = clock_.messages();
    Tempo t;
    if (!spoke || !present_ || !clock_.tempo(&t))
        return false;
    t.downbeat += showSeconds - now;
    *tempo = t;
    return true;
}

bool MidiClockSource::present() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return present_;
}

}  // namespace host
