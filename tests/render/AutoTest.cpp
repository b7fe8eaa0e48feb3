// Auto: the effect pressing by itself on the music, driven as a host drives it on an exact clock.
// Every frame the host hands over its beat info (worked out from the frame's time on its own grid),
// then its time, then asks for the frame. The passes that start are read from each frame's
// uniforms (a slot that was idle, or whose phase went back), with the moment each started, worked
// out from its phase; they are matched against the boundaries of the host's grid. The largest
// start errors are printed for the record.
#include "render/HostGrid.h"
#include "render/RenderFixture.h"

#include "veilrun/Auto.h"
#include "veilrun/Veilrun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

using rendertest::Grid;
using rendertest::RenderTest;
using veilrun::Param;

namespace {

// The "Auto Every" and "Auto Wipe" elements the tests use.
enum Every { kOff = 0, kBeat = 1, kTwoBeats = 2, kBar = 3, kTwoBars = 4, kFourBars = 5, kEightBars = 6 };
enum Wipe { kUp = 0, kLeft = 3, kShapeWipe = 4, kAll = 5, kRandom = 6, kCycle = 7 };
const double kUnitBeats[] = {0, 1, 2, 4, 8, 16, 32};

// Passes that started in one frame.
struct Starts {
    int frame = 0;
    float uNow = 0.0f;                // the frame's pass clock as the shader gets it
    std::set<int> kinds;              // the kinds that started
    double earliest = 0.0, latest = 0.0;  // when they started, seconds, from their phases
    std::map<int, float> duration;    // each kind's pass length, seconds
};

// The kinds Auto presses at its j-th boundary (RANDOM: the kind a RANDOM press makes at the frame).
std::set<int> expectedKinds(int wipe, int j, float uNow)
{
    if (wipe < veilrun::kKinds)
        return {wipe};
    if (wipe == kAll)
        return {0, 1, 2, 3, 4};
    if (wipe == kRandom)
        return {veilrun::randomKind(uNow)};
    return {veilrun::kCycleOrder[size_t(j % veilrun::kKinds)]};
}

// The time in (from, to] at which the grid's count reaches `beat` (no jump between them).
double crossing(const Grid& grid, double beat, double from, double to)
{
    for (int i = 0; i < 100; ++i) {
        const double mid = 0.5 * (from + to);
        (grid.beatAt(mid) < beat ? from : to) = mid;
    }
    return to;
}

// The boundaries of a length of `unit` beats a host grid without jumps gives from Auto set at
// `setAt` seconds until `end`: runs of bars from the first bar line on, shorter lengths on the
// host's own beats.
std::vector<double> gridBoundaries(const Grid& grid, double setAt, double unit, double end)
{
    const double grain = std::min(unit, 4.0);
    std::vector<double> times;
    for (double b = std::ceil(grid.beatAt(setAt) / grain - 1e-9) * grain;; b += unit) {
        const double t = grid.timeOf(b);
        if (t > end)
            return times;
        times.push_back(t);
    }
}

}  // namespace

