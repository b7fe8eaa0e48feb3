// play's Go for a mixer on an exact clock: Mix run to the other end over beats from the next beat,
// or over seconds without a tempo; turned round by a second Go; ended by a hand on the slider.
#include <gtest/gtest.h>

#include "host/control/MixRun.h"

#include <optional>

namespace {

using host::MixRun;
using host::Tempo;

// The values the run gives at the times, Mix following what it sets.
std::vector<std::optional<float>> follow(MixRun& run, float mix, const std::vector<double>& times)
{
    std::vector<std::optional<float>> values;
    for (double t : times) {
        values.push_back(run.at(t, mix));
        if (values.back())
            mix = *values.back();
    }
    return values;
}

TEST(MixRun, RunsToTheOtherEndOverTheBeatsFromTheNextBeatOrOverSecondsWithoutATempo)
{
    const Tempo tempo{120, 0.25};  // beats every 0.5 s from 0.25 s
    struct Case {
        const char* what;
        float mix;
        double goAt;
        const Tempo* tempo;
        std::vector<double> times;
        std::vector<std::optional<float>> values;
    };
    const std::optional<float> none;
    const Case cases[] = {
        {"no tempo: 2 s from now", 0, 10, nullptr, {10, 11, 11.5, 12, 12.5}, {0.0f, 0.5f, 0.75f, 1.0f, none}},
        {"from above a half, to 0", 0.8f, 10, nullptr, {10, 11, 12}, {0.8f, 0.4f, 0.0f}},
        // Go at 1.0 s (beat 1.5): the run waits for beat 2 at 1.25 s and lasts 4 beats (2 s).
        {"on the next beat", 0, 1.0, &tempo, {1.0, 1.2, 1.25, 2.25, 3.25, 3.3}, {none, none, 0.0f, 0.5f, 1.0f, none}},
        {"on a beat: now", 1, 1.25, &tempo, {1.25, 2.25, 3.25}, {1.0f, 0.5f, 0.0f}},
    };
    for (const Case& c : cases) {
        MixRun run;
        run.go(c.goAt, c.mix, c.tempo);
        EXPECT_EQ(follow(run, c.mix, c.times), c.values) << c.what;
        EXPECT_FALSE(run.running()) << c.what;
    }
}

TEST(MixRun, ASecondGoTurnsTheRunRoundAndAMovedSliderEndsIt)
{
    MixRun run;
    run.go(10, 0, nullptr);
    ASSERT_EQ(run.at(11, 0), 0.5f);
    run.go(11, 0.5f, nullptr);  // back to 0 from where it is, over the whole 2 s
    EXPECT_EQ(run.target(), 0.0f);
    EXPECT_EQ(follow(run, 0.5f, {12, 13}), (std::vector<std::optional<float>>{0.25f, 0.0f}));

    run.go(20, 0, nullptr);
    ASSERT_EQ(run.at(21, 0), 0.5f);
    EXPECT_EQ(run.at(21.5, 0.9f), std::nullopt);  // the slider, MIDI or OSC moved Mix to 0.9
    EXPECT_FALSE(run.running());
    EXPECT_EQ(run.at(22, 0.9f), std::nullopt);
}

}  // namespace
