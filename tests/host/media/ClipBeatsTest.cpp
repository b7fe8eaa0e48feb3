// The beats of a clip's sound: tracks the test makes with sox, whose beat times are known to the
// sample, run through ffmpeg and aubio as the host runs them; and the grid fitted through beats.
#include "host/core/Error.h"
#include "host/media/ClipBeats.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace host {
namespace {

constexpr int kRate = 48000;

class Tracks : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = testing_support::makeScratchFolder("veilrun-beats");
        sh("sox -n -r 48000 -c 1 -b 16 " + at("kick.wav") + " synth 0.1 sine 160-45 fade l 0 0.1 0.09 vol 0.9");
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    static std::string at(const std::string& name) { return (dir_ / name).string(); }
    static void sh(const std::string& command)
    {
        ASSERT_EQ(std::system((command + " 2>/dev/null").c_str()), 0) << command;
    }

    // `beats` kicks at `bpm` from `start` seconds (each beat a whole number of samples long) into
    // NAME; answers the kicks' times.
    static std::vector<double> kicks(const std::string& name, double bpm, int beats, double start = 0)
    {
        const long beat = std::lround(kRate * 60.0 / bpm);
        sh("sox " + at("kick.wav") + " " + at("beat.wav") + " pad 0 " + std::to_string(beat - kRate / 10) + "s");
        sh("sox " + at("beat.wav") + " " + at(name) + " repeat " + std::to_string(beats - 1));
        std::vector<double> times;
        for (int k = 0; k < beats; ++k)
            times.push_back(start + double(k * beat) / kRate);
        return times;
    }

    // Pink noise under a track, `level` of full scale.
    static void overNoise(const std::string& track, const std::string& out, double seconds, double level)
    {
        char command[512];
        std::snprintf(command, sizeof command, "sox -n -r 48000 -c 1 -b 16 %s synth %.3f pinknoise vol %.3f",
                      at("noise.wav").c_str(), seconds, level);
        sh(command);
        sh("sox -m " + at(track) + " " + at("noise.wav") + " " + at(out));
    }

    static fs::path dir_;
};

fs::path Tracks::dir_;

// How found beats meet the true ones: the share of true beats with one within 70 ms, the mean
// distance of those, and the worst.
struct Match {
    double found = 0, meanError = 0, worst = 0;
};

Match match(const std::vector<double>& truth, const std::vector<double>& found)
{
    Match m;
    int hits = 0;
    for (double t : truth) {
        double best = 1e9;
        for (double f : found)
            best = std::fmin(best, std::fabs(f - t));
        if (best <= 0.070) {
            ++hits;
            m.meanError += best;
        }
        m.worst = std::fmax(m.worst, best);
    }
    m.found = double(hits) / double(truth.size());
    m.meanError = hits ? m.meanError / hits : 0;
    return m;
}

// The grid's whole beats over [from, to).
std::vector<double> gridBeats(const BeatGrid& grid, double from, double to)
{
    std::vector<double> beats;
    for (double b = std::floor(grid.beatAt(from)); grid.timeOfBeat(b) < to; ++b)
        beats.push_back(grid.timeOfBeat(b));
    return beats;
}

TEST_F(Tracks, KicksOverPinkNoiseAt128Bpm)
{
    const std::vector<double> truth = kicks("k128.wav", 128, 128);
    const double seconds = 128 * 60.0 / 128;
    overNoise("k128.wav", "m128.wav", seconds, 0.3);
    const std::vector<double> beats = clipBeats(at("m128.wav")).beats;
    const BeatGrid grid = fitBeatGrid(beats);
    ASSERT_EQ(grid.stretches.size(), 1u);
    const Match raw = match(truth, beats), fitted = match(truth, gridBeats(grid, 0, seconds));
    std::printf("128 BPM over pink noise: aubio %zu beats, %.1f %% within 70 ms, mean %.1f ms; grid %.3f BPM, "
                "%.1f %% within 70 ms, mean %.1f ms, worst %.1f ms\n",
                beats.size(), raw.found * 100, raw.meanError * 1e3, grid.stretches[0].bpm, fitted.found * 100,
                fitted.meanError * 1e3, fitted.worst * 1e3);
    EXPECT_NEAR(grid.stretches[0].bpm, 128, 0.5);
    EXPECT_GE(fitted.found, 0.95);
    EXPECT_LT(fitted.meanError, 0.015);
    // The first beat found is the downbeat: a true beat, and bars start on every fourth from it.
    const double first = grid.timeOfBeat(0);
    EXPECT_LT(match({first}, truth).worst, 0.070);
    EXPECT_NEAR(grid.timeOfBeat(4) - first, 4 * 60.0 / 128, 0.01);
}

