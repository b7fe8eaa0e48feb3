// veilrun-host play on an X display of its own (run under with-x-display.sh): the window is found,
// looked at through screenshots of the screen and driven with key presses, as a user drives it.
// xdotool finds the window and types; ffmpeg's X11 grabber takes the screenshots.
#include <gtest/gtest.h>

#include "PlayHarness.h"
#include "support/HostRun.h"
#include "veilrun/OptionTable.h"

#include <signal.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace testing_support;
using namespace play_harness;

const std::string kEffect = VEILRUN_EFFECT_PATH;
const std::string kSource = VEILRUN_SOURCE_PATH;
const std::string kFake = VEILRUN_FAKE_PLUGIN_PATH;
// The UP colour over the grey input: mostly red and blue, little green.
bool upColoured(const Rgba& c) { return c.r > c.g + 80 && c.b > c.g + 20; }

class Play : public PlayHostTest {
protected:
    Play() : PlayHostTest("veilrun-host-play-tests") {}

    // The lines play printed for its panel, once it has drawn its first frame.
    std::vector<std::string> panelRows(size_t expected)
    {
        std::vector<std::string> rows;
        EXPECT_TRUE(eventually([&] {
            rows = lines(readText(io / "stdout"));
            return rows.size() >= expected;
        })) << "the panel was not listed; stderr: " << readText(io / "stderr");
        return rows;
    }

};

Rgba grey(int, int) { return {128, 128, 128, 255}; }

// Where the fake plug-in's Level slider is in a 320x180 show: the panel's second control, under
// the lines of keys and the preset row.
constexpr const char* kLevelSlider = "420 150";
constexpr int kLevelGrab[2] = {332, 150};

TEST_F(Play, ShowsThePanelAndAnswersKeysUntilEscape)
{
    const fs::path input = writeInput("grey.png", 64, 36, grey);
    // The slowest UP pass (4 s) with the longest trail keeps the bottom rows covered for a while.
    const std::string id = startShown({"--input", input.string(), "--size", "480x270", "--set", "UP Speed=0", "--set",
                                       "Trail=1", "--set", "Spread Amount=0", "--print-panel"});
    ASSERT_FALSE(id.empty());

    // The panel: one row per control, every parameter exactly once, in host order and groups, each
    // with the text its control shows: the plug-in's display text in a slider, an element list's
    // size, a colour's value; never a raw number beside a control that shows its own.
    const std::vector<std::string> rows = panelRows(48);
    ASSERT_EQ(rows.size(), 48u) << readText(io / "stdout");
    std::vector<int> seen(66, 0);
    for (const std::string& row : rows) {
        // "33-36\tcolour\t..." covers four parameters, "8\tcombo\t..." one.
        const size_t dash = row.find('-');
        const int first = std::stoi(row), last = dash < row.find('\t') ? std::stoi(row.substr(dash + 1)) : first;
        for (int i = first; i <= last && i < 66; ++i)
            ++seen[size_t(i)];
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 66) << "each of the 66 parameters on one control";
    const std::string expected[] = {
        "0\tbutton\tUP\t\tkey 1",          "7\tbutton\tSTOP\t\tkey 8",
        "8\tcombo\tSpread Type\tSpread\t" + std::to_string(veilrun::kSpreadTypeCount) + " elements",
        "12\tinteger\tRipple Echoes\tSpread\t0",  // a whole number, not the plug-in's 0.000000
        "14\tslider\tUP Speed\tSpeed\t0.000000",
        "19\tcombo\tShape Type\tShape Wipe\t" + std::to_string(veilrun::kShapeCount) + " elements",
        "29\tcheckbox\tDot Screen\tLook\toff",
    };
    for (const std::string& row : expected)
        EXPECT_NE(std::find(rows.begin(), rows.end(), row), rows.end()) << "no row " << row;
    for (const char* colour : {"33-36\tcolour\tMain Color\tColors\t#", "53-56\tcolour\tSHAPE Color\tColors\t#"})
        EXPECT_NE(std::find_if(rows.begin(), rows.end(), [&](const std::string& r) { return r.rfind(colour, 0) == 0; }),
                  rows.end())
            << "no row " << colour << "rrggbbaa";

    // The input over the picture's part of the window, the panel beside it (not over it).
    Picture shot = screenshot(820, 270);
    EXPECT_TRUE(near(shot.at(10, 10), {128, 128, 128, 255}));
    EXPECT_TRUE(near(shot.at(470, 260), {128, 128, 128, 255})) << "the panel covers the picture";
    EXPECT_FALSE(near(shot.at(600, 60), {128, 128, 128, 255})) << "no panel";

    // F1: the picture takes the window, its aspect kept (bars beside it), the frame rate alone in
    // the corner over the bar.
    key(id, "F1");
    EXPECT_TRUE(eventually([&] {
        shot = screenshot(820, 270);
        return near(shot.at(600, 60), {128, 128, 128, 255}) && near(shot.at(815, 135), {0, 0, 0, 255});
    })) << "F1 did not hide the panel";
    EXPECT_FALSE(near(shot.at(20, 14), {0, 0, 0, 255}) && near(shot.at(40, 14), {0, 0, 0, 255}))
        << "no frame rate with the panel hidden";

    // Key 1 is the first button, UP: a band rising from the bottom edge in the UP colour, the top
    // still the input. The key is pressed while a grab of three seconds runs, so that the pass is
    // seen from its start however long a grab takes to begin; pressed again in a new grab if a
    // busy machine let none of its pictures fall inside the pass.
    EXPECT_TRUE(eventually([&] {
        for (const Picture& grabbed : screenshotsAround(820, 270, 30, 10, [&] { key(id, "1"); })) {
            shot = grabbed;
            if (upColoured(shot.at(175, 269)) && upColoured(shot.at(410, 269)) && upColoured(shot.at(644, 269)) &&
                near(shot.at(410, 0), {128, 128, 128, 255}))
                return true;
        }
        return false;
    })) << "no picture with the UP band rising from the bottom and the top still the input";

    // F: the whole screen, and back.
    auto sized = [&](const char* size) {
        return eventually([&] { return output("xdotool getwindowgeometry " + id).find(size) != std::string::npos; });
    };
    key(id, "f");
    EXPECT_TRUE(sized("1024x768"));
    key(id, "f");
    EXPECT_TRUE(sized("820x270"));

    quit(id);
    EXPECT_EQ(readText(io / "stderr"), "");  // the effect hands the context back as it got it
    EXPECT_TRUE(fs::is_empty(work)) << "play leaves nothing in its directory";
}

