/*
 * Advances a beat position by the pass clock at the last tempo, then corrects it against the
 * host's bar phase whenever the call count has changed. Frames must come in clock order, since
 * each leaves its time, call count and beat for the next.
 */
#include "veilrun/Tempo.h"

#include <algorithm>
#include <cmath>

namespace veilrun {
namespace {

// x wrapped into 0..4.
double wrapBar(double x) { return x - std::floor(x / kBeatsPerBar) * kBeatsPerBar; }

}  // namespace

double wrapHalfBar(double x) { return wrapBar(x + 0.5 * kBeatsPerBar) - 0.5 * kBeatsPerBar; }

TempoFrame TempoTracker::frame(double now, const fx::BeatCall& call)
{
    const double step = started_ ? std::max(0.0, now - lastNow_) : 0.0;
    started_ = true;
    lastNow_ = now;
    change_ = TempoChange::None;

    TempoFrame out;
    const double before = beat_;
    if (live_)
        beat_ += step * double(bpm_) / 60.0;

    const bool fresh = call.count != seenCount_;
    seenCount_ = call.count;
    if (fresh) {
        const double host = double(call.barPhase) * kBeatsPerBar;
        if (!live_) {
            live_ = true;
            change_ = TempoChange::Found;
            gridOffset_ = wrapBar(host - beat_);
            out.gridMoved = true;
        } else {
            // The wrap takes the short way round the bar: a host at 0.1 against a count of 3.9
            // gives 0.2, not -3.8.
            const double error = wrapHalfBar(host - (beat_ + gridOffset_));
            if (std::abs(error) > kJumpBeats) {
                gridOffset_ = wrapBar(gridOffset_ + error);
                out.gridMoved = true;
            } else {
                // At an error of -0.4 the beat drops by 0.2, but no lower than where the last
                // frame left it.
                beat_ = std::max(before, beat_ + kSteer * error);
            }
        }
        bpm_ = call.bpm;
        lastCallAt_ = now;
    } else if (live_ && now - lastCallAt_ > kLostAfter) {
        live_ = false;
        change_ = TempoChange::Lost;
    }

    out.live = live_;
    out.beat = beat_;
    out.gridOffset = gridOffset_;
    out.bpm = bpm_;
    return out;
}

}  // namespace veilrun
