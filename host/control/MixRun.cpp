#include "host/control/MixRun.h"

#include <cmath>

namespace host {

namespace {
// A value the plug-in gives back may be rounded on its way; anything further off was moved.
constexpr float kMoved = 1e-4f;
}  // namespace

void MixRun::go(double t, float mix, const Tempo* tempo)
{
    to_ = running_ ? (to_ > 0.5f ? 0.0f : 1.0f) : (mix < 0.5f ? 1.0f : 0.0f);
    from_ = mix;
    running_ = true;
    lastSet_.reset();
    if (tempo && tempo->valid()) {
        const double beat = tempo->beatAt(t);
        const double next = std::ceil(beat - 1e-9);
        start_ = tempo->downbeat + next * 60.0 / tempo->bpm;
        length_ = beats_ * 60.0 / tempo->bpm;
    } else {
        start_ = t;
        length_ = seconds_;
    }
}

std::optional<float> MixRun::at(double t, float mix)
{
    if (!running_)
        return std::nullopt;
    if (lastSet_ ? std::fabs(mix - *lastSet_) > kMoved : std::fabs(mix - from_) > kMoved) {
        running_ = false;  // the performer (or MIDI, OSC) took hold of Mix
        return std::nullopt;
    }
    if (t < start_)
        return std::nullopt;
    const double done = length_ > 0 ? (t - start_) / length_ : 1.0;
    if (done >= 1.0) {
        running_ = false;
        return to_;
    }
    lastSet_ = float(from_ + (to_ - from_) * done);
    return lastSet_;
}

}  // namespace host