// --bpm turns Tempo Sync on, says so, and the panel shows beside the tempo that passes follow it;
// set off on the command line, it stays off and the panel says so.
TEST_F(Play, ATempoTurnsTempoSyncOnAndThePanelSaysWhetherPassesFollowIt)
{
    const struct {
        std::vector<std::string> more;
        const char* said;  // "" for nothing said
        const char* row;
    } cases[] = {
        {{}, "veilrun-host: Tempo Sync on: passes follow the tempo from --bpm", "passes follow the tempo: yes"},
        {{"--set", "Tempo Sync=off"}, "", "passes follow the tempo: no (Tempo Sync off)"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--plugin", kEffect, "--size", "320x180", "--bpm", "128", "--print-panel"};
        args.insert(args.end(), c.more.begin(), c.more.end());
        const std::string id = startShown(args);
        ASSERT_FALSE(id.empty());
        ASSERT_TRUE(eventually([&] { return readText(io / "stdout").find(c.row) != std::string::npos; }))
            << readText(io / "stdout");
        const std::string out = readText(io / "stdout");
        EXPECT_EQ(out.find("Tempo Sync on") != std::string::npos, *c.said != 0) << out;
        if (*c.said) {
            EXPECT_NE(out.find(c.said), std::string::npos) << out;
        }
        quit(id);
    }
}

TEST_F(Play, PlaysAnyPluginAndChecksTheContextAfterEveryCall)
{
    struct Case {
        const char* what;
        std::string plugin;
        size_t rows;
        std::vector<std::string> env;
        std::string warning;  // expected on standard error; empty for none
    };
    const Case cases[] = {
        {"the source", kSource, 48, {}, ""},
        {"a plug-in that leaves a texture bound", kFake, 2, {"VEILRUN_FAKE_MODE=dirty"},
         "veilrun-host: warning: Fake Plug-in handed the GL context back changed after process: texture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string id = startShown({"--plugin", c.plugin, "--size", "480x270", "--print-panel"}, c.env);
        ASSERT_FALSE(id.empty());
        EXPECT_EQ(panelRows(c.rows).size(), c.rows);
        quit(id);
        const std::string err = readText(io / "stderr");
        if (c.warning.empty())
            EXPECT_EQ(err, "");
        else
            EXPECT_EQ(err.rfind(c.warning, 0), 0u) << err;
        EXPECT_EQ(lines(err).size(), c.warning.empty() ? 0u : 1u) << err;
    }
}

TEST_F(Play, KeepsThePicturesAspectInEveryWindowAndShowsTransparencyAsACheckerboard)
{
    // The fake fills its frame with green: the picture stays 16:9 as the window changes shape.
    const std::string id = startShown({"--plugin", kFake, "--size", "320x180", "--set", "Level=1"});
    ASSERT_FALSE(id.empty());
    key(id, "F1");
    const Rgba green{0, 255, 0, 255}, black{0, 0, 0, 255};
    EXPECT_TRUE(eventually([&] {
        const Picture shot = screenshot(660, 180);
        return near(shot.at(175, 170), green) && near(shot.at(485, 170), green) && near(shot.at(165, 170), black) &&
               near(shot.at(495, 170), black);
    })) << "no bars beside the picture";
    run("xdotool windowsize " + id + " 660 600");
    EXPECT_TRUE(eventually([&] {
        const Picture shot = screenshot(660, 600);
        return near(shot.at(5, 300), green) && near(shot.at(655, 300), green) && near(shot.at(330, 100), black) &&
               near(shot.at(330, 500), black);
    })) << "the picture is stretched to the window";
    quit(id);
    EXPECT_EQ(readText(io / "stderr"), "");

    // A 64x36 input in a square show: bars above and below it by default, cut at the sides with
    // --fill; never stretched.
    const fs::path input = writeInput("grey.png", 64, 36, grey);
    struct Case {
        const char* what;
        std::vector<std::string> extra;
        Rgba top;
    };
    const Case cases[] = {{"bars", {}, black}, {"fill", {"--fill"}, {128, 128, 128, 255}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"--input", input.string(), "--size", "270x270"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const std::string shown = startShown(args);
        ASSERT_FALSE(shown.empty());
        EXPECT_TRUE(eventually([&] {
            const Picture shot = screenshot(270, 270);
            return near(shot.at(135, 135), {128, 128, 128, 255}) && near(shot.at(135, 5), c.top) &&
                   near(shot.at(5, 135), {128, 128, 128, 255});
        }));
        quit(shown);
    }

    // The source draws nothing until a button is pressed: its transparency over a checkerboard of
    // 12-pixel squares, not black.
    const std::string source = startShown({"--plugin", kSource, "--size", "240x180"});
    ASSERT_FALSE(source.empty());
    EXPECT_TRUE(eventually([&] {
        const Picture shot = screenshot(240, 180);
        const Rgba a = shot.at(6, 6), b = shot.at(18, 6), c = shot.at(18, 18);
        return a.r > 60 && b.r > 60 && std::abs(a.r - b.r) > 20 && near(a, c);
    })) << "no checkerboard behind the transparent picture";
    quit(source);
}

TEST_F(Play, TheWindowFitsTheScreenAndThePanelFollowsItsScale)
{
    // The screen is 1024x768; the panel is 340 px wide at a content scale of 1 (96 dpi), twice that
    // at 192 dpi; a show larger than the screen is shown smaller, its aspect kept.
    struct Case {
        const char* what;
        const char* size;
        int dpi;
        const char* geometry;
    };
    const Case cases[] = {
        {"as asked", "320x180", 96, "660x180"},
        {"at twice the scale", "320x180", 192, "1000x180"},
        {"larger than the screen", "3000x2000", 96, "1024x456"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run("echo 'Xft.dpi: " + std::to_string(c.dpi) + "' | xrdb -nocpp -merge");
        const std::string id = startShown({"--plugin", kFake, "--size", c.size});
        ASSERT_FALSE(id.empty());
        EXPECT_TRUE(eventually([&] {
            return output("xdotool getwindowgeometry " + id).find(c.geometry) != std::string::npos;
        })) << output("xdotool getwindowgeometry " + id);
        quit(id);
    }
    run("xrdb -remove");
}

TEST_F(Play, EscapeCancelsAnEditBeforeItQuits)
{
    const std::string id = startShown({"--plugin", kFake, "--size", "320x180"});
    ASSERT_FALSE(id.empty());
    // Ctrl+click turns the Level slider into a text field: its grab (the blue mark at its left end)
    // gives way to the typed text. The button is held until a frame has seen it.
    // The panel's first frames may come after the window does (a slow machine, a sanitizer build).
    Rgba grab{};
    EXPECT_TRUE(eventually([&] {
        grab = screenshot(660, 180).at(kLevelGrab[0], kLevelGrab[1]);
        return grab.b > grab.r + 100;
    })) << "no slider grab where the Level slider should be";
    run("xdotool mousemove --sync " + std::string(kLevelSlider) + " keydown ctrl mousedown 1");
    EXPECT_TRUE(eventually([&] { return !near(screenshot(660, 180).at(kLevelGrab[0], kLevelGrab[1]), grab, 20); }))
        << "the slider did not become a text field";
    run("xdotool mouseup 1 keyup ctrl");
    // A value typed, then Esc: the old value (0, a black picture) comes back, and nothing changed
    // is saved when play quits.
    run("xdotool type --delay 50 0.77");
    key(id, "Escape");
    EXPECT_EQ(exitCode(3), -1) << "Esc quit while a value was being typed";
    EXPECT_TRUE(eventually([&] { return near(screenshot(660, 180).at(300, 10), {0, 0, 0, 255}); }, 30))
        << "the typed value stayed";
    quit(id);
    EXPECT_FALSE(fs::exists(work / "veilrun.preset")) << readText(work / "veilrun.preset");
}

TEST_F(Play, LoopsAClipAtItsOwnRate)
{
    // Two seconds of red, then two of blue, at 10 fps: play shows red, blue and red again.
    const std::string clip = (io / "red-blue.mp4").string();
    run("ffmpeg -hide_banner -loglevel error -f lavfi -i color=red:s=64x36:r=10:d=2 -f lavfi -i "
        "color=blue:s=64x36:r=10:d=2 -filter_complex concat=n=2 -c:v libx264 -pix_fmt yuv444p " + shellQuoted(clip));
    const std::string id = startShown({"--input", clip, "--size", "480x270"});
    ASSERT_FALSE(id.empty());
    auto shows = [&](Rgba colour) {
        return eventually([&] { return near(screenshot(480, 270).at(10, 10), colour, 24); });
    };
    EXPECT_TRUE(shows({255, 0, 0, 255}));
    EXPECT_TRUE(shows({0, 0, 255, 255}));
    EXPECT_TRUE(shows({255, 0, 0, 255})) << "the clip did not start again";
    // Every run has the next one's decoder started ahead, not only the first: a loop never waits.
    EXPECT_TRUE(eventually([&] { return output("pgrep -c -x -P " + std::to_string(pid_) + " ffmpeg") == "2"; }))
        << "the second run plays without the third started ahead";
    quit(id);
    EXPECT_EQ(readText(io / "stderr"), "");
}

TEST_F(Play, TheOutputShowsThePictureAloneWithoutPanelOrPointer)
{
    // The screen has one monitor: the output is a second window at the work area's right edge,
    // clear of the control window; a monitor that is not there is told and the output opens all
    // the same.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string warning;
    };
    const Case cases[] = {
        {"a second window", {"--output"}, ""},
        {"no such monitor", {"--output=3"},
         "veilrun-host: warning: --output \"3\": no such monitor (there is monitor 1 \"screen\" 1024x768); the "
         "output opens as a window"},
    };
    const Rgba green{0, 255, 0, 255};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"--plugin", kFake, "--size", "320x180", "--set", "Level=1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const std::string id = startShown(args);
        ASSERT_FALSE(id.empty());
        const std::string out =
            output("timeout 60 xdotool search --sync --onlyvisible --name 'veilrun-host output' | head -n1");
        ASSERT_FALSE(out.empty()) << "no output window";
        // The pointer over the output: hidden there (the screenshot draws it where it is shown).
        run("xdotool mousemove --sync 860 90");
        EXPECT_TRUE(eventually([&] {
            const Picture shot = screenshot(1024, 180);
            return near(shot.at(705, 2), green) && near(shot.at(1020, 178), green) && near(shot.at(860, 90), green) &&
                   near(shot.at(863, 93), green) && !near(shot.at(600, 60), green);
        })) << "the output is not the picture alone, or the pointer shows over it";
        // F in the output: full screen on its monitor, still without the panel.
        key(out, "f");
        EXPECT_TRUE(eventually([&] {
            return output("xdotool getwindowgeometry " + out).find("1024x768") != std::string::npos;
        }));
        EXPECT_TRUE(eventually([&] { return near(screenshot(1024, 768).at(1000, 380), green); }));
        // O in the control window closes the output.
        key(id, "o");
        EXPECT_TRUE(eventually([&] { return output("xdotool search --onlyvisible --name 'veilrun-host output'").empty(); },
                               30));
        quit(id);
        EXPECT_EQ(readText(io / "stderr"), c.warning.empty() ? "" : c.warning + "\n");
    }
}

// A window's place and size from xdotool: x, y, width, height.
std::array<int, 4> geometry(const std::string& id)
{
    std::array<int, 4> g{-1, -1, -1, -1};
    const std::string text = output("xdotool getwindowgeometry " + id);
    const size_t at = text.find("Position: "), size = text.find("Geometry: ");
    if (at == std::string::npos || size == std::string::npos ||
        std::sscanf(text.c_str() + at, "Position: %d,%d", &g[0], &g[1]) != 2 ||
        std::sscanf(text.c_str() + size, "Geometry: %dx%d", &g[2], &g[3]) != 2)
        ADD_FAILURE() << "no geometry in: " << text;
    return g;
}

TEST_F(Play, TheOutputOpensBesideTheControlWindowNeverOverThePanel)
{
    // One 1024x768 monitor: the output takes the largest free part beside the control window,
    // its aspect kept, smaller than the show where it must be.
    struct Case {
        const char* size;
        std::array<int, 4> output;
    };
    const Case cases[] = {
        {"320x180", {704, 0, 320, 180}},   // right of a narrow control window, at the screen's edge
        {"960x540", {343, 385, 681, 383}},  // below a control window as wide as the screen
        {"1920x1080", {343, 385, 681, 383}},
        // A square show: too little room below (84 rows); over the preview, clear of the panel.
        {"1024x1024", {0, 0, 684, 684}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string id = startShown({"--plugin", kFake, "--size", c.size, "--output"});
        ASSERT_FALSE(id.empty());
        const std::string out =
            output("timeout 60 xdotool search --sync --onlyvisible --name 'veilrun-host output' | head -n1");
        ASSERT_FALSE(out.empty()) << "no output window";
        const std::array<int, 4> control = geometry(id);
        std::array<int, 4> got{};
        EXPECT_TRUE(eventually([&] { return (got = geometry(out)) == c.output; }, 10))
            << "output at " << got[0] << "," << got[1] << " " << got[2] << "x" << got[3] << ", control window "
            << control[0] << "," << control[1] << " " << control[2] << "x" << control[3];
        const int panelLeft = control[0] + control[2] - 340;
        const bool apart = got[0] >= control[0] + control[2] || got[1] >= control[1] + control[3] ||
                           got[0] + got[2] <= panelLeft || got[1] + got[3] <= control[1];
        EXPECT_TRUE(apart) << "the output covers the panel (the control window's right 340 units)";
        EXPECT_TRUE(got[0] >= 0 && got[1] >= 0 && got[0] + got[2] <= 1024 && got[1] + got[3] <= 768);
        quit(id);
    }
}

TEST_F(Play, RecordsWhatTheOutputShowsWithTheClipsSound)
{
    // Half a second of red, half of blue, with a tone: recorded for a few runs of the clip.
    const std::string clip = (io / "tone.mp4").string();
    run("ffmpeg -hide_banner -loglevel error -f lavfi -i color=red:s=64x36:r=10:d=0.5 -f lavfi -i "
        "color=blue:s=64x36:r=10:d=0.5 -f lavfi -i sine=frequency=440:duration=1 -filter_complex "
        "'[0][1]concat=n=2[v]' -map '[v]' -map 2:a -c:v libx264 -pix_fmt yuv444p -c:a aac " + shellQuoted(clip));
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool sound;
    };
    const Case cases[] = {
        {"a clip with sound", {"--input", clip, "--size", "320x180"}, true},
        {"a source, silent", {"--plugin", kFake, "--size", "320x180", "--set", "Level=1"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--record", "show.mp4", "--print-fps"});
        const std::string id = startShown(args);
        ASSERT_FALSE(id.empty());
        // Two seconds of the show at least: the clip's colour changes four times.
        for (const Rgba colour : {Rgba{0, 0, 255, 255}, Rgba{255, 0, 0, 255}, Rgba{0, 0, 255, 255}, Rgba{255, 0, 0, 255}}) {
            if (c.sound) {
                // A second and a bit of the show at each look: the clip's whole period.
                Rgba seen{-1, -1, -1, -1};  // the last colour the screen showed, for the failure's message
                const bool shown = eventually(
                    [&] {
                        for (const testing_support::Picture& shot : screenshots(320, 180, 12, 10)) {
                            seen = shot.at(10, 10);
                            if (near(seen, colour, 24))
                                return true;
                        }
                        return false;
                    });
                EXPECT_TRUE(shown) << "waiting for " << colour.r << "," << colour.g << "," << colour.b
                                   << ", the last seen " << seen.r << "," << seen.g << "," << seen.b;
            }
        }
        if (!c.sound) {
            EXPECT_TRUE(eventually([&] { return near(screenshot(320, 180).at(10, 10), {0, 255, 0, 255}); }));
        }
        key(id, "Escape");
        ASSERT_EQ(exitCode(), 0);
        EXPECT_EQ(readText(io / "stderr"), "");
        // "recorded show.mp4: 64 frames at 30 fps (2.13 s), 0 pictures left out"
        const std::vector<std::string> said = lines(readText(io / "stdout"));
        ASSERT_EQ(said.size(), 2u) << readText(io / "stdout");
        int frames = 0, rate = 0;
        double seconds = 0;
        ASSERT_EQ(std::sscanf(said[0].c_str(), "recorded show.mp4: %d frames at %d fps (%lf s)", &frames, &rate,
                              &seconds),
                  3)
            << said[0];
        EXPECT_EQ(said[1].rfind("shown ", 0), 0u) << said[1];
        // Every frame of the recording at its constant rate, the video as long as the show.
        const std::string file = shellQuoted((work / "show.mp4").string());
        EXPECT_EQ(output("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                         "stream=codec_name,width,height,r_frame_rate,nb_read_frames -of csv=p=0 " + file),
                  "h264,320,180," + std::to_string(rate) + "/1," + std::to_string(frames));
        const double length = std::atof(
            output("ffprobe -v error -select_streams v:0 -show_entries stream=duration -of csv=p=0 " + file).c_str());
        EXPECT_NEAR(length, seconds, 0.05);
        if (c.sound) {
            EXPECT_GE(length, 2.0) << "shorter than the show";
        }
        const std::string audio =
            output("ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,duration -of csv=p=0 " + file);
        if (c.sound) {
            EXPECT_EQ(audio.rfind("aac,", 0), 0u) << audio;
            EXPECT_NEAR(std::atof(audio.c_str() + 4), length, 0.15) << "the sound is not as long as the picture";
        } else {
            EXPECT_EQ(audio, "");
        }
        fs::remove(work / "show.mp4");
    }

    // A recording that cannot be made is told in one line; the show goes on unrecorded.
    const std::pair<std::vector<std::string>, std::string> bad[] = {
        {{"no/such/show.mp4"}, "--record \"no/such/show.mp4\": no folder"},
        {{"show.avi"}, "--record \"show.avi\": give a file name ending in .mp4 or .mov"},
        {{"show.mp4", "--codec", "hap-q"}, "--record \"show.mp4\": HAP Q goes in .mov files, not .mp4"},
        {{"show.mov", "--codec", "hap-alpha"}, "--codec hap-alpha keeps transparency, and an effect's picture is opaque"},
        {{"show.mov", "--size", "162x90"}, "HAP (the default for .mov over an effect): HAP stores 4x4 blocks"},
    };
    for (const auto& [record, message] : bad) {
        SCOPED_TRACE(record[0]);
        std::vector<std::string> args = {"--plugin", kFake, "--size", "160x90", "--record"};
        args.insert(args.end(), record.begin(), record.end());
        const std::string id = startShown(args);
        ASSERT_FALSE(id.empty());
        quit(id);
        const std::vector<std::string> err = lines(readText(io / "stderr"));
        ASSERT_EQ(err.size(), 1u);
        EXPECT_NE(err[0].find(message), std::string::npos) << err[0];
        EXPECT_EQ(err[0].rfind("veilrun-host: warning: ", 0), 0u) << err[0];
        EXPECT_NE(err[0].find("the show goes on unrecorded"), std::string::npos) << err[0];
        EXPECT_TRUE(fs::is_empty(work));
    }
}

TEST_F(Play, RecordsASourceInHapAlphaWithItsAlphaStraight)
{
    // A slow, soft UP band with a long trail: every alpha along its edge for seconds.
    const std::string id = startShown({"--plugin", kSource, "--size", "320x180", "--set", "UP Speed=0", "--set",
                                       "Softness=0.5", "--set", "Trail=1", "--record", "show.mov"});
    ASSERT_FALSE(id.empty());
    const testing_support::Picture before = screenshot(320, 180);
    key(id, "1");
    EXPECT_TRUE(eventually([&] { return screenshot(320, 180).pixels != before.pixels; }));
    key(id, "Escape");
    ASSERT_EQ(exitCode(), 0);
    EXPECT_EQ(readText(io / "stderr"), "");
    const std::vector<std::string> said = lines(readText(io / "stdout"));
    ASSERT_GE(said.size(), 1u);
    EXPECT_EQ(said[0].substr(said[0].size() - 11), ", HAP Alpha") << said[0];
    const std::string file = shellQuoted((work / "show.mov").string());
    EXPECT_EQ(output("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,pix_fmt,width,height "
                     "-of csv=p=0 " + file),
              "hap,320,180,rgba");
    // The brightest channel of pixels a third covered against that of pixels nearly covered, over
    // the whole recording: 1 with the alpha straight, about 0.3 were it stored premultiplied.
    run("ffmpeg -hide_banner -loglevel error -i " + file + " -pix_fmt rgba " + shellQuoted((io / "f_%04d.png").string()));
    double faint = 0, solid = 0;
    int faintCount = 0, solidCount = 0;
    for (int n = 1;; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "f_%04d.png", n);
        if (!fs::exists(io / name))
            break;
        const testing_support::Picture frame = testing_support::readPicture(io / name);
        for (size_t i = 0; i < frame.pixels.size(); i += 4) {
            const int bright = std::max({frame.pixels[i], frame.pixels[i + 1], frame.pixels[i + 2]});
            const int alpha = frame.pixels[i + 3];
            if (alpha >= 40 && alpha <= 110)
                faint += bright, ++faintCount;
            else if (alpha >= 180)
                solid += bright, ++solidCount;
        }
    }
    ASSERT_GT(faintCount, 100);
    ASSERT_GT(solidCount, 100);
    EXPECT_NEAR((faint / faintCount) / (solid / solidCount), 1.0, 0.05);
}

// Where the REC lamp sits in a 320x180 show: the foot of the panel beside the picture.
bool lampShows(const Picture& shot, bool lit)
{
    for (int y = 150; y < 180; ++y)
        for (int x = 320; x < 400; ++x) {
            const Rgba c = shot.at(x, y);
            if (lit ? c.r > 200 && c.g < 60 && c.b < 60 : near(c, {110, 110, 110, 255}, 6))
                return true;
        }
    return false;
}

// The frames ffprobe reads in a video; empty when it reads none.
std::string videoFrames(const fs::path& video)
{
    return output("ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames -of csv=p=0 " +
                  shellQuoted(video.string()) + " 2>/dev/null");
}

class PlayRecording : public Play {
protected:
    // The file the recording is written into while play (pid) runs.
    fs::path working(pid_t pid) const { return work / ("show.recording-" + std::to_string(pid) + ".mp4"); }

    // Starts recording the fake's green into show.mp4 and waits until a second of it is in the
    // working file (a fragment with its first key frame).
    std::string startRecording(const std::vector<std::string>& env = {})
    {
        const std::string id =
            startShown({"--plugin", kFake, "--size", "320x180", "--set", "Level=1", "--record", "show.mp4"}, env);
        EXPECT_TRUE(eventually([&] { return std::atoi(videoFrames(working(pid_)).c_str()) >= 30; }))
            << "nothing recorded; stderr: " << readText(io / "stderr");
        return id;
    }

    // "recorded show.mp4: 64 frames at 30 fps (2.13 s), ..." read back; the frame count.
    int recordedFrames(const std::string& line, const std::string& name)
    {
        int frames = 0, rate = 0;
        double seconds = 0;
        EXPECT_EQ(std::sscanf(line.c_str(), ("recorded " + name + ": %d frames at %d fps (%lf s)").c_str(), &frames,
                              &rate, &seconds),
                  3)
            << line;
        EXPECT_NEAR(seconds, frames / 30.0, 0.01) << line;
        return frames;
    }
};

TEST_F(PlayRecording, ASignalOrTheDisplayLostEndsTheShowAndItsRecordingAsEscapeDoes)
{
    struct Case {
        const char* what;
        int signal;  // 0: the window killed by the X server (its connection cut)
    };
    const Case cases[] = {{"Ctrl+C", SIGINT}, {"SIGTERM", SIGTERM}, {"the terminal closed", SIGHUP},
                          {"the window killed by the X server", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string id = startRecording();
        ASSERT_FALSE(id.empty());
        if (c.signal == SIGINT) {
            // The lamp at the panel's foot, lit while the recording runs.
            Picture shot;
            EXPECT_TRUE(eventually([&] { return lampShows(shot = screenshot(660, 180), true); })) << "no REC lamp";
            EXPECT_FALSE(lampShows(shot, false));
        }
        if (c.signal)
            kill(pid_, c.signal);
        else
            run("xdotool windowkill " + id);
        EXPECT_EQ(exitCode(), 0);
        EXPECT_EQ(readText(io / "stderr"), "");
        const std::vector<std::string> said = lines(readText(io / "stdout"));
        ASSERT_EQ(said.size(), 1u) << readText(io / "stdout");
        const int frames = recordedFrames(said[0], "show.mp4");
        EXPECT_GE(frames, 30);
        // Whole and playable, every frame in it, nothing else left beside it.
        EXPECT_EQ(videoFrames(work / "show.mp4"), std::to_string(frames));
        EXPECT_EQ(listing(work), std::vector<std::string>{"show.mp4"});
        fs::remove(work / "show.mp4");
    }
}

TEST_F(PlayRecording, AKilledRecordingIsPlayableAndNamedAndNoRecordingIsReplaced)
{
    // Killed: no last words, the fragments written so far are the recording.
    startRecording();
    const pid_t killed = pid_;
    kill(pid_, SIGKILL);
    exitCode();
    const fs::path left = working(killed);
    EXPECT_TRUE(eventually([&] { return std::atoi(videoFrames(left).c_str()) >= 30; })) << "not playable";

    // The next play names it and leaves it; the name it would have had is free.
    const std::string next = startShown({"--plugin", kFake, "--size", "160x90", "--record", "show.mp4"});
    ASSERT_FALSE(next.empty());
    quit(next);
    EXPECT_EQ(readText(io / "stderr"), "veilrun-host: warning: a recording that was not finished is in " +
                                           left.string() + " (playable up to its last second)\n");
    recordedFrames(lines(readText(io / "stdout")).at(0), "show.mp4");

    // A third takes the next free name, and says so once.
    const std::string third = startShown({"--plugin", kFake, "--size", "160x90", "--record", "show.mp4"});
    ASSERT_FALSE(third.empty());
    quit(third);
    const std::vector<std::string> said = lines(readText(io / "stdout"));
    ASSERT_EQ(said.size(), 2u) << readText(io / "stdout");
    EXPECT_EQ(said[0], "show.mp4 is there already: recording to show-2.mp4");
    recordedFrames(said[1], "show-2.mp4");
    EXPECT_EQ(listing(work), (std::vector<std::string>{"show-2.mp4", "show.mp4", left.filename().string()}));
}

TEST_F(PlayRecording, ARecordingThatStopsSaysSoOnThePanelAndAtTheEnd)
{
    // An ffmpeg that takes 52 pictures of 320x180 and then stops reading.
    const fs::path stopping = io / "ffmpeg-that-stops";
    std::ofstream(stopping) << "#!/bin/sh\nhead -c " << 52 * 320 * 180 * 4 << " | ffmpeg \"$@\"\n";
    fs::permissions(stopping, fs::perms::owner_all);
    const std::string id =
        startShown({"--plugin", kFake, "--size", "320x180", "--set", "Level=1", "--record", "show.mp4"},
                   {"VEILRUN_FFMPEG=" + stopping.string()});
    ASSERT_FALSE(id.empty());
    EXPECT_TRUE(eventually([&] { return contains(readText(io / "stderr"), "stopped"); }));
    const std::string warning = readText(io / "stderr");
    EXPECT_EQ(warning.rfind("veilrun-host: warning: the recording \"show.mp4\" stopped at ", 0), 0u) << warning;
    EXPECT_NE(warning.find(": ffmpeg ended; the show goes on unrecorded\n"), std::string::npos) << warning;
    Picture shot;
    EXPECT_TRUE(eventually([&] { return lampShows(shot = screenshot(660, 180), false); })) << "the lamp is not grey";
    EXPECT_FALSE(lampShows(shot, true)) << "the lamp is still lit";
    quit(id);
    const std::vector<std::string> said = lines(readText(io / "stdout"));
    ASSERT_EQ(said.size(), 1u) << readText(io / "stdout");
    const int frames = recordedFrames(said[0], "show.mp4");
    EXPECT_NE(said[0].find(", then it stopped: ffmpeg ended"), std::string::npos) << said[0];
    EXPECT_NEAR(frames, 52, 1);
    EXPECT_EQ(videoFrames(work / "show.mp4"), std::to_string(frames));
    EXPECT_EQ(listing(work), std::vector<std::string>{"show.mp4"});
}

TEST_F(Play, AClipThatBreaksMidShowIsToldAndTheShowGoesOn)
{
    const fs::path clip = io / "short.mp4";
    run("ffmpeg -hide_banner -loglevel error -f lavfi -i color=red:s=64x36:r=10:d=0.5 -c:v libx264 " +
        shellQuoted(clip.string()));
    const std::string id = startShown({"--input", clip.string(), "--size", "160x90"});
    ASSERT_FALSE(id.empty());
    EXPECT_TRUE(eventually([&] { return near(screenshot(160, 90).at(10, 10), {255, 0, 0, 255}, 24); }));
    fs::remove(clip);
    EXPECT_TRUE(eventually([&] { return !readText(io / "stderr").empty(); }));
    EXPECT_TRUE(near(screenshot(160, 90).at(10, 10), {255, 0, 0, 255}, 24)) << "the last frame is not shown";
    quit(id);
    const std::vector<std::string> err = lines(readText(io / "stderr"));
    ASSERT_EQ(err.size(), 1u) << readText(io / "stderr");
    EXPECT_EQ(err[0].rfind("veilrun-host: warning: cannot decode clip", 0), 0u) << err[0];
    EXPECT_NE(err[0].find("the show goes on with its last frame"), std::string::npos) << err[0];
}

TEST_F(Play, ErrorsSayWhatIsMissingAndLeaveNothingBehind)
{
    struct Case {
        const char* what;
        std::vector<std::string> env;
        std::string message;
    };
    const Case cases[] = {
        {"no display", {"-u", "DISPLAY"},
         "no display for the window: X11: The DISPLAY environment variable is missing"},
        {"no such display", {"DISPLAY=:999"}, "no display for the window"},
        // Mesa told to offer no more than OpenGL 3.3.
        {"no 4.1 context", {"MESA_GL_VERSION_OVERRIDE=3.3"}, "no OpenGL 4.1 core context for the window"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start({"--plugin", kFake}, c.env);
        EXPECT_EQ(exitCode(), 1);
        const std::vector<std::string> err = lines(readText(io / "stderr"));
        ASSERT_EQ(err.size(), 1u) << readText(io / "stderr");
        EXPECT_EQ(err[0].rfind("veilrun-host: " + c.message, 0), 0u) << err[0];
        EXPECT_TRUE(fs::is_empty(work));
    }
}

}  // namespace
