// The pass clock against the ways hosts hand over their time: a table of host-time patterns, each
// driven frame by frame through the effect (set time, a press, the frame's values) on a test machine
// clock, against the phase the pass must have at every frame; and the clock's unit inference on
// its own.
#include "fx/PassClock.h"
#include "veilrun/Veilrun.h"

#include "ffgl/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace {

using fx::PassClock;
using veilrun::Param;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMs60 = 1000.0 / 60.0;  // one frame at 60 fps, in milliseconds
constexpr double kFrame = 1.0 / 60.0;    // the same in seconds

int64_t g_machineNs = 0;
int64_t testClock() { return g_machineNs; }
int64_t nanoseconds(double seconds) { return int64_t(std::llround(seconds * 1e9)); }

// One way of handing over time. Frame i is processed after the host set host(i) (null: never
// called) with the machine clock at machine(i); an UP pass is pressed before frame `press`. step(i) is how
// far the pass clock must move into frame i, in seconds.
struct Pattern {
    const char* name;
    int frames;
    int press;
    double (*host)(int i);
    double (*machine)(int i);
    double (*step)(int i);
};

const Pattern kPatterns[] = {
    {"ms at 60 fps in real time", 300, 5,  //
     [](int i) { return 1000.0 + i * kMs60; }, [](int i) { return 0.25 + i * kFrame; },
     [](int) { return kFrame; }},
    {"ms offline, the machine 3x slower than the time handed over", 300, 5,
     [](int i) { return 1000.0 + i * kMs60; }, [](int i) { return 3.0 * i * kFrame; },
     [](int) { return kFrame; }},
    {"ms, each instant drawn three times", 800, 5,  //
     [](int i) { return 1000.0 + (i / 3) * kMs60; }, [](int i) { return i * kFrame / 3.0; },
     [](int i) { return i % 3 == 0 ? kFrame : 0.0; }},
    {"ms, a loop back by 10 s in a pass", 330, 60,
     [](int i) { return 20000.0 + i * kMs60 - (i >= 120 ? 10000.0 : 0.0); },
     [](int i) { return 3.0 * i * kFrame; }, [](int i) { return i == 120 ? 3.0 * kFrame : kFrame; }},
    {"ms from an origin of 499,000,000", 300, 5,  //
     [](int i) { return 499e6 + i * kMs60; }, [](int i) { return 3.0 * i * kFrame; },
     [](int) { return kFrame; }},
    {"ms from an hour past 499,000,000", 300, 5,  //
     [](int i) { return 499e6 + 3.6e6 + i * kMs60; }, [](int i) { return 3.0 * i * kFrame; },
     [](int) { return kFrame; }},
    {"ms from 499,000,000, a pass across the pass clock's hour", 216300, 215940,
     [](int i) { return 499e6 + i * kMs60; }, [](int i) { return 2.0 * i * kFrame; },
     [](int) { return kFrame; }},
    {"s at 60 fps in real time", 300, 5,  //
     [](int i) { return 12.5 + i * kFrame; }, [](int i) { return 0.25 + i * kFrame; },
     [](int) { return kFrame; }},
    {"s offline, the machine 3x faster than the time handed over", 300, 5,  //
     [](int i) { return i * kFrame; }, [](int i) { return i * kFrame / 3.0; }, [](int) { return kFrame; }},
    {"garbage on the first two calls", 300, 0,
     [](int i) { return i == 0 ? 0.0 : i == 1 ? -3.7e9 : 499e6 + i * kMs60; },
     [](int i) { return 3.0 * i * kFrame; }, [](int i) { return i <= 2 ? 3.0 * kFrame : kFrame; }},
    {"NaN and infinity", 300, 10,
     [](int i) { return i == 30 ? kNaN : i == 60 ? kInf : i == 61 ? -kInf : 1000.0 + i * kMs60; },
     [](int i) { return 3.0 * i * kFrame; },
     [](int i) { return i == 30 || i == 31 || (i >= 60 && i <= 62) ? 3.0 * kFrame : kFrame; }},
    {"no calls at all", 300, 5,  //
     nullptr, [](int i) { return 0.4 + i * kFrame + (i % 7) * 0.001; },
     [](int i) { return kFrame + (i % 7 == 0 ? -0.006 : 0.001); }},
    // The host stands still for 2 s from frame 61 to 180: three frames of one instant drawn again,
    // then the machine clock; from frame 181 the host's steps again.
    {"a 2 s pause in a pass", 300, 30,
     [](int i) { return 1000.0 + (i <= 60 ? i : i <= 180 ? 60 : i - 120) * kMs60; },
     [](int i) { return i * kFrame; }, [](int i) { return i >= 61 && i <= 63 ? 0.0 : kFrame; }},
};

void PrintTo(const Pattern& p, std::ostream* os) { *os << p.name; }

class PassClockPatterns : public testing::TestWithParam<Pattern> {
protected:
    void SetUp() override
    {
        g_machineNs = 0;
        ffgl::setClockSource(&testClock);
        fx = std::make_unique<veilrun::Veilrun>(1);
        set(Param::UpSpeed, 0.0f);  // 4.12 s passes
        set(Param::SpreadMotion, 0.0f);
    }
    void TearDown() override { ffgl::setClockSource(nullptr); }

    void set(Param p, float v) { ASSERT_EQ(fx->setFloatParameter(uint32_t(fx->hostIndex(p)), v), FF_SUCCESS); }