class Auto : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        fresh();
    }
    void fresh()
    {
        if (instance)
            deinstantiate();
        instantiate(32, 18);
        maskOverWhite();
    }

    // One show: before(n) makes the frame's settings and presses; beat(n) whether the host hands
    // over its beat info at frame n. Answers the frames in which passes started.
    std::vector<Starts> play(const Grid& grid, double fps, int frames, const std::function<void(int)>& before,
                             const std::function<bool(int)>& beat = [](int) { return true; })
    {
        std::vector<Starts> out;
        std::array<float, veilrun::kSlots> previous;
        previous.fill(-1.0f);
        for (int n = 0; n < frames; ++n) {
            const double t = n / fps;
            before(n);
            if (beat(n)) {
                const SetBeatinfoStruct info{float(grid.bpmAt(t)), grid.barPhaseAt(t)};
                EXPECT_EQ(call(ffcode::SetBeatInfo, &info).UIntValue, FF_SUCCESS);
            }
            call(ffcode::SetTime, &t);
            frameAt(t);
            const veilrun::Uniforms& u = effect().lastFrameUniforms();
            Starts s;
            for (int i = 0; i < veilrun::kSlots; ++i) {
                const int k = i / veilrun::kSlotsPerKind;
                float phase = -1.0f;
                if (u.start[i] >= 0.0f)
                    phase = u.phaseGiven ? u.slotPhase[i] : (u.now - u.start[i]) / u.dur[k];
                const bool started = phase >= 0.0f && (previous[size_t(i)] < 0.0f || phase < previous[size_t(i)] - 1e-6f);
                previous[size_t(i)] = phase;
                if (!started)
                    continue;
                const double at = t - double(phase) * double(u.dur[k]);
                if (s.kinds.empty())
                    s.earliest = s.latest = at;
                s.earliest = std::min(s.earliest, at);
                s.latest = std::max(s.latest, at);
                s.kinds.insert(k);
                s.duration[k] = u.dur[k];
            }
            if (!s.kinds.empty()) {
                s.frame = n;
                s.uNow = u.now;
                out.push_back(s);
            }
        }
        return out;
    }

    // Every boundary has its frame's starts (the first frame at or after it, or within `late`
    // frames more), of Auto's kinds, their passes started at the boundary (within `within`
    // seconds, a millisecond unless given); no other frame has any. Answers the largest start
    // error, seconds.
    static double expectOnBoundaries(const std::vector<Starts>& starts, const std::vector<double>& boundaries,
                                     double fps, int wipe, int late = 0, double within = 1e-3)
    {
        double worst = 0.0;
        EXPECT_EQ(starts.size(), boundaries.size());
        for (size_t j = 0; j < std::min(starts.size(), boundaries.size()); ++j) {
            const Starts& s = starts[j];
            const double b = boundaries[j];
            SCOPED_TRACE("boundary " + std::to_string(j) + " at " + std::to_string(b) + " s");
            const int frame = int(std::ceil(b * fps - 1e-6));
            EXPECT_GE(s.frame, frame);
            EXPECT_LE(s.frame, frame + late);
            EXPECT_EQ(s.kinds, expectedKinds(wipe, int(j), s.uNow)) << "frame " << s.frame;
            EXPECT_LT(std::abs(s.earliest - b), within);
            EXPECT_LT(std::abs(s.latest - b), within);
            worst = std::max({worst, std::abs(s.earliest - b), std::abs(s.latest - b)});
        }
        return worst;
    }
};

// Each length with a few wipes, passes in beats and in seconds, at 30, 60 and 144 frames a second:
// one press on every boundary of the host's grid, in the boundary's frame, its pass started on the
// boundary; runs of bars counted from the first bar line after Auto was set (a set in an odd bar
// shows it); the passes as long as "Tempo Sync" makes them.
TEST_F(Auto, PressesOnEveryBoundaryOfTheHostsGrid)
{
    const struct Row {
        int every, wipe;
        bool sync;
        double bpm;
        double setAtBeat;  // the host's count when Auto is set
    } rows[] = {
        {kBeat, kCycle, true, 128, 0.6},   {kBeat, kLeft, false, 97, 0.0},  {kTwoBeats, kAll, false, 128, 0.6},
        {kBar, kRandom, true, 128, 0.6},   {kBar, kShapeWipe, false, 133, 3.0}, {kTwoBars, kCycle, false, 150, 1.3},
        {kFourBars, kRandom, true, 150, 5.3}, {kEightBars, kAll, false, 180, 9.3},
    };
    for (double fps : {30.0, 60.0, 144.0}) {
        double worst = 0.0;
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(veilrun::kAutoEveryNames[row.every]) + ", " + veilrun::kAutoWipeNames[row.wipe] +
                         (row.sync ? ", synced, " : ", in seconds, ") + std::to_string(fps) + " fps");
            fresh();
            set(Param::TempoSync, row.sync ? 1.0f : 0.0f);
            set(Param::AutoWipe, float(row.wipe));
            Grid grid;
            grid.tempo = {{0.0, row.bpm}};
            const int setFrame = int(std::ceil(grid.timeOf(row.setAtBeat) * fps - 1e-6));
            const double unit = kUnitBeats[row.every];
            const double endBeat = std::max(std::ceil(row.setAtBeat / 4.0) * 4.0 + 3.5 * unit, 12.5);
            const double end = grid.timeOf(endBeat);
            const std::vector<Starts> starts = play(grid, fps, int(end * fps), [&](int n) {
                if (n == setFrame)
                    set(Param::AutoEvery, float(row.every));
            });
            worst = std::max(worst, expectOnBoundaries(starts, gridBoundaries(grid, setFrame / fps, unit, end), fps,
                                                       row.wipe));
            // The passes' lengths: "UP Beats" and its kin (2 beats) when synced, else the speeds'.
            const float length = row.sync ? float(2.0 * 60.0 / row.bpm) : veilrun::passDuration(0.5f);
            for (const Starts& s : starts)
                for (const auto& [kind, seconds] : s.duration)
                    EXPECT_NEAR(seconds, length, 1e-5f) << "kind " << kind << ", frame " << s.frame;
        }
        std::printf("%5.0f fps: Auto's passes start within %.3g ms of their boundaries\n", fps, worst * 1e3);
    }
}

