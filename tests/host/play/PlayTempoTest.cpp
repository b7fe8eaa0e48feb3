// play following the music's tempo from outside its window, on an X display of its own and inside
// a private network namespace (ctest runs it under unshare -n with loopback up, then
// with-x-display.sh): a Link peer of the test's own in the same session, a MIDI clock sent through
// a JACK dummy server the test starts, and T tapped on the window. What play follows is what it
// says on standard output and in --print-fps's summary.
#include <gtest/gtest.h>

#include "PlayHarness.h"
#include "host/core/LineFit.h"
#include "support/HostRun.h"
#include "support/JackDummyServer.h"

#include <RtMidi.h>
#include <ableton/Link.hpp>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace testing_support;
using namespace play_harness;

const std::string kFake = VEILRUN_FAKE_PLUGIN_PATH;

// jackd with the dummy driver, real-time (without it the dummy server drops ticks under load).
class JackServer : public testing_support::JackDummyServer {
public:
    JackServer() : JackDummyServer("veilrun-tempo", {"-R"}, 64) {}
};

class PlayTempo : public PlayFollowTest {
protected:
    PlayTempo() : PlayFollowTest("veilrun-host-play-tempo-tests") {}

    // Escape, then the summary's tempo line.
    std::string quitAndSummary(const std::string& id)
    {
        key(id, "Escape");
        EXPECT_EQ(exitCode(), 0) << readText(io / "stderr");
        const std::string text = out();
        const size_t at = text.rfind("tempo: ");
        return at == std::string::npos ? "" : text.substr(at, text.find('\n', at) - at);
    }
};

double sessionTempo(ableton::Link& link) { return link.captureAppSessionState().tempo(); }

void setSessionTempo(ableton::Link& link, double bpm)
{
    auto state = link.captureAppSessionState();
    state.setTempo(bpm, link.clock().micros());
    link.commitAppSessionState(state);
}

// play --link follows a peer's tempo change, proposes a tempo tapped in play to the session,
// refuses a downbeat while joined, and says once that the tempo goes on when the peer leaves.
TEST_F(PlayTempo, FollowsALinkSessionAndProposesItsTaps)
{
    start({"--plugin", kFake, "--size", "160x90", "--link", "--bpm", "100", "--print-fps"});
    const std::string id = window();
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(says("joined Link")) << readText(io / "stderr");
    EXPECT_TRUE(says("--bpm 100 is the tempo until Link peers are found")) << out();
    {
        ableton::Link peer(120);
        peer.enable(true);
        ASSERT_TRUE(eventually([&] { return peer.numPeers() == 1; }, 60)) << "play and the peer did not meet";
        setSessionTempo(peer, 137);  // set after both joined: the peer's change is the session's
        ASSERT_TRUE(says("tempo 137.0 BPM from Link")) << out();

        // Taps in play: their tempo is proposed to the session, and play's beats stay the session's.
        key(id, "t");
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        key(id, "t");
        EXPECT_TRUE(eventually([&] { return std::fabs(sessionTempo(peer) - 137) > 1; }, 60))
            << "the session's tempo stayed at " << sessionTempo(peer) << " after play tapped";
        EXPECT_TRUE(eventually([&] { return std::fabs(lastTempoFrom("Link") - sessionTempo(peer)) < 0.05; }, 60))
            << out();
        EXPECT_FALSE(contains(out(), "from tap")) << "a tap while joined is a proposal: " << out();
        // A downbeat while joined would move the bars of every peer: refused, in a word.
        key(id, "r");
        EXPECT_TRUE(says("downbeat not taken: the bars are the Link session's while 1 peer is there")) << out();
        setSessionTempo(peer, 91);
        ASSERT_TRUE(says("tempo 91.0 BPM from Link")) << out();
    }  // the peer leaves
    ASSERT_TRUE(says("Link is gone; the tempo goes on at 91.0 BPM")) << out();
    EXPECT_EQ(quitAndSummary(id), "tempo: 91.0 BPM from Link (gone, held)");
    const std::string text = out();
    EXPECT_EQ(text.find("Link is gone"), text.rfind("Link is gone")) << "said once: " << text;
}

