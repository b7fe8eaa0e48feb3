// veilrun-host with a mixer: info shows its two inputs, render hands it two pictures (input 0 below,
// input 1 the layer, each at its own size) and sets its Mix over time with --mix; inputs that do not
// fit the plug-in are refused in one line. The fake mixer shows input 1 over the left Mix of the
// frame and input 0 over the rest, so a frame's columns say which input went where and at what Mix.
#include <gtest/gtest.h>

#include "support/HostRun.h"

#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace testing_support;

const std::string kFake = VEILRUN_FAKE_PLUGIN_PATH;
const std::string kMixerMode = "VEILRUN_FAKE_MODE=mixer";

Rgba below(int, int) { return {200, 40, 20, 255}; }
Rgba layer(int, int) { return {10, 90, 230, 255}; }

bool same(const Rgba& a, const Rgba& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

class Mixer : public HostRunTest {
protected:
    Mixer() : HostRunTest("veilrun-host-mixer-tests") {}

    void SetUp() override
    {
        HostRunTest::SetUp();
        // Two sizes: the frame takes input 0's.
        belowPath = writeInput("below.png", 40, 24, below).string();
        layerPath = writeInput("layer.png", 20, 30, layer).string();
    }

    Result host(const std::vector<std::string>& args, const std::vector<std::string>& env = {kMixerMode})
    {
        return runHost(VEILRUN_HOST_PATH, args, env);
    }

    // How many columns from the left of a frame show the layer; -1 when a column is neither input
    // or a column of the layer lies right of one of input 0.
    int layerColumns(const Picture& frame)
    {
        int columns = 0;
        for (int x = 0; x < frame.width; ++x) {
            const Rgba p = frame.at(x, frame.height / 2);
            if (same(p, layer(0, 0)) && columns == x)
                ++columns;
            else if (!same(p, below(0, 0)))
                return -1;
        }
        return columns;
    }

    std::string belowPath, layerPath;
};

TEST_F(Mixer, InfoShowsAMixerWithTwoInputs)
{
    const Result r = host({"info", kFake});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("type         mixer (2)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("inputs       2: input 0 below (shown at its first parameter's 0), input 1 the layer "
                         "(shown at 1)\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("    0  Mix "), std::string::npos) << r.out;
}

TEST_F(Mixer, MixZeroShowsInputZeroAndMixOneInputOne)
{
    for (const char* mix : {"0", "1"}) {
        SCOPED_TRACE(std::string("Mix=") + mix);
        const Result r = host({"render", "--plugin", kFake, "--input", belowPath, "--input", layerPath, "--set",
                               std::string("Mix=") + mix, "--fps", "10", "--duration", "0.2", "--no-animation", "--out",
                               "out"});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");  // the context came back as it went
        const Picture frame = readPicture(work / "out" / frameName(1));
        ASSERT_EQ(frame.width, 40);  // input 0's size
        ASSERT_EQ(frame.height, 24);
        EXPECT_EQ(layerColumns(frame), mix[0] == '0' ? 0 : 40);
        fs::remove_all(work / "out");
    }
}

// The built mixer, byte for byte at its ends: two patterned pictures of the frame's size come back
// as they went in, input 0 at Mix 0 and input 1 at Mix 1 (through the PNG frames, the whole way
// from the files to the files).
TEST_F(Mixer, TheBuiltMixerShowsInputZeroAtMixZeroAndInputOneAtMixOne)
{
    auto ramps = [](int x, int y) { return Rgba{x * 6, y * 7, 255 - x * 3, 255}; };
    auto checks = [](int x, int y) { return (x / 4 + y / 4) % 2 ? Rgba{250, 250, 20, 255} : Rgba{20, 20, 120, 255}; };
    const fs::path a = writeInput("a.png", 40, 24, ramps), b = writeInput("b.png", 40, 24, checks);
    const Picture pictures[2] = {readPicture(a), readPicture(b)};
    for (const char* kind : {"RIGHT", "SHAPE WIPE"}) {
        // Mix 0 then 1 on frames 0 and 1 (10 fps); the default band colours and softness. Named,
        // and as two inputs get it when no library is named.
        std::vector<std::string> args = {"render", "--input", a.string(), "--input", b.string(),
                                         "--set", std::string("Wipe=") + kind, "--set", "Spread Type=Noise", "--mix",
                                         "0@0,1@0.1", "--fps", "10", "--duration", "0.2", "--no-animation", "--out",
                                         "out"};
        if (std::string(kind) == "RIGHT")
            args.insert(args.begin() + 1, {"--plugin", VEILRUN_MIXER_PATH});
        const Result r = host(args, {});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");  // the context came back as it went
        for (int frame = 0; frame < 2; ++frame)
            EXPECT_EQ(readPicture(work / "out" / frameName(frame)).pixels, pictures[frame].pixels)
                << kind << ", Mix " << frame;
        fs::remove_all(work / "out");
    }
}

TEST_F(Mixer, MixKeysRampOnTheBeat)
{
    // 120 BPM from 0: beat 3 at 1 s, bar 2 (beat 5) at 2 s; 10 frames a second.
    const Result r = host({"render", "--plugin", kFake, "--input", belowPath, "--input", layerPath, "--bpm", "120",
                           "--mix", "0@beat:3,1@bar:2", "--fps", "10", "--duration", "2.5", "--no-animation", "--out",
                           "out"});
    ASSERT_EQ(r.code, 0) << r.err;
    for (int frame = 0; frame < 25; ++frame) {
        const double mix = frame <= 10 ? 0 : frame >= 20 ? 1 : (frame - 10) / 10.0;
        EXPECT_EQ(layerColumns(readPicture(work / "out" / frameName(frame))), int(mix * 40 + 0.5)) << "frame " << frame;
    }
}

TEST_F(Mixer, InputsThatDoNotFitThePlugInAreRefusedInOneLine)
{
    struct Case {
        std::vector<std::string> args;
        std::string env;
        std::string error;
    };
    const std::string fakeMixer = "\"Fake Mixer\"";
    const Case cases[] = {
        {{"--input", "BELOW"}, kMixerMode,
         "veilrun-host: --input: Fake Mixer is a mixer and takes two: --input BELOW --input LAYER (input 0 shows at Mix "
         "0, input 1 at Mix 1)\n"},
        {{"--input", "BELOW", "--input", "LAYER"}, "",
         "veilrun-host: --input given twice: Fake Plug-in is an effect and takes one; two are for a mixer\n"},
        {{"--input", "BELOW", "--input", "LAYER", "--input", "BELOW"}, kMixerMode,
         "veilrun-host: --input given three times: a mixer takes two (--input BELOW --input LAYER), an effect one\n"},
        {{"--mix", "0@0,1@1"}, "", "veilrun-host: --mix sets a mixer's Mix over time; Fake Plug-in is no mixer\n"},
        {{"--mix", "0@0,2@1"}, kMixerMode, "veilrun-host: bad --mix key \"2@1\": the value goes from 0 to 1\n"},
        {{"--mix", "0@0,1@beat:3"}, kMixerMode,
         "veilrun-host: --mix key \"1@beat:3\" counts beats: give --bpm or --beats too\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"render", "--plugin", kFake, "--out", "out"};
        for (const std::string& a : c.args)
            args.push_back(a == "BELOW" ? belowPath : a == "LAYER" ? layerPath : a);
        const Result r = host(args, c.env.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.env});
        EXPECT_EQ(r.code, 1) << c.error;
        EXPECT_EQ(r.err, c.error);
        EXPECT_FALSE(fs::exists(work / "out")) << c.error;
    }
}

}  // namespace