// The host's tempo changes (120 to 140 and down to 90) and its transport jumps back and forward
// (more than a beat, as a looping clip or a seek does): Auto presses on the host's grid wherever
// it now is, once for every boundary its count passes going forward, never between, each in the
// boundary's frame.
TEST_F(Auto, FollowsTempoChangesAndTransportJumps)
{
    Grid grid;
    grid.tempo = {{0.0, 120.0}, {3.1, 140.0}, {8.3, 90.0}};
    grid.jumps = {{5.23, -2.5}, {7.04, 1.7}, {10.6, -6.2}};
    const double end = 13.0;
    double worst = 0.0;
    for (int every : {kBeat, kTwoBeats, kBar}) {
        for (double fps : {30.0, 60.0, 144.0}) {
            SCOPED_TRACE(std::string(veilrun::kAutoEveryNames[every]) + ", " + std::to_string(fps) + " fps");
            fresh();
            set(Param::TempoSync, 1.0f);
            set(Param::AutoEvery, float(every));
            const double unit = kUnitBeats[every];
            // Every forward crossing of a multiple of the length, between two frames with no jump.
            std::vector<double> boundaries = {0.0};  // set before the first frame, on the downbeat
            for (int n = 1; n / fps < end; ++n) {
                const double from = (n - 1) / fps, to = n / fps;
                bool jumped = false;
                for (const Grid::Jump& j : grid.jumps)
                    jumped = jumped || (j.at > from && j.at <= to);
                if (jumped)
                    continue;
                const double b = std::ceil(grid.beatAt(from) / unit + 1e-9) * unit;
                if (b <= grid.beatAt(to) + 1e-9)
                    boundaries.push_back(crossing(grid, b, from, to));
            }
            const std::vector<Starts> starts = play(grid, fps, int(end * fps), [](int) {});
            worst = std::max(worst, expectOnBoundaries(starts, boundaries, fps, kCycle));
        }
    }
    std::printf("through tempo changes and jumps: Auto's passes start within %.3g ms of their boundaries\n",
                worst * 1e3);
}

