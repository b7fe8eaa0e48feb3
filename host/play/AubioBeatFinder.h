// aubio's tempo tracker as the beat finder that listening hands its samples to: the beats it
// predicts, in samples since the first. Every beat it gives is handed on, even where the sound has
// gone quiet: the analysis weighs them against the sound's level itself.
#pragma once

#include "host/control/ListenAnalysis.h"
#include "host/core/Error.h"

#include <aubio/aubio.h>

#include <memory>
#include <string>
#include <vector>

namespace host {

class AubioBeatFinder final : public BeatFinder {
public:
    static constexpr uint_t kWindow = 1024, kHop = 256;

    explicit AubioBeatFinder(int rate)
        : tempo_(new_aubio_tempo("default", kWindow, kHop, uint_t(rate))), in_(new_fvec(kHop)), out_(new_fvec(1))
    {
        if (!tempo_ || !in_ || !out_)
            throw Error("aubio cannot start its tempo tracker at " + std::to_string(rate) + " Hz");
    }
    ~AubioBeatFinder() override
    {
        if (tempo_)
            del_aubio_tempo(tempo_);
        if (in_)
            del_fvec(in_);
        if (out_)
            del_fvec(out_);
    }
    AubioBeatFinder(const AubioBeatFinder&) = delete;
    AubioBeatFinder& operator=(const AubioBeatFinder&) = delete;

    void feed(const float* samples, size_t count, std::vector<double>* beats) override
    {
        for (size_t i = 0; i < count; ++i) {
            in_->data[filled_++] = samples[i];
            if (filled_ < kHop)
                continue;
            filled_ = 0;
            aubio_tempo_do(tempo_, in_, out_);
            // A beat is marked by the tracker's last beat moving on: its own flag stays 0 when the
            // predicted beat falls on a whole sample position.
            const uint_t last = aubio_tempo_get_last(tempo_);
            if (last != last_ && last > 0) {
                beats->push_back(double(last));
                last_ = last;
            }
        }
    }
    static std::unique_ptr<BeatFinder> make(int rate) { return std::make_unique<AubioBeatFinder>(rate); }

private:
    aubio_tempo_t* tempo_;
    fvec_t* in_;
    fvec_t* out_;
    uint_t filled_ = 0;
    uint_t last_ = 0;
};

}  // namespace host
