// What the play tests share: a shell command's output, a command that must succeed, a bounded wait
// for something the host shows, colours compared within a tolerance, and the fixture that starts
// play, finds its window, drives it and ends it.
#pragma once

#include "support/Eventually.h"
#include "support/HostRun.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace play_harness {

using testing_support::Rgba;

// A shell command's standard output, trailing white space removed.
inline std::string output(const std::string& command)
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

inline void run(const std::string& command) { EXPECT_EQ(std::system(command.c_str()), 0) << command; }

using testing_support::eventually;

// Software GL on a shared machine: the first frame waits for the effect's shaders to compile.
constexpr double kPatience = 120;

inline bool near(const Rgba& got, const Rgba& want, int tolerance = 3)
{
    return std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
           std::abs(got.b - want.b) <= tolerance;
}

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A test that runs veilrun-host play (VEILRUN_HOST_PATH) in its work directory: started with its
// arguments, its exit code awaited, its window found, killed if still running when the test ends.
class PlayHostTest : public testing_support::HostRunTest {
protected:
    explicit PlayHostTest(std::string suiteDirectory) : HostRunTest(std::move(suiteDirectory)) {}

    ~PlayHostTest() override
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // Starts play, its output in io/stdout and io/stderr; env: NAME=VALUE assignments for it.
    void start(const std::vector<std::string>& args, const std::vector<std::string>& env = {})
    {
        using testing_support::shellQuoted;
        std::string line = "cd " + shellQuoted(work.string()) + " && exec env -u VEILRUN_FAKE_MODE";
        for (const std::string& assignment : env)
            line += " " + shellQuoted(assignment);
        line += " " + shellQuoted(VEILRUN_HOST_PATH) + " play";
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
        EXPECT_FALSE(id.empty()) << "no play window; stderr: " << testing_support::readText(io / "stderr");
        return id;
    }

    // The screen's top-left width x height pixels, where the window sits (no window manager). A
    // grab that fails, as x11grab now and then does on a loaded machine, is taken again.
    testing_support::Picture screenshot(int width, int height)
    {
        const std::filesystem::path shot = io / "shot.png";
        const std::string grab = "ffmpeg -hide_banner -loglevel error -y -f x11grab -video_size " +
                                 std::to_string(width) + "x" + std::to_string(height) + " -i \"$DISPLAY+0,0\" -frames:v 1 " +
                                 testing_support::shellQuoted(shot.string());
        for (int attempt = 0; attempt < 5; ++attempt) {
            std::error_code ignored;
            std::filesystem::remove(shot, ignored);
            if (std::system(grab.c_str()) == 0 && std::filesystem::exists(shot))
                return testing_support::readPicture(shot);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        ADD_FAILURE() << "cannot grab the screen: " << grab;
        return {};
    }

    // `count` pictures of the same corner, `rate` a second, from one grab: a check of something
    // that changes with a period up to count / rate seconds sees the whole of it at each look,
    // however long starting a grab takes.
    std::vector<testing_support::Picture> screenshots(int width, int height, int count, int rate)
    {
        const std::string grab = "ffmpeg -hide_banner -loglevel error -y -f x11grab -framerate " + std::to_string(rate) +
                                 " -video_size " + std::to_string(width) + "x" + std::to_string(height) +
                                 " -i \"$DISPLAY+0,0\" -frames:v " + std::to_string(count) + " " +
                                 testing_support::shellQuoted((io / "shots%02d.png").string());
        if (std::system(grab.c_str()) != 0) {
            ADD_FAILURE() << "cannot grab the screen: " << grab;
            return {};
        }
        return takePictures("shots%02d.png", count);
    }

    // The grab's pictures 1..count named by `pattern` in io, read and removed (those it made).
    std::vector<testing_support::Picture> takePictures(const char* pattern, int count)
    {
        std::vector<testing_support::Picture> pictures;
        for (int i = 1; i <= count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, pattern, i);
            if (std::filesystem::exists(io / name)) {
                pictures.push_back(testing_support::readPicture(io / name));
                std::error_code ignored;
                std::filesystem::remove(io / name, ignored);
            }
        }
        return pictures;
    }

    // `count` pictures of the same corner, `rate` a second, with `during` done once the grab is
    // under way (its first picture taken): what a key starts is seen from its start, however long
    // a grab takes to begin on a busy machine.
    std::vector<testing_support::Picture> screenshotsAround(int width, int height, int count, int rate,
                                                            const std::function<void()>& during)
    {
        const std::string grab = "exec ffmpeg -hide_banner -loglevel error -y -f x11grab -framerate " +
                                 std::to_string(rate) + " -video_size " + std::to_string(width) + "x" +
                                 std::to_string(height) + " -i \"$DISPLAY+0,0\" -frames:v " + std::to_string(count) +
                                 " " + testing_support::shellQuoted((io / "around%02d.png").string());
        const char* argv[] = {"sh", "-c", grab.c_str(), nullptr};
        pid_t grabber = 0;
        if (posix_spawn(&grabber, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            ADD_FAILURE() << "cannot start " << grab;
            return {};
        }
        int status = 0;
        const bool running = eventually([&] {
            return std::filesystem::exists(io / "around01.png") || waitpid(grabber, &status, WNOHANG) == grabber;
        });
        if (running && std::filesystem::exists(io / "around01.png"))
            during();
        waitpid(grabber, &status, 0);
        return takePictures("around%02d.png", count);
    }

    void key(const std::string& window, const std::string& name)
    {
        run("xdotool windowfocus --sync " + window + " key " + name);
    }

    // Starts play as start() does and waits for its window: its id, or empty (the test failed).
    std::string startShown(const std::vector<std::string>& args, const std::vector<std::string>& env = {})
    {
        start(args, env);
        return window();
    }

    // Esc on the window with nothing in progress: play ends with exit code 0.
    void quit(const std::string& window)
    {
        key(window, "Escape");
        EXPECT_EQ(exitCode(), 0) << testing_support::readText(io / "stderr");
    }

    // Whether play said this on standard output, waiting for it.
    bool says(const std::string& text, double seconds = kPatience)
    {
        return eventually([&] { return contains(testing_support::readText(io / "stdout"), text); }, seconds);
    }

    pid_t pid_ = 0;  // play's shell, 0 when none runs
};

// A play test that follows what play says it follows: its standard output, a line awaited for a
// minute, the last tempo it named for a source.
class PlayFollowTest : public PlayHostTest {
protected:
    using PlayHostTest::PlayHostTest;

    std::string out() { return testing_support::readText(io / "stdout"); }
    bool says(const std::string& text, double seconds = 60)
    {
        return eventually([&] { return contains(out(), text); }, seconds);
    }
    // The last tempo play said it follows from `source`; 0 when none.
    double lastTempoFrom(const std::string& source)
    {
        const std::string text = out();
        const std::regex line("tempo ([0-9.]+) BPM from " + source + "\n");
        double bpm = 0;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
            bpm = std::stod((*it)[1]);
        return bpm;
    }
};

}  // namespace play_harness
