// veilrun-host play driven from outside its window, on an X display of its own (run under
// with-x-display.sh): OSC on loopback sent with liblo's own oscsend, MIDI through a JACK dummy
// server that the test starts and stops (a virtual RtMidi port stands in for a controller), and
// presets that play saves and render reads. What play did is seen on the screen and in the preset
// it saves.
#include <gtest/gtest.h>

#include "PlayHarness.h"
#include "support/HostRun.h"
#include "support/JackDummyServer.h"

#include <RtMidi.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace testing_support;
using namespace play_harness;

const std::string kHost = VEILRUN_HOST_PATH;
const std::string kFake = VEILRUN_FAKE_PLUGIN_PATH;
// A UDP socket bound to a free loopback port, held until closed: a port in use, or (closed at
// once) a port for play.
struct UdpPort {
    UdpPort()
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        socklen_t size = sizeof address;
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            ADD_FAILURE() << "no UDP port";
        port = ntohs(address.sin_port);
    }
    ~UdpPort() { close(); }
    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    int fd = -1;
    int port = 0;
};

// The MIDI system of these tests. A client that misses its cycles for a while on a loaded machine
// is not dropped: the server waits up to 30 s for it (its default, half a second, drops a
// controller mid-test).
class JackServer : public testing_support::JackDummyServer {
public:
    JackServer() : JackDummyServer("veilrun-test", {"--no-realtime", "-t", "30000"}, 256) {}
};

class PlayControl : public PlayHostTest {
protected:
    PlayControl() : PlayHostTest("veilrun-host-play-control-tests") {}

    // S pressed until the preset play saves holds the line (what play was sent may still be on
    // its way).
    bool savesLine(const std::string& window, const fs::path& preset, const std::string& line,
                   const std::function<void()>& before = {})
    {
        return eventually([&] {
            if (before)
                before();
            key(window, "s");
            return eventually([&] { return fs::exists(preset); }, 10) &&
                   contains("\n" + readText(preset), "\n" + line + "\n");
        });
    }
};

// How often text occurs in a file.
int count(const fs::path& file, const std::string& text)
{
    const std::string all = readText(file);
    int n = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
        ++n;
    return n;
}

// The fake plug-in's count of GO presses (VEILRUN_FAKE_MODE=presses): 16 of blue for each.
constexpr Rgba pressed(int presses) { return {0, 0, uint8_t(presses * 16), 255}; }

// A pad on channel 1: note on (velocity 100) or off.
void pad(RtMidiOut& controller, int note, bool down)
{
    std::vector<unsigned char> message{static_cast<unsigned char>(down ? 0x90 : 0x80), static_cast<unsigned char>(note),
                                       static_cast<unsigned char>(down ? 100 : 0)};
    controller.sendMessage(&message);
}

void oscsend(int port, const std::string& arguments)
{
    run("oscsend localhost " + std::to_string(port) + " " + arguments);
}

TEST_F(PlayControl, OscSetsAndSavesAndEachMistakeIsOneLine)
{
    UdpPort free;
    free.close();
    const fs::path preset = io / "look.preset";
    const std::string id = startShown(
        {"--plugin", kFake, "--size", "320x180", "--osc", std::to_string(free.port), "--preset", preset.string()});
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(says("OSC on UDP port " + std::to_string(free.port))) << readText(io / "stderr");
    key(id, "F1");

    // Mistakes first, each sent twice; the good value after them shows that all have arrived.
    for (int twice = 0; twice < 2; ++twice) {
        oscsend(free.port, "/veilrun/Nope f 1");
        oscsend(free.port, "/veilrun/Level s abc");
        oscsend(free.port, "/veilrun/Level f 2");
        oscsend(free.port, "/veilrun/GO s now");
    }
    oscsend(free.port, "/veilrun/level f 0.25");
    // The fake draws green times Level.
    EXPECT_TRUE(eventually([&] { return near(screenshot(320, 180).at(300, 10), {0, 64, 0, 255}); }))
        << "Level did not reach the plug-in";
    EXPECT_TRUE(savesLine(id, preset, "Level=0.25"));
    EXPECT_TRUE(says("preset saved to " + preset.string()));

    quit(id);
    const std::vector<std::string> expected = {
        "veilrun-host: warning: OSC /veilrun/Nope: no such address (each parameter is at /veilrun/<its name, "
        "spaces as _>)",
        "veilrun-host: warning: OSC /veilrun/Level: \"abc\" is not a number",
        "veilrun-host: warning: OSC /veilrun/Level: 2 is outside the range of \"Level\" (0 to 1)",
        "veilrun-host: warning: OSC /veilrun/GO: \"GO\" is a button: send 1 to press it",
    };
    EXPECT_EQ(lines(readText(io / "stderr")), expected);
}

