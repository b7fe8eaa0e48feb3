// Passes in beats: the effect driven as a host drives it with a tempo, on an exact clock. Every
// frame the host hands over its beat info (the tempo and the position in the bar, worked out from
// the frame's time on its own beat grid), then its time, then asks for the frame. A pass's phase
// is read from the frame's uniforms: its start and length are measured against the host's grid,
// to within one frame at 30, 60 and 144 frames a second. The start and length errors are printed
// for the record.
#include "render/HostGrid.h"
#include "render/RenderFixture.h"

#include "ffgl/Log.h"
#include "veilrun/Veilrun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using rendertest::Grid;
using rendertest::RenderTest;
using veilrun::Param;

namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// Log lines the effect writes during a test.
std::vector<std::string> g_log;
void keepLog(char* text) { g_log.emplace_back(text); }

// A pass seen in one frame's uniforms.
struct Seen {
    bool shown = false;
    float phase = 0.0f;
};

}  // namespace

class Tempo : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        fresh();
        g_log.clear();
        ffgl::setLogCallback(keepLog);
    }
    void TearDown() override
    {
        ffgl::setLogCallback(nullptr);
        RenderTest::TearDown();
    }

    // A new instance, synced, Mask over white.
    void fresh()
    {
        if (instance)
            deinstantiate();
        instantiate(32, 18);
        maskOverWhite();
        set(Param::TempoSync, 1.0f);
    }
    void beatInfo(float bpm, float barPhase)
    {
        const SetBeatinfoStruct beat{bpm, barPhase};
        ASSERT_EQ(call(ffcode::SetBeatInfo, &beat).UIntValue, FF_SUCCESS);
    }
    // Frame n of the show at fps: beat info (unless withBeat is false), time, process.
    void frame(const Grid& grid, double fps, int n, bool withBeat = true)
    {
        const double t = n / fps;
        if (withBeat)
            beatInfo(float(grid.bpmAt(t)), grid.barPhaseAt(t));
        ASSERT_EQ(call(ffcode::SetTime, &t).UIntValue, FF_SUCCESS);
        frameAt(t);
    }
    // The pass of the kind on the last frame (the first listed, when several).
    Seen seen(int kind) const
    {
        const veilrun::Uniforms& u = effect().lastFrameUniforms();
        for (int i = 0; i < u.drawnCount; ++i)
            if (int(u.pass[i][1]) == kind)
                return {true, u.pass[i][0]};
        return {};
    }
    int passesOf(int kind) const
    {
        const veilrun::Uniforms& u = effect().lastFrameUniforms();
        int n = 0;
        for (int i = 0; i < u.drawnCount; ++i)
            n += int(u.pass[i][1]) == kind;
        return n;
    }
};

namespace {

// Where a press at host beat count b starts on the grid: the next beat or bar, or the one it came
// up to an eighth of a beat after.
double expectedStartBeat(double b, int startOn)
{
    if (startOn == 0)
        return b;
    const double unit = startOn == 2 ? 4.0 : 1.0;
    const double last = std::floor(b / unit) * unit;
    return b - last <= 0.125 ? last : last + unit;
}

const char* const kStartOnNames[] = {"Now", "Beat", "Bar"};

}  // namespace

