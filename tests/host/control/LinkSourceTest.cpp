// Ableton Link as a tempo source, with a second Link peer in the same process. Run inside a private
// network namespace (ctest does: unshare -n, loopback up), so that discovery stays on this machine.
#include "host/control/LinkSource.h"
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

    // A tempo tapped in the show goes to the session, and is not spoken back as the session's.
    source.propose(97);
    ASSERT_TRUE(eventually([&] { return std::fabs(sessionTempo(peer) - 97) < 1e-3; }))
        << "the peer's session tempo is " << sessionTempo(peer);
    EXPECT_FALSE(source.poll(showNow(), &tempo));

    // The peer leaves: the source is no longer there.
    peer.enable(false);
    ASSERT_TRUE(eventually([&] { return !source.present(); }));
    EXPECT_FALSE(source.poll(showNow(), &tempo));
}

}  // namespace
}  // namespace host