TEST_F(PlayControl, APortInUseNoMidiSystemOrABadPresetLineIsOneLineAndPlayGoesOn)
{
    UdpPort taken;
    const fs::path preset = io / "bad.preset";
    {
        std::FILE* f = std::fopen(preset.c_str(), "w");
        std::fputs("Nope=1\nLevel=0.5\nmidi cc 1 7=GO\nmidi cc 99 7=Level\n", f);
        std::fclose(f);
    }
    const std::string id = startShown({"--plugin", kFake, "--size", "320x180", "--osc", std::to_string(taken.port),
                                       "--midi", "anything", "--preset", preset.string()},
                                      {"JACK_DEFAULT_SERVER=veilrun-no-such-server", "JACK_NO_START_SERVER=1"});
    ASSERT_FALSE(id.empty());
    key(id, "F1");
    EXPECT_TRUE(eventually([&] { return near(screenshot(320, 180).at(300, 10), {0, 128, 0, 255}); }))
        << "the preset's good line was not applied";
    quit(id);
    const std::vector<std::string> err = lines(readText(io / "stderr"));
    ASSERT_EQ(err.size(), 4u) << readText(io / "stderr");
    const std::string warning = "veilrun-host: warning: ", inPreset = warning + "preset \"" + preset.string() + "\" ";
    const std::string starts[] = {
        warning + "OSC: cannot listen on UDP port " + std::to_string(taken.port) + ": ",
        // Where there is an ALSA sequencer, it is the MIDI system and has no such port.
        warning + "MIDI: no ",
        inPreset + "line 1: unknown parameter \"Nope\"",
        inPreset + "line 4: \"midi cc 99 7\" is not a mapping",
    };
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(err[i].rfind(starts[i], 0), 0u) << err[i];
    EXPECT_TRUE(contains(err[0], "; playing without OSC")) << err[0];
}

TEST_F(PlayControl, MidiThroughJackMovesWhatThePresetBinds)
{
    JackServer jack;
    ASSERT_TRUE(jack.started()) << "jackd with the dummy driver did not start";
    RtMidiOut controller(RtMidi::UNIX_JACK, "veilrun-test");
    controller.openVirtualPort("controller");

    const fs::path preset = io / "midi.preset";
    {
        std::FILE* f = std::fopen(preset.c_str(), "w");
        std::fputs("midi cc 1 7=Level\n", f);
        std::fclose(f);
    }
    const std::string id =
        startShown({"--plugin", kFake, "--size", "320x180", "--midi", "veilrun-test", "--preset", preset.string()});
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(says("MIDI from JACK port \"veilrun-test:controller\"")) << readText(io / "stderr");
    key(id, "F1");

    // A fader at 64 of 127 on CC 7: Level 64/127, green 129 of 255.
    auto fader = [&](unsigned char value) {
        std::vector<unsigned char> message{0xB0, 7, value};
        controller.sendMessage(&message);
    };
    EXPECT_TRUE(eventually([&] {
        fader(64);
        return near(screenshot(320, 180).at(300, 10), {0, 129, 0, 255});
    })) << "the control change did not reach the plug-in";
    char line[64];
    std::snprintf(line, sizeof line, "Level=%.9g", double(float(64 / 127.0)));
    EXPECT_TRUE(savesLine(id, preset, line));
    EXPECT_TRUE(contains(readText(preset), "\nmidi cc 1 7=Level\n")) << "the binding is saved with the values";

    quit(id);
    EXPECT_EQ(readText(io / "stderr"), "");
}

