// The show's tempo without a plug-in, window or GL: taps fitted into a tempo and a phase, a fixed
// tempo, the last source that spoke followed, the downbeat marked, and the beat information a
// frame gets.
#include <gtest/gtest.h>

#include "host/control/TempoClock.h"

#include <cmath>

namespace {

using namespace host;

// Taps with the timing errors of a finger: every beat of a tempo, a few ms early or late.
TEST(TapTempo, ALineThroughTheTapsGivesTempoAndPhase)
{
    const struct {
        double bpm, first;
        std::vector<double> jitter;  // seconds added to each tap
        double tolerance;            // in BPM
    } rows[] = {
        {120.0, 3.0, {0, 0, 0, 0}, 1e-9},
        {128.0, 10.0, {0.01, -0.012, 0.008, -0.004, 0.011, -0.009, 0.002, 0.0}, 1.0},
        {90.0, 0.5, {0.0, 0.015}, 12.0},  // two taps: their interval
        {174.0, 7.25, {-0.005, 0.004, -0.003, 0.006, -0.002, 0.001}, 1.5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bpm);
        TapTempo taps;
        Tempo tempo;
        for (size_t i = 0; i < row.jitter.size(); ++i)
            taps.tap(row.first + double(i) * 60.0 / row.bpm + row.jitter[i]);
        ASSERT_TRUE(taps.poll(100.0, &tempo));
        EXPECT_NEAR(tempo.bpm, row.bpm, row.tolerance);
        // The first tap is the downbeat: the fitted line puts it within the jitter of it.
        EXPECT_NEAR(tempo.downbeat, row.first, 0.02);
        EXPECT_FALSE(taps.poll(100.0, &tempo)) << "it speaks once a tap";
    }
}

TEST(TapTempo, AGapOverTwoSecondsStartsAgainAndOneTapMakesNoTempo)
{
    TapTempo taps;
    Tempo tempo;
    taps.tap(1.0);
    EXPECT_FALSE(taps.poll(1.0, &tempo));
    taps.tap(1.5);  // 120
    ASSERT_TRUE(taps.poll(1.5, &tempo));
    EXPECT_DOUBLE_EQ(tempo.bpm, 120.0);
    taps.tap(3.6);  // 2.1 s later: a new run
    EXPECT_EQ(taps.taps(), 1u);
    EXPECT_FALSE(taps.poll(3.6, &tempo));
    taps.tap(4.4);  // 75
    ASSERT_TRUE(taps.poll(4.4, &tempo));
    EXPECT_NEAR(tempo.bpm, 75.0, 1e-9);
    EXPECT_NEAR(tempo.downbeat, 3.6, 1e-9);
}

TEST(TempoClock, FollowsTheLastSourceThatSpokeAndMarksTheDownbeat)
{
    FixedTempo fixed(120.0, 0.25);
    TapTempo taps;
    TempoClock clock;
    clock.addSource(&fixed);
    clock.addSource(&taps);
    EXPECT_FALSE(clock.hasTempo());
    clock.markDownbeat(1.0);  // nothing to mark without a tempo
    EXPECT_FALSE(clock.hasTempo());

    clock.poll(0.0);
    ASSERT_TRUE(clock.hasTempo());
    EXPECT_EQ(clock.sourceName(), "--bpm");
    // 120 BPM from 0.25 s: a beat every 0.5 s, a bar every 2 s.
    const struct {
        double t;
        float barPhase;
        int beat;
    } rows[] = {{0.25, 0.0f, 1}, {0.75, 0.25f, 2}, {1.5, 0.625f, 3}, {2.24, 0.995f, 4}, {2.25, 0.0f, 1}, {0.0, 0.875f, 4}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.t);
        const BeatInfo info = clock.beatInfoAt(row.t);
        EXPECT_FLOAT_EQ(info.bpm, 120.0f);
        EXPECT_NEAR(info.barPhase, row.barPhase, 1e-6);
        EXPECT_EQ(clock.beatInBar(row.t), row.beat);
    }

