// aubio's tempo tracker (media's BeatTracker) as the beat finder that listening hands its samples
// to: the beats it finds, in samples since the first.
#pragma once

#include "host/control/ListenAnalysis.h"
#include "host/media/ClipBeats.h"

#include <memory>
#include <vector>

namespace host {

class AubioBeatFinder final : public BeatFinder {
public:
    explicit AubioBeatFinder(int rate) : tracker_(rate), rate_(rate) {}
    void feed(const float* samples, size_t count, std::vector<double>* beats) override
    {
        tracker_.feed(samples, count);
        const std::vector<double>& found = tracker_.beats();
        for (; taken_ < found.size(); ++taken_)
            beats->push_back(found[taken_] * rate_);
    }
    static std::unique_ptr<BeatFinder> make(int rate) { return std::make_unique<AubioBeatFinder>(rate); }

private:
    BeatTracker tracker_;
    double rate_;
    size_t taken_ = 0;
};

}  // namespace host