// Presses at many moments of two bars, at 30, 60 and 144 frames a second, for each "Start On",
// one after another in one show: each pass shows from the first frame at or after its start on the
// grid (from its press's own frame when the press came up to an eighth of a beat late), until the
// last frame before its end its beats later; its phase puts its start on the grid and its length
// at its beats. Errors to within one frame; the largest printed for the record.
TEST_F(Tempo, PassesStartOnTheGridAndLastTheirBeats)
{
    Grid grid;
    grid.tempo = {{0.0, 128.0}};
    const double spb = 60.0 / 128.0;
    constexpr int kMoments = 7;
    const int kLengths[] = {0, 3, 4};  // "1/4", "2", "4", in turn
    for (double fps : {30.0, 60.0, 144.0}) {
        double worstStart = 0.0, worstLength = 0.0, worstShownAfter = 0.0, worstEndBefore = 0.0;
        for (int startOn = 0; startOn <= 2; ++startOn) {
            {
                fresh();
                set(Param::StartOn, float(startOn));
                int n = 0;
                double bar = 0.0;  // the bar the next press is made in
                for (int at = 0; at < kMoments; ++at) {
                    const int beats = kLengths[at % 3];
                    set(Param::UpBeats, float(beats));
                    const double lengthBeats = double(veilrun::kBeatLengths[beats]);
                    const double length = lengthBeats * spb;
                    // Moments spread over a bar and a half (the last one an eighth of a beat late
                    // at most), off the frames' own grid, each in a bar after the last pass ended.
                    const double pressBeat = bar + at * (6.0 / kMoments) + 0.0371;
                    const int pressFrame = int(std::ceil(grid.timeOf(pressBeat) * fps));
                    const double pressedAt = grid.beatAt(pressFrame / fps);
                    const double startBeat = expectedStartBeat(pressedAt, startOn);
                    const double start = grid.timeOf(startBeat);
                    SCOPED_TRACE(std::to_string(fps) + " fps, " + kStartOnNames[startOn] + ", " +
                                 std::to_string(lengthBeats) + " beats, press at beat " + std::to_string(pressedAt));
                    int firstShown = -1, lastShown = -1;
                    float firstPhase = 0.0f, lastPhase = 0.0f;
                    const int lastFrame = int((start + length) * fps) + 4;
                    for (; n <= lastFrame; ++n) {
                        if (n == pressFrame)
                            press(Param::UpButton);
                        if (n == pressFrame + 1)
                            set(Param::UpButton, 0.0f);
                        frame(grid, fps, n);
                        const Seen s = seen(veilrun::Up);
                        if (!s.shown || n < pressFrame)
                            continue;
                        if (firstShown < 0) {
                            firstShown = n;
                            firstPhase = s.phase;
                        }
                        lastShown = n;
                        lastPhase = s.phase;
                    }
                    ASSERT_GE(firstShown, pressFrame);
                    const double firstTime = firstShown / fps, lastTime = lastShown / fps;
                    if (startBeat < pressedAt) {
                        EXPECT_EQ(firstShown, pressFrame) << "a late press starts at once, caught up";
                    } else {
                        EXPECT_GE(firstTime, start - 1e-9);
                        EXPECT_LT(firstTime - start, 1.0 / fps + 1e-9);
                        worstShownAfter = std::max(worstShownAfter, firstTime - start);
                    }
                    worstEndBefore = std::max(worstEndBefore, start + length - lastTime);
                    EXPECT_LE(lastTime, start + length + 1e-9);
                    EXPECT_LT(start + length - lastTime, 1.0 / fps + 1e-9);
                    if (lastShown > firstShown) {
                        const double measuredLength = (lastTime - firstTime) / double(lastPhase - firstPhase);
                        const double measuredStart = firstTime - double(firstPhase) * measuredLength;
                        EXPECT_NEAR(measuredStart, start, 1.0 / fps);
                        EXPECT_NEAR(measuredLength, length, 1.0 / fps);
                        worstStart = std::max(worstStart, std::abs(measuredStart - start));
                        worstLength = std::max(worstLength, std::abs(measuredLength - length));
                    }
                    bar = 4.0 * std::ceil(grid.beatAt(n / fps) / 4.0);
                }
            }
        }
        std::printf("%5.0f fps: start error %.3g ms, length error %.3g ms (largest, from the phases); first "
                    "frame shown up to %.2f ms after the start, last up to %.2f ms before the end\n",
                    fps, worstStart * 1e3, worstLength * 1e3, worstShownAfter * 1e3, worstEndBefore * 1e3);
    }
}

// A tempo change mid-pass (120 to 140, 128 to 64) at each frame rate: the phase never goes back or
// leaps (its step stays within a frame's worth of beats of what the grid gives), and it is within a
// frame of the beats counted since the start on every frame, so that the pass ends on the grid.
TEST_F(Tempo, ATempoChangeMidPassKeepsThePhaseContinuousAndEndsOnTheGrid)
{
    const struct {
        double from, to;
    } changes[] = {{120.0, 140.0}, {128.0, 64.0}};
    for (const auto& change : changes) {
        for (double fps : {30.0, 60.0, 144.0}) {
            SCOPED_TRACE(std::to_string(change.from) + " to " + std::to_string(change.to) + " BPM at " +
                         std::to_string(fps) + " fps");
            fresh();
            set(Param::UpBeats, 4.0f);  // "4"
            Grid grid;
            const double changeAt = 3.5 * 60.0 / change.from;  // two beats into a pass pressed at beat 1
            grid.tempo = {{0.0, change.from}, {changeAt, change.to}};
            const double startBeat = 2.0;
            const double end = grid.timeOf(startBeat + 4.0);
            float previous = -1.0f;
            int shown = 0;
            for (int n = 0; n / fps < end + 0.2; ++n) {
                if (n == int(1.5 * 60.0 / change.from * fps))
                    press(Param::UpButton);
                frame(grid, fps, n);
                const Seen s = seen(veilrun::Up);
                if (!s.shown)
                    continue;
                ++shown;
                const double t = n / fps;
                const double expected = (grid.beatAt(t) - startBeat) / 4.0;
                const double frameBeats = std::max(change.from, change.to) / 60.0 / fps / 4.0;
                EXPECT_NEAR(s.phase, expected, frameBeats) << "frame " << n;
                if (previous >= 0.0f) {
                    EXPECT_GE(s.phase, previous) << "frame " << n;
                    EXPECT_LE(s.phase - previous, 2.0 * frameBeats) << "frame " << n;
                }
                previous = s.phase;
                EXPECT_LE(t, end + 1e-9);
            }
            EXPECT_GT(shown, 0);
            EXPECT_GT(previous, 1.0 - 2.0 * std::max(change.from, change.to) / 60.0 / fps / 4.0);
        }
    }
}

