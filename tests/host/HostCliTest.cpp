// veilrun-host end to end: the built host program run on the built libraries, its output files
// read back. Each test works in a fresh directory; the host's standard output and error go to
// files beside it, so that the work directory shows exactly what the host left there.
#include <gtest/gtest.h>

#include "support/HostRun.h"
#include "veilrun/OptionTable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace testing_support;

const std::string kEffect = VEILRUN_EFFECT_PATH;
const std::string kSource = VEILRUN_SOURCE_PATH;
const std::string kFake = VEILRUN_FAKE_PLUGIN_PATH;
const std::string kNotAPlugin = VEILRUN_NOT_A_PLUGIN_PATH;

class Host : public HostRunTest {
protected:
    Host() : HostRunTest("veilrun-host-tests") {}

    // Runs veilrun-host in the work directory with the environment assignments in env.
    Result run(const std::vector<std::string>& args, const std::vector<std::string>& env = {})
    {
        return runHost(VEILRUN_HOST_PATH, args, env);
    }
};

// --- info ----------------------------------------------------------------------------------------

TEST_F(Host, InfoShowsEachLibrarysRecordAndParameterTable)
{
    struct Case {
        std::string library;  // empty: the default, the built effect
        std::string name, id, type, inputs;
    };
    const Case cases[] = {
        {"", "ZENTA Veilrun", "ZV01", "effect (0)", "1 to 1"},
        {kEffect, "ZENTA Veilrun", "ZV01", "effect (0)", "1 to 1"},
        {kSource, "ZENTA Veilrun Sr", "ZVVS", "source (1)", "none"},
    };
    // The last element of an option list, as the host shows it: "12 Wave".
    auto last = [](int count, const char* name) { return std::to_string(count - 1) + " " + name; };
    const std::string lastSpread = last(veilrun::kSpreadTypeCount, veilrun::kSpreadTypeRows[veilrun::kSpreadTypeCount - 1].name);
    const std::string lastShape = last(veilrun::kShapeCount, veilrun::kShapeRows[veilrun::kShapeCount - 1].name);
    // Rows as a host lists them: index, name, kind, default, range, group, option elements.
    const std::string rows[] = {
        R"(\n +0  UP +event +off +0 to 1 +-\n)",
        R"(\n +8  Spread Type +option +0 Linear +- +Spread +0 Linear, 1 Noise, 2 Ripple, [^\n]*, )" + lastSpread + "\n",
        R"(\n +12  Ripple Echoes +integer +0 +0 to 8 +Spread\n)",
        R"(\n +19  Shape Type +option +2 Circle +- +Shape Wipe +0 Rectangle, [^\n]*, )" + lastShape + "\n",
        R"(\n +21  Shape Spin +standard +0 +-2 to 2 +Shape Wipe\n)",
        R"(\n +27  Softness +standard +0.05 +0 to 0.5 +Look\n)",
        R"(\n +29  Dot Screen +boolean +off +0 to 1 +Look\n)",
        R"(\n +37  UP Color +hue +0.908333 \(#ff008c\) +0 to 1 +Colors\n)",
        R"(\n +56  SHAPE Color Alpha +alpha +1 +0 to 1 +Colors\n)",
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library.empty() ? "default library" : c.library);
        const Result r = run(c.library.empty() ? std::vector<std::string>{"info"}
                                               : std::vector<std::string>{"info", c.library});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find("\nname         " + c.name + "\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\nID           " + c.id + "\n"), std::string::npos);
        EXPECT_NE(r.out.find("\ntype         " + c.type + "\n"), std::string::npos);
        EXPECT_NE(r.out.find("\nFFGL API     2.1\nversion      1.0\n"), std::string::npos);
        EXPECT_NE(r.out.find("\ninputs       " + c.inputs + "\n"), std::string::npos);
        EXPECT_NE(r.out.find("\n66 parameters\n"), std::string::npos);
        for (const std::string& row : rows)
            EXPECT_TRUE(std::regex_search(r.out, std::regex(row))) << "no row matching " << row << "\n" << r.out;
    }
}

// --- render with the real plug-ins ---------------------------------------------------------------

