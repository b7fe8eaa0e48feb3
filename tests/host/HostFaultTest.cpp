// veilrun-host against a careless user and a hostile environment: a parent that ignores child
// signals, pictures too large for the GL or claiming a huge size, an --out of the user's own
// frames, a plug-in file cut short, and the leftovers of a killed render.
#include <gtest/gtest.h>

#include "support/HostRun.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace testing_support;

const std::string kEffect = VEILRUN_EFFECT_PATH;
const std::string kFake = VEILRUN_FAKE_PLUGIN_PATH;

class HostFault : public HostRunTest {
protected:
    HostFault() : HostRunTest("veilrun-host-fault-tests") {}

    // The host in the work directory, after prefix (shell words as they stand).
    Result run(const std::vector<std::string>& args, const std::string& prefix = "")
    {
        std::vector<std::string> command = {VEILRUN_HOST_PATH};
        command.insert(command.end(), args.begin(), args.end());
        return runInWork("env -u VEILRUN_FAKE_MODE " + prefix, command);
    }
    // A short render of the fake plug-in into out, with more arguments after.
    Result renderFake(const std::vector<std::string>& more = {}, const std::string& prefix = "")
    {
        std::vector<std::string> args = {"render", "--plugin", kFake, "--size", "8x8", "--fps", "10", "--out", "out"};
        args.insert(args.end(), more.begin(), more.end());
        return run(args, prefix);
    }
    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(work))
            if (entry.path().filename().string().rfind(".out.rendering-", 0) == 0)
                names.push_back(entry.path().filename().string());
        return names;
    }
};

void expectOneErrorLine(const Result& r, const std::string& message)
{
    EXPECT_EQ(r.code, 1);
    const std::vector<std::string> errLines = lines(r.err);
    ASSERT_EQ(errLines.size(), 1u) << r.err;
    EXPECT_EQ(errLines[0].rfind("veilrun-host: ", 0), 0u) << errLines[0];
    EXPECT_NE(errLines[0].find(message), std::string::npos) << errLines[0];
}

TEST_F(HostFault, RenderFinishesWhenTheParentIgnoresChildSignals)
{
    // The ignored SIGCHLD is inherited through exec; ffmpeg still runs for the animation.
    const Result r = renderFake({"--duration", "0.3"},
                                "timeout -s KILL 60 perl -e '$SIG{CHLD} = \"IGNORE\"; exec @ARGV or die'");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(readText(work / "out" / "animation.gif").substr(0, 6), "GIF89a");
}

Rgba redThenBlue(int x, int) { return x < 10000 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 255}; }