TEST_F(Tracks, TempoChangeFrom120To140IsFollowed)
{
    std::vector<double> truth = kicks("k120.wav", 120, 60);
    const double change = 60 * 0.5;
    const std::vector<double> later = kicks("k140.wav", 140, 70, change);
    truth.insert(truth.end(), later.begin(), later.end());
    sh("sox " + at("k120.wav") + " " + at("k140.wav") + " " + at("k120140.wav"));
    const double seconds = later.back() + 60.0 / 140;
    overNoise("k120140.wav", "m120140.wav", seconds, 0.2);
    const std::vector<double> beats = clipBeats(at("m120140.wav")).beats;
    const BeatGrid grid = fitBeatGrid(beats);
    ASSERT_GE(grid.stretches.size(), 2u);
    const std::vector<double> fitted = gridBeats(grid, 0, seconds);
    // Locked again: from when on every true beat has a grid beat within 70 ms.
    double locked = 0;
    for (double t : later)
        if (match({t}, fitted).worst > 0.070)
            locked = t - change + 60.0 / 140;
    const Match all = match(truth, fitted);
    std::printf("120 then 140 BPM: %zu stretches, %.3f then %.3f BPM, locked again %.2f s after the change; "
                "%.1f %% within 70 ms, mean %.1f ms\n",
                grid.stretches.size(), grid.at(change - 1)->bpm, grid.at(seconds - 1)->bpm, locked, all.found * 100,
                all.meanError * 1e3);
    EXPECT_NEAR(grid.at(change - 1)->bpm, 120, 0.5);
    EXPECT_NEAR(grid.at(seconds - 1)->bpm, 140, 0.5);
    EXPECT_LT(locked, 8.0);
    EXPECT_LT(all.meanError, 0.015);
}

// The grid through beats given exactly: a stray and a missed beat change nothing, beats count on
// across a tempo change, and --downbeat moves beat 0 to the beat nearest it.
TEST(BeatGrid, FitsRunsAndCountsBeatsAcrossThem)
{
    std::vector<double> beats;
    for (int k = 0; k < 20; ++k)
        if (k != 7)  // a missed beat
            beats.push_back(1.0 + k * 0.5);
    beats.push_back(10.77);  // a stray
    for (int k = 0; k < 20; ++k)
        beats.push_back(11.0 + k * 0.4);
    std::sort(beats.begin(), beats.end());
    const BeatGrid grid = fitBeatGrid(beats);
    ASSERT_EQ(grid.stretches.size(), 2u);
    EXPECT_NEAR(grid.stretches[0].bpm, 120, 1e-6);
    EXPECT_NEAR(grid.stretches[1].bpm, 150, 1e-6);
    EXPECT_NEAR(grid.timeOfBeat(0), 1.0, 1e-6);
    EXPECT_NEAR(grid.timeOfBeat(19), 10.5, 1e-6);
    EXPECT_NEAR(grid.timeOfBeat(20), 11.0, 1e-6) << "the first beat at the new tempo is the next beat";
    EXPECT_NEAR(grid.timeOfBeat(25), 13.0, 1e-6);
    EXPECT_NEAR(grid.beatAt(0.75), -0.5, 1e-6) << "the first stretch reaches back to the start";
    // A stretch's bar lines fall on beats 0, 4, 8, ...
    for (const BeatGrid::Stretch& s : grid.stretches)
        EXPECT_NEAR(std::fmod(grid.beatAt(s.downbeat), 4.0), 0, 1e-6);

    const BeatGrid moved = fitBeatGrid(beats, 2.1);
    EXPECT_NEAR(moved.timeOfBeat(0), 2.0, 1e-6);
    EXPECT_NEAR(moved.timeOfBeat(18), 11.0, 1e-6);

    EXPECT_TRUE(fitBeatGrid(std::vector<double>{}).stretches.empty());
    EXPECT_TRUE(fitBeatGrid(std::vector<double>{1.0, 1.5, 2.0}).stretches.empty()) << "three beats are no tempo";
}

