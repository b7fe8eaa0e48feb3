// play with a mixer, its show stepped without a window on a headless GL context at exact show
// times: two inputs handed over, and Go (G) running Mix to the other end over four beats from the
// next beat, or over two seconds without a tempo, then back again. The fake mixer shows input 1
// over the left Mix of the frame, so each frame read back says the Mix it was drawn at.
#include <gtest/gtest.h>

#include "host/play/Show.h"
#include "platform/GlContext.h"
#include "support/HostRun.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using testing_support::Rgba;

Rgba below(int, int) { return {200, 40, 20, 255}; }
Rgba layer(int, int) { return {10, 90, 230, 255}; }

class ShowMix : public testing_support::HostRunTest {
protected:
    ShowMix() : HostRunTest("veilrun-show-mix-tests") {}
    void SetUp() override
    {
        HostRunTest::SetUp();
        setenv("VEILRUN_FAKE_MODE", "mixer", 1);
    }
    void TearDown() override
    {
        unsetenv("VEILRUN_FAKE_MODE");
        HostRunTest::TearDown();
    }
};

// The columns from the left that show the layer; -1 for a column of neither input.
int layerColumns(const host::Image& frame)
{
    int columns = 0;
    for (int x = 0; x < frame.width; ++x) {
        const uint8_t* p = frame.at(x, frame.height / 2);
        if (p[0] == 10 && p[1] == 90 && p[2] == 230 && columns == x)
            ++columns;
        else if (!(p[0] == 200 && p[1] == 40 && p[2] == 20))
            return -1;
    }
    return columns;
}

TEST_F(ShowMix, GoRunsMixToTheOtherEndOnTheBeatOrOverSecondsAndBack)
{
    struct Case {
        const char* what;
        double bpm;         // 0: none
        double goes[2];     // show times of the two Gos
        double mixAt[4][2];  // show time, Mix expected there
    };
    // 10 frames a second. At 120 BPM from 0: a Go at 0.3 s starts on the beat at 0.5 s and takes
    // four beats (2 s); one at 3.0 s, on a beat, starts at once. Without a tempo: 2 s from the Go.
    const Case cases[] = {
        {"on the beat", 120, {0.3, 3.0}, {{0.4, 0}, {1.5, 0.5}, {2.5, 1}, {4.0, 0.5}}},
        {"without a tempo", 0, {0.3, 3.0}, {{0.2, 0}, {1.3, 0.5}, {2.4, 1}, {4.0, 0.5}}},
    };
    std::string reason;
    const std::unique_ptr<platform::GlContext> context = platform::GlContext::create(&reason);
    ASSERT_TRUE(context) << reason;
    const std::string a = writeInput("below.png", 40, 24, below).string();
    const std::string b = writeInput("layer.png", 40, 24, layer).string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host::PlayOptions o;
        o.setup.plugin = VEILRUN_FAKE_PLUGIN_PATH;
        host::addInput(&o.setup, a);
        host::addInput(&o.setup, b);
        o.bpm = c.bpm;
        o.live.preset = (io / "show.preset").string();
        host::Show show(o);
        show.begin();
        for (int i = 0; i <= 50; ++i) {
            const double t = i / 10.0;
            host::FrameRequests asked;
            asked.go = std::fabs(t - c.goes[0]) < 1e-9 || std::fabs(t - c.goes[1]) < 1e-9;
            show.step(t, asked);
            for (const auto& [at, mix] : c.mixAt) {
                if (std::fabs(t - at) < 1e-9) {
                    EXPECT_EQ(layerColumns(show.target().read()), int(std::lround(mix * 40))) << "at " << t << " s";
                }
            }
        }
        show.finish();
    }
}

}  // namespace
