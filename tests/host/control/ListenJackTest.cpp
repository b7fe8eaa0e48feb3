// Listening end to end: a kick track made with sox, played by a JACK client of the test's own into
// play's listen port on a JACK dummy server (under a name of this test's own). The kicks are judged
// at the times JACK stamped them as they went out, against the grid heard on the same clock; the
// waits only bound how long the test waits for sound it has played to be heard, so a busy machine
// makes it slower, not wrong. The analysis's own figures (lock and relock times) are measured on
// exact sample blocks in ListenAnalysisTest; this test is the wiring: the port, the connection,
// its loss and return, the grid's clock, silence.
#include "host/control/ListenSource.h"
#include "host/play/AubioBeatFinder.h"
#include "KickPlayer.h"
#include "support/Eventually.h"
#include "support/JackDummyServer.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace host {
namespace {

using kick_player::appendKicks;
using kick_player::kPlayer;
using kick_player::kRate;
using kick_player::Player;

// The show: the source polled as play polls it, its clock the steady clock; what it said kept.
struct Show {
    ListenSource& source;
    Tempo told;
    std::vector<ListenNews> news;

    void poll()
    {
        Tempo t;
        if (source.poll(ListenSource::steadySeconds(), &t))
            told = t;
        for (ListenNews& n : source.news())
            news.push_back(n);
    }
    size_t said(const std::string& part) const
    {
        size_t n = 0;
        for (const ListenNews& line : news)
            n += line.text.find(part) != std::string::npos;
        return n;
    }
    bool until(const std::function<bool()>& done, double seconds)
    {
        return testing_support::eventually([&] {
            poll();
            return done();
        }, seconds);
    }
};

// The worst distance of the played kicks in [from, to) of the track from the grid told, seconds;
// the kicks' JACK moments moved onto the steady clock.
double worstOffGrid(const Player& player, const std::vector<size_t>& kicks, size_t from, size_t to, const Tempo& told)
{
    const double offset = ListenSource::steadySeconds() - double(jack_get_time()) * 1e-6;
    double worst = 0;
    for (size_t k = 0; k < kicks.size(); ++k) {
        if (kicks[k] < from || kicks[k] >= to || player.kickUsecs(k) == 0)
            continue;
        const double at = double(player.kickUsecs(k)) * 1e-6 + offset;
        worst = std::max(worst, std::abs(std::remainder(at - told.downbeat, 60.0 / told.bpm)));
    }
    return worst;
}

}  // namespace

TEST(ListenThroughJack, FollowsAKickTrackPlayedIntoItsPort)
{
    const fs::path dir = fs::temp_directory_path() / ("veilrun-listen-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::vector<float> track;
    std::vector<size_t> kicks;
    appendKicks(dir, 126, 26, &track, &kicks);  // 12.4 s
    const size_t change = track.size();
    appendKicks(dir, 140, 28, &track, &kicks);  // 12 s
    fs::remove_all(dir);
    ASSERT_FALSE(HasFatalFailure());

    testing_support::JackDummyServer jack("veilrun-listen-test", {"-R"}, 256);
    ASSERT_TRUE(jack.started()) << "jackd with the dummy driver did not start";
    ListenSource source(kPlayer, AubioBeatFinder::make, ListenSource::steadySeconds, 0.2);
    Show show{source, {}, {}};
    // The port is there before any source, and says it waits for one.
    ASSERT_TRUE(show.until([&] { return show.said("listening at \"veilrun-host:listen\"") == 1; }, 5.0));

    auto player = std::make_unique<Player>(track, kicks, 0);
    ASSERT_TRUE(player->ok());
    ASSERT_TRUE(show.until([&] { return show.said("hearing JACK port \"veilrun-listen-player:out\"") == 1; }, 5.0));
    player->play();

    // 126 BPM: heard once 10 s of it went out, on the kicks' grid.
    const size_t tenSeconds = 10 * size_t(kRate);
    ASSERT_TRUE(testing_support::eventually([&] { return player->position() >= tenSeconds; }, 60.0));
    EXPECT_TRUE(show.until([&] { return std::abs(show.told.bpm - 126) <= 0.5; }, 10.0)) << show.told.bpm;
    const double heard126 = show.told.bpm;
    const double off126 = worstOffGrid(*player, kicks, size_t(8 * kRate), change, show.told);
    EXPECT_LT(off126, 0.025);
    EXPECT_TRUE(source.present());

    // 140 BPM: heard once 10 s of it went out.
    ASSERT_TRUE(testing_support::eventually([&] { return player->position() >= change + tenSeconds; }, 60.0));
    EXPECT_TRUE(show.until([&] { return std::abs(show.told.bpm - 140) <= 0.5; }, 10.0)) << show.told.bpm;
    const double off140 = worstOffGrid(*player, kicks, change + size_t(8 * kRate), track.size(), show.told);
    EXPECT_LT(off140, 0.025);
    std::printf("listening through JACK: %.3f BPM heard at 126, grid within %.1f ms of the kicks as JACK stamped "
                "them; %.3f BPM at 140, within %.1f ms\n",
                heard126, off126 * 1e3, show.told.bpm, off140 * 1e3);

    // Unplugged and back: said once each.
    const size_t at = player->position();
    player.reset();
    ASSERT_TRUE(show.until([&] { return show.said("went away") == 1; }, 5.0));
    player = std::make_unique<Player>(track, kicks, at);
    ASSERT_TRUE(player->ok());
    ASSERT_TRUE(show.until([&] { return show.said("hearing JACK port") == 2; }, 5.0));
    player->play();
    EXPECT_EQ(show.said("went away"), 1u);

    // The track ends: silence, said once; the tempo holds (the one heard, within the bound above).
    ASSERT_TRUE(show.until([&] { return show.said("silence; holding ") == 1; }, 30.0));
    EXPECT_FALSE(source.present());
    EXPECT_NEAR(source.meter().bpm, 140, 0.5);
    EXPECT_TRUE(source.meter().silent);
    show.until([] { return false; }, 0.5);
    EXPECT_EQ(show.said("silence"), 1u);
}

}  // namespace host
