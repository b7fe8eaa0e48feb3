// What the room's sound says about the tempo: blocks of mono samples, each with the moment its
// first sample was heard, go through a beat finder (the command hands one in: aubio's), and the
// beats it finds are placed at their times in the sound, not at the moment they were found. A
// least-squares line through the last run of steady beats gives the tempo and the grid together;
// the first beat of the sound (at the start, or after silence) is a downbeat and bars of four count
// on from it. A silence holds the tempo heard before it. Its input level, how
// steady the beats lie and whether the room has gone quiet are told beside. No thread, no clock:
// the blocks and their times are handed in, so it is exact under test.
#pragma once

#include "host/control/TempoSource.h"

#include <cstddef>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace host {

// Finds beats in a stream of mono samples at one rate.
class BeatFinder {
public:
    virtual ~BeatFinder() = default;
    // Takes the next samples; appends the beats found, as samples since the first one taken.
    virtual void feed(const float* samples, size_t count, std::vector<double>* beats) = 0;
};
// Makes a beat finder for a rate (samples a second); throws host::Error when it cannot.
using BeatFinderMaker = std::function<std::unique_ptr<BeatFinder>(int rate)>;

// What was heard up to the last block.
struct Heard {
    double levelDb = -120;  // the input's level, dB of full scale (RMS, falling back slowly)
    bool locked = false;    // a tempo heard (it stays through silence)
    Tempo tempo;            // its line on the blocks' clock: bpm, and a bar's first beat
    double spread = 0;      // the beats' distance from the line, RMS, seconds
    bool silent = false;    // quiet for kSilenceSeconds
    bool beating = false;   // a beat on the line came within the last kLostBeats beats
    double lastBeat = 0;    // the last beat on the line, on the blocks' clock
    uint64_t changes = 0;   // counts every change of the line (a beat, a downbeat, a tap)
};

// A run of steady beats and the least-squares line through its last kFitBeats: beat number n at
// intercept + n * period. A beat off the line is left out; kOffBeatsToMove in a row start a new run,
// counted on from the line.
class BeatRun {
public:
    static constexpr size_t kFitBeats = 16;
    static constexpr double kTolerance = 0.12;  // a beat this far off the line (in beats) is off it
    static constexpr int kOffBeatsToMove = 3;
    static constexpr double kMinBpm = 40, kMaxBpm = 250;

    struct Beat {
        int64_t number;  // counted on from the run's first beat (or the run it took over from)
        double at;
    };
    // Answers whether the beat joined the run (on its line, or as the start of a new one).
    bool add(double at);
    // This run's beats numbered on from `from`'s line.
    void continueFrom(const BeatRun& from);

    bool hasLine() const { return line_; }
    size_t size() const { return beats_.size(); }
    const Beat& newest() const { return beats_.back(); }
    double intercept() const { return intercept_; }
    double period() const { return period_; }
    double spread() const { return spread_; }
    // The beat number nearest `at` on the line.
    int64_t numberAt(double at) const { return std::llround((at - intercept_) / period_); }

private:
    void fit();

    std::deque<Beat> beats_;
    double intercept_ = 0, period_ = 0, spread_ = 0;
    bool line_ = false;
    std::vector<double> offLine_;
};

class ListenAnalysis {
public:
    static constexpr size_t kLockBeats = 4;       // beats in a run before its tempo is told
    static constexpr size_t kFirmBeats = 12;      // beats in a run before the bars' start is settled
    static constexpr double kSilenceDb = -60;     // below this the room is quiet
    static constexpr double kSilenceSeconds = 2;  // and after this long, silent
    static constexpr double kQuietSeconds = 0.4;  // beats found after this long quiet are not heard
    static constexpr double kLostBeats = 4;       // beats without one on the line: no longer beating
    static constexpr double kMaxGapSeconds = 2;   // a longer gap between blocks starts the finders anew
    static constexpr double kTapRestart = 2;      // a tap this long after the last starts a new run
    // A beat finder holds on to its tempo for a long while after the music changed it (aubio's for
    // over ten seconds). Fresh finders listen beside it, one started every kChallengeEvery seconds
    // and each kept for kChallengeLife: the first whose own run locks on a tempo more than
    // kChallengeMove apart (but within kChallengeRange, never a double or half) takes over.
    static constexpr int kChallengers = 4;
    static constexpr double kChallengeEvery = 2, kChallengeLife = 8;
    static constexpr double kChallengeMove = 0.02, kChallengeRange = 0.2;

    ListenAnalysis(int rate, BeatFinderMaker maker);

    // A block of samples whose first was heard at `frame` of the audio clock (samples counted on,
    // never going back) and at `seconds` on the clock the tempo is told on.
    void feed(const float* samples, size_t count, uint64_t frame, double seconds);
    // The bar starts on the beat nearest `seconds` (the Downbeat action).
    void markDownbeat(double seconds);
    // A tap at `seconds`: the grid's phase moves to the mean of the taps in this run of taps, the
    // tempo stays the heard one.
    void tap(double seconds);

    const Heard& heard() const { return heard_; }
    int rate() const { return rate_; }

private:
    struct Finder {
        std::unique_ptr<BeatFinder> finder;
        uint64_t origin = 0;  // the frame of its first sample
        BeatRun run;
    };
    void restart(Finder& f, uint64_t frame);
    void findBeats(Finder& f, const float* samples, size_t count, bool main);
    void challenge();
    void takeOver(Finder& challenger);
    void onBeat(double at);
    void tell();
    void measureLevel(const float* samples, size_t count);

    const int rate_;
    BeatFinderMaker maker_;
    Finder main_;
    std::vector<Finder> challengers_;
    uint64_t nextChallenge_ = 0;  // the frame the next challenger starts at
    uint64_t nextFrame_ = 0;  // the frame the next block should start at
    bool fed_ = false;
    uint64_t anchorFrame_ = 0;  // a block's first frame and its seconds: how frames become seconds
    double anchorSeconds_ = 0;
    std::vector<double> found_;  // scratch

    int64_t barOrigin_ = 0;  // bars start on the beats numbered barOrigin_ + 4k

    std::vector<double> taps_;  // this run's taps' distances from the line, seconds
    double lastTap_ = -1e300;
    double correction_ = 0;     // the taps' phase, added to the line

    bool soundHeard_ = false;     // sound came since the start
    bool anchorFirm_ = true;      // the bars' start is settled (else: on the sound's first beat)
    double soundStart_ = 0;       // when it came
    double quietFor_ = 0;
    double level_ = 0;
    Heard heard_;
};

}  // namespace host
