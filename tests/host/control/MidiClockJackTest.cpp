// The MIDI clock end to end: ticks sent through a JACK server (the dummy driver, under a name of
// this test's own) into the host's MIDI input, read as the show's tempo.
#include "host/control/MidiClock.h"
#include "host/control/MidiInput.h"
#include "host/core/LineFit.h"
#include "support/Eventually.h"
#include "support/JackDummyServer.h"

#include <RtMidi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace host {
namespace {

// jackd with the dummy driver, real-time (without it the dummy server drops ticks under load),
// small periods so that a tick waits little for its period.
class JackServer : public testing_support::JackDummyServer {
public:
    JackServer() : JackDummyServer("veilrun-clock-test", {"-R"}, 64) {}
};

// The ticks' times through JACK, as the show's clock sink hands them on.
class Arrivals {
public:
    void add(double seconds)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        times_.push_back(seconds);
    }
    std::vector<double> all()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return times_;
    }
    // The last tick's time; 0 before the first.
    double last()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return times_.empty() ? 0 : times_.back();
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

// The tempo of the line through the last `count` of these ticks' times.
double bpmThrough(const std::vector<double>& times, size_t count)
{
    std::vector<double> counts;
    for (size_t k = times.size() - count; k < times.size(); ++k)
        counts.push_back(double(k));
    return fitLine(times.data() + times.size() - count, counts.data(), count).slope * 60 / 24;
}

// A drum machine's clock sent through JACK into the show's MIDI input: Start, two beats, Stop,
// Continue, three beats, Stop, Start, two beats, Stop. What this proves is the wiring: every tick
// reaches the clock, Start counts the bar from its next tick, Stop ends the clock, and Continue
// goes on counting from where the song stopped. How exactly a tempo is read from ticks is proved
// on an exact clock by MidiClock's own tests; the tempo read here need only be within a loose bound
// of the tempo the ticks were sent at, since a busy machine delays the sender and the dummy
// driver's timer alike. The show's clock is the time of the last tick that came through: nothing
// here depends on how soon the test looks.
TEST(MidiClockThroughJack, TicksStartStopAndContinueReachTheClock)
{
    JackServer jack;
    ASSERT_TRUE(jack.started()) << "jackd with the dummy driver did not start";
    RtMidiOut drums(RtMidi::UNIX_JACK, "veilrun-clock-test");
    drums.openVirtualPort("clock");
    Arrivals arrivals;
    MidiClockSource source([&arrivals] { return arrivals.last(); });
    MidiInput input("veilrun-clock-test", [&source, &arrivals](const unsigned char* bytes, size_t size, double seconds) {
        if (size > 0 && bytes[0] == 0xF8)
            arrivals.add(seconds);
        source.receive(bytes, size, seconds);
    });
    // The input says when it has connected the drum machine's port: from then on no tick is lost.
    std::string news;
    ASSERT_TRUE(testing_support::eventually([&] {
        for (const MidiNews& n : input.news())
            news += n.text + "\n";
        return news.find("MIDI from JACK port") != std::string::npos;
    }, 60)) << news;

    using Clock = std::chrono::steady_clock;
    constexpr double kBpm = 120;
    const auto tick = std::chrono::duration<double>(60.0 / kBpm / 24);
    std::vector<double> sent;  // steady seconds just before each tick went, across the whole song
    auto send = [&](unsigned char status) {
        std::vector<unsigned char> message{status};
        drums.sendMessage(&message);
    };
    auto ticks = [&](int count) {
        const auto first = Clock::now();
        for (int k = 0; k < count; ++k) {
            std::this_thread::sleep_until(first + std::chrono::duration_cast<Clock::duration>(tick * k));
            sent.push_back(MidiClockSource::steadySeconds());
            send(0xF8);
        }
        // Every tick is through once JACK's period came round: the wait ends when they all are.
        EXPECT_TRUE(testing_support::eventually([&] { return arrivals.count() >= sent.size(); }, 60))
            << arrivals.count() << " of " << sent.size() << " ticks came through JACK";
    };
    auto stopped = [&] {
        // Stop has come through once the clock no longer runs (Stop alone says so, at any time).
        return testing_support::eventually([&] {
            Tempo after;
            source.poll(0, &after);
            return !source.present();
        }, 60);
    };

    // The tempo read after the ticks so far: near the tempo sent, its bar line at tick `barTick` as it
    // came through JACK. Loose, as the bounds of wiring are: a bar line a beat or half a bar away (a
    // Start taken for a Continue, or the other way round) is far outside a quarter of a beat.
    auto expectBarAt = [&](size_t ticksSoFar, size_t barTick) {
        Tempo told;
        ASSERT_TRUE(source.poll(0, &told)) << "no tempo from " << arrivals.count() << " ticks";
        EXPECT_TRUE(source.present());
        const std::vector<double> arrived = arrivals.all();
        ASSERT_EQ(arrived.size(), ticksSoFar);
        const double sentBpm = bpmThrough(sent, 48);
        std::printf("MIDI clock through JACK: sent at %.2f BPM, read %.2f BPM\n", sentBpm, told.bpm);
        EXPECT_NEAR(told.bpm, sentBpm, 0.15 * sentBpm);
        const double beat = 60.0 / told.bpm;
        const double off = std::remainder(told.downbeat - (arrived[barTick] - arrived.back()), 4 * beat);
        EXPECT_LT(std::fabs(off), beat / 4) << "the bar line is " << off << " s from tick " << barTick;
    };

    // Start and two beats: the bar counted from Start's first tick.
    send(0xFA);
    ticks(48);
    expectBarAt(48, 0);
    send(0xFC);
    ASSERT_TRUE(stopped()) << "the clock still runs after its Stop";

    // Continue and three beats: the song goes on from tick 48, so that its second bar starts at
    // tick 96 (a Start would have put a bar line on tick 48).
    send(0xFB);
    ticks(72);
    expectBarAt(120, 96);
    send(0xFC);
    ASSERT_TRUE(stopped()) << "the clock still runs after its second Stop";

    // Start again and two beats: the song from its start, its bar on tick 120 (a Continue would
    // have put it on tick 96).
    send(0xFA);
    ticks(48);
    expectBarAt(168, 120);
    send(0xFC);
    EXPECT_TRUE(stopped()) << "the clock still runs after its last Stop";
}

}  // namespace
}  // namespace host