    clock.markDownbeat(5.1);
    EXPECT_NEAR(clock.beatInfoAt(5.1).barPhase, 0.0f, 1e-6);
    EXPECT_EQ(clock.beatInBar(5.7), 2);

    // Taps speak: they are followed; the fixed tempo, having spoken, stays quiet.
    taps.tap(6.0);
    taps.tap(6.4);
    clock.poll(6.4);
    EXPECT_EQ(clock.sourceName(), "tap");
    EXPECT_NEAR(clock.tempo().bpm, 150.0, 1e-9);
    clock.poll(7.0);
    EXPECT_EQ(clock.sourceName(), "tap");
    EXPECT_NEAR(clock.beatInfoAt(6.0).barPhase, 0.0f, 1e-6);
}

// A tempo set from outside (OSC) keeps the bar where it is, and is followed as it speaks.
TEST(TempoClock, ATempoSetFromOutsideKeepsTheBar)
{
    FixedTempo fixed(120.0, 0.0);
    SetTempo osc("OSC");
    TempoClock clock;
    clock.addSource(&fixed);
    clock.addSource(&osc);
    clock.poll(0.0);
    const Tempo faster = clock.withBpm(140.0, 2.75);  // beat 1.5 of the second bar at 120
    osc.set(faster);
    clock.poll(2.75);
    EXPECT_EQ(clock.sourceName(), "OSC");
    EXPECT_DOUBLE_EQ(clock.tempo().bpm, 140.0);
    EXPECT_NEAR(clock.beatInfoAt(2.75).barPhase, 1.5 / 4.0, 1e-6);
    EXPECT_EQ(clock.beatInBar(2.75), 2);
    // Without a tempo, the bar starts when it is set.
    TempoClock none;
    EXPECT_DOUBLE_EQ(none.withBpm(90.0, 4.0).downbeat, 4.0);
}


// A source that speaks when told and is there or gone as the test says.
class Fickle : public TempoSource {
public:
    std::string name() const override { return "Link"; }
    bool poll(double, Tempo* tempo) override
    {
        if (!speak)
            return false;
        speak = false;
        *tempo = {bpm, 0};
        return true;
    }
    bool present() const override { return there; }
    bool speak = false, there = true;
    double bpm = 0;
};

// Losing the source followed keeps its last tempo and is news once; another source that speaks,
// or the same one back, ends it; a source gone that is not followed is no news.
TEST(TempoClock, LosingTheSourceFollowedKeepsItsTempoAndSaysSoOnce)
{
    Fickle link;
    TapTempo taps;
    TempoClock clock;
    clock.addSource(&link);
    clock.addSource(&taps);
    link.bpm = 130;
    link.speak = true;
    clock.poll(0.0);
    EXPECT_FALSE(clock.takeLostNews());

    link.there = false;
    for (int frame = 1; frame <= 3; ++frame)
        clock.poll(frame / 60.0);
    EXPECT_TRUE(clock.sourceLost());
    EXPECT_TRUE(clock.takeLostNews());
    clock.poll(0.1);
    EXPECT_FALSE(clock.takeLostNews()) << "said once";
    EXPECT_EQ(clock.tempo().bpm, 130);
    EXPECT_EQ(clock.sourceName(), "Link");

    link.there = true;  // back: lost again is news again
    clock.poll(0.2);
    EXPECT_FALSE(clock.sourceLost());
    link.there = false;
    clock.poll(0.3);
    EXPECT_TRUE(clock.takeLostNews());

    taps.tap(1.0);
    taps.tap(1.5);
    clock.poll(1.5);  // taps followed now: Link being gone is no news
    EXPECT_FALSE(clock.sourceLost());
    EXPECT_EQ(clock.sourceName(), "tap");
    clock.poll(1.6);
    EXPECT_FALSE(clock.takeLostNews());
}

}  // namespace
