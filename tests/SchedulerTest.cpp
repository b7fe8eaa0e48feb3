// The pass scheduler: presses to passes, durations, expiry, the clock's frame step and hour shift,
// the spread time. Most cases drive the pure step; the press-counting ones go through the effect with
// a test clock.
#include "veilrun/Scheduler.h"
#include "veilrun/Veilrun.h"

#include "ffgl/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using veilrun::kKinds;
using veilrun::kSlots;
using veilrun::Param;
using veilrun::SchedulerInput;
using veilrun::SchedulerState;

// Buttons pressed before a frame.
enum Press : unsigned {
    kUp = 1u << 0,
    kDown = 1u << 1,
    kRight = 1u << 2,
    kLeft = 1u << 3,
    kShape = 1u << 4,
    kAll = 1u << 5,
    kRandom = 1u << 6,
    kStop = 1u << 7,
};

struct Frame {
    double t;  // seconds since construction
    unsigned presses;
};

SchedulerInput inputAt(const Frame& f, float speed)
{
    SchedulerInput in;
    in.now = f.t;
    for (int k = 0; k < kKinds; ++k) {
        in.kindPressed[size_t(k)] = (f.presses & (1u << k)) != 0;
        in.speed[size_t(k)] = speed;
    }
    in.all = (f.presses & kAll) != 0;
    in.random = (f.presses & kRandom) != 0;
    in.stop = (f.presses & kStop) != 0;
    in.spreadMotion = 0.3f;
    return in;
}

// The running slots as "slot@start", in slot order.
std::string running(const std::array<float, kSlots>& starts)
{
    std::string out;
    for (int i = 0; i < kSlots; ++i) {
        if (starts[size_t(i)] < 0.0f)
            continue;
        char item[32];
        std::snprintf(item, sizeof item, "%s%d@%g", out.empty() ? "" : " ", i, double(starts[size_t(i)]));
        out += item;
    }
    return out;
}

struct Scenario {
    const char* name;
    float speed;  // every kind
    std::vector<Frame> frames;
    const char* running;                   // after the last frame
    std::array<int32_t, kKinds> nextSlot;  // after the last frame
    float now;                             // uNow of the last frame
};

void PrintTo(const Scenario& c, std::ostream* os) { *os << c.name; }

class SchedulerScenario : public testing::TestWithParam<Scenario> {};

TEST_P(SchedulerScenario, EndsWithExpectedPasses)
{
    const Scenario& c = GetParam();
    SchedulerState state;
    veilrun::FrameTiming timing;
    for (const Frame& f : c.frames)
        timing = veilrun::scheduleStep(state, inputAt(f, c.speed));
    EXPECT_EQ(running(state.slotStart), c.running);
    EXPECT_EQ(running(timing.slotStart), c.running);
    EXPECT_EQ(state.nextSlot, c.nextSlot);
    EXPECT_FLOAT_EQ(timing.now, c.now);
    EXPECT_EQ(timing.anyRunning, *c.running != '\0');
}

