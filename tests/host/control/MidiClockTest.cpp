// The MIDI clock read as a tempo, on tick times the test makes (exact, with jitter of its own).
#include "host/control/MidiClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace host {
namespace {

const unsigned char kTick[] = {0xF8}, kStart[] = {0xFA}, kContinue[] = {0xFB}, kStop[] = {0xFC};

void send(MidiClock& clock, const unsigned char (&message)[1], double t) { clock.receive(message, 1, t); }

// Distance in seconds from the nearest bar line of `tempo` to `truth`'s bar line at time t.
double barError(const Tempo& tempo, double truthDownbeat, double bpm, double t)
{
    const double bar = 4 * 60.0 / bpm;
    // The line's bar start nearest t, against the true one.
    const double told = tempo.downbeat + std::round((t - tempo.downbeat) / bar) * bar;
    const double truth = truthDownbeat + std::round((t - truthDownbeat) / bar) * bar;
    double d = std::fabs(told - truth);
    return std::fmin(d, bar - d);
}

// Ticks with up to `jitter` seconds of uniform error on each, as a USB interface and a busy sender
// give them: after the first 48 ticks, every tempo read is within 0.5 BPM and its bar line within
// 10 ms of the truth.
TEST(MidiClock, JitteredTicksGiveTempoAndBarLine)
{
    struct Case {
        double bpm, jitter;
    } cases[] = {{120, 0.001}, {120, 0.002}, {174, 0.001}, {174, 0.002}};
    for (const Case& c : cases) {
        std::mt19937 random(7);
        std::uniform_real_distribution<double> noise(-c.jitter, c.jitter);
        MidiClock clock;
        const double start = 3.21, tick = 60.0 / c.bpm / 24;
        send(clock, kStart, start - 0.004);
        double worstBpm = 0, worstBar = 0;
        for (int k = 0; k < 24 * 32; ++k) {
            const double t = start + k * tick;
            send(clock, kTick, t + noise(random));
            Tempo tempo;
            if (k + 1 < int(MidiClock::kFitTicks))
                continue;
            ASSERT_TRUE(clock.tempo(&tempo));
            worstBpm = std::fmax(worstBpm, std::fabs(tempo.bpm - c.bpm));
            worstBar = std::fmax(worstBar, barError(tempo, start, c.bpm, t));
        }
        std::printf("%g BPM, jitter %g ms: worst tempo error %.3f BPM, worst bar line error %.2f ms\n", c.bpm,
                    c.jitter * 1e3, worstBpm, worstBar * 1e3);
        EXPECT_LT(worstBpm, 0.5) << c.bpm << " BPM";
        EXPECT_LT(worstBar, 0.010) << c.bpm << " BPM";
    }
}

// Where the bars fall after the transport messages: the position counts from Start, from Song
// Position x 6 after Continue, holds still while stopped, and a Continue without a Song Position
// goes on from where Stop left it.
TEST(MidiClock, TransportSetsWhereBarsFall)
{
    const double bpm = 120, tick = 60.0 / bpm / 24, bar = 2.0;
    struct Case {
        const char* what;
        std::vector<std::vector<unsigned char>> before;  // sent before the ticks, the first at 0
        int stoppedTicks;  // ticks sent while stopped, before Continue
        double firstPosition;  // the first tick's position after the transport, in ticks
    } cases[] = {
        {"Start", {{0xFA}}, 0, 0},
        {"Song Position 4 (one beat) then Continue", {{0xFC}, {0xF2, 4, 0}}, 10, 24},
        {"Song Position 130 (8 bars and a 16th) then Continue", {{0xFC}, {0xF2, 2, 1}}, 10, 130 * 6},
        {"Stop after 30 ticks, then Continue", {{0xFA}}, -30, 30},
    };
    for (const Case& c : cases) {
        MidiClock clock;
        double t = 10;
        for (const auto& m : c.before)
            clock.receive(m.data(), m.size(), t);
        if (c.stoppedTicks < 0) {
            // Play some ticks, stop, let the clock tick on stopped, then continue.
            for (int k = 0; k < -c.stoppedTicks; ++k, t += tick)
                send(clock, kTick, t);
            send(clock, kStop, t);
            for (int k = 0; k < 20; ++k, t += tick)
                send(clock, kTick, t);
        } else {
            for (int k = 0; k < c.stoppedTicks; ++k, t += tick)
                send(clock, kTick, t);
        }
        if (c.stoppedTicks != 0)
            send(clock, kContinue, t - tick / 2);
        const double first = t;
        for (int k = 0; k < 60; ++k, t += tick)
            send(clock, kTick, t);
        Tempo tempo;
        ASSERT_TRUE(clock.tempo(&tempo)) << c.what;
        EXPECT_NEAR(tempo.bpm, bpm, 1e-6) << c.what;
        // The first tick after the transport sits at its position in the bar.
        const double expected = std::fmod(c.firstPosition / 96.0, 1.0);
        double phase = tempo.barPhaseAt(first);
        EXPECT_NEAR(std::fmod(phase - expected + 1.5, 1.0) - 0.5, 0, 1e-6) << c.what;
        (void)bar;
    }
}

// A tempo change is told once the new tempo has two beats of ticks, the tempo held running on
// meanwhile; a clock silent for two beats is no longer running, and one that comes back after a
// pause is read afresh.
TEST(MidiClock, FollowsTempoChangesAndNoticesSilence)
{
    MidiClock clock;
    double t = 0;
    send(clock, kStart, t);
    for (int k = 0; k < 96; ++k, t += 60.0 / 120 / 24)
        send(clock, kTick, t);
    Tempo tempo;
    std::vector<double> told;
    for (int k = 0; k < 96; ++k, t += 60.0 / 140 / 24) {
        send(clock, kTick, t);
        ASSERT_TRUE(clock.tempo(&tempo));
        if (told.empty() || tempo.bpm != told.back())
            told.push_back(tempo.bpm);
    }
    ASSERT_EQ(told.size(), 2u) << "the change is told once";
    EXPECT_NEAR(told[0], 120, 1e-6);
    EXPECT_NEAR(told[1], 140, 1e-6);
    const double last = t - 60.0 / 140 / 24;
    EXPECT_TRUE(clock.running(last + 0.8));
    EXPECT_FALSE(clock.running(last + 0.9)) << "two beats at 140 BPM are 0.857 s";
    // Back after three seconds at 90 BPM: no old tick drags the new tempo, and none is told
    // before two beats of the new ticks.
    t = last + 3;
    for (int k = 0; k < 48; ++k, t += 60.0 / 90 / 24) {
        send(clock, kTick, t);
        EXPECT_EQ(clock.tempo(&tempo), k + 1 >= 48) << k;
    }
    EXPECT_NEAR(tempo.bpm, 90, 1e-6);
    send(clock, kStop, t);
    EXPECT_FALSE(clock.running(t));
}

// A tick stamped a few milliseconds before the one ahead of it (the stamp taken late on a busy
// machine) keeps the tempo told; one stamped a second back is a clock that came back, read afresh.
TEST(MidiClock, ATickStampedEarlyKeepsTheTempoAndOneFarBackStartsAgain)
{
    struct Case {
        double back;
        bool kept;
    } cases[] = {{0.004, true}, {0.04, true}, {1.0, false}};
    for (const Case& c : cases) {
        MidiClock clock;
        const double tick = 60.0 / 120 / 24;
        double t = 0;
        send(clock, kStart, t);
        for (int k = 0; k < 96; ++k, t += tick)
            send(clock, kTick, t);
        const double last = t - tick;
        send(clock, kTick, last - c.back);
        Tempo tempo;
        EXPECT_EQ(clock.tempo(&tempo), c.kept) << c.back << " s back";
        if (c.kept)
            EXPECT_NEAR(tempo.bpm, 120, 0.1) << c.back << " s back";
        for (int k = 0; k < 24; ++k, t += tick)
            send(clock, kTick, t);
        EXPECT_EQ(clock.tempo(&tempo), c.kept) << c.back << " s back, a beat on";
        EXPECT_EQ(clock.running(t - tick), c.kept) << c.back << " s back";
    }
}

// A steady 140 BPM sent with the jitter of a busy sender (up to 5 ms a tick): read a frame at a
// time as play does, the tempo told after the first bar never moves, and its bar line stays on
// the clock's; then a step to 150 BPM is told once.
TEST(MidiClock, AJitteredSteadyClockIsHeldSteadyAndAChangeIsToldOnce)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> noise(-0.005, 0.005);
    MidiClock clock;
    const double start = 7.5, tick = 60.0 / 140 / 24;
    send(clock, kStart, start - 0.004);
    double frame = start, lowest = 1e9, highest = 0, worstBar = 0;
    std::vector<double> told;  // each tempo as play tells it: half a BPM from the last told
    auto read = [&](double t, bool steady) {
        Tempo tempo;
        for (; frame <= t; frame += 1 / 60.0) {
            if (!clock.tempo(&tempo))
                continue;
            if (told.empty() || std::fabs(tempo.bpm - told.back()) >= 0.5)
                told.push_back(tempo.bpm);
            if (steady) {
                lowest = std::fmin(lowest, tempo.bpm);
                highest = std::fmax(highest, tempo.bpm);
                worstBar = std::fmax(worstBar, barError(tempo, start, 140, frame));
            }
        }
    };
    int k = 0;
    for (; k < 24 * 64; ++k) {
        const double t = start + k * tick;
        send(clock, kTick, t + noise(random));
        read(t, k >= int(MidiClock::kFitTicks));
    }
    std::printf("steady 140 BPM, jitter 5 ms: tempo held %.3f to %.3f BPM, worst bar line error %.2f ms\n",
                lowest, highest, worstBar * 1e3);
    EXPECT_EQ(highest, lowest) << "a steady clock's tempo wobbles";
    EXPECT_NEAR(lowest, 140, 0.25);  // the line through a bar of ticks jittered by 5 ms
    EXPECT_LT(worstBar, 0.010);
    ASSERT_EQ(told.size(), 1u);