// A MIDI clock on a --midi input through JACK: 24 ticks a beat at 120 and then 174 BPM, each run
// from Start to Stop. What this proves is the wiring into play: the ticks reach the show's tempo,
// play follows each new tempo, and on Stop it says the clock is gone and holds the tempo it had.
// How exactly a tempo is read from ticks is proved on an exact clock by MidiClock's own tests:
// here the tempo play tells need only be within a loose bound of the ticks as sent, since a busy
// machine delays the sender and the JACK dummy driver's timer alike.
TEST_F(PlayTempo, FollowsAMidiClockThroughJack)
{
    JackServer jack;
    ASSERT_TRUE(jack.started()) << "jackd with the dummy driver did not start";
    RtMidiOut clock(RtMidi::UNIX_JACK, "veilrun-clock");
    clock.openVirtualPort("clock");
    start({"--plugin", kFake, "--size", "160x90", "--midi", "veilrun-clock", "--print-fps"});
    const std::string id = window();
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(says("MIDI from JACK port")) << readText(io / "stderr");

    auto send = [&](unsigned char status) {
        std::vector<unsigned char> message{status};
        clock.sendMessage(&message);
    };
    // The tempo of the line through the ticks as sent.
    auto ticks = [&](double bpm, int beats) {
        const auto period = std::chrono::duration<double>(60.0 / bpm / 24);
        const auto first = std::chrono::steady_clock::now();
        std::vector<double> sent, counts;
        for (int i = 0; i < beats * 24; ++i) {
            std::this_thread::sleep_until(first + std::chrono::duration_cast<std::chrono::steady_clock::duration>(period * (i + 1)));
            sent.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count());
            counts.push_back(i);
            send(0xF8);
        }
        return host::fitLine(sent.data(), counts.data(), sent.size()).slope * 60 / 24;
    };
    // The tempo the last line saying the clock is gone holds; 0 before there is one.
    const std::regex gone("MIDI clock is gone; the tempo goes on at ([0-9.]+) BPM");
    auto held = [&] {
        const std::string text = out();
        double bpm = 0;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), gone); it != std::sregex_iterator(); ++it)
            bpm = std::stod((*it)[1]);
        return bpm;
    };
    auto within = [](double told, double sent) { return std::fabs(told - sent) <= 0.1 * sent; };
    for (double bpm : {120.0, 174.0}) {
        SCOPED_TRACE(bpm);
        send(0xFA);  // Start
        const double sentBpm = ticks(bpm, 6);
        EXPECT_TRUE(eventually([&] { return within(lastTempoFrom("MIDI clock"), sentBpm); }, 60)) << out();
        std::printf("MIDI clock sent at %.2f BPM: play follows %.1f BPM\n", sentBpm, lastTempoFrom("MIDI clock"));
        send(0xFC);  // Stop
        // The line play says on the Stop holds this run's tempo (the run before held the other).
        EXPECT_TRUE(eventually([&] { return within(held(), sentBpm); }, 60)) << out();
    }
    const std::string summary = quitAndSummary(id);
    EXPECT_TRUE(contains(summary, "BPM from MIDI clock (gone, held)")) << summary;
}

// --beats over a clip of kicks at 128 BPM: the show starts at once and follows the clip's beats
// once they are found.
TEST_F(PlayTempo, FollowsTheBeatsOfTheClipsSound)
{
    const std::string make =
        "cd '" + io.string() + "' && sox -n -r 48000 -c 1 -b 16 kick.wav synth 0.1 sine 160-45 fade l 0 0.1 0.09 vol 0.9"
        " && sox kick.wav beat.wav pad 0 17700s && sox beat.wav kicks.wav repeat 15"
        " && ffmpeg -loglevel error -y -f lavfi -i color=black:s=160x90:r=30 -i kicks.wav -t 7.5 -c:v libx264"
        " -pix_fmt yuv420p -c:a aac music.mp4";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    start({"--plugin", kFake, "--input", (io / "music.mp4").string(), "--beats", "--print-fps"});
    const std::string id = window();
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(says("the clip's beats are found")) << out() << readText(io / "stderr");
    ASSERT_TRUE(says("BPM from beats")) << out();
    EXPECT_NEAR(lastTempoFrom("beats"), 128.0, 0.5) << out();
    EXPECT_TRUE(contains(quitAndSummary(id), "BPM from beats"));
}

// T tapped on the window: two taps make a tempo, followed over the --bpm the show started with.
TEST_F(PlayTempo, TapsOverTheTempoItStartedWith)
{
    start({"--plugin", kFake, "--size", "160x90", "--bpm", "100", "--print-fps"});
    const std::string id = window();
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(says("tempo 100.0 BPM from --bpm")) << out();
    for (int i = 0; i < 3; ++i) {
        key(id, "t");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    ASSERT_TRUE(says("from tap")) << out();
    const double tapped = lastTempoFrom("tap");
    EXPECT_GT(tapped, 20.0);
    char expected[64];
    std::snprintf(expected, sizeof expected, "tempo: %.1f BPM from tap", tapped);
    // The summary's tempo is the last tapped one (within the half BPM a new line needs).
    const std::string summary = quitAndSummary(id);
    EXPECT_TRUE(contains(summary, "BPM from tap")) << summary;
    EXPECT_NEAR(std::stod(summary.substr(7)), tapped, 0.5) << summary;
}

}  // namespace