TEST_F(PlayControl, APresetPlaySavedRendersAsItsSetsDo)
{
    const std::vector<std::string> sets = {"Spread Type=Ripple", "Ripple Echoes=3", "Dot Screen=on",
                                           "Main Color=#00ff80", "Mirror Mode=L/R",   "Color Mode=All",
                                           "Shape Spin=-1.25",   "UP Speed=0",        "Dot Scale=0.8"};
    const fs::path preset = io / "look.preset";
    std::vector<std::string> args = {"--size", "320x180", "--preset", preset.string()};
    for (const std::string& set : sets) {
        args.push_back("--set");
        args.push_back(set);
    }
    const std::string id = startShown(args);
    ASSERT_FALSE(id.empty());
    EXPECT_TRUE(savesLine(id, preset, "Spread Type=Ripple"));
    quit(id);
    EXPECT_EQ(readText(io / "stderr"), "");
    const std::string saved = readText(preset);
    for (const char* line : {"Dot Screen=on", "Mirror Mode=L/R", "Ripple Echoes=3", "Shape Spin=-1.25"})
        EXPECT_TRUE(contains(saved, std::string("\n") + line + "\n")) << line << " not in\n" << saved;

    // The first frame of an UP wipe, from the preset, from the same --set's, and from the defaults.
    auto render = [&](const std::string& out, std::vector<std::string> extra) {
        std::vector<std::string> a = {"render", "--size",   "160x90", "--duration", "0.03",
                                      "--press", "UP@0", "--out",  out};
        a.insert(a.end(), extra.begin(), extra.end());
        const Result r = runHost(kHost, a);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        return readPicture(work / out / frameName(0));
    };
    std::vector<std::string> setArgs;
    for (const std::string& set : sets) {
        setArgs.push_back("--set");
        setArgs.push_back(set);
    }
    const Picture fromPreset = render("preset", {"--preset", preset.string()});
    const Picture fromSets = render("sets", setArgs);
    const Picture fromDefaults = render("defaults", {});
    ASSERT_EQ(fromPreset.pixels.size(), fromSets.pixels.size());
    EXPECT_TRUE(fromPreset.pixels == fromSets.pixels) << "the preset draws another frame than its --set's";
    EXPECT_FALSE(fromPreset.pixels == fromDefaults.pixels) << "the values make no difference to this frame";
}

// The fake's panel beside a 320 wide show (the panel from x 320): the learn line, and the GO
// button near its right end with its right-click menu ("MIDI learn" the menu's first item, under
// the control's name, over the Level slider's label).
constexpr const char* kGoButton = "490 127";
constexpr const char* kMidiLearnItem = "520 153";
constexpr const char* kLearnCancel = "350 105";

TEST_F(PlayControl, APadLearnsAButtonPressesItOnceAHitAndEscNeverLosesIt)
{
    JackServer jack;
    ASSERT_TRUE(jack.started()) << "jackd with the dummy driver did not start";
    RtMidiOut controller(RtMidi::UNIX_JACK, "veilrun-test");
    controller.openVirtualPort("controller");
    const fs::path preset = io / "pads.preset";
    // A show tall enough for the right-click menu to open below the pointer.
    const std::string id =
        startShown({"--plugin", kFake, "--size", "320x400", "--midi", "veilrun-test", "--preset", preset.string()},
                   {"VEILRUN_FAKE_MODE=presses"});
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(says("MIDI from JACK port \"veilrun-test:controller\"")) << readText(io / "stderr");
    // Where the menu opens, below GO, as it is without it (the pointer elsewhere).
    run("xdotool mousemove --sync 100 300");
    const Picture beside = screenshot(660, 400);
    // Whether GO's menu shows: the place below GO changed from the picture without it.
    auto menuShows = [&] {
        const Picture now = screenshot(660, 400);
        int changed = 0;
        for (int y = 140; y < 185; ++y)
            for (int x = 500; x < 650; ++x)
                changed += !near(now.at(x, y), beside.at(x, y), 30);
        return changed > 200;
    };
    // Right-click on GO until its menu shows (the menu opens on a frame), then one click on "MIDI
    // learn" in it, and play says it learns. A click on the item is never repeated: one that came
    // late would start a second learn, which would take the next pad hit for its own.
    int learns = 0;
    auto learn = [&] {
        const bool menuOpen = eventually([&] {
            run("xdotool mousemove --sync " + std::string(kGoButton) + " click 3");
            return eventually(menuShows, 10);
        }, 60);
        if (!menuOpen)
            return false;
        run("xdotool mousemove --sync " + std::string(kMidiLearnItem) + " click 1");
        const bool learning = eventually([&] { return count(io / "stdout", "MIDI learn for GO") > learns; });
        learns = count(io / "stdout", "MIDI learn for GO");
        return learning;
    };
    // Esc on an open menu closes it, and play goes on.
    run("xdotool mousemove --sync " + std::string(kGoButton) + " click 3");
    EXPECT_TRUE(eventually(menuShows, 30)) << "no menu";
    key(id, "Escape");
    EXPECT_EQ(exitCode(2), -1) << "Esc on an open menu quit";
    run("xdotool mousemove --sync 100 300");  // no hint over GO either
    EXPECT_TRUE(eventually([&] { return !menuShows(); }, 30)) << "the menu stayed open";
    // A learn cancelled by Esc, and one by the learn line's cancel button: play goes on, and the
    // pads hit meanwhile are learned by nothing.
    for (const std::string how : {"Esc", "the cancel button"}) {
        SCOPED_TRACE(how);
        ASSERT_TRUE(learn()) << readText(io / "stdout");
        if (how == "Esc")
            key(id, "Escape");
        else
            run("xdotool mousemove --sync " + std::string(kLearnCancel) + " click 1");
        EXPECT_EQ(exitCode(2), -1) << "Esc quit during a MIDI learn";
        pad(controller, 40, true);
        pad(controller, 40, false);
    }
    EXPECT_FALSE(contains(readText(io / "stdout"), "learned")) << readText(io / "stdout");

    // Learned from the panel: the hit that taught it presses nothing; then each hit presses once,
    // however long the pad is held (a second note on while held is no second press).
    ASSERT_TRUE(learn()) << readText(io / "stdout");
    pad(controller, 36, true);
    pad(controller, 36, false);
    ASSERT_TRUE(says("learned note 36 on channel 1 -> GO"));
    for (int press = 1; press <= 2; ++press) {
        pad(controller, 36, true);
        pad(controller, 36, true);
        pad(controller, 36, false);
        EXPECT_TRUE(eventually([&] { return near(screenshot(320, 180).at(300, 10), pressed(press)); }, 60))
            << "press " << press << ": " << int(screenshot(320, 180).at(300, 10).b) / 16 << " presses seen";
    }
    // Esc with nothing in progress quits, and the learned pad is saved to the preset, said once.
    quit(id);
    EXPECT_TRUE(contains(readText(preset), "\nmidi note 1 36=GO\n")) << readText(preset);
    EXPECT_EQ(count(io / "stdout", "preset saved to " + preset.string()), 1) << readText(io / "stdout");
    EXPECT_EQ(readText(io / "stderr"), "");
}