    const double changed = start + k * tick, faster = 60.0 / 150 / 24;
    for (int j = 0; j < 24 * 16; ++j) {
        const double t = changed + j * faster;
        send(clock, kTick, t + noise(random));
        read(t, false);
    }
    ASSERT_EQ(told.size(), 2u) << "the change to 150 BPM is told once";
    EXPECT_NEAR(told[1], 150, 0.5);  // told on two beats of ticks, made exact on a bar
    Tempo held;
    ASSERT_TRUE(clock.tempo(&held));
    EXPECT_NEAR(held.bpm, 150, 0.25);
}

// As a show's source: it speaks only when messages came since the last poll, its line moved from
// the clock the messages were stamped on onto the show's clock, and is not present once stopped.
TEST(MidiClock, SourceMovesTheLineOntoTheShowClock)
{
    double now = 1000;
    MidiClockSource source([&now] { return now; });
    Tempo tempo;
    EXPECT_FALSE(source.poll(0, &tempo));
    source.receive(kStart, 1, now);
    for (int k = 0; k < 48; ++k, now += 60.0 / 128 / 24)
        source.receive(kTick, 1, now);
    // The show's clock reads 5 where the MIDI stamps read `now`: the first tick (at now - 48 ticks)
    // is the show's 5 - 48 ticks.
    ASSERT_TRUE(source.poll(5, &tempo));
    EXPECT_EQ(source.name(), "MIDI clock");
    EXPECT_TRUE(source.present());
    EXPECT_NEAR(tempo.bpm, 128, 1e-6);
    EXPECT_NEAR(tempo.downbeat, 5 - 48 * 60.0 / 128 / 24, 1e-6);
    EXPECT_FALSE(source.poll(5.01, &tempo)) << "nothing new since the last poll";
    source.receive(kStop, 1, now);
    EXPECT_FALSE(source.poll(5.02, &tempo));
    EXPECT_FALSE(source.present());
}

}  // namespace
}  // namespace host
