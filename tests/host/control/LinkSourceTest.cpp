// Ableton Link as a tempo source, with a second Link peer in the same process. Run inside a private
// network namespace (ctest does: unshare -n, loopback up), so that discovery stays on this machine.
#include "host/control/LinkSource.h"
#include "host/control/TempoClock.h"
#include "support/Eventually.h"

#include <ableton/Link.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace host {
namespace {

// Waits for something Link's own threads bring about (discovery, a message from the peer), up to a
// generous limit.
bool eventually(const std::function<bool()>& done) { return testing_support::eventually(done, 20); }

double sessionTempo(ableton::Link& link) { return link.captureAppSessionState().tempo(); }

TEST(LinkSource, FollowsThePeersSessionAndProposesItsTempo)
{
    LinkSource source(120);
    Tempo tempo;
    EXPECT_FALSE(source.present());
    EXPECT_FALSE(source.poll(0, &tempo)) << "alone, Link does not speak";
    EXPECT_EQ(source.name(), "Link");

    ableton::Link peer(120);
    peer.enable(true);
    const auto joined = std::chrono::steady_clock::now();
    ASSERT_TRUE(eventually([&] { return source.peers() == 1 && peer.numPeers() == 1; }))
        << "the two Link peers did not find each other over loopback";
    std::printf("Link peers found each other in %.0f ms\n",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - joined).count());
    EXPECT_TRUE(source.present());

    // The peer sets the tempo once both are in the session: the change reaches the source's tempo
    // at the first poll after Link delivered it.
    const unsigned before = source.tempoChanges();
    {
        auto state = peer.captureAppSessionState();
        state.setTempo(133, peer.clock().micros());
        peer.commitAppSessionState(state);
    }
    ASSERT_TRUE(eventually([&] { return source.tempoChanges() != before; }));
    // The show's clock here is Link's own, in seconds.
    auto showNow = [&peer] { return peer.clock().micros().count() / 1e6; };
    const auto now = peer.clock().micros();
    const double show = now.count() / 1e6;
    ASSERT_TRUE(source.poll(show, &tempo));
    EXPECT_NEAR(tempo.bpm, 133, 1e-3) << "Link keeps a tempo as microseconds a beat";
    // Its bar lines are the session's: the show's barPhase now is the peer's phase in 4 beats / 4.
    const double peerPhase = peer.captureAppSessionState().phaseAtTime(now, 4) / 4;
    double d = std::fabs(tempo.barPhaseAt(show) - peerPhase);
    d = std::fmin(d, 1 - d);
    EXPECT_LT(d * 4 * 60 / 133, 0.002) << "bar phase " << tempo.barPhaseAt(show) << " against the peer's " << peerPhase;
    EXPECT_FALSE(source.poll(showNow(), &tempo)) << "nothing moved since the last poll";

    // A tempo proposed by the show goes to the session, and comes back as the session's.
    source.propose(97);
    ASSERT_TRUE(eventually([&] { return std::fabs(sessionTempo(peer) - 97) < 1e-3; }))
        << "the peer's session tempo is " << sessionTempo(peer);
    ASSERT_TRUE(source.poll(showNow(), &tempo));
    EXPECT_NEAR(tempo.bpm, 97, 1e-3);

    // The peer leaves: the source is no longer there.
    peer.enable(false);
    ASSERT_TRUE(eventually([&] { return !source.present(); }));
    EXPECT_FALSE(source.poll(showNow(), &tempo));
}

// The distance from the show's bar lines to the peer's at Link time `now`, in beats (0 to 2).
double barError(const TempoClock& show, ableton::Link& peer, std::chrono::microseconds now)
{
    const double showBeat = 4 * show.tempo().barPhaseAt(now.count() / 1e6);
    const double d = std::fabs(showBeat - peer.captureAppSessionState().phaseAtTime(now, 4));
    return std::fmin(d, 4 - d);
}

// While joined, the show's beats and bars are the session's: taps off the session's grid propose
// their tempo and leave the phase alone; a downbeat is refused with a word and moves nothing.
// Alone again, the show's taps and downbeats are its own.
TEST(LinkSource, TapsAndDownbeatsLeaveTheSessionsBarsWhereTheyAre)
{
    LinkSource source(120);
    TapTempo taps;
    TempoClock show;
    show.addSource(&source);
    show.addSource(&taps);
    ableton::Link peer(120);
    peer.enable(true);
    ASSERT_TRUE(eventually([&] { return source.peers() == 1 && peer.numPeers() == 1; }));
    auto now = [&peer] { return peer.clock().micros(); };
    show.poll(now().count() / 1e6);
    ASSERT_EQ(show.sourceName(), "Link");
    EXPECT_LT(barError(show, peer, now()), 0.002);

    // Four taps at 100 BPM whose first falls 0.6 beat after one of the session's beats (the show's
    // clock is Link's, in seconds; the taps' times are handed in).
    const auto start = now();
    const double onGrid = peer.captureAppSessionState().timeAtBeat(
        std::ceil(peer.captureAppSessionState().beatAtTime(start, 4)) + 1, 4).count() / 1e6;
    for (int i = 0; i < 4; ++i)
        taps.tap(onGrid + 0.6 * 0.6 + i * 0.6);
    show.poll(now().count() / 1e6);
    EXPECT_EQ(show.sourceName(), "Link") << "a tap while joined is a proposal, not a source of beats";
    EXPECT_NEAR(show.tempo().bpm, 100, 1e-3);
    ASSERT_TRUE(eventually([&] { return std::fabs(sessionTempo(peer) - 100) < 1e-3; }))
        << "the peer's session tempo is " << sessionTempo(peer);
    const double afterTap = barError(show, peer, now());
    EXPECT_LT(afterTap, 0.002) << "after a tap the show's bars are " << afterTap << " beat off the session's";

    // A downbeat half a beat off the session's: refused, said, and nothing moves.
    const auto at = now();
    const double offGrid = at.count() / 1e6 +
        (0.5 - std::fmod(peer.captureAppSessionState().beatAtTime(at, 4), 1.0)) * 0.6;
    const std::string refused = show.markDownbeat(offGrid);
    EXPECT_EQ(refused, "downbeat not taken: the bars are the Link session's while 1 peer is there");
    const double afterDownbeat = barError(show, peer, now());
    EXPECT_LT(afterDownbeat, 0.002) << "after a downbeat the show's bars are " << afterDownbeat << " beat off";
    std::printf("bar error against the session: %.5f beat after a tap off the grid, %.5f beat after a "
                "downbeat off the grid\n", afterTap, afterDownbeat);

    // Alone, a downbeat is the show's own.
    peer.enable(false);
    ASSERT_TRUE(eventually([&] { return !source.governs(); }));
    const double alone = now().count() / 1e6;
    show.poll(alone);
    EXPECT_EQ(show.markDownbeat(alone), "");
    EXPECT_NEAR(show.tempo().downbeat, alone, 1e-9);
}

}  // namespace
}  // namespace host