TEST_F(PlayControl, WhatChangedIsKeptBesideAPresetThatCannotBeWritten)
{
    UdpPort free;
    free.close();
    std::ofstream(io / "not-a-folder") << "a file";
    const fs::path preset = io / "not-a-folder" / "look.preset";
    const std::string id = startShown(
        {"--plugin", kFake, "--size", "320x180", "--osc", std::to_string(free.port), "--preset", preset.string()});
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(says("OSC on UDP port"));
    EXPECT_TRUE(eventually([&] {
        oscsend(free.port, "/veilrun/Level f 0.25");
        return near(screenshot(320, 180).at(300, 10), {0, 64, 0, 255});
    }, 60));
    quit(id);
    const fs::path kept = work / "look.preset.unsaved";
    const std::vector<std::string> expected = {
        "veilrun-host: warning: cannot write the preset \"" + preset.string() + "\": Not a directory",
        "veilrun-host: warning: what changed since the last save is kept in " + kept.string() +
            " (give it as --preset)",
    };
    EXPECT_EQ(lines(readText(io / "stderr")), expected);
    EXPECT_TRUE(contains(readText(kept), "\nLevel=0.25\n")) << readText(kept);
}

// A file that is not a preset is never written over: given as --preset, a picture or random bytes
// are refused in one line; found where play saves without --preset, it is left as it is and what
// changed goes beside it.
TEST_F(PlayControl, AFileThatIsNotAPresetIsLeftAsItIs)
{
    const std::string picture = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + "\x01\x02\xff\xfe binary";
    for (const std::string& bytes : {picture, std::string("\x07\x1b[2J\xc3\x28 Level=1\n")}) {
        std::ofstream(io / "photo.png", std::ios::binary | std::ios::trunc) << bytes;
        start({"--plugin", kFake, "--size", "320x180", "--preset", (io / "photo.png").string()});
        EXPECT_EQ(exitCode(), 1);
        const std::vector<std::string> said = lines(readText(io / "stderr"));
        ASSERT_EQ(said.size(), 1u) << readText(io / "stderr");
        EXPECT_TRUE(contains(said[0], "photo.png\" is not a preset: it is not text")) << said[0];
        EXPECT_EQ(readText(io / "photo.png"), bytes);
    }

    UdpPort free;
    free.close();
    const fs::path preset = work / "veilrun.preset";  // where play saves without --preset
    std::ofstream(preset, std::ios::binary) << picture;
    start({"--plugin", kFake, "--size", "320x180", "--osc", std::to_string(free.port)});
    const std::string id = window();
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(says("OSC on UDP port"));
    EXPECT_TRUE(eventually([&] {
        oscsend(free.port, "/veilrun/Level f 0.25");
        return near(screenshot(320, 180).at(300, 10), {0, 64, 0, 255});
    }, 60));
    key(id, "Escape");
    EXPECT_EQ(exitCode(), 0);
    EXPECT_EQ(readText(preset), picture);
    const std::vector<std::string> expected = {
        "veilrun-host: warning: \"veilrun.preset\" is left as it is: it is not a preset: it is not text (byte 0) "
        "and has no \"# veilrun-host preset\" first line",
        "veilrun-host: warning: what changed since the last save is kept in veilrun.preset.unsaved (give it as "
        "--preset)",
    };
    EXPECT_EQ(lines(readText(io / "stderr")), expected);
    EXPECT_TRUE(contains(readText(work / "veilrun.preset.unsaved"), "\nLevel=0.25\n"));
}