INSTANTIATE_TEST_SUITE_P(
    Passes, SchedulerScenario,
    testing::Values(
        Scenario{"KindButtonStartsOnePassInItsFirstSlot", 0.5f, {{1.0, kShape}}, "16@1", {0, 0, 0, 0, 1}, 1.0f},
        Scenario{"AllStartsEveryKindAtOnce", 0.5f, {{1.0, kAll}}, "0@1 4@1 8@1 12@1 16@1", {1, 1, 1, 1, 1}, 1.0f},
        Scenario{"AllWithUpStartsOneUpPass", 0.5f, {{1.0, kAll | kUp}}, "0@1 4@1 8@1 12@1 16@1", {1, 1, 1, 1, 1},
                 1.0f},
        // At 3.25 s the hash picks UP; at 0.5 s it picks LEFT.
        Scenario{"RandomStartsTheKindItPicks", 0.5f, {{3.25, kRandom}}, "0@3.25", {1, 0, 0, 0, 0}, 3.25f},
        Scenario{"RandomWithButtonOfPickedKindStartsOnePass", 0.5f, {{0.5, kRandom | kLeft}}, "12@0.5",
                 {0, 0, 0, 1, 0}, 0.5f},
        Scenario{"StopWithDownClearsThenStartsDown", 0.5f, {{1.0, kUp | kRight}, {1.5, kStop | kDown}}, "4@1.5",
                 {1, 1, 1, 0, 0}, 1.5f},
        Scenario{"StopKeepsEachKindsNextSlot", 0.5f, {{1.0, kUp}, {1.25, kUp}, {1.5, kStop}, {1.75, kUp}}, "2@1.75",
                 {3, 0, 0, 0, 0}, 1.75f},
        Scenario{"FifthPassReplacesTheOldest",
                 0.0f,
                 {{1.0, kUp}, {1.25, kUp}, {1.5, kUp}, {1.75, kUp}, {2.0, kUp}},
                 "0@2 1@1.25 2@1.5 3@1.75",
                 {1, 0, 0, 0, 0},
                 2.0f},
        // Speed 1: 0.36 s, slot kept until more than 0.41 s have passed.
        Scenario{"FastPassKeepsSlotThroughGrace", 1.0f, {{1.0, kUp}, {1.4, 0}}, "0@1", {1, 0, 0, 0, 0}, 1.4f},
        Scenario{"FastPassFreedAfterDurationAndGrace", 1.0f, {{1.0, kUp}, {1.42, 0}}, "", {1, 0, 0, 0, 0}, 1.42f},
        // Hour shift.
        Scenario{"ClockDropsAnHourWhenIdle", 0.5f, {{3599.5, 0}, {3600.5, kUp}}, "0@0.5", {1, 0, 0, 0, 0}, 0.5f},
        Scenario{"ShiftWaitsForPassRunningAcrossMark",
                 0.0f,
                 {{3599.0, kUp}, {3601.0, kRight}},
                 "0@3599 8@3601",
                 {1, 0, 1, 0, 0},
                 3601.0f},
        // The UP pass from before the mark has ended: the shift frees it and the RIGHT pass keeps
        // its phase (2.5 s in).
        Scenario{"ShiftAfterOldPassEndsKeepsNewPhase",
                 0.0f,
                 {{3599.0, kUp}, {3601.0, kRight}, {3603.5, 0}},
                 "8@1",
                 {1, 0, 1, 0, 0},
                 3.5f},
        Scenario{"LongPauseDropsWholeHours", 0.5f, {{100.0, kUp}, {7300.5, 0}}, "", {1, 0, 0, 0, 0}, 100.5f}),
    [](const testing::TestParamInfo<Scenario>& c) { return std::string(c.param.name); });