// Beat info that stops: Auto goes on at the tempo last handed over, the host's grid carried on (no
// gap, no extra press) through the second the tempo is held and after it is lost; when the host
// comes back on a grid half a beat away, the presses move onto it and never come closer than half
// a length. Without any tempo ever, Auto presses on the frame it is set and every length at 120
// BPM on the pass clock. A press of a kind between boundaries starts at once; STOP clears the
// passes, not Auto.
TEST_F(Auto, GoesOnWithoutBeatInfo)
{
    const double fps = 60.0;
    {
        SCOPED_TRACE("lost after a tempo change, back half a beat away");
        Grid grid;
        grid.tempo = {{0.0, 100.0}, {2.0, 140.0}};
        grid.jumps = {{6.0, 0.7}};
        set(Param::TempoSync, 1.0f);
        set(Param::AutoEvery, float(kBeat));
        // Lost from 4 s; back at 8.75 s, a frame after a press, the host's next beat 0.13 s away.
        const int lostFrom = 240, backFrom = 525, frames = 720;
        const std::vector<Starts> starts = play(grid, fps, frames, [](int) {}, [&](int n) {
            return n < lostFrom || n >= backFrom;
        });
        Grid carriedOn = grid;
        carriedOn.jumps.clear();
        std::vector<double> before = gridBoundaries(carriedOn, 0.0, 1.0, (backFrom - 1) / fps);
        std::vector<Starts> first(starts.begin(), starts.begin() + long(std::min(before.size(), starts.size())));
        expectOnBoundaries(first, before, fps, kCycle);
        // Back on the host's grid: each press on one of its beats, half a beat from the last at least.
        double last = before.back();
        int after = 0;
        for (size_t j = before.size(); j < starts.size(); ++j, ++after) {
            const Starts& s = starts[j];
            ASSERT_GE(s.frame, backFrom);
            const double beat = grid.beatAt(s.earliest);
            EXPECT_NEAR(beat, std::round(beat), 140.0 / 60.0 / fps) << "frame " << s.frame;
            EXPECT_GE(s.earliest - last, 0.5 * 60.0 / 140.0 - 1.0 / fps) << "frame " << s.frame;
            EXPECT_EQ(s.kinds, expectedKinds(kCycle, int(j), s.uNow));
            last = s.earliest;
        }
        EXPECT_GE(after, 6) << "presses on the host's grid again";
    }
    {
        SCOPED_TRACE("no tempo ever: 120 BPM from the set, beside a press and a STOP");
        fresh();
        set(Param::TempoSync, 1.0f);
        set(Param::AutoWipe, float(kAll));
        const int setFrame = 7, downFrame = 60, stopFrame = 250, frames = 600;
        const std::vector<Starts> starts = play(Grid{}, fps, frames, [&](int n) {
            if (n == setFrame)
                set(Param::AutoEvery, float(kBar));  // 2 s at 120
            if (n == downFrame)
                press(Param::DownButton);
            if (n == stopFrame)
                press(Param::Stop);
            if (n == stopFrame + 1) {
                EXPECT_EQ(effect().lastFrameUniforms().drawnCount, 0) << "STOP cleared Auto's passes";
            }
        }, [](int) { return false; });
        std::vector<Starts> autoStarts;
        for (const Starts& s : starts) {
            if (s.frame == downFrame) {
                EXPECT_EQ(s.kinds, std::set<int>{veilrun::Down});
                EXPECT_NEAR(s.earliest, downFrame / fps, 1e-4);
                continue;
            }
            autoStarts.push_back(s);
        }
        std::vector<double> boundaries;
        for (double t = setFrame / fps; t < frames / fps; t += 2.0)
            boundaries.push_back(t);
        expectOnBoundaries(autoStarts, boundaries, fps, kAll);
    }
}

// "Auto Every" at "Off" whatever "Auto Wipe" says (and a value that rounds to Off): every frame's
// uniforms and pixels are those of an effect never told of Auto, with presses and beat info, passes
// in seconds and in beats.
TEST_F(Auto, OffIsTheSameAsBefore)
{
    Grid grid;
    grid.tempo = {{0.0, 131.0}};
    auto run = [&](bool sync, float every, float wipe, bool setAuto) {
        fresh();
        set(Param::TempoSync, sync ? 1.0f : 0.0f);
        set(Param::SpreadType, 1.0f);  // Noise, whose lags follow each pass's spread time
        if (setAuto) {
            set(Param::AutoEvery, every);
            set(Param::AutoWipe, wipe);
        }
        std::vector<veilrun::Uniforms> frames;
        std::vector<std::vector<rendertest::Vec4>> pictures;
        play(grid, 60.0, 140, [&](int n) {
            if (n == 5)
                press(Param::UpButton);
            if (n == 40)
                press(Param::All);
            if (n == 70)
                press(Param::Random);
            if (n == 90)
                press(Param::Stop);
            if (n > 0) {
                frames.push_back(effect().lastFrameUniforms());
                pictures.push_back(readPixels());
            }
        });
        return std::make_pair(frames, pictures);
    };
    for (bool sync : {false, true}) {
        const auto plain = run(sync, 0.0f, 0.0f, false);
        const struct {
            float every, wipe;
        } rows[] = {{0.0f, float(kCycle)}, {0.0f, float(kAll)}, {0.0f, float(kRandom)}, {0.4f, float(kUp)}};
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(sync ? "synced" : "in seconds") + ", Auto Every " + std::to_string(row.every) +
                         ", Auto Wipe " + std::to_string(row.wipe));
            const auto got = run(sync, row.every, row.wipe, true);
            ASSERT_EQ(got.first.size(), plain.first.size());
            for (size_t n = 0; n < plain.first.size(); ++n) {
                ASSERT_EQ(std::memcmp(&got.first[n], &plain.first[n], sizeof plain.first[n]), 0) << "frame " << n;
                ASSERT_EQ(got.second[n], plain.second[n]) << "frame " << n;
            }
        }
    }
}