TEST_F(Host, RenderWritesTheFramesTheirTimesASheetAndAnimations)
{
    struct Case {
        std::vector<std::string> extra;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {{},
         {"preview", "preview/animation.gif", "preview/animation.mp4", "preview/contact-sheet.png",
          "preview/frame_0000.png", "preview/frame_0001.png", "preview/frame_0002.png", "preview/frame_0003.png",
          "preview/frame_0004.png", "preview/frames.csv"}},
        // A long render can leave the frames out; the sheet and the animations still come out.
        {{"--no-frames"},
         {"preview", "preview/animation.gif", "preview/animation.mp4", "preview/contact-sheet.png",
          "preview/frames.csv"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra.empty() ? "with frames" : c.extra[0]);
        std::vector<std::string> args = {"render", "--size", "64x36", "--fps", "10", "--duration", "0.5", "--out",
                                         "preview"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const Result r = run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");  // no warning: the plug-in hands the context back as it got it
        const fs::path out = work / "preview";
        EXPECT_EQ(listing(work), c.files);
        for (const std::string& file : c.files)
            if (file.find("frame_") != std::string::npos) {
                const Picture frame = readPicture(work / file);
                EXPECT_EQ(frame.width, 64);
                EXPECT_EQ(frame.height, 36);
            }
        EXPECT_GT(readPicture(out / "contact-sheet.png").width, 64);
        EXPECT_EQ(readText(out / "animation.gif").substr(0, 6), "GIF89a");
        EXPECT_EQ(readText(out / "animation.mp4").substr(4, 4), "ftyp");

        // Frame i is at exactly i / fps.
        EXPECT_EQ(frameTimes(out), (std::vector<double>{0.0, 0.1, 0.2, 0.3, 0.4}));
        EXPECT_NE(r.out.find("preview/contact-sheet.png"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("preview/animation.mp4"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("preview/animation.gif"), std::string::npos) << r.out;
        fs::remove_all(out);
    }
}

TEST_F(Host, RenderHandsItsTimeOverBeforeEachFrameInMilliseconds)
{
    // A second at 120 fps: 120 frames, frame i at i / 120 s, which the plug-in is handed before it
    // draws the frame (the fake shows the time it was handed, in hundredths of a millisecond).
    const Result r = run({"render", "--plugin", kFake, "--size", "16x8", "--fps", "120", "--duration", "1", "--out",
                          "out"},
                         {"VEILRUN_FAKE_MODE=time"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<double> times = frameTimes(work / "out");
    ASSERT_EQ(times.size(), 120u);
    auto handed = [&](int i) {
        const Rgba p = readPicture(work / "out" / frameName(i)).at(3, 3);
        return (p.r * 65536 + p.g * 256 + p.b) / 100.0;  // milliseconds
    };
    const double first = handed(0);
    for (int i = 0; i < 120; ++i) {
        EXPECT_NEAR(times[size_t(i)], i / 120.0, 0.0005) << "frame " << i;  // frames.csv keeps 3 decimals
        EXPECT_NEAR(handed(i) - first, i * 1000.0 / 120.0, 0.0101) << "frame " << i;
    }
}

TEST_F(Host, TheSameRenderTwiceGivesTheSameFrames)
{
    // Passes, a timed setting and a spread whose pattern moves, over the test card.
    auto render = [&](const std::string& out) {
        return run({"render", "--size", "96x54", "--fps", "30", "--duration", "2", "--set", "Spread Type=Noise",
                    "--press", "ALL@0.1", "--press", "UP@0.9", "--set", "Color Mode=Rainbow@1.2", "--out", out,
                    "--video", out + ".mp4"});
    };
    ASSERT_EQ(render("first").code, 0);
    ASSERT_EQ(render("second").code, 0);
    for (int i = 0; i < 60; ++i)
        EXPECT_TRUE(readText(work / "first" / frameName(i)) == readText(work / "second" / frameName(i)))
            << "frame " << i;
    EXPECT_TRUE(readText(work / "first.mp4") == readText(work / "second.mp4"));
}

// With --bpm the plug-in follows the tempo: a press off the beat waits for the next one. So an UP
// pressed at 0.1 s, on beat 2 (0.5 s at 120 BPM) and at 0.5 s gives the same frames, the pass
// showing from 0.5 s on (its soft edge at phase 0); before it the frames are the input.
TEST_F(Host, RenderHandsTheTempoOverAndPlacesPressesOnBeats)
{
    auto render = [&](const std::string& out, const std::string& press) {
        return run({"render", "--size", "48x27", "--fps", "10", "--duration", "1.5", "--bpm", "120", "--set",
                    "Tempo Sync=on", "--press", press, "--no-animation", "--out", out});
    };
    ASSERT_EQ(render("late", "UP@0.1").code, 0);
    ASSERT_EQ(render("beat", "UP@beat:2").code, 0);
    ASSERT_EQ(render("seconds", "UP@0.5").code, 0);
    for (int i = 0; i < 15; ++i) {
        const std::string late = readText(work / "late" / frameName(i));
        EXPECT_TRUE(late == readText(work / "beat" / frameName(i))) << "frame " << i;
        EXPECT_TRUE(late == readText(work / "seconds" / frameName(i))) << "frame " << i;
        EXPECT_EQ(late == readText(work / "late" / frameName(0)), i < 5) << "frame " << i;
    }
}

// A music video cut to its own beats: a clip of kicks at a known 128 BPM over pink noise, its
// beats found by the host, a pass of every kind pressed every four beats. Each pass starts on a
// kick, within a frame.
TEST_F(Host, RenderOverAClipsBeatsStartsPassesOnItsKicks)
{
    const double bpm = 128, fps = 30;
    const long beatSamples = 22500;  // 60 / 128 s at 48 kHz, a whole number of samples
    const std::string dir = work.string() + "/";
    const std::string make =
        "cd '" + dir + "' && sox -n -r 48000 -c 1 -b 16 kick.wav synth 0.1 sine 160-45 fade l 0 0.1 0.09 vol 0.9"
        " && sox kick.wav beat.wav pad 0 " + std::to_string(beatSamples - 4800) + "s"
        " && sox beat.wav kicks.wav repeat 15"
        " && sox -n -r 48000 -c 1 -b 16 noise.wav synth 7.5 pinknoise vol 0.05 && sox -m kicks.wav noise.wav mix.wav"
        " && ffmpeg -loglevel error -y -f lavfi -i color=black:s=48x27:r=30 -i mix.wav -t 7.5 -c:v libx264"
        " -pix_fmt yuv420p -c:a aac music.mp4";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;

    const Result r = run({"render", "--input", "music.mp4", "--beats", "--set", "Tempo Sync=on", "--press",
                          "ALL@every:4", "--video", "out.mp4", "--no-animation", "--out", "out"});
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_TRUE(fs::file_size(work / "out.mp4") > 0);

    // A pass starts where a frame first differs from the clip alone (the frame before it).
    const int frames = int(7.5 * fps);
    const std::string still = readText(work / "out" / frameName(0));
    std::vector<int> starts;
    bool before = true;
    for (int i = 0; i < frames; ++i) {
        const bool plain = readText(work / "out" / frameName(i)) == still;
        if (before && !plain)
            starts.push_back(i);
        before = plain;
    }
    const double beat = double(beatSamples) / 48000;
    ASSERT_GE(starts.size(), 3u);
    for (size_t k = 0; k < starts.size(); ++k) {
        const double t = starts[k] / fps;
        const double kick = std::round(t / beat) * beat;  // the kick nearest the pass's first frame
        SCOPED_TRACE("pass starting on frame " + std::to_string(starts[k]));
        // The first frame of a pass is the first after its beat (or on it): within a frame after.
        EXPECT_GE(t - kick, -0.005);
        EXPECT_LE(t - kick, 1 / fps + 0.005);
        if (k > 0) {  // four beats apart
            EXPECT_NEAR((starts[k] - starts[k - 1]) / fps, 4 * beat, 1 / fps + 0.005);
        }
    }
    std::printf("pass starts (frames at %g fps; kicks every %.4f s):", fps, beat);
    for (int f : starts)
        std::printf(" %d (%+.1f ms)", f, 1000 * (f / fps - std::round(f / fps / beat) * beat));
    std::printf("\n");
    EXPECT_NEAR(bpm, 60 / beat, 1e-9);
}

Rgba patterned(int x, int y) { return {x * 6, y * 10, (x * y) % 256, x == 3 && y == 2 ? 128 : 255}; }

TEST_F(Host, FirstFrameBeforeAnyPressEqualsTheInput)
{
    for (const char* name : {"input.png", "input.jpg"}) {
        SCOPED_TRACE(name);
        const fs::path input = writeInput(name, 40, 24, patterned);
        // Without --size the output takes the input's size.
        const Result r = run({"render", "--input", input.string(), "--fps", "10", "--duration", "0.2", "--out", "out"});
        ASSERT_EQ(r.code, 0) << r.err;
        const Picture expected = readPicture(input);
        const Picture frame = readPicture(work / "out" / frameName(0));
        ASSERT_EQ(frame.width, 40);
        ASSERT_EQ(frame.height, 24);
        EXPECT_TRUE(frame.pixels == expected.pixels);
    }
}

Rgba black(int, int) { return {0, 0, 0, 255}; }

TEST_F(Host, UpPressPaintsTheBottomRowsInTheUpColour)
{
    struct Case {
        std::vector<std::string> extra;
        Rgba colour;  // of the UP band
    };
    const Case cases[] = {
        {{}, {255, 0, 140, 255}},                      // the default UP colour
        {{"--set", "UP Color=#00ff00"}, {0, 255, 0, 255}},  // a colour set by the user
    };
    const fs::path input = writeInput("black.png", 48, 32, black);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra.empty() ? "default colour" : c.extra[1]);
        // The slowest speed and the longest trail keep the bottom rows covered for a while.
        std::vector<std::string> args = {"render", "--input", input.string(), "--press", "UP@0.1", "--set",
                                         "UP Speed=0", "--set", "Trail=1", "--set", "Spread Amount=0", "--fps", "10",
                                         "--duration", "1.5", "--out", "out"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const Result r = run(args);
        ASSERT_EQ(r.code, 0) << r.err;

        // The press lands on frame 1 (0.1 s); look 0.4 s later.
        EXPECT_TRUE(readPicture(work / "out" / frameName(0)).pixels == readPicture(input).pixels);
        expectUpBandAtTheBottom(readPicture(work / "out" / frameName(5)), c.colour);
        fs::remove_all(work / "out");
    }
}

TEST_F(Host, SourceIdleFramesAreTransparent)
{
    const Result r =
        run({"render", "--plugin", kSource, "--size", "32x18", "--fps", "10", "--duration", "0.3", "--out", "out"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (int i = 0; i < 3; ++i) {
        const Picture frame = readPicture(work / "out" / frameName(i));
        ASSERT_EQ(frame.width, 32);
        EXPECT_TRUE(std::all_of(frame.pixels.begin(), frame.pixels.end(), [](uint8_t v) { return v == 0; }))
            << "frame " << i;
    }
}

// --- the host's own behaviour, with a minimal plug-in that shows what it receives ---------------

TEST_F(Host, PressesAndTimedSetsLandOnTheirFrames)
{
    // GO held: red; otherwise green at Level. A press lands on the first frame at or after its
    // time and releases on the next, unless pressed again there.
    const Result r = run({"render", "--plugin", kFake, "--size", "8x8", "--fps", "10", "--duration", "0.8", "--press",
                          "GO@0.3", "--press", "GO@0.2", "--set", "Level=0.5@0.45", "--out", "out"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<double> times = frameTimes(work / "out");
    ASSERT_EQ(times.size(), 8u);
    const int press1 = 2, press2 = 3, level = 5;
    for (int i = 0; i < int(times.size()); ++i) {
        const bool held = i == press1 || i == press2;
        const Rgba expected = held ? Rgba{255, 0, 0, 255} : i >= level ? Rgba{0, 128, 0, 255} : Rgba{0, 0, 0, 255};
        const Rgba got = readPicture(work / "out" / frameName(i)).at(4, 4);
        EXPECT_EQ(got.r, expected.r) << "frame " << i;
        EXPECT_NEAR(got.g, expected.g, 1) << "frame " << i;
        EXPECT_EQ(got.b, expected.b) << "frame " << i;
    }
}

TEST_F(Host, ContextHandedBackChangedIsReportedOnce)
{
    const Result r = run({"render", "--plugin", kFake, "--size", "8x8", "--fps", "10", "--duration", "0.5", "--out",
                          "out"},
                         {"VEILRUN_FAKE_MODE=dirty"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> warnings = lines(r.err);
    ASSERT_EQ(warnings.size(), 1u) << r.err;
    EXPECT_NE(warnings[0].find("warning: Fake Plug-in handed the GL context back changed after process"),
              std::string::npos)
        << warnings[0];
    EXPECT_NE(warnings[0].find("bound on unit 0"), std::string::npos) << warnings[0];
}

TEST_F(Host, RenderReplacesAnEarlierRenderButNotOtherFiles)
{
    const std::vector<std::string> args = {"render", "--plugin", kFake, "--size", "8x8", "--fps", "10", "--out", "out",
                                           "--duration"};
    auto withDuration = [&](const char* seconds) {
        std::vector<std::string> a = args;
        a.push_back(seconds);
        return a;
    };
    ASSERT_EQ(run(withDuration("0.5")).code, 0);
    ASSERT_EQ(run(withDuration("0.2")).code, 0);
    EXPECT_EQ(listing(work), (std::vector<std::string>{"out", "out/animation.gif", "out/animation.mp4",
                                                       "out/contact-sheet.png", "out/frame_0000.png",
                                                       "out/frame_0001.png", "out/frames.csv"}));

    // A directory with a file of the user's own is never replaced.
    std::ofstream(work / "out" / "notes.txt") << "mine";
    const Result r = run(withDuration("0.2"));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("holds files of its own (notes.txt)"), std::string::npos) << r.err;
    EXPECT_EQ(readText(work / "out" / "notes.txt"), "mine");
    EXPECT_EQ(listing(work).size(), 8u);
}

TEST_F(Host, WithoutFfmpegTheFramesAndSheetAreStillWritten)
{
    const Result r = run({"render", "--plugin", kFake, "--size", "8x8", "--fps", "10", "--duration", "0.3", "--out",
                          "out"},
                         {"VEILRUN_FFMPEG=/nonexistent/ffmpeg"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find("animation not written: /nonexistent/ffmpeg not found"), std::string::npos) << r.err;
    EXPECT_EQ(listing(work), (std::vector<std::string>{"out", "out/contact-sheet.png", "out/frame_0000.png",
                                                       "out/frame_0001.png", "out/frame_0002.png", "out/frames.csv"}));
}

// --- errors: one line, a non-zero exit, and nothing written ---------------------------------------

// --- the command line itself ---------------------------------------------------------------------

TEST_F(Host, HelpListsEveryOptionOfEachCommand)
{
    // Each command's help, on standard output with exit 0, holds every option the command takes
    // (those a user looked for first) and the forms of its values; the overview holds them all.
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> listed;
    };
    const std::vector<std::string> render = {"usage: veilrun-host render", "--press NAME@SECONDS", "NAME@bar:N",
                                             "NAME@every:N", "--bpm BPM", "--beats", "--downbeat SECONDS",
                                             "--video FILE", "--codec CODEC", "--no-frames", "--preset FILE"};
    const std::vector<std::string> play = {"usage: veilrun-host play", "--output [MONITOR]", "--record FILE",
                                           "--osc PORT", "--midi PORT", "--bpm BPM", "--link", "--beats",
                                           "--downbeat SECONDS", "--print-fps", "keys: 1-9"};
    const std::vector<std::string> pack = {"usage: veilrun-host pack", "--out DIR", "--beats N", "--seconds S",
                                           "--only NAME[,NAME...]"};
    const std::vector<std::string> bench = {"usage: veilrun-host bench", "--size WxH", "--rounds N", "--cpu-time"};
    std::vector<std::string> all = {"usage: veilrun-host info"};
    for (const auto* part : {&render, &play, &pack, &bench})
        all.insert(all.end(), part->begin(), part->end());
    const Case cases[] = {
        {{"--help"}, all},
        {{"render", "--help"}, render},
        {{"play", "--help"}, play},
        {{"play", "--size", "64x36", "-h"}, play},
        {{"pack", "--help"}, pack},
        {{"bench", "--help"}, bench},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        const Result r = run(c.args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        for (const std::string& part : c.listed)
            EXPECT_NE(r.out.find(part), std::string::npos) << "no " << part << " in\n" << r.out;
        for (const std::string& line : lines(r.out))
            EXPECT_LE(line.size(), 100u) << line;
    }
    EXPECT_EQ(listing(work), std::vector<std::string>{});
}

TEST_F(Host, APluginInTheCurrentFolderLoadsByItsName)
{
    // A name without a slash is the file in the current folder, never a library searched for in
    // the system's folders.
    fs::copy_file(kFake, work / "zv.so");
    for (const char* name : {"zv.so", "./zv.so"}) {
        SCOPED_TRACE(name);
        const Result r = run({"info", name});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find("\nname         Fake Plug-in\n"), std::string::npos) << r.out;
    }
    const Result r = run({"render", "--plugin", "zv.so", "--size", "8x8", "--fps", "10", "--duration", "0.1",
                          "--no-animation", "--out", "out"});
    EXPECT_EQ(r.code, 0) << r.err;
}


// --- bench ---------------------------------------------------------------------------------------

TEST_F(Host, BenchTimesFramesByTheWallClockOrTheProcesssCpuTime)
{
    // Timed by the wall clock, or by the CPU time of the process: the same table, its heading
    // saying which; any library other than ours gets its default frame.
    for (const bool cpu : {false, true}) {
        std::vector<std::string> args = {"bench", "--plugin", kFake, "--size", "64x36", "--rounds", "2"};
        if (cpu)
            args.push_back("--cpu-time");
        const Result r = run(args);
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("Fake Plug-in at 64x36, 2 rounds"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("frames timed by the process's CPU time") != std::string::npos, cpu) << r.out;
        for (const std::string row : {R"(floor \(pass-through, one read\))", "default frame"})
            EXPECT_TRUE(std::regex_search(r.out, std::regex("\n  " + row + " +[0-9.]+ ms +[0-9.]+x\n"))) << row << r.out;
    }
    const Result bad = run({"bench", "--plugin", kFake, "--cpu-time=yes"});
    EXPECT_NE(bad.code, 0);
}

TEST_F(Host, ErrorsSayWhatIsWrongAndLeaveNothingBehind)
{
    const fs::path garbage = io / "garbage.png";
    std::ofstream(garbage) << "not a picture";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string message;
        std::vector<std::string> env = {};
    };
    const std::string missingLibrary = (io / "missing.so").string();
    const Case cases[] = {
        {"missing library", {"--plugin", missingLibrary},
         "cannot load plug-in library \"" + missingLibrary + "\": no such file"},
        {"not an FFGL library", {"--plugin", kNotAPlugin}, "is not an FFGL plug-in: it exports no plugMain"},
        {"instantiation fails", {"--plugin", kFake},
         "Fake Plug-in: instantiation failed (plug-in log: fake: shader compile failed)",
         {"VEILRUN_FAKE_MODE=fail-instantiate"}},
        {"processing fails after some frames", {"--plugin", kFake}, "Fake Plug-in could not process frame 2",
         {"VEILRUN_FAKE_MODE=fail-process"}},
        {"unknown parameter", {"--set", "Sprad Type=Noise"},
         "unknown parameter \"Sprad Type\"; close names: \"Spread Type\""},
        {"not a number", {"--set", "Trail=abc"}, "--set \"Trail=abc\": \"abc\" is not a number"},
        {"out of range", {"--set", "Softness=0.8"}, "0.8 is outside the range of \"Softness\" (0 to 0.5)"},
        {"not whole", {"--set", "Ripple Echoes=2.5"}, "\"Ripple Echoes\" takes a whole number from 0 to 8"},
        {"no such element", {"--set", "Spread Type=Sparkle"}, "\"Sparkle\" is not an element of \"Spread Type\""},
        {"no such element index", {"--set", "Spread Type=" + std::to_string(veilrun::kSpreadTypeCount)},
         "\"" + std::to_string(veilrun::kSpreadTypeCount) + "\" is not an element of \"Spread Type\""},
        {"bad colour", {"--set", "Main Color=#12345"}, "\"#12345\" is not a colour: use #rrggbb or #rrggbbaa"},
        {"bad boolean", {"--set", "Dot Screen=maybe"}, "\"Dot Screen\" is on or off, not \"maybe\""},
        {"a button set", {"--set", "UP=1"}, "\"UP\" is a button: use --press \"UP@SECONDS\""},
        {"no value", {"--set", "Trail"}, "--set \"Trail\": give NAME=VALUE"},
        {"press on no button", {"--press", "Trail@0.5"}, "\"Trail\" is not a button"},
        {"press time negative", {"--press", "UP@-1"}, "bad time in --press \"UP@-1\""},
        {"press time no number", {"--press", "UP@soon"}, "bad time in --press \"UP@soon\""},
        {"press time after the end", {"--press", "UP@9"}, "9 s is after the last frame"},
        {"press time missing", {"--press", "UP"}, "bad time in --press \"UP\": give NAME@SECONDS"},
        {"press on a bar without a tempo", {"--press", "UP@bar:1"}, "counts beats: give --bpm or --beats too"},
        {"presses every no beat", {"--bpm", "120", "--press", "UP@every:0"}, "give every:N, N from 1/4"},
        {"beats of no clip", {"--beats"}, "--beats finds the beats of a clip's sound: give --input CLIP"},
        {"two tempos", {"--beats", "--bpm", "120"}, "--bpm and --beats are two tempos: give one"},
        {"press on bar 0", {"--bpm", "120", "--press", "UP@bar:0"}, "give bar:N, N from 1"},
        {"press on a beat after the end", {"--bpm", "120", "--press", "UP@beat:3"}, "beat:3 (1 s) is after the last frame"},
        {"tempo out of range", {"--bpm", "1000"}, "bad --bpm \"1000\": give beats per minute from 20 to 999"},
        {"downbeat without a tempo", {"--downbeat", "0.5"}, "--downbeat needs --bpm or --beats"},
        {"timed set after the end", {"--set", "Trail=0.5@2"}, "bad time in --set \"Trail=0.5@2\""},
        {"missing image", {"--input", (io / "missing.png").string()}, "cannot read image"},
        {"unreadable image", {"--input", garbage.string()}, "cannot read image \"" + garbage.string() + "\""},
        {"input to a source", {"--plugin", kSource, "--input", garbage.string()},
         "--input: ZENTA Veilrun Sr is a source and takes no input"},
        // Mesa without its drivers has no context to give (and is told to keep its own warning back).
        {"no GL context", {}, "no OpenGL 4.1 context available", {"LIBGL_DRIVERS_PATH=/nonexistent", "EGL_LOG_LEVEL=fatal"}},
        {"bad size", {"--size", "0x10"}, "--size \"0x10\": give WIDTHxHEIGHT"},
        {"size too large", {"--size", "100000x100000"}, "in pixels, as in 640x360, each from 1 to 16384"},
        {"bad fps", {"--fps", "0"}, "--fps \"0\": give a number above 0"},
        {"unknown option", {"--colour", "red"}, "unknown option \"--colour\""},
        {"missing preset", {"--preset", (io / "missing.preset").string()}, "cannot read the preset"},
        {"preset that is a folder", {"--preset", io.string()}, "\": not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"render", "--size", "32x18", "--fps", "10", "--duration", "1", "--out",
                                         "made/for/out"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = run(args, c.env);
        EXPECT_EQ(r.code, 1);
        const std::vector<std::string> errLines = lines(r.err);
        ASSERT_EQ(errLines.size(), 1u) << r.err;
        EXPECT_EQ(errLines[0].rfind("veilrun-host: ", 0), 0u) << errLines[0];
        EXPECT_NE(errLines[0].find(c.message), std::string::npos) << errLines[0];
        EXPECT_EQ(listing(work), std::vector<std::string>{}) << "left behind";
        fs::remove_all(work);
        fs::create_directories(work);
    }
}

}  // namespace
