// render --mix: the keys as typed, their errors, and the value they give over time on a tempo.
#include <gtest/gtest.h>

#include "host/core/Error.h"
#include "host/render/MixKeys.h"

#include <string>

namespace {

using host::MixCurve;
using host::parseMixKeys;

// 120 BPM from a downbeat at 1 s: beat b (from 0) at 1 + b / 2 seconds.
double timeOfBeat(double b) { return 1.0 + b * 0.5; }

TEST(MixKeys, ValuesOverTimeAreLinearBetweenKeysAndHeldOutsideThem)
{
    struct Case {
        std::string keys;
        double seconds;
        double value;
    };
    const Case cases[] = {
        {"0.25@2", 0, 0.25},  // one key: held everywhere
        {"0.25@2", 9, 0.25},
        {"0@1,1@3", 0.5, 0},  // before the first key
        {"0@1,1@3", 1, 0},
        {"0@1,1@3", 1.5, 0.25},
        {"0@1,1@3", 3, 1},
        {"0@1,1@3", 7, 1},  // after the last
        {"1@0,0@2,0.5@4", 1, 0.5},
        {"1@0,0@2,0.5@4", 3, 0.25},
        {"0@1,1@1", 0.999, 0},  // two keys at one time: a cut
        {"0@1,1@1", 1, 1},
        // bar 2 is beat 5 (index 4): 3 s; beat 7 (index 6): 4 s.
        {"0@bar:2,1@beat:7", 2.9, 0},
        {"0@bar:2,1@beat:7", 3.5, 0.5},
        {"0@bar:2,1@beat:7", 4, 1},
        {"0@beat:1.5,1@2", 1.625, 0.5},  // beat 1.5 at 1.25 s, then seconds
        {"0@0.5,1@bar:1", 0.75, 0.5},    // seconds, then bar 1 at the downbeat (1 s)
    };
    for (const Case& c : cases) {
        const MixCurve curve(parseMixKeys(c.keys), timeOfBeat);
        EXPECT_DOUBLE_EQ(curve.at(c.seconds), c.value) << c.keys << " at " << c.seconds << " s";
    }
}

TEST(MixKeys, BadKeysAreRefusedInOneLineNamingTheKey)
{
    struct Case {
        std::string keys;
        std::string said;  // part of the message
    };
    const Case cases[] = {
        {"", "an empty key"},
        {"0@1,", "an empty key"},
        {"0@1,,1@2", "an empty key"},
        {"0.5", "\"0.5\": give VALUE@TIME"},
        {"@2", "the value goes from 0 to 1"},
        {"1.5@2", "the value goes from 0 to 1"},
        {"-0.1@2", "the value goes from 0 to 1"},
        {"x@2", "the value goes from 0 to 1"},
        {"0@", "the time in seconds from 0"},
        {"0@-1", "the time in seconds from 0"},
        {"0@2s", "the time in seconds from 0"},
        {"0@bar:0", "give bar:N, N from 1"},
        {"0@beat:", "give beat:N, N from 1"},
        {"0@beat:x", "give beat:N, N from 1"},
        {"0@3,1@2", "\"1@2\" (2 s) comes before the key ahead of it (3 s)"},
        {"0@beat:5,1@2", "\"1@2\" (2 s) comes before the key ahead of it (3 s)"},
    };
    for (const Case& c : cases) {
        try {
            MixCurve(parseMixKeys(c.keys), timeOfBeat);
            ADD_FAILURE() << c.keys << " was taken";
        } catch (const host::Error& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(c.said), std::string::npos) << c.keys << ": " << what;
            EXPECT_EQ(what.find('\n'), std::string::npos) << what;
        }
    }
}

TEST(MixKeys, BeatsAndBarsNeedATempo)
{
    EXPECT_NO_THROW(MixCurve(parseMixKeys("0@1,1@2"), nullptr));
    try {
        MixCurve(parseMixKeys("0@1,1@bar:3"), nullptr);
        ADD_FAILURE() << "a bar was placed without a tempo";
    } catch (const host::Error& e) {
        EXPECT_STREQ(e.what(), "--mix key \"1@bar:3\" counts beats: give --bpm or --beats too");
    }
}

TEST(MixKeys, FramesGetTheValueOfTheirTimeOnlyWhereItChanges)
{
    host::Timeline timeline;
    timeline.frames = 10;
    timeline.fps = 4;  // frame i at i / 4 s
    const MixCurve curve(parseMixKeys("0@0.5,1@1.5"), nullptr);
    const std::vector<host::TimedEvent> events = host::mixEvents(curve, timeline, 0);
    // Frame 0 (held at 0), then frames 3 to 6 (0.75 s to 1.5 s) as the value moves; then held.
    std::vector<int> frames;
    std::vector<float> values;
    for (const host::TimedEvent& e : events) {
        ASSERT_EQ(e.sets.size(), 1u);
        EXPECT_EQ(e.sets[0].index, 0u);
        frames.push_back(e.frame);
        values.push_back(e.sets[0].value);
    }
    EXPECT_EQ(frames, (std::vector<int>{0, 3, 4, 5, 6}));
    EXPECT_EQ(values, (std::vector<float>{0, 0.25f, 0.5f, 0.75f, 1}));
}

}  // namespace