// Beat info a host must be survived: each garbage call, sent after the valid one of every frame,
// changes nothing: every frame's uniforms are those of the host that sends only the valid calls.
// And with nothing but garbage the tempo is never found: passes run in seconds.
TEST_F(Tempo, GarbageBeatInfoChangesNothing)
{
    const float garbage[][2] = {{0.0f, 0.5f},  {-128.0f, 0.5f}, {kNan, 0.5f},    {1e9f, 0.5f},
                                {128.0f, 1.7f}, {128.0f, kNan},  {128.0f, -0.25f}, {INFINITY, 0.0f},
                                {19.0f, 0.0f},  {1000.0f, 0.0f}};
    Grid grid;
    grid.tempo = {{0.0, 128.0}};
    auto run = [&](const float* bad) {
        fresh();
        std::vector<veilrun::Uniforms> frames;
        for (int n = 0; n < 90; ++n) {
            if (n == 10 || n == 40)
                press(Param::UpButton);
            const double t = n / 60.0;
            beatInfo(float(grid.bpmAt(t)), grid.barPhaseAt(t));
            if (bad)
                beatInfo(bad[0], bad[1]);
            call(ffcode::SetTime, &t);
            frameAt(t);
            frames.push_back(effect().lastFrameUniforms());
        }
        return frames;
    };
    const std::vector<veilrun::Uniforms> clean = run(nullptr);
    for (const auto& bad : garbage) {
        SCOPED_TRACE(std::to_string(bad[0]) + " BPM, bar phase " + std::to_string(bad[1]));
        const std::vector<veilrun::Uniforms> frames = run(bad);
        for (size_t n = 0; n < frames.size(); ++n)
            ASSERT_EQ(std::memcmp(&frames[n], &clean[n], sizeof clean[n]), 0) << "frame " << n;
    }

    // Garbage alone: the press starts at once and lasts the speed's seconds.
    fresh();
    g_log.clear();
    for (int n = 0; n < 20; ++n) {
        if (n == 10)
            press(Param::UpButton);
        const auto& bad = garbage[size_t(n) % std::size(garbage)];
        beatInfo(bad[0], bad[1]);
        const double t = n / 60.0;
        call(ffcode::SetTime, &t);
        frameAt(t);
    }
    EXPECT_TRUE(seen(veilrun::Up).shown);
    EXPECT_FLOAT_EQ(effect().lastFrameUniforms().dur[veilrun::Up], veilrun::passDuration(0.5f));
    EXPECT_TRUE(g_log.empty()) << g_log.front();
}

