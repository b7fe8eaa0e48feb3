// Listening, on the analysis alone: kick tracks made here, sample by sample, handed in as an audio
// thread would hand them (blocks with the frame and the moment of their first sample), through
// aubio's beat tracker as play runs it. Every verdict is on the kicks' own sample times: exact,
// and the same on any machine however busy.
#include "host/control/ListenAnalysis.h"
#include "host/play/AubioBeatFinder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace host {
namespace {

constexpr int kRate = 48000;
constexpr double kClockOffset = 5000.0;  // the blocks' clock: seconds = frame / rate + this

// A kick: a sine falling from 160 to 45 Hz over 0.1 s, fading out.
void addKick(std::vector<float>& track, size_t at, float volume)
{
    const size_t length = kRate / 10;
    for (size_t i = 0; i < length && at + i < track.size(); ++i) {
        const double t = double(i) / kRate;
        const double phase = 2.0 * M_PI * (160.0 * t - 575.0 * t * t);
        const double fade = t < 0.01 ? 1.0 : (0.1 - t) / 0.09;
        track[at + i] += float(volume * fade * std::sin(phase));
    }
}

// A track: stretches of kicks at a tempo (or silence, at bpm 0), with white noise under it from
// the first kick on when asked. Keeps each kick's sample.
struct Track {
    struct Stretch {
        double bpm;
        double seconds;
    };
    std::vector<float> samples;
    std::vector<size_t> kicks;

    Track(const std::vector<Stretch>& stretches, float noise = 0.0f)
    {
        size_t at = 0;
        for (const Stretch& s : stretches) {
            const size_t end = at + size_t(s.seconds * kRate);
            samples.resize(end + kRate / 10, 0.0f);
            if (s.bpm > 0) {
                const double beat = 60.0 * kRate / s.bpm;
                for (double k = double(at); k < double(end); k += beat)
                    kicks.push_back(size_t(std::llround(k)));
            }
            at = end;
        }
        samples.resize(at);
        for (size_t k : kicks)
            addKick(samples, k, 0.9f);
        uint32_t seed = 12345;
        for (size_t i = kicks.empty() ? samples.size() : kicks.front(); i < samples.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            samples[i] += noise * (float(seed >> 8) / float(1 << 24) * 2.0f - 1.0f);
        }
    }
    double kickSeconds(size_t i) const { return double(kicks[i]) / kRate + kClockOffset; }
};

// Hands the track to the analysis in blocks of `block` samples from frame `firstFrame`, leaving
// out every `dropEvery`-th block (a block the audio thread could not hand over), and calls
// `each(seconds)` after every block with the end of the sound heard so far.
template <typename Each>
void play(ListenAnalysis& analysis, const Track& track, size_t block, uint64_t firstFrame, int dropEvery, Each each)
{
    for (size_t at = 0, n = 0; at < track.samples.size(); at += block, ++n) {
        const size_t count = std::min(block, track.samples.size() - at);
        if (dropEvery == 0 || n % size_t(dropEvery) != size_t(dropEvery - 1)) {
            const uint64_t frame = firstFrame + at;
            analysis.feed(track.samples.data() + at, count, frame, double(at) / kRate + kClockOffset);
        }
        each(double(at + count) / kRate + kClockOffset);
    }
}

// How far the nearest beat of the grid lies from t, seconds.
double offGrid(const Tempo& tempo, double t)
{
    const double beat = 60.0 / tempo.bpm;
    return std::remainder(t - tempo.downbeat, beat);
}

// Follows a tempo from `from` seconds: when the heard tempo came within `bpmWithin` of `bpm` and
// stayed there, and its grid lies within 25 ms of every later kick.
struct Follow {
    double lockedAfter = -1;  // seconds after `from`; -1: never
    double worstBpm = 0;      // after it locked
    double worstGrid = 0;
};

}  // namespace