TEST_F(PlayControl, MidiThatComesAndGoesIsPickedUpEachTimeAndToldOnce)
{
    auto jack = std::make_unique<JackServer>();
    ASSERT_TRUE(jack->started()) << "jackd with the dummy driver did not start";
    const fs::path preset = io / "pads.preset";
    std::ofstream(preset) << "midi note 1 36=GO\n";
    const std::string id =
        startShown({"--plugin", kFake, "--size", "320x180", "--midi", "veilrun-test", "--preset", preset.string()},
                   {"VEILRUN_FAKE_MODE=presses"});
    ASSERT_FALSE(id.empty());
    // No source yet: play's own port is there to be connected to.
    ASSERT_TRUE(says("MIDI: no JACK source named like \"veilrun-test\" yet")) << readText(io / "stderr");
    EXPECT_TRUE(says("listening at JACK port \"veilrun-host:in\"")) << readText(io / "stdout");
    EXPECT_TRUE(contains(output("jack_lsp"), "veilrun-host:in")) << output("jack_lsp");

    // The controller comes, goes and comes back, then the MIDI system goes and comes back: each
    // time it is there, its pad presses GO.
    const std::string connected = "MIDI from JACK port \"veilrun-test:controller\"";
    int presses = 0;
    auto connectAndPress = [&](int time) {
        RtMidiOut controller(RtMidi::UNIX_JACK, "veilrun-test");
        controller.openVirtualPort("controller");
        EXPECT_TRUE(eventually([&] { return count(io / "stdout", connected) == time; }, 60))
            << "connection " << time << ": " << readText(io / "stdout") << readText(io / "stderr");
        // The server has the connection in its graph (a note sent before its first cycle with it
        // would go nowhere).
        EXPECT_TRUE(eventually([&] { return contains(output("jack_lsp -c veilrun-test:controller"), "veilrun-host:in"); },
                               30));
        pad(controller, 36, true);
        pad(controller, 36, false);
        ++presses;
        EXPECT_TRUE(eventually([&] { return near(screenshot(320, 180).at(300, 10), pressed(presses)); }, 60))
            << "connection " << time << ": the pad did not press GO; presses seen: "
            << int(screenshot(320, 180).at(300, 10).b) / 16 << "\n" << readText(io / "stdout") << readText(io / "stderr")
            << output("jack_lsp -c");
    };
    const std::string sourceGone = "veilrun-host: warning: MIDI: JACK port \"veilrun-test:controller\" went away; "
                                   "waiting for it to come back";
    connectAndPress(1);
    EXPECT_TRUE(eventually([&] { return count(io / "stderr", sourceGone) == 1; }, 30)) << readText(io / "stderr");
    connectAndPress(2);
    EXPECT_TRUE(eventually([&] { return count(io / "stderr", sourceGone) == 2; }, 30)) << readText(io / "stderr");

    jack->stop();
    const std::string systemGone = "veilrun-host: warning: MIDI: the JACK server went away; waiting for it to come back";
    EXPECT_TRUE(eventually([&] { return count(io / "stderr", systemGone) == 1; }, 30)) << readText(io / "stderr");
    jack.reset();  // before the next one names itself
    jack = std::make_unique<JackServer>();
    ASSERT_TRUE(jack->started());
    EXPECT_TRUE(says("MIDI: JACK is here: listening at JACK port \"veilrun-host:in\"")) << readText(io / "stdout");
    connectAndPress(3);

    quit(id);
    EXPECT_EQ(count(io / "stderr", systemGone), 1);
    EXPECT_EQ(count(io / "stdout", "MIDI: JACK is here"), 1);
    EXPECT_EQ(count(io / "stdout", "yet ("), 1) << "the wait for a source is told once";
    // The third controller's going may come before the quit or not.
    for (const std::string& line : lines(readText(io / "stderr")))
        EXPECT_TRUE(line == sourceGone || line == systemGone) << line;
}

}  // namespace
