/*
 * Turns what the tempo sources speak into one line of beats over time. The poll of a source hands
 * over a tempo and uses up the flag that announced it; TempoClock::poll gathers these once a frame
 * and keeps one through follow, or proposes its bpm to a governing source. The beat queries then
 * work from the kept line by arithmetic alone.
 */
#include "host/control/TempoClock.h"

#include <cmath>

namespace host {

bool FixedTempo::poll(double, Tempo* tempo)
{
    if (spoken_ || !tempo_.valid())
        return false;
    spoken_ = true;
    *tempo = tempo_;
    return true;
}

bool SetTempo::poll(double, Tempo* tempo)
{
    if (!fresh_ || !tempo_.valid())
        return false;
    fresh_ = false;
    *tempo = tempo_;
    return true;
}

void TapTempo::tap(double t)
{
    // A tap at or before the last one also starts a new run, so the times kept rise strictly and
    // the fitted slope stays positive.
    if (!times_.empty() && (t - times_.back() > kRestartGap || t <= times_.back())) {
        times_.clear();
        count_ = 0;
    }
    times_.push_back(t);
    ++count_;
    if (times_.size() > kMaxTaps)
        times_.erase(times_.begin());
    if (times_.size() < 2)
        return;
    // Least squares of time against beat number: t = a + b i, i counting from the run's first tap.
    const double n = double(times_.size());
    // At the 20th tap 16 are kept, so first is 4 and i runs 4 to 19: dropping old taps does not
    // renumber the beats.
    const double first = double(count_) - n;  // the beat number of the oldest tap kept
    double si = 0, st = 0, sii = 0, sit = 0;
    for (size_t k = 0; k < times_.size(); ++k) {
        const double i = first + double(k);
        si += i;
        st += times_[k];
        sii += i * i;
        sit += i * times_[k];
    }
    // Taps at 0, 0.5 and 1 s: b = (3 * 2.5 - 3 * 1.5) / (3 * 5 - 9) = 0.5 and a = 0, which is 120
    // bpm.
    const double b = (n * sit - si * st) / (n * sii - si * si);
    const double a = (st - b * si) / n;
    if (!(b > 0))
        return;
    tempo_ = {60.0 / b, a};
    fresh_ = true;
}

bool TapTempo::poll(double, Tempo* tempo)
{
    if (!fresh_)
        return false;
    fresh_ = false;
    *tempo = tempo_;
    return true;
}

TempoSource* TempoClock::governor() const
{
    for (TempoSource* source : sources_)
        if (source->governs())
            return source;
    return nullptr;
}

void TempoClock::follow(TempoSource* source, const Tempo& heard)
{
    tempo_ = heard;
    source_ = source->name();
    followed_ = source;
}

void TempoClock::poll(double t)
{
    TempoSource* const governing = governor();
    bool proposed = false;
    for (TempoSource* source : sources_) {
        Tempo heard;
        if (!source->poll(t, &heard) || !heard.valid())
            continue;
        if (governing && source != governing) {
            governing->propose(heard.bpm);  // its tempo, never its phase
            proposed = true;
        } else {
            follow(source, heard);
        }
    }
    // The session as it stands after the proposals, at once.
    Tempo heard;
    if (proposed && governing->poll(t, &heard) && heard.valid())
        follow(governing, heard);
    const bool lost = followed_ && !followed_->present();
    // Just the step from present to gone is news; a source that returns clears lost_ and can be
    // lost again.
    if (lost && !lost_)
        lostNews_ = true;
    lost_ = lost;
}

std::string TempoClock::markDownbeat(double t)
{
    if (const TempoSource* governing = governor())
        return governing->downbeatRefusal();
    if (hasTempo())
        tempo_.downbeat = t;
    return "";
}

Tempo TempoClock::withBpm(double bpm, double t) const
{
    if (!hasTempo())
        return {bpm, t};
    const double beat = tempo_.beatAt(t);
    // Floor, not a remainder, keeps the position right before the downbeat too: beat -1 gives 3.
    const double inBar = beat - 4.0 * std::floor(beat / 4.0);
    return {bpm, t - inBar * 60.0 / bpm};
}

BeatInfo TempoClock::beatInfoAt(double t) const
{
    BeatInfo info;
    info.bpm = float(tempo_.bpm);
    info.barPhase = float(tempo_.barPhaseAt(t));
    if (info.barPhase >= 1.0f)  // rounded up from just below 1
        info.barPhase = 0.0f;
    return info;
}

int TempoClock::beatInBar(double t) const
{
    const double beat = tempo_.beatAt(t);
    // The % 4 is for a beat a hair below 0, where the subtraction can round to 4.0 and would give
    // beat 5.
    return int(std::floor(beat - 4.0 * std::floor(beat / 4.0))) % 4 + 1;
}

double TempoClock::beatFraction(double t) const
{
    const double beat = tempo_.beatAt(t);
    return beat - std::floor(beat);
}

}  // namespace host