// 126 BPM from silence, in blocks of three sizes, with blocks lost now and then, and over noise:
// the tempo within 0.5 BPM inside 8 s and its grid within 25 ms of every kick after; the first
// kick heard is a downbeat, bars every fourth kick from it.
TEST(ListenAnalysis, FollowsAKickTrack)
{
    const struct Row {
        const char* name;
        size_t block;
        int dropEvery;
        float noise;
    } rows[] = {{"blocks of 256", 256, 0, 0.0f},
                {"blocks of 1024, every 40th lost", 1024, 40, 0.0f},
                {"blocks of 64 over noise", 64, 0, 0.1f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Track track({{0, 1.0}, {126, 20.0}}, row.noise);
        ListenAnalysis analysis(kRate, AubioBeatFinder::make);
        Follow f;
        const double first = track.kickSeconds(0);
        play(analysis, track, row.block, 7777, row.dropEvery, [&](double now) {
            const Heard& h = analysis.heard();
            if (!h.locked || std::abs(h.tempo.bpm - 126) > 0.5) {
                if (f.lockedAfter >= 0 && now - first < 10)
                    f.lockedAfter = -1;  // it must stay
                return;
            }
            if (f.lockedAfter < 0)
                f.lockedAfter = now - first;
        });
        const Heard& h = analysis.heard();
        ASSERT_TRUE(h.locked);
        EXPECT_GE(f.lockedAfter, 0);
        EXPECT_LT(f.lockedAfter, 8.0);
        EXPECT_NEAR(h.tempo.bpm, 126, 0.5);
        double worst = 0;
        for (size_t i = 0; i < track.kicks.size(); ++i)
            if (track.kickSeconds(i) > first + 8.0)
                worst = std::max(worst, std::abs(offGrid(h.tempo, track.kickSeconds(i))));
        EXPECT_LT(worst, 0.025);
        // Bars from the first kick: a downbeat on kick 4k.
        const double bars = (track.kickSeconds(0) - h.tempo.downbeat) / (4 * 60.0 / h.tempo.bpm);
        EXPECT_NEAR(bars, std::round(bars), 0.02) << "the first kick heard is a downbeat";
        EXPECT_FALSE(h.silent);
        std::printf("listening, %s: 126 BPM locked %.2f s after the first kick, heard %.3f BPM, grid within %.1f "
                    "ms of the kicks, beats spread %.1f ms\n",
                    row.name, f.lockedAfter, h.tempo.bpm, worst * 1e3, h.spread * 1e3);
    }
}

// 126 then 140 BPM: relocked on 140 within 8 s of the change, its grid within 25 ms of the kicks
// after, the bars counted on; the seconds until then printed with the tempo's error.
TEST(ListenAnalysis, RelocksOnATempoChange)
{
    const Track track({{0, 0.5}, {126, 16.0}, {140, 16.0}});
    const double change = 16.5 + kClockOffset;
    ListenAnalysis analysis(kRate, AubioBeatFinder::make);
    double relocked = -1;
    play(analysis, track, 256, 0, 0, [&](double now) {
        const Heard& h = analysis.heard();
        const bool on140 = h.locked && h.beating && std::abs(h.tempo.bpm - 140) <= 0.5;
        if (now > change && on140 && relocked < 0)
            relocked = now - change;
        if (!on140 && now > change && now - change < 12)
            relocked = -1;  // it must stay
    });
    const Heard& h = analysis.heard();
    EXPECT_GE(relocked, 0);
    EXPECT_LT(relocked, 8.0);
    EXPECT_NEAR(h.tempo.bpm, 140, 0.5);
    double worst = 0;
    for (size_t i = 0; i < track.kicks.size(); ++i)
        if (track.kickSeconds(i) > change + 8.0)
            worst = std::max(worst, std::abs(offGrid(h.tempo, track.kickSeconds(i))));
    EXPECT_LT(worst, 0.025);
    std::printf("listening, 126 to 140 BPM: relocked %.2f s after the change, heard %.3f BPM, grid within %.1f ms "
                "of the kicks\n",
                relocked, h.tempo.bpm, worst * 1e3);
}

// Silence after a tempo: after two quiet seconds the analysis says so, the tempo it heard holds
// (still locked, the same line), and no beat is told as coming; the kicks coming back are heard
// again, the first of them a downbeat (music after a pause starts on its own first beat).
TEST(ListenAnalysis, SilenceHoldsTheTempo)
{
    const Track track({{0, 0.5}, {120, 10.0}, {0, 5.0}, {120, 6.0}});
    ListenAnalysis analysis(kRate, AubioBeatFinder::make);
    Heard before, during;
    double silentAt = -1;
    play(analysis, track, 512, 0, 0, [&](double now) {
        const double t = now - kClockOffset;
        if (t < 10.5)
            before = analysis.heard();
        if (analysis.heard().silent && silentAt < 0)
            silentAt = t;
        if (t < 15.4)
            during = analysis.heard();
    });
    ASSERT_TRUE(before.locked);
    double lastKick = 0;  // of the first stretch, ending 0.1 s after it
    for (size_t i = 0; i < track.kicks.size() && track.kickSeconds(i) - kClockOffset < 10.5; ++i)
        lastKick = track.kickSeconds(i) - kClockOffset;
    EXPECT_NEAR(silentAt, lastKick + 0.1 + ListenAnalysis::kSilenceSeconds, 0.02);
    EXPECT_TRUE(during.silent);
    EXPECT_TRUE(during.locked);
    EXPECT_FALSE(during.beating);
    EXPECT_EQ(during.tempo.bpm, before.tempo.bpm);
    EXPECT_EQ(during.tempo.downbeat, before.tempo.downbeat);
    const Heard& after = analysis.heard();
    EXPECT_FALSE(after.silent);
    EXPECT_TRUE(after.beating);
    EXPECT_NEAR(after.tempo.bpm, 120, 0.5);
    size_t back = 0;  // the first kick after the silence
    while (track.kickSeconds(back) - kClockOffset < 15.0)
        ++back;
    EXPECT_NEAR(std::remainder(after.tempo.downbeat - track.kickSeconds(back), 2.0), 0.0, 0.025)
        << "bars counted from the first kick after the silence";
}

// The Downbeat action re-anchors the bars on the beat nearest it; taps move the grid's phase to
// the taps' mean, the tempo kept; a tap after a pause starts a new run of taps.
TEST(ListenAnalysis, DownbeatAndTapsMoveTheGrid)
{
    const Track track({{0, 0.5}, {120, 12.0}});
    ListenAnalysis analysis(kRate, AubioBeatFinder::make);
    const double kick21 = track.kickSeconds(21);
    bool marked = false;
    std::vector<double> taps = {track.kickSeconds(15) + 0.031, track.kickSeconds(16) + 0.037,
                                track.kickSeconds(17) + 0.034};
    size_t tapped = 0;
    double heardBpm = 0;
    play(analysis, track, 256, 0, 0, [&](double now) {
        if (!marked && now > kick21 + 0.1) {
            analysis.markDownbeat(kick21 + 0.04);  // a little late
            marked = true;
        }
        if (tapped < taps.size() && now > taps[tapped]) {
            if (tapped == 0)
                heardBpm = analysis.heard().tempo.bpm;
            analysis.tap(taps[tapped++]);
        }
    });
    const Heard& h = analysis.heard();
    const double bar = 4 * 60.0 / h.tempo.bpm;
    EXPECT_NEAR(h.tempo.bpm, heardBpm, 0.5) << "taps keep the heard tempo";
    // The bars start 34 ms after kick 21 (the taps' mean), and on every fourth kick from it.
    const double fromBar = std::remainder(kick21 + 0.034 - h.tempo.downbeat, bar);
    EXPECT_NEAR(fromBar, 0.0, 0.012);
}

}  // namespace host
