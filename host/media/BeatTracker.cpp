// aubio's tempo tracker, fed a hop of samples at a time.
#include "host/media/ClipBeats.h"

#include "host/core/Error.h"

#include <aubio/aubio.h>

#include <cmath>

namespace host {

constexpr uint_t kWindow = 1024, kHop = 256;

struct BeatTracker::Aubio {
    aubio_tempo_t* tempo = nullptr;
    fvec_t* in = nullptr;
    fvec_t* out = nullptr;
    uint_t last = 0;

    ~Aubio()
    {
        if (tempo)
            del_aubio_tempo(tempo);
        if (in)
            del_fvec(in);
        if (out)
            del_fvec(out);
    }
};

BeatTracker::BeatTracker(int rate) : aubio_(std::make_unique<Aubio>()), rate_(rate)
{
    aubio_->tempo = new_aubio_tempo("default", kWindow, kHop, uint_t(rate));
    aubio_->in = new_fvec(kHop);
    aubio_->out = new_fvec(1);
    if (!aubio_->tempo || !aubio_->in || !aubio_->out)
        throw Error("beat tracking: aubio cannot start its tempo tracker at " + std::to_string(rate) + " Hz");
    hop_.reserve(kHop);
}

BeatTracker::~BeatTracker() = default;

void BeatTracker::feed(const float* samples, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        hop_.push_back(samples[i]);
        if (hop_.size() < kHop)
            continue;
        std::copy(hop_.begin(), hop_.end(), aubio_->in->data);
        const double hopStart = fed_ / rate_;
        fed_ += double(kHop);
        for (size_t k = 0; k < hop_.size(); ++k)
            if (std::fabs(hop_[k]) > kHeard) {
                if (soundStart_ < 0)
                    soundStart_ = hopStart + double(k) / rate_;
                lastHeard_ = hopStart;
                break;
            }
        hop_.clear();
        aubio_tempo_do(aubio_->tempo, aubio_->in, aubio_->out);
        // A beat is marked by the tracker's last beat moving on: its own flag stays 0 when the
        // predicted beat falls on a whole sample position.
        const uint_t last = aubio_tempo_get_last(aubio_->tempo);
        if (last != aubio_->last && last > 0) {
            // Heard: sound within the tenth of a second before the beat (a kick's attack).
            const double beat = double(aubio_tempo_get_last_s(aubio_->tempo));
            if (lastHeard_ >= 0 && beat - lastHeard_ <= 0.1)
                beats_.push_back(beat);
            aubio_->last = last;
        }
    }
}

}  // namespace host