TEST(Scheduler, RandomPicksFromSinglePrecisionHashOfTime)
{
    const struct {
        float uNow;
        int kind;
    } cases[] = {{0.0f, 2}, {0.5f, 3}, {1.0f, 1}, {3.25f, 0}, {100.0f, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(veilrun::randomKind(c.uNow), c.kind) << "uNow " << c.uNow;
}

TEST(Scheduler, DurationFollowsSpeed)
{
    EXPECT_FLOAT_EQ(veilrun::passDuration(0.0f), 4.12f);
    EXPECT_NEAR(veilrun::passDuration(0.5f), 1.0998f, 1e-4f);
    EXPECT_FLOAT_EQ(veilrun::passDuration(1.0f), 0.36f);
}

// Moving a speed changes the duration of passes already running, so a slow pass can end at once.
TEST(Scheduler, SpeedChangeRetimesRunningPass)
{
    SchedulerState state;
    veilrun::scheduleStep(state, inputAt({1.0, kUp}, 0.0f));
    EXPECT_EQ(running(veilrun::scheduleStep(state, inputAt({2.0, 0}, 0.0f)).slotStart), "0@1");
    EXPECT_EQ(running(veilrun::scheduleStep(state, inputAt({2.1, 0}, 1.0f)).slotStart), "");
}

TEST(Scheduler, FrameStepAndSpreadTime)
{
    const struct {
        const char* what;
        double last, now;
        float motion;
        double spreadBefore, step, spreadAfter;
    } cases[] = {
        {"first frame", -1.0, 5.0, 0.5f, 0.0, 1.0 / 60.0, 1.55 / 60.0},
        {"steady frame", 1.0, 1.02, 0.0f, 10.0, 1.02 - 1.0, 10.0 + 0.05 * (1.02 - 1.0)},
        {"pause capped", 1.0, 2.0, 1.0f, 10.0, 0.1, 10.305},
        {"clock not advancing", 2.0, 2.0, 1.0f, 10.0, 0.0, 10.0},
        {"wraps above 1000", 1.0, 1.1, 1.0f, 999.9, 0.1, 999.9 + 0.305 - 1000.0},
    };
    for (const auto& c : cases) {
        SchedulerState state;
        state.lastFrameTime = c.last;
        state.spreadTime = c.spreadBefore;
        SchedulerInput in;
        in.now = c.now;
        in.spreadMotion = c.motion;
        const veilrun::FrameTiming t = veilrun::scheduleStep(state, in);
        EXPECT_NEAR(t.frameStep, c.step, 1e-12) << c.what;
        EXPECT_NEAR(t.spreadTime, c.spreadAfter, 1e-9) << c.what;
        EXPECT_EQ(state.spreadTime, t.spreadTime) << c.what;
        EXPECT_EQ(state.lastFrameTime, c.now) << c.what;
    }
}

// A pass records the spread time of its first frame (its phase 0) and how fast it ran then, so
// that the CPU can look ahead to the spread times of its end; a later press of the kind takes the
// next slot, and the first keeps what it recorded.
TEST(Scheduler, APassRecordsItsSpreadTimeAtItsStart)
{
    SchedulerState state;
    state.spreadTime = 998.0;
    veilrun::scheduleStep(state, inputAt({1.0, 0}, 0.0f));  // 1.0 (first frame: 1/60 s)
    veilrun::FrameTiming t = veilrun::scheduleStep(state, inputAt({1.05, kUp | kShape}, 0.0f));
    EXPECT_EQ(t.slotSpreadStart[0], t.spreadTime);
    EXPECT_EQ(t.slotSpreadStart[4 * veilrun::Shape], t.spreadTime);
    EXPECT_FLOAT_EQ(t.slotSpreadRate[0], 3.0f * 0.3f + 0.05f);
    const double first = t.spreadTime;

    SchedulerInput faster = inputAt({1.1, kUp}, 0.0f);
    faster.spreadMotion = 1.0f;
    state.spreadTime = 999.99;  // the press frame wraps
    t = veilrun::scheduleStep(state, faster);
    EXPECT_EQ(t.slotSpreadStart[0], first);
    EXPECT_EQ(t.slotSpreadStart[1], t.spreadTime);
    EXPECT_LT(t.spreadTime, 1.0);
    EXPECT_FLOAT_EQ(t.slotSpreadRate[1], 3.05f);
    EXPECT_EQ(t.slotSpreadStart[2], 0.0);  // never started
}

// 60 frames a second across the hour mark, slow passes started every half second and one just
// before the mark: no pass ever jumps back in phase, and the shift waits at most one pass.
TEST(Scheduler, HourShiftNeverRestartsAPass)
{
    SchedulerState state;
    std::array<float, kSlots> age;
    age.fill(-1.0f);
    float highest = 0.0f;
    for (int frame = 0; frame < 60 * 20; ++frame) {
        const double t = 3590.0 + frame / 60.0;
        unsigned presses = frame % 30 == 0 ? kUp | kShape : 0u;
        if (frame == 599)  // 3599.98 s
            presses |= kRight;
        const veilrun::FrameTiming timing = veilrun::scheduleStep(state, inputAt({t, presses}, 0.0f));
        highest = std::max(highest, timing.now);
        for (int i = 0; i < kSlots; ++i) {
            const float start = timing.slotStart[size_t(i)];
            const float nowAge = start < 0.0f ? -1.0f : timing.now - start;
            const bool startedNow = start >= 0.0f && nowAge == 0.0f;
            if (start >= 0.0f && age[size_t(i)] >= 0.0f && !startedNow) {
                EXPECT_NEAR(nowAge - age[size_t(i)], 1.0f / 60.0f, 2e-3f) << "slot " << i << " at " << t;
            }
            age[size_t(i)] = nowAge;
        }
    }
    EXPECT_GT(highest, 3604.0f);  // the RIGHT pass held the shift back
    EXPECT_LT(highest, 3605.0f);
    EXPECT_EQ(state.clockEpoch, 3600.0);
}

// --- through the effect: presses counted by the parameter setter, the plug-in's own clock ---------

int64_t g_clockNs = 0;
int64_t testClock() { return g_clockNs; }

class SchedulerInPlugin : public testing::Test {
protected:
    void SetUp() override
    {
        g_clockNs = 0;
        ffgl::setClockSource(&testClock);
        fx = std::make_unique<veilrun::Veilrun>(1);
    }
    void TearDown() override { ffgl::setClockSource(nullptr); }

    void set(Param p, float v) { ASSERT_EQ(fx->setFloatParameter(uint32_t(fx->hostIndex(p)), v), FF_SUCCESS); }
    veilrun::Uniforms frameAt(double seconds)
    {
        g_clockNs = int64_t(std::llround(seconds * 1e9));
        return fx->prepareFrame(1.0f, 1.0f);
    }
    static std::string runningOf(const veilrun::Uniforms& u)
    {
        std::array<float, kSlots> starts;
        std::copy(std::begin(u.start), std::end(u.start), starts.begin());
        return running(starts);
    }

    std::unique_ptr<veilrun::Veilrun> fx;
};

TEST_F(SchedulerInPlugin, PressHeldOverFramesStartsOnePass)
{
    set(Param::UpButton, 1.0f);
    frameAt(0.5);
    set(Param::UpButton, 1.0f);  // hosts resend the held value
    frameAt(0.75);
    EXPECT_EQ(runningOf(frameAt(1.0)), "0@0.5");

    set(Param::UpButton, 0.0f);
    set(Param::UpButton, 1.0f);
    EXPECT_EQ(runningOf(frameAt(1.25)), "0@0.5 1@1.25");
}

TEST_F(SchedulerInPlugin, SeveralPressesBetweenFramesStartOnePass)
{
    for (int i = 0; i < 3; ++i) {
        set(Param::LeftButton, 1.0f);
        set(Param::LeftButton, 0.0f);
    }
    set(Param::Stop, 1.0f);
    set(Param::Stop, 0.0f);
    set(Param::Stop, 1.0f);
    EXPECT_EQ(runningOf(frameAt(0.5)), "12@0.5");
    EXPECT_EQ(runningOf(frameAt(0.75)), "12@0.5");
    EXPECT_EQ(fx->pressCount(uint32_t(fx->hostIndex(Param::LeftButton))), 0);
    EXPECT_EQ(fx->pressCount(uint32_t(fx->hostIndex(Param::Stop))), 0);
}

// The clock starts at construction: the first frame sees the time since then, and its spread
// time advanced by one sixtieth of a second.
TEST_F(SchedulerInPlugin, ClockCountsFromConstruction)
{
    set(Param::SpreadMotion, 1.0f);
    set(Param::DownSpeed, 1.0f);
    set(Param::DownButton, 1.0f);
    const veilrun::Uniforms u = frameAt(2.5);
    EXPECT_FLOAT_EQ(u.now, 2.5f);
    EXPECT_EQ(runningOf(u), "4@2.5");
    EXPECT_FLOAT_EQ(u.dur[1], 0.36f);
    EXPECT_EQ(u.any, 1);
    EXPECT_FLOAT_EQ(u.st, float(3.05 / 60.0));
    EXPECT_EQ(frameAt(3.0).any, 0);
}

}  // namespace
