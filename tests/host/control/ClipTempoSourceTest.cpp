// The beats of a clip's sound as a show's source: an analysis that runs on its own thread, and a
// grid that follows the clip through its stretches and its loops.
#include "host/control/ClipTempoSource.h"
#include "host/core/Error.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace host {
namespace {

TEST(ClipTempoSource, SpeaksWhenReadyAtEachStretchAndEachRunOfTheClip)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    const std::vector<TempoStretch> stretches = {{0, {120, 0.5}}, {10, {140, 10.2}}};
    ClipTempoSource source(
        [released, stretches](const std::atomic<bool>&) {
            released.wait();
            return stretches;
        },
        20);
    Tempo tempo;
    EXPECT_EQ(source.name(), "beats");
    EXPECT_FALSE(source.poll(1, &tempo)) << "the show runs while the analysis does";
    EXPECT_FALSE(source.present());
    release.set_value();
    source.wait();
    EXPECT_TRUE(source.present());

    struct Step {
        double show;
        bool speaks;
        double bpm, downbeat;
    } steps[] = {
        {1.0, true, 120, 0.5},    // ready: the stretch in force
        {5.0, false, 0, 0},       // the same stretch
        {10.0, true, 140, 10.2},  // the next
        {19.9, false, 0, 0},
        {21.0, true, 120, 20.5},  // the clip again from its start: its grid moved by one run
        {31.0, true, 140, 30.2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.show);
        Tempo t;
        ASSERT_EQ(source.poll(s.show, &t), s.speaks);
        if (s.speaks) {
            EXPECT_DOUBLE_EQ(t.bpm, s.bpm);
            EXPECT_DOUBLE_EQ(t.downbeat, s.downbeat);
        }
    }
}

TEST(ClipTempoSource, AFailedAnalysisSaysWhyAndNeverSpeaks)
{
    ClipTempoSource failed(
        [](const std::atomic<bool>&) -> std::vector<TempoStretch> { throw Error("clip \"a.mp4\" has no sound"); }, 0);
    failed.wait();
    Tempo tempo;
    EXPECT_FALSE(failed.poll(1, &tempo));
    EXPECT_FALSE(failed.present());
    EXPECT_EQ(failed.error(), "clip \"a.mp4\" has no sound");

    ClipTempoSource none([](const std::atomic<bool>&) { return std::vector<TempoStretch>(); }, 0);
    none.wait();
    EXPECT_FALSE(none.poll(1, &tempo));
    EXPECT_EQ(none.error(), "no beat found");
}

// A show that ends while its clip is still being analysed does not wait for the analysis to end.
TEST(ClipTempoSource, EndingTheShowCancelsTheAnalysis)
{
    std::atomic<bool> cancelled{false};
    {
        ClipTempoSource source(
            [&cancelled](const std::atomic<bool>& cancel) {
                while (!cancel.load())
                    std::this_thread::yield();
                cancelled = true;
                return std::vector<TempoStretch>();
            },
            0);
    }
    EXPECT_TRUE(cancelled.load());
}

}  // namespace
}  // namespace host
