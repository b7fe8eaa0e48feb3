// veilrun-host play on an X display of its own (run under with-x-display.sh): the window is found,
// looked at through screenshots of the screen and driven with key presses, as a user drives it.
// xdotool finds the window and types; ffmpeg's X11 grabber takes the screenshots.
#include <gtest/gtest.h>

#include "support/HostRun.h"
#include "veilrun/OptionTable.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

using namespace testing_support;
using Clock = std::chrono::steady_clock;

const std::string kHost = VEILRUN_HOST_PATH;
const std::string kEffect = VEILRUN_EFFECT_PATH;
const std::string kSource = VEILRUN_SOURCE_PATH;
const std::string kFake = VEILRUN_FAKE_PLUGIN_PATH;
// Software GL on a shared machine: the first frame waits for the effect's shaders to compile.
constexpr double kPatience = 120;

// A shell command's standard output, trailing white space removed.
std::string output(const std::string& command)
{
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (size_t got = fread(buffer, 1, sizeof buffer, pipe))
            text.append(buffer, got);
        pclose(pipe);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

void run(const std::string& command) { EXPECT_EQ(std::system(command.c_str()), 0) << command; }

// Asks until the answer is yes or the patience runs out.
bool eventually(const std::function<bool()>& yes, double seconds = kPatience)
{
    const Clock::time_point end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (;;) {
        if (yes())
            return true;
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

bool near(const Rgba& got, const Rgba& want, int tolerance = 3)
{
    return std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
           std::abs(got.b - want.b) <= tolerance;
}

// The UP colour over the grey input: mostly red and blue, little green.
bool upColoured(const Rgba& c) { return c.r > c.g + 80 && c.b > c.g + 20; }

class Play : public HostRunTest {
protected:
    Play() : HostRunTest("veilrun-host-play-tests") {}

    ~Play() override
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // Starts veilrun-host play in the work directory, its output in io/stdout and io/stderr.
    void start(const std::vector<std::string>& args, const std::vector<std::string>& env = {})
    {
        std::string line = "cd " + shellQuoted(work.string()) + " && exec env -u VEILRUN_FAKE_MODE";
        for (const std::string& assignment : env)
            line += " " + shellQuoted(assignment);
        line += " " + shellQuoted(kHost) + " play";
        for (const std::string& arg : args)
            line += " " + shellQuoted(arg);
        line += " >" + shellQuoted((io / "stdout").string()) + " 2>" + shellQuoted((io / "stderr").string());
        const char* argv[] = {"sh", "-c", line.c_str(), nullptr};
        ASSERT_EQ(posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    }

    // The exit code once play has ended; -1 when it has not within the patience.
    int exitCode(double seconds = 60)
    {
        int status = 0;
        const bool ended = eventually([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, seconds);
        if (!ended)
            return -1;
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The play window, mapped; its id for xdotool.
    std::string window()
    {
        const std::string id =
            output("timeout 60 xdotool search --sync --onlyvisible --name 'veilrun-host play' | head -n1");
        EXPECT_FALSE(id.empty()) << "no play window";
        return id;
    }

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

    // The screen's top-left width x height pixels, where the window sits (no window manager).
    Picture screenshot(int width, int height)
    {
        const fs::path shot = io / "shot.png";
        run("ffmpeg -hide_banner -loglevel error -y -f x11grab -video_size " + std::to_string(width) + "x" +
            std::to_string(height) + " -i \"$DISPLAY+0,0\" -frames:v 1 " + shellQuoted(shot.string()));
        return readPicture(shot);
    }

    void key(const std::string& window, const std::string& name)
    {
        run("xdotool windowfocus --sync " + window + " key " + name);
    }

    pid_t pid_ = 0;
};

Rgba grey(int, int) { return {128, 128, 128, 255}; }

TEST_F(Play, ShowsThePanelAndAnswersKeysUntilEscape)
{
    const fs::path input = writeInput("grey.png", 64, 36, grey);
    // The slowest UP pass (4 s) with the longest trail keeps the bottom rows covered for a while.
    start({"--input", input.string(), "--size", "480x270", "--set", "UP Speed=0", "--set", "Trail=1", "--set",
           "Spread Amount=0", "--print-panel"});
    const std::string id = window();
    ASSERT_FALSE(id.empty());

    // The panel: one row per control, every parameter exactly once, in host order and groups.
    const std::vector<std::string> rows = panelRows(39);
    ASSERT_EQ(rows.size(), 39u) << readText(io / "stdout");
    std::vector<int> seen(57, 0);
    for (const std::string& row : rows) {
        // "33-36\tcolour\t..." covers four parameters, "8\tcombo\t..." one.
        const size_t dash = row.find('-');
        const int first = std::stoi(row), last = dash < row.find('\t') ? std::stoi(row.substr(dash + 1)) : first;
        for (int i = first; i <= last && i < 57; ++i)
            ++seen[size_t(i)];
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 57) << "each of the 57 parameters on one control";
    const std::string expected[] = {
        "0\tbutton\tUP\t\tkey 1",          "7\tbutton\tSTOP\t\tkey 8",
        "8\tcombo\tSpread Type\tSpread\t" + std::to_string(veilrun::kSpreadTypeCount) + " elements",
        "12\tinteger\tRipple Echoes\tSpread\t0.000000",
        "14\tslider\tUP Speed\tSpeed\t0.000000",
        "19\tcombo\tShape Type\tShape Wipe\t" + std::to_string(veilrun::kShapeCount) + " elements",
        "29\tcheckbox\tDot Screen\tLook\t0.000000",   "33-36\tcolour\tMain Color\tColors\t0.000000",
        "53-56\tcolour\tSHAPE Color\tColors\t0.166667",
    };
    for (const std::string& row : expected)
        EXPECT_NE(std::find(rows.begin(), rows.end(), row), rows.end()) << "no row " << row;

    // The input over the whole window, the panel on its right.
    Picture shot = screenshot(480, 270);
    EXPECT_TRUE(near(shot.at(10, 10), {128, 128, 128, 255}));
    EXPECT_FALSE(near(shot.at(400, 60), {128, 128, 128, 255})) << "no panel";

    key(id, "F1");
    EXPECT_TRUE(eventually([&] { return near(screenshot(480, 270).at(400, 60), {128, 128, 128, 255}); }))
        << "F1 did not hide the panel";

    // Key 1 is the first button, UP: a band rising from the bottom edge in the UP colour. A
    // screenshot can take longer than the pass on a busy machine, so the key is pressed again
    // until one shows it.
    EXPECT_TRUE(eventually([&] {
        key(id, "1");
        shot = screenshot(480, 270);
        return upColoured(shot.at(5, 269)) && upColoured(shot.at(240, 269)) && upColoured(shot.at(474, 269));
    }, 30)) << "no UP band at the bottom";
    EXPECT_TRUE(near(shot.at(240, 0), {128, 128, 128, 255})) << "the band is already at the top";

    // F: the whole screen, and back.
    auto sized = [&](const char* size) {
        return eventually([&] { return output("xdotool getwindowgeometry " + id).find(size) != std::string::npos; }, 30);
    };
    key(id, "f");
    EXPECT_TRUE(sized("1024x768"));
    key(id, "f");
    EXPECT_TRUE(sized("480x270"));

    key(id, "Escape");
    EXPECT_EQ(exitCode(), 0);
    EXPECT_EQ(readText(io / "stderr"), "");  // the effect hands the context back as it got it
    EXPECT_TRUE(fs::is_empty(work)) << "play leaves nothing in its directory";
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
        {"the source", kSource, 39, {}, ""},
        {"a plug-in that leaves a texture bound", kFake, 2, {"VEILRUN_FAKE_MODE=dirty"},
         "veilrun-host: warning: Fake Plug-in handed the GL context back changed after process: texture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start({"--plugin", c.plugin, "--size", "480x270", "--print-panel"}, c.env);
        const std::string id = window();
        ASSERT_FALSE(id.empty());
        EXPECT_EQ(panelRows(c.rows).size(), c.rows);
        key(id, "Escape");
        EXPECT_EQ(exitCode(), 0);
        const std::string err = readText(io / "stderr");
        if (c.warning.empty())
            EXPECT_EQ(err, "");
        else
            EXPECT_EQ(err.rfind(c.warning, 0), 0u) << err;
        EXPECT_EQ(lines(err).size(), c.warning.empty() ? 0u : 1u) << err;
    }
}

TEST_F(Play, ResizingTheWindowResizesThePlugin)
{
    // The fake draws green within the viewport it was last given, the rest stays black.
    start({"--plugin", kFake, "--size", "320x180", "--set", "Level=1"});
    const std::string id = window();
    ASSERT_FALSE(id.empty());
    key(id, "F1");
    EXPECT_TRUE(eventually([&] { return near(screenshot(320, 180).at(300, 10), {0, 255, 0, 255}); }));
    run("xdotool windowsize " + id + " 640 360");
    EXPECT_TRUE(eventually([&] {
        const Picture shot = screenshot(640, 360);
        return near(shot.at(630, 5), {0, 255, 0, 255}) && near(shot.at(630, 355), {0, 255, 0, 255});
    })) << "the plug-in still draws at its first size";
    key(id, "Escape");
    EXPECT_EQ(exitCode(), 0);
    EXPECT_EQ(readText(io / "stderr"), "");
}

TEST_F(Play, LoopsAClipAtItsOwnRate)
{
    // Two seconds of red, then two of blue, at 10 fps: play shows red, blue and red again.
    const std::string clip = (io / "red-blue.mp4").string();
    run("ffmpeg -hide_banner -loglevel error -f lavfi -i color=red:s=64x36:r=10:d=2 -f lavfi -i "
        "color=blue:s=64x36:r=10:d=2 -filter_complex concat=n=2 -c:v libx264 -pix_fmt yuv444p " + shellQuoted(clip));
    start({"--input", clip, "--size", "480x270"});
    const std::string id = window();
    ASSERT_FALSE(id.empty());
    auto shows = [&](Rgba colour) {
        return eventually([&] { return near(screenshot(480, 270).at(10, 10), colour, 24); }, 30);
    };
    EXPECT_TRUE(shows({255, 0, 0, 255}));
    EXPECT_TRUE(shows({0, 0, 255, 255}));
    EXPECT_TRUE(shows({255, 0, 0, 255})) << "the clip did not start again";
    // Every run has the next one's decoder started ahead, not only the first: a loop never waits.
    EXPECT_TRUE(eventually([&] { return output("pgrep -c -x -P " + std::to_string(pid_) + " ffmpeg") == "2"; }, 3))
        << "the second run plays without the third started ahead";
    key(id, "Escape");
    EXPECT_EQ(exitCode(), 0);
    EXPECT_EQ(readText(io / "stderr"), "");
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
