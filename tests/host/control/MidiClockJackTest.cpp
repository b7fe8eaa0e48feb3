// The MIDI clock end to end: ticks sent through a JACK server (the dummy driver, under a name of
// this test's own) into the host's MIDI input, read as the show's tempo.
#include "host/control/MidiClock.h"
#include "host/control/MidiInput.h"
#include "host/core/LineFit.h"
#include "support/JackDummyServer.h"

#include <RtMidi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace host {
namespace {

// jackd with the dummy driver, real-time (without it the dummy server drops ticks under load),
// small periods so that a tick waits little for its period.
class JackServer : public testing_support::JackDummyServer {
public:
    JackServer() : JackDummyServer("veilrun-clock-test", {"-R"}, 64) {}
};

// A drum machine's clock at 120 and then 174 BPM: Start and ticks sent through JACK. The sender's
// own times of sending are the truth (a sender that runs late sends late ticks, and the show must
// follow what it was sent): the tempo read from what arrived is within 0.5 BPM of the line through
// the ticks as sent, and its bar lines within 10 ms.
TEST(MidiClockThroughJack, TempoAndBarLinesAsSent)
{
    JackServer jack;
    ASSERT_TRUE(jack.started()) << "jackd with the dummy driver did not start";
    RtMidiOut drums(RtMidi::UNIX_JACK, "veilrun-clock-test");
    drums.openVirtualPort("clock");
    MidiClockSource source;
    MidiInput input("veilrun-clock-test", [&source](const unsigned char* bytes, size_t size, double seconds) {
        source.receive(bytes, size, seconds);
    });

    using Clock = std::chrono::steady_clock;
    for (const double bpm : {120.0, 174.0}) {
        const auto tick = std::chrono::duration<double>(60.0 / bpm / 24);
        std::vector<double> sent;  // steady seconds just before each tick went
        std::vector<unsigned char> start{0xFA}, clock{0xF8};
        const auto first = Clock::now() + std::chrono::milliseconds(50);
        drums.sendMessage(&start);
        const int ticks = 24 * 8;
        for (int k = 0; k < ticks; ++k) {
            std::this_thread::sleep_until(first + std::chrono::duration_cast<Clock::duration>(tick * k));
            sent.push_back(MidiClockSource::steadySeconds());
            drums.sendMessage(&clock);
        }
        // The last tick waits for its period to come round, then the show polls: its clock here is
        // the steady clock itself.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const double now = MidiClockSource::steadySeconds();
        Tempo told;
        ASSERT_TRUE(source.poll(now, &told)) << bpm << " BPM";
        EXPECT_TRUE(source.present());

        // The truth: the line through the last 48 ticks as sent, the first tick sent the downbeat.
        std::vector<double> counts;
        for (int k = ticks - 48; k < ticks; ++k)
            counts.push_back(k);
        const LineFit line = fitLine(sent.data() + ticks - 48, counts.data(), 48);
        const double sentBpm = line.slope * 60 / 24, sentDownbeat = -line.intercept / line.slope;
        const double bar = 4 * 60.0 / sentBpm;
        double barError = std::fabs(std::remainder(told.downbeat - sentDownbeat, bar));
        std::printf("MIDI clock through JACK at %g BPM: sent at %.3f BPM, read %.3f BPM; bar lines %.2f ms apart\n",
                    bpm, sentBpm, told.bpm, barError * 1e3);
        EXPECT_NEAR(told.bpm, sentBpm, 0.5);
        EXPECT_LT(barError, 0.010);
        // Stop: the clock is no longer there.
        std::vector<unsigned char> stop{0xFC};
        drums.sendMessage(&stop);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        source.poll(MidiClockSource::steadySeconds(), &told);
        EXPECT_FALSE(source.present());
    }
}

}  // namespace
}  // namespace host
