#include "host/control/ListenAnalysis.h"

#include "host/core/LineFit.h"

#include <algorithm>
#include <cmath>

namespace host {
namespace {

// a mod 4, 0..3 for negative a too.
int64_t barBeat(int64_t a) { return ((a % 4) + 4) % 4; }

}  // namespace

bool BeatRun::add(double at)
{
    if (beats_.empty()) {
        beats_.push_back({0, at});
        return true;
    }
    const Beat last = beats_.back();
    if (at <= last.at || 60.0 / (at - last.at) > kMaxBpm)
        return false;  // out of order, or a second beat within one
    int64_t number;
    double offBy;
    if (period_ > 0) {
        // On the line (or, while a new run has only one beat, on the last line's period).
        const double ahead = line_ ? (at - intercept_) / period_ : double(last.number) + (at - last.at) / period_;
        number = std::llround(ahead);
        offBy = ahead - double(number);
    } else {
        // The second beat of all: its distance the first period, when it is a tempo.
        number = last.number + 1;
        offBy = 60.0 / (at - last.at) < kMinBpm ? 1.0 : 0.0;
    }
    if (std::abs(offBy) <= kTolerance) {
        if (number <= last.number)
            return false;  // the beat already heard, again
        beats_.push_back({number, at});
        if (beats_.size() > kFitBeats)
            beats_.pop_front();
        offLine_.clear();
        fit();
        return true;
    }
    offLine_.push_back(at);
    if (int(offLine_.size()) < kOffBeatsToMove)
        return false;
    // The music moved (a new tempo, or the grid shifted): a new run from the beats off the line,
    // counted on from the last.
    const double ahead = period_ > 0 ? double(last.number) + (offLine_.front() - last.at) / period_
                                     : double(last.number + 1);
    int64_t n = std::max(last.number + 1, int64_t(std::llround(ahead)));
    beats_.clear();
    for (double t : offLine_)
        beats_.push_back({n++, t});
    offLine_.clear();
    line_ = false;
    fit();
    return true;
}

void BeatRun::continueFrom(const BeatRun& from)
{
    if (beats_.empty() || !from.hasLine())
        return;
    const int64_t shift = std::max(from.numberAt(beats_.front().at), from.newest().number + 1) - beats_.front().number;
    for (Beat& b : beats_)
        b.number += shift;
    fit();
}

void BeatRun::fit()
{
    if (beats_.size() < 2) {
        line_ = false;
        return;
    }
    std::vector<double> numbers, times;
    for (const Beat& b : beats_) {
        numbers.push_back(double(b.number));
        times.push_back(b.at);
    }
    const LineFit line = fitLine(numbers, times, beats_.size());
    double squares = 0, worst = 0;
    for (const Beat& b : beats_) {
        const double off = b.at - (line.intercept + line.slope * double(b.number));
        squares += off * off;
        worst = std::max(worst, std::abs(off));
    }
    if (!line.valid || !(line.slope > 60.0 / kMaxBpm) || !(line.slope < 60.0 / kMinBpm) ||
        worst > kTolerance * line.slope) {
        // Not a tempo, or beats that only seemed to agree: start again from the newest.
        beats_.erase(beats_.begin(), beats_.end() - 1);
        line_ = false;
        return;
    }
    intercept_ = line.intercept;
    period_ = line.slope;
    spread_ = std::sqrt(squares / double(beats_.size()));
    line_ = true;
}

ListenAnalysis::ListenAnalysis(int rate, BeatFinderMaker maker)
    : rate_(rate), maker_(std::move(maker)), challengers_(kChallengers)
{
}

void ListenAnalysis::restart(Finder& f, uint64_t frame)
{
    f.finder = maker_(rate_);
    f.origin = frame;
    f.run = BeatRun();
}

void ListenAnalysis::feed(const float* samples, size_t count, uint64_t frame, double seconds)
{
    if (count == 0)
        return;
    anchorFrame_ = frame;
    anchorSeconds_ = seconds;
    auto feedAll = [this](const float* s, size_t n) {
        findBeats(main_, s, n, true);
        for (Finder& c : challengers_)
            if (c.finder)
                findBeats(c, s, n, false);
    };
    if (!fed_ || frame < nextFrame_ || double(frame - nextFrame_) > kMaxGapSeconds * rate_) {
        // The first block, or the audio clock started again: the finders start anew (the beats
        // heard so far stay, at their times).
        const BeatRun kept = main_.run;
        restart(main_, frame);
        main_.run = kept;
        for (Finder& c : challengers_)
            c.finder.reset();
        nextChallenge_ = frame + uint64_t(kChallengeEvery * rate_);
    } else {
        // A short gap (blocks the audio thread could not hand over): silence in their place, so
        // that the finders' samples stay on the audio clock.
        static const float kZeros[1024] = {};
        while (nextFrame_ < frame) {
            const size_t n = size_t(std::min<uint64_t>(frame - nextFrame_, 1024));
            feedAll(kZeros, n);
            nextFrame_ += n;
        }
    }
    fed_ = true;
    measureLevel(samples, count);
    feedAll(samples, count);
    nextFrame_ = frame + count;
    challenge();

    const double end = seconds + double(count) / rate_;
    heard_.beating = heard_.locked && end - heard_.lastBeat <= kLostBeats * 60.0 / heard_.tempo.bpm;
}

void ListenAnalysis::challenge()
{
    if (nextFrame_ < nextChallenge_)
        return;
    // A fresh finder in the slot free or oldest.
    Finder* slot = &challengers_.front();
    for (Finder& c : challengers_)
        if (!c.finder || (slot->finder && c.origin < slot->origin))
            slot = &c;
    restart(*slot, nextFrame_);
    nextChallenge_ = nextFrame_ + uint64_t(kChallengeEvery * rate_);
}

void ListenAnalysis::findBeats(Finder& f, const float* samples, size_t count, bool main)
{
    found_.clear();
    f.finder->feed(samples, count, &found_);
    for (double position : found_) {
        // The beat's place in the sound: its sample on the audio clock, then on the blocks' clock.
        // A finder goes on finding beats through silence, where none is heard.
        if (quietFor_ >= kQuietSeconds)
            continue;
        const double at = anchorSeconds_ + (double(f.origin) + position - double(anchorFrame_)) / rate_;
        if (main) {
            onBeat(at);
        } else if (f.run.add(at)) {
            takeOver(f);
        }
    }
}

void ListenAnalysis::takeOver(Finder& challenger)
{
    const BeatRun& heard = main_.run;
    const BeatRun& run = challenger.run;
    if (!heard_.locked || !heard.hasLine() || !run.hasLine() || run.size() < kLockBeats)
        return;
    const double moved = std::abs(run.period() / heard.period() - 1.0);
    if (moved <= kChallengeMove || moved > kChallengeRange)
        return;
    BeatRun taken = run;
    taken.continueFrom(heard);
    std::swap(main_, challenger);
    main_.run = taken;
    challenger.finder.reset();  // the finder that held on: its slot starts a fresh one next
    heard_.lastBeat = main_.run.newest().at;
    tell();
}

void ListenAnalysis::measureLevel(const float* samples, size_t count)
{
    double sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    const double db = 20.0 * std::log10(std::max(std::sqrt(sum / double(count)), 1e-6));
    const double seconds = double(count) / rate_;
    level_ = std::max(db, level_ - 20.0 * seconds);  // a meter falling back 20 dB a second
    if (db >= kSilenceDb && (heard_.silent || !soundHeard_)) {
        // Sound after silence (or at last): its first beat will be a downbeat.
        soundHeard_ = true;
        soundStart_ = anchorSeconds_;
        anchorFirm_ = false;
    }
    quietFor_ = db < kSilenceDb ? quietFor_ + seconds : 0.0;
    heard_.levelDb = level_;
    heard_.silent = quietFor_ >= kSilenceSeconds;
}

void ListenAnalysis::onBeat(double at)
{
    const BeatRun& run = main_.run;
    if (!main_.run.add(at) || run.size() < kLockBeats || !run.hasLine())
        return;
    if (!anchorFirm_) {
        // The bars count from the first beat of the sound on the line, worked out again while the
        // line may still move (a finder finding its feet may start on the off-beat).
        barOrigin_ = int64_t(std::ceil((soundStart_ - run.intercept()) / run.period() - BeatRun::kTolerance));
        anchorFirm_ = run.size() >= kFirmBeats;
    }
    heard_.locked = true;
    heard_.lastBeat = main_.run.newest().at;
    tell();
}

void ListenAnalysis::tell()
{
    const BeatRun& run = main_.run;
    const int64_t newest = run.newest().number;
    const int64_t bar = newest - barBeat(newest - barOrigin_);
    heard_.tempo.bpm = 60.0 / run.period();
    heard_.tempo.downbeat = run.intercept() + run.period() * double(bar) + correction_;
    heard_.spread = run.spread();
    ++heard_.changes;
}

void ListenAnalysis::markDownbeat(double seconds)
{
    if (!heard_.locked || !main_.run.hasLine())
        return;
    barOrigin_ = main_.run.numberAt(seconds - correction_);
    anchorFirm_ = true;
    tell();
}

void ListenAnalysis::tap(double seconds)
{
    if (!heard_.locked || !main_.run.hasLine())
        return;
    if (seconds - lastTap_ > kTapRestart)
        taps_.clear();
    lastTap_ = seconds;
    const double ahead = (seconds - main_.run.intercept()) / main_.run.period();
    taps_.push_back((ahead - std::round(ahead)) * main_.run.period());
    double sum = 0;
    for (double off : taps_)
        sum += off;
    correction_ = sum / double(taps_.size());
    tell();
}

}  // namespace host
