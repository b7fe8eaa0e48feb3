// play hearing the room: play --listen on an X display of its own, a JACK dummy server the test
// starts, and a kick track played by a JACK client of the test's own into play's listen port. What
// play follows is what it says on standard output and in --print-fps's summary; the analysis's own
// figures are measured on exact blocks (ListenAnalysisTest), the grid's clock through JACK in
// ListenJackTest.
#include <gtest/gtest.h>

#include "PlayHarness.h"
#include "control/KickPlayer.h"
#include "support/HostRun.h"
#include "support/JackDummyServer.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace testing_support;
using namespace play_harness;

const std::string kFake = VEILRUN_FAKE_PLUGIN_PATH;

class PlayListen : public PlayFollowTest {
protected:
    PlayListen() : PlayFollowTest("veilrun-host-play-listen-tests") {}
};

// play's port is there before any sound; the kick track played into it becomes the show's tempo;
// the player gone is said once and its return once; at the end the summary names the source.
TEST_F(PlayListen, FollowsAKickTrackPlayedIntoItsPort)
{
    std::vector<float> track;
    std::vector<size_t> kicks;
    kick_player::appendKicks(io, 126, 40, &track, &kicks);  // 19 s
    ASSERT_FALSE(HasFatalFailure());
    JackDummyServer jack("veilrun-listen-play", {"-R"}, 256);
    ASSERT_TRUE(jack.started()) << "jackd with the dummy driver did not start";

    start({"--plugin", kFake, "--size", "160x90", "--listen", kick_player::kPlayer, "--print-fps"});
    const std::string id = window();
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(says("listening at \"veilrun-host:listen\"")) << out() << readText(io / "stderr");
    auto player = std::make_unique<kick_player::Player>(track, kicks, 0);
    ASSERT_TRUE(player->ok());
    ASSERT_TRUE(says("listen: hearing JACK port \"veilrun-listen-player:out\"")) << out();
    player->play();
    ASSERT_TRUE(says("BPM from listen")) << out();
    EXPECT_NEAR(lastTempoFrom("listen"), 126.0, 0.5) << out();

    player.reset();
    EXPECT_TRUE(eventually([&] { return contains(readText(io / "stderr"), "went away"); }, 60));
    player = std::make_unique<kick_player::Player>(track, kicks, 0);
    ASSERT_TRUE(player->ok());
    EXPECT_TRUE(eventually([&] {
        const std::string text = out();
        return text.find("hearing JACK port", text.find("hearing JACK port") + 1) != std::string::npos;
    }, 60)) << out();

    key(id, "Escape");
    EXPECT_EQ(exitCode(), 0) << readText(io / "stderr");
    const std::string text = out();
    EXPECT_TRUE(contains(text.substr(text.rfind("tempo: ") == std::string::npos ? 0 : text.rfind("tempo: ")),
                         "BPM from listen"))
        << text;
}

}  // namespace
