// play's show stepped without a window, as play's frame loop steps it, on a headless GL context
// with the real effect: frame by frame at exact show times, each frame read back from the show's
// framebuffer. Its frames are render's frames for the same times, presses, tempo and clip: the
// show hands the plug-in the same beat info, button and input as render does. (Render's clock
// starts two lead frames before its frame 0, play's at its first frame: the spreads whose pattern
// moves with the host's clock, as Noise, are left out.)
#include <gtest/gtest.h>

#include "host/play/Show.h"
#include "platform/GlContext.h"
#include "support/HostRun.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using testing_support::HostRunTest;
using testing_support::Result;

class ShowStep : public HostRunTest {
protected:
    ShowStep() : HostRunTest("veilrun-show-step-tests") {}
};

TEST_F(ShowStep, FramesAtExactTimesAreRendersFrames)
{
    const std::string clip = (io / "clip.mp4").string();
    const std::string make = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=s=64x36:r=10:d=1.5 "
                             "-c:v libx264 -pix_fmt yuv444p " + testing_support::shellQuoted(clip);
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    struct Case {
        const char* what;
        std::vector<std::string> sets;  // as --set takes them
        double bpm;                     // 0: none
        std::string input;              // empty: the test card
    };
    const Case cases[] = {
        {"a press over the test card", {"UP Speed=0.6"}, 0, ""},
        // Tempo Sync holds the press at 0.1 s for the beat at 0.5 s.
        {"a press waiting for the beat", {"Tempo Sync=on"}, 120, ""},
        {"a press over a clip at its own rate", {"Trail=1"}, 0, clip},
    };
    constexpr int kFrames = 15;
    constexpr double kFps = 10;
    constexpr int kPressFrame = 1;
    std::string reason;
    const std::unique_ptr<platform::GlContext> context = platform::GlContext::create(&reason);
    ASSERT_TRUE(context) << reason;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host::PlayOptions o;
        o.setup.plugin = VEILRUN_EFFECT_PATH;
        o.setup.width = 64;
        o.setup.height = 36;
        o.setup.input = c.input;
        o.setup.sets = c.sets;
        o.bpm = c.bpm;
        o.live.preset = (io / "show.preset").string();
        std::vector<host::Image> shown;
        {
            host::Show show(o);
            show.begin();
            for (int i = 0; i < kFrames; ++i) {
                host::FrameRequests asked;
                if (i == kPressFrame)
                    asked.buttonKeys = {1};  // key 1: UP
                show.step(i / kFps, asked);
                shown.push_back(show.target().read());
            }
            show.finish();
        }

        std::vector<std::string> args = {"render", "--size", "64x36", "--fps", "10", "--duration", "1.5",
                                         "--press", "UP@0.1", "--no-animation", "--out", "out"};
        for (const std::string& set : c.sets)
            args.insert(args.end(), {"--set", set});
        if (c.bpm > 0)
            args.insert(args.end(), {"--bpm", std::to_string(c.bpm)});
        if (!c.input.empty())
            args.insert(args.end(), {"--input", c.input});
        const Result r = runHost(VEILRUN_HOST_PATH, args);
        ASSERT_EQ(r.code, 0) << r.err;
        int changed = 0;
        for (int i = 0; i < kFrames; ++i) {
            const testing_support::Picture rendered = testing_support::readPicture(work / "out" / testing_support::frameName(i));
            EXPECT_TRUE(rendered.pixels == shown[size_t(i)].pixels) << "frame " << i;
            changed += i > 0 && shown[size_t(i)].pixels != shown[size_t(i) - 1].pixels;
        }
        EXPECT_GE(changed, 5) << "the frames hardly move: the press was not drawn";
        EXPECT_FALSE(fs::exists(io / "show.preset")) << "a press is no change to save";
        fs::remove_all(work / "out");
    }
}

}  // namespace
