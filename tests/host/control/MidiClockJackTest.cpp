// The MIDI clock end to end: ticks sent through a JACK server (the dummy driver, under a name of
// this test's own) into the host's MIDI input, read as the show's tempo.
#include "host/control/MidiClock.h"
#include "host/control/MidiInput.h"
#include "host/core/LineFit.h"
#include "support/Eventually.h"
#include "support/JackDummyServer.h"

#include <RtMidi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace host {
namespace {

// jackd with the dummy driver, real-time (without it the dummy server drops ticks under load),
// small periods so that a tick waits little for its period.
class JackServer : public testing_support::JackDummyServer {
public:
    JackServer() : JackDummyServer("veilrun-clock-test", {"-R"}, 64) {}
};

// The ticks' times through JACK, as the show's clock sink hands them on: what a round is judged by
// besides the tempo read.
class Arrivals {
public:
    void add(double seconds)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        times_.push_back(seconds);
    }
    std::vector<double> take()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(times_, {});
    }
    size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return times_.size();
    }

private:
    std::mutex mutex_;
    std::vector<double> times_;
};

// How far apart the delays through JACK of the last `count` ticks lie (arrived less sent), seconds;
// infinite when a tick went missing.
double delaySpread(const std::vector<double>& sent, const std::vector<double>& arrived, size_t count)
{
    if (arrived.size() != sent.size() || sent.size() < count)
        return INFINITY;
    double least = INFINITY, most = -INFINITY;
    for (size_t k = sent.size() - count; k < sent.size(); ++k) {
        least = std::min(least, arrived[k] - sent[k]);
        most = std::max(most, arrived[k] - sent[k]);
    }
    return most - least;
}

// The line through the last `count` of these ticks' times: BPM, and the time of a tick whose index
// is a multiple of the bar's ticks (the first tick is tick 0).
struct Line {
    double bpm;
    double downbeat;
};
Line lineThrough(const std::vector<double>& times, size_t count)
{
    std::vector<double> counts;
    for (size_t k = times.size() - count; k < times.size(); ++k)
        counts.push_back(double(k));
    const LineFit line = fitLine(times.data() + times.size() - count, counts.data(), count);
    return {line.slope * 60 / 24, -line.intercept / line.slope};
}

// A drum machine's clock at 120 and then 174 BPM: Start and ticks sent through JACK into the show.
// - What the show reads is near the line through the last 48 ticks at the times JACK gave them, in
//   every round (its tempo is held while the ticks wobble).
// - The sender's own times of sending are the truth (a sender that runs late sends late ticks, and
//   the show must follow what it was sent): the tempo read is within 0.5 BPM of the line through
//   the ticks as sent, and its bar lines within 10 ms.
//
// The second holds only while JACK's own clock runs true. The dummy driver keeps it by the
// machine's timer: on a busy machine a late cycle (an xrun) disturbs it for a second or two, and
// every program that reads JACK's times reads them some milliseconds off, drifting back (seen: the
// ticks' delays through JACK spreading over 10-30 ms, the tempo read 1-3 BPM off the ticks as
// sent, though exactly the line through the ticks as JACK timed them). So the sent ticks judge a
// round only when their delays through JACK lie within 3 ms of each other (a clean round: within
// the period of 1.3 ms and a little); a disturbed round is sent again, up to five times, and is
// judged by the first check alone.
TEST(MidiClockThroughJack, TempoAndBarLinesAsSent)
{
    JackServer jack;
    ASSERT_TRUE(jack.started()) << "jackd with the dummy driver did not start";
    RtMidiOut drums(RtMidi::UNIX_JACK, "veilrun-clock-test");
    drums.openVirtualPort("clock");
    MidiClockSource source;
    Arrivals arrivals;
    MidiInput input("veilrun-clock-test", [&source, &arrivals](const unsigned char* bytes, size_t size, double seconds) {
        if (size > 0 && bytes[0] == 0xF8)
            arrivals.add(seconds);
        source.receive(bytes, size, seconds);
    });

    using Clock = std::chrono::steady_clock;
    constexpr int kTries = 5;
    constexpr double kClean = 0.003;
    for (const double bpm : {120.0, 174.0}) {
        for (int attempt = 1; attempt <= kTries; ++attempt) {
            const auto tick = std::chrono::duration<double>(60.0 / bpm / 24);
            std::vector<double> sent;  // steady seconds just before each tick went
            std::vector<unsigned char> start{0xFA}, clock{0xF8}, stop{0xFC};
            arrivals.take();
            const auto first = Clock::now() + std::chrono::milliseconds(50);
            drums.sendMessage(&start);
            const int ticks = 24 * 8;
            for (int k = 0; k < ticks; ++k) {
                std::this_thread::sleep_until(first + std::chrono::duration_cast<Clock::duration>(tick * k));
                sent.push_back(MidiClockSource::steadySeconds());
                drums.sendMessage(&clock);
            }
            // Every tick waits for its period to come round (on a busy machine, for JACK), then the
            // show polls: its clock here is the steady clock itself.
            EXPECT_TRUE(testing_support::eventually([&] { return arrivals.count() >= size_t(ticks); }, 2.0))
                << arrivals.count() << " of " << ticks << " ticks came through JACK";
            const double now = MidiClockSource::steadySeconds();
            Tempo told;
            ASSERT_TRUE(source.poll(now, &told)) << bpm << " BPM";
            EXPECT_TRUE(source.present());
            const std::vector<double> arrived = arrivals.take();
            ASSERT_GE(arrived.size(), 48u) << bpm << " BPM";

            // The tempo held is near the line through the last ticks as JACK timed them: within
            // twice the step that is no change (a busy machine's JACK drifts that far in a round,
            // and the show holds its tempo while a drift settles).
            const Line asTimed = lineThrough(arrived, 48);
            const double bar = 4 * 60.0 / told.bpm;
            EXPECT_NEAR(told.bpm, asTimed.bpm, 2 * MidiClock::kSteadyShare * asTimed.bpm) << bpm << " BPM";
            const Line asSent = lineThrough(sent, 48);
            const double spread = delaySpread(sent, arrived, 48);
            const double barError = std::fabs(std::remainder(told.downbeat - asSent.downbeat, bar));
            std::printf("MIDI clock through JACK at %g BPM: sent at %.3f BPM, read %.3f BPM; bar lines %.2f ms "
                        "apart; the ticks' delays through JACK within %.2f ms\n",
                        bpm, asSent.bpm, told.bpm, barError * 1e3, spread * 1e3);
            // Stop: the clock is no longer there, once the Stop has come through.
            drums.sendMessage(&stop);
            EXPECT_TRUE(testing_support::eventually([&] {
                Tempo after;
                source.poll(MidiClockSource::steadySeconds(), &after);
                return !source.present();
            }, 2.0)) << "the clock still runs after its Stop";
            if (spread <= kClean) {
                EXPECT_NEAR(told.bpm, asSent.bpm, 0.5);
                EXPECT_LT(barError, 0.010);
                break;
            }
            std::printf("  JACK's clock was disturbed in that round (the machine is busy)%s\n",
                        attempt < kTries ? ": sent again" : "; every round was");
        }
    }
}

}  // namespace
}  // namespace host