    // The phase of the UP pass drawn in the frame, NaN when none is.
    static double upPhase(const veilrun::Uniforms& u)
    {
        for (int i = 0; i < u.drawnCount; ++i)
            if (u.pass[i][1] == 0.0f)
                return u.pass[i][0];
        return kNaN;
    }

    std::unique_ptr<veilrun::Veilrun> fx;
};

TEST_P(PassClockPatterns, PassPhaseFollowsTheExpectedClockAtEveryFrame)
{
    const Pattern& p = GetParam();
    const double duration = 4.12;
    double elapsed = 0.0;  // expected pass clock since the press
    double spread = 0.0;   // expected spread time since the press (0.05 a second at motion 0)
    float spreadAtPress = 0.0f;
    for (int i = 0; i < p.frames; ++i) {
        if (p.host) {
            ASSERT_EQ(fx->setTime(p.host(i)), FF_SUCCESS);
        }
        g_machineNs = nanoseconds(p.machine(i));
        set(Param::UpButton, i == p.press ? 1.0f : 0.0f);
        const veilrun::Uniforms u = fx->prepareFrame(1.0f, 1.0f);
        if (i < p.press)
            continue;
        if (i > p.press) {
            elapsed += p.step(i);
            spread += 0.05 * std::min(p.step(i), 0.1);
        } else {
            spreadAtPress = u.st;
        }
        const double expected = elapsed / duration;
        const double phase = upPhase(u);
        if (expected < 0.999) {
            ASSERT_NEAR(phase, expected, 2e-4) << p.name << ", frame " << i;
            ASSERT_NEAR(u.st - spreadAtPress, spread, 1e-4) << p.name << ", frame " << i;
        } else if (expected > 1.001) {
            ASSERT_TRUE(std::isnan(phase)) << p.name << ", frame " << i << ": the pass is still drawn";
        }
    }
    EXPECT_GT(elapsed, duration) << "each pattern runs its pass to the end";
}

INSTANTIATE_TEST_SUITE_P(HostTimes, PassClockPatterns, testing::ValuesIn(kPatterns),
                         [](const testing::TestParamInfo<Pattern>& row) {
                             std::string name;
                             for (const char* c = row.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// --- the clock on its own: the unit it reads the host's time in ------------------------------------

TEST(PassClockUnit, InferredFromTheHostsStepsAndKept)
{
    const struct {
        double origin, step;
        PassClock::Unit unit;
    } cases[] = {
        {499e6, kMs60, PassClock::Unit::Milliseconds},
        {0.0, 1000.0 / 120.0, PassClock::Unit::Milliseconds},
        {0.0, 1000.0 / 24.0, PassClock::Unit::Milliseconds},
        {3.0, kFrame, PassClock::Unit::Seconds},
        {0.0, 1.0 / 24.0, PassClock::Unit::Seconds},
        {0.0, 1.0 / 240.0, PassClock::Unit::Seconds},
    };
    for (const auto& c : cases) {
        PassClock clock(0);
        double reading = 0.0;
        for (int i = 0; i <= 10; ++i)
            reading = clock.frame(nanoseconds(i * 0.5), c.origin + i * c.step);
        const double perSecond = c.unit == PassClock::Unit::Milliseconds ? 1000.0 : 1.0;
        EXPECT_TRUE(clock.unitFixed()) << c.step;
        EXPECT_EQ(clock.unit(), c.unit) << c.step;
        EXPECT_NEAR(reading, 10 * c.step / perSecond, 1e-9) << c.step;
    }
}

// One stray step that reads as the other unit costs that frame, not the instance: the unit is fixed
// by steps that agree.
TEST(PassClockUnit, AStrayFirstStepDoesNotFixTheUnit)
{
    PassClock clock(0);
    const double host[] = {499e6 - 0.5, 499e6, 499e6 + kMs60, 499e6 + 2 * kMs60, 499e6 + 3 * kMs60,
                           499e6 + 4 * kMs60};
    double reading = 0.0;
    for (int i = 0; i < 6; ++i)
        reading = clock.frame(nanoseconds(i * 3.0 * kFrame), host[i]);
    EXPECT_EQ(clock.unit(), PassClock::Unit::Milliseconds);
    EXPECT_TRUE(clock.unitFixed());
    EXPECT_NEAR(reading, 0.5 + 4 * kFrame, 1e-9);  // the stray step read as seconds, then the host's
}

// A host time handed over before the first frame starts the clock at that frame, so the same host
// times give the same readings whatever the instantiation took; without one, the machine's time
// since the instance was made counts, and a machine clock set back moves nothing.
TEST(PassClockUnit, StartsAtTheFirstFrameOnTheHostsTime)
{
    PassClock withHost(nanoseconds(10.0));
    EXPECT_EQ(withHost.frame(nanoseconds(12.5), 77.0), 0.0);
    EXPECT_NEAR(withHost.frame(nanoseconds(12.6), 77.0 + kFrame), kFrame, 1e-12);

    PassClock machineOnly(nanoseconds(10.0));
    EXPECT_EQ(machineOnly.frame(nanoseconds(12.5), kNaN), 2.5);
    EXPECT_EQ(machineOnly.frame(nanoseconds(11.0), kNaN), 2.5);
    EXPECT_EQ(machineOnly.frame(nanoseconds(11.5), kNaN), 3.0);
}

}  // namespace