// "Tempo Sync" off with a live tempo, and on with none ever sent: every frame's uniforms and
// pixels are those of a host that never heard of tempo.
TEST_F(Tempo, SyncOffOrNoTempoIsTheSameAsBefore)
{
    Grid grid;
    grid.tempo = {{0.0, 133.0}};
    auto run = [&](bool sync, bool sendBeat) {
        fresh();
        set(Param::TempoSync, sync ? 1.0f : 0.0f);
        set(Param::SpreadType, 1.0f);  // Noise, whose lags follow each pass's spread time
        std::vector<std::vector<rendertest::Vec4>> pictures;
        std::vector<veilrun::Uniforms> frames;
        for (int n = 0; n < 150; ++n) {
            if (n == 7)
                press(Param::UpButton);
            if (n == 31)
                press(Param::All);
            if (n == 50)
                press(Param::Random);
            if (n == 100)
                press(Param::Stop);
            if (n == 101)
                press(Param::ShapeButton);
            const double t = 5.0 + n / 60.0;
            if (sendBeat)
                beatInfo(float(grid.bpmAt(t)), grid.barPhaseAt(t));
            call(ffcode::SetTime, &t);
            frameAt(t);
            frames.push_back(effect().lastFrameUniforms());
            pictures.push_back(readPixels());
        }
        return std::make_pair(frames, pictures);
    };
    const auto plain = run(false, false);
    const struct {
        const char* name;
        bool sync, sendBeat;
    } rows[] = {{"sync off, tempo sent", false, true}, {"sync on, no tempo ever", true, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto got = run(row.sync, row.sendBeat);
        for (size_t n = 0; n < plain.first.size(); ++n) {
            ASSERT_EQ(std::memcmp(&got.first[n], &plain.first[n], sizeof plain.first[n]), 0) << "frame " << n;
            ASSERT_EQ(got.second[n], plain.second[n]) << "frame " << n;
        }
    }
}

// Waiting presses: nothing shows while a press waits for its bar; the same kind pressed again
// while it waits starts one pass; ALL and RANDOM wait the same way; STOP clears waiting presses
// and running passes alike.
TEST_F(Tempo, WaitingPressesStartOncePerKindAndStopClearsThem)
{
    Grid grid;  // 120 BPM: a bar every 2 s
    set(Param::StartOn, 2.0f);  // "Bar"
    const double fps = 60.0;
    auto playTo = [&](int& n, double until, auto&& each) {
        for (; n / fps < until; ++n) {
            each(n);
            frame(grid, fps, n);
        }
    };
    int n = 0;
    // UP pressed at 0.5 s and again at 1.0 s: nothing until the bar at 2 s, then one pass.
    playTo(n, 1.99, [&](int i) {
        if (i == 30 || i == 60)
            press(Param::UpButton);
        if (i == 31 || i == 61)
            set(Param::UpButton, 0.0f);
    });
    EXPECT_EQ(effect().lastFrameUniforms().any, 0);
    playTo(n, 2.01, [](int) {});
    EXPECT_EQ(passesOf(veilrun::Up), 1);
    EXPECT_NEAR(seen(veilrun::Up).phase, 0.0f, 1e-6f);
    playTo(n, 2.5, [](int) {});
    EXPECT_EQ(passesOf(veilrun::Up), 1);

    // ALL at 2.5 s waits for the bar at 4 s; STOP at 3 s clears it and the UP pass.
    playTo(n, 3.5, [&](int i) {
        if (i == 150)
            press(Param::All);
        if (i == 180)
            press(Param::Stop);
    });
    EXPECT_EQ(effect().lastFrameUniforms().drawnCount, 0);
    playTo(n, 4.2, [](int) {});
    EXPECT_EQ(effect().lastFrameUniforms().drawnCount, 0) << "a press STOP cleared started";

    // ALL at 4.5 s: all five kinds wait for 6 s and start there together; RANDOM at 6.5 s starts
    // one more at 8 s.
    playTo(n, 5.99, [&](int i) {
        if (i == 270)
            press(Param::All);
    });
    EXPECT_EQ(effect().lastFrameUniforms().drawnCount, 0);
    playTo(n, 6.01, [](int) {});
    const veilrun::Uniforms& u = effect().lastFrameUniforms();
    ASSERT_EQ(u.drawnCount, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(u.pass[i][0], 0.0f, 1e-6f);
    playTo(n, 7.99, [&](int i) {
        if (i == 390)
            press(Param::Random);
    });
    const int before = effect().lastFrameUniforms().drawnCount;
    playTo(n, 8.01, [](int) {});
    EXPECT_EQ(effect().lastFrameUniforms().drawnCount, before + 1);
}

// Beat info that stops mid-pass: the pass goes on at the last tempo for the second the tempo is
// still held, then in seconds at its speed from where it is, without a jump; one log line when the
// tempo is lost and one when it comes back, never one a frame. A press while it is lost starts at
// once.
TEST_F(Tempo, BeatInfoStoppingMidPassLosesTheTempoAfterASecond)
{
    Grid grid;
    set(Param::UpBeats, 6.0f);  // 16 beats: 8 s at 120
    set(Param::StartOn, 0.0f);  // "Now"
    const double fps = 60.0;
    const float secondsStep = float(1.0 / fps / double(veilrun::passDuration(0.5f)));
    float previous = -1.0f;
    for (int n = 0; n < 240; ++n) {
        if (n == 10)
            press(Param::UpButton);
        frame(grid, fps, n, n < 60);  // the tempo stops at 1 s
        const Seen s = seen(veilrun::Up);
        if (n < 10)
            continue;
        if (!s.shown && previous > 1.0f - secondsStep - 1e-4f)
            break;  // ended
        ASSERT_TRUE(s.shown) << "frame " << n;
        const double t = n / fps;
        if (n <= 120) {  // held at the last tempo until a second after the last call
            EXPECT_NEAR(s.phase, (grid.beatAt(t) - grid.beatAt(10 / fps)) / 16.0, 1e-5) << "frame " << n;
        }
        if (previous >= 0.0f) {
            EXPECT_GT(s.phase, previous) << "frame " << n;
            EXPECT_LE(s.phase - previous, n <= 120 ? 1.0f / 16.0f / 30.0f + 1e-6f : secondsStep + 1e-5f)
                << "frame " << n;
        }
        previous = s.phase;
    }
    EXPECT_GT(previous, 1.0f - secondsStep - 1e-4f) << "the pass ran to its end";
    ASSERT_EQ(g_log.size(), 2u);
    EXPECT_NE(g_log[0].find("following the host's tempo"), std::string::npos) << g_log[0];
    EXPECT_NE(g_log[1].find("tempo lost"), std::string::npos) << g_log[1];
    // In seconds now: the speed's duration, and a press starts at once.
    EXPECT_FLOAT_EQ(effect().lastFrameUniforms().dur[veilrun::Down], veilrun::passDuration(0.5f));
    press(Param::DownButton);
    frame(grid, fps, 240, false);
    EXPECT_TRUE(seen(veilrun::Down).shown);
    // The tempo comes back: one line.
    for (int n = 241; n < 300; ++n)
        frame(grid, fps, n);
    ASSERT_EQ(g_log.size(), 3u);
    EXPECT_NE(g_log[2].find("following the host's tempo, 120.0 BPM"), std::string::npos) << g_log[2];
}

// The host's transport jumps back mid-pass (a clip looping): the pass goes on from where it is,
// and a press after the jump starts on the host's new grid.
TEST_F(Tempo, TransportJumpingBackKeepsThePassAndMovesTheGrid)
{
    Grid grid;
    grid.jumps = {{1.5, -2.3}};  // at 1.5 s the count goes from 3 back to 0.7
    set(Param::UpBeats, 5.0f);  // 8 beats
    const double fps = 60.0;
    float previous = -1.0f;
    for (int n = 0; n < 150; ++n) {
        if (n == 31)  // beat 1.03: starts at beat 1 (0.5 s)
            press(Param::UpButton);
        if (n == 100)  // 1.667 s: count 1.033, a little late for beat 1
            press(Param::DownButton);
        frame(grid, fps, n);
        const Seen s = seen(veilrun::Up);
        if (n >= 31) {
            ASSERT_TRUE(s.shown) << "frame " << n;
            if (previous >= 0.0f) {
                EXPECT_GT(s.phase, previous) << "frame " << n;
                EXPECT_LT(s.phase - previous, 0.01f) << "frame " << n;
            }
            previous = s.phase;
        }
        if (n == 100) {
            const Seen down = seen(veilrun::Down);
            ASSERT_TRUE(down.shown) << "a press just after the new grid's beat starts on it";
            EXPECT_NEAR(down.phase * 2.0, grid.beatAt(n / fps) - 1.0, 0.02);
        }
    }
}

// A "Start On" of "Beat" with presses just before and just after a beat, one frame apart at 144
// fps: up to an eighth of a beat late still counts for that beat.
TEST_F(Tempo, APressAnEighthOfABeatLateCountsForThatBeat)
{
    Grid grid;  // 120 BPM: a beat every 0.5 s, an eighth of a beat 62.5 ms
    const double fps = 144.0;
    const struct {
        double pressAt;  // seconds
        double startAt;
    } rows[] = {{0.49, 0.5}, {0.51, 0.5}, {0.555, 0.5}, {0.57, 1.0}, {0.99, 1.0}};
    for (const auto& row : rows) {
        SCOPED_TRACE("press at " + std::to_string(row.pressAt));
        fresh();
        const int pressFrame = int(std::ceil(row.pressAt * fps));
        const int last = std::max(pressFrame, int(std::ceil(row.startAt * fps))) + 2;
        for (int n = 0; n <= last; ++n) {
            if (n == pressFrame)
                press(Param::UpButton);
            frame(grid, fps, n);
        }
        const Seen s = seen(veilrun::Up);
        ASSERT_TRUE(s.shown);
        const double t = last / fps;
        EXPECT_NEAR(double(s.phase) * 1.0, (t - row.startAt) / 1.0, 1e-4);  // 2 beats = 1 s
    }
}