TEST_F(HostFault, InputLargerThanGlTexturesGoesInScaledDown)
{
    // 20000 pixels wide: beyond the 16384 that llvmpipe's textures allow. (JPEG: stb writes a
    // PNG this wide slowly.)
    const fs::path input = writeInput("wide.jpg", 20000, 64, redThenBlue);
    const Result r = run({"render", "--input", input.string(), "--size", "64x36", "--fps", "10", "--duration", "0.2",
                          "--out", "out"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err.find("handed the GL context back changed"), std::string::npos) << r.err;
    const Picture frame = readPicture(work / "out" / frameName(0));
    ASSERT_EQ(frame.width, 64);
    EXPECT_NEAR(frame.at(8, 18).r, 255, 8);
    EXPECT_NEAR(frame.at(8, 18).b, 0, 8);
    EXPECT_NEAR(frame.at(56, 18).r, 0, 8);
    EXPECT_NEAR(frame.at(56, 18).b, 255, 8);
    EXPECT_NE(r.err.find("it goes in scaled down to 10000x32"), std::string::npos) << r.err;
}

Rgba grey(int, int) { return {128, 128, 128, 255}; }

// Overwrites the big-endian 16- or 32-bit number at offset.
void patch(const fs::path& file, size_t offset, uint32_t value, int bytes)
{
    std::string data = readText(file);
    for (int i = 0; i < bytes; ++i)
        data[offset + size_t(i)] = char((value >> (8 * (bytes - 1 - i))) & 0xFF);
    std::ofstream(file, std::ios::binary) << data;
}

TEST_F(HostFault, PictureClaimingAHugeSizeIsRefusedBeforeDecoding)
{
    // A small JPEG whose frame header says 30000 x 20000, and a PNG whose header says 10000 x
    // 10000 (stb refuses larger PNG headers itself).
    const fs::path jpeg = writeInput("huge.jpg", 16, 16, grey);
    const std::string bytes = readText(jpeg);
    const size_t frameHeader = bytes.find("\xFF\xC0");
    ASSERT_NE(frameHeader, std::string::npos);
    patch(jpeg, frameHeader + 5, 20000, 2);  // height, then width
    patch(jpeg, frameHeader + 7, 30000, 2);
    const fs::path png = writeInput("huge.png", 16, 16, grey);
    patch(png, 16, 10000, 4);  // IHDR: width, then height
    patch(png, 20, 10000, 4);
    const struct {
        fs::path input;
        std::string size;
    } cases[] = {{jpeg, "30000x20000"}, {png, "10000x10000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.filename().string());
        const Result r = run({"render", "--input", c.input.string(), "--size", "8x8", "--duration", "0.1", "--out", "out"});
        expectOneErrorLine(r, "is " + c.size + " pixels; pictures of at most 64 megapixels are read");
        EXPECT_FALSE(fs::exists(work / "out"));
    }
}

TEST_F(HostFault, OutOfTheUsersOwnFramesIsNotReplaced)
{
    struct Case {
        const char* what;
        std::vector<std::string> files;  // in out before the render
    };
    const Case cases[] = {
        {"frames only", {"frame_0000.png", "frame_0001.png"}},
        {"frames and a frames.csv of the user's", {"frame_0000.png", "frames.csv"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(work / "out");
        for (const std::string& name : c.files)
            std::ofstream(work / "out" / name) << "mine";
        const Result r = renderFake({"--duration", "0.2"});
        expectOneErrorLine(r, "and no frames.csv of an earlier render");
        for (const std::string& name : c.files)
            EXPECT_EQ(readText(work / "out" / name), "mine") << name;
        fs::remove_all(work / "out");
    }
}

TEST_F(HostFault, PluginFileCutShortIsRefusedInOneLine)
{
    // Within the code and data that the loader maps (its debugging sections come after them).
    const std::string whole = readText(kEffect);
    for (const size_t kept : {size_t(20 * 1024), size_t(64 * 1024)}) {
        SCOPED_TRACE(kept);
        const fs::path cut = io / "cut.so";
        std::ofstream(cut, std::ios::binary) << whole.substr(0, kept);
        expectOneErrorLine(run({"info", cut.string()}), "cut short");
        expectOneErrorLine(run({"render", "--plugin", cut.string(), "--out", "out"}), "cut short");
        EXPECT_FALSE(fs::exists(work / "out"));
    }
}

TEST_F(HostFault, LeftoversOfAKilledRenderAreRemovedByTheNext)
{
    // A long render, killed once it works next to --out.
    const std::string script = "cd '" + work.string() + "' && { '" + std::string(VEILRUN_HOST_PATH) +
                               "' render --plugin '" + kFake +
                               "' --size 8x8 --fps 10 --duration 60 --out out >/dev/null 2>&1 & pid=$!; "
                               "for i in $(seq 300); do ls -a | grep -q '^\\.out\\.rendering-' && break; sleep 0.1; "
                               "done; kill -9 $pid; wait $pid; } 2>/dev/null";
    std::system(script.c_str());
    ASSERT_EQ(leftovers().size(), 1u) << "the killed render left no working directory";
    // A directory of the user's that merely looks like one is kept.
    const fs::path lookalike = work / ".out.rendering-1-0000000a";
    fs::create_directories(lookalike);
    std::ofstream(lookalike / "notes.txt") << "mine";

    const Result r = renderFake({"--duration", "0.2"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(leftovers(), std::vector<std::string>{lookalike.filename().string()});
    EXPECT_TRUE(fs::exists(work / "out" / "frames.csv"));
}

}  // namespace