TEST_F(Tracks, ClipWithoutSoundSaysSo)
{
    sh("ffmpeg -hide_banner -loglevel error -y -f lavfi -i color=c=red:s=32x32:d=1 " + at("silent.mp4"));
    try {
        clipBeats(at("silent.mp4"));
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("has no sound"), std::string::npos) << e.what();
    }
}

// The first beat of the music is beat 1, though the tracker finds its feet some kicks in: a clip
// whose first kick comes 0.9 s in, after silence, has its beat 0 on that kick.
TEST_F(Tracks, TheFirstKickIsBeatOne)
{
    const double lead = 0.9;
    std::vector<double> truth = kicks("k126.wav", 126, 48);
    overNoise("k126.wav", "m126.wav", 48 * 60.0 / 126, 0.2);
    sh("sox " + at("m126.wav") + " " + at("late126.wav") + " pad " + std::to_string(lead));
    const HeardBeats heard = clipBeats(at("late126.wav"));
    EXPECT_NEAR(heard.soundStart, lead, 0.005);
    const BeatGrid grid = fitBeatGrid(heard);
    const double error = grid.timeOfBeat(0) - lead;
    std::printf("first kick at %.3f s: aubio's first beat %.3f s, beat 1 at %.3f s (error %+.1f ms); %s\n", lead,
                heard.beats.empty() ? -1.0 : heard.beats.front(), grid.timeOfBeat(0), error * 1e3,
                describeBeatGrid(grid).c_str());
    EXPECT_LT(std::fabs(error), 0.035);
    EXPECT_NEAR(grid.stretches.front().bpm, 126, 0.5);
    EXPECT_NE(describeBeatGrid(grid).find(" BPM, beat 1 at 0.9"), std::string::npos) << describeBeatGrid(grid);
    // --downbeat still says where beat 1 is.
    EXPECT_NEAR(fitBeatGrid(heard, lead + 4 * 60.0 / 126).timeOfBeat(0), lead + 4 * 60.0 / 126, 0.035);
}

// A clip whose sound is silence (or hiss far below any music) has no beats: said as such, where
// the tracker alone beats on through it.
TEST_F(Tracks, NoBeatsAreHeardInSilence)
{
    sh("sox -n -r 48000 -c 1 -b 16 " + at("zeros.wav") + " trim 0 6");
    sh("sox -n -r 48000 -c 1 -b 16 " + at("hiss.wav") + " synth 6 whitenoise vol 0.0003");
    sh("ffmpeg -hide_banner -loglevel error -y -f lavfi -i color=c=black:s=32x32:d=6 -f lavfi -i "
       "anullsrc=r=48000:cl=stereo -t 6 -shortest " + at("quiet.mp4"));
    for (const char* clip : {"zeros.wav", "hiss.wav", "quiet.mp4"}) {
        try {
            const HeardBeats heard = clipBeats(at(clip));
            ADD_FAILURE() << clip << ": " << heard.beats.size() << " beats heard";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), "no beats heard in the sound of \"" + at(clip) + "\": it is silent");
        }
    }
}

}  // namespace
}  // namespace host
