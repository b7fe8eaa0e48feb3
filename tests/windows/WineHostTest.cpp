// The Windows deliverables at work: the cross-built veilrun-host.exe loads the two DLLs under
// wine (WGL on Xvfb, LoadLibrary) and must tell and draw what the Linux host and libraries do.
// The three DLLs: the effect, the source and the mixer.
// Run by with-wine-display.sh, which sets WINEPREFIX, WINEDEBUG and DISPLAY for every wine call.
#include <gtest/gtest.h>

#include "support/HostRun.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace testing_support;

const std::string kWindowsHost = VEILRUN_WINDOWS_HOST;
const std::string kWindowsEffect = VEILRUN_WINDOWS_EFFECT;
const std::string kWindowsSource = VEILRUN_WINDOWS_SOURCE;
const std::string kWindowsMixer = VEILRUN_WINDOWS_MIXER;
const std::string kLinuxHost = VEILRUN_LINUX_HOST;
const std::string kLinuxEffect = VEILRUN_EFFECT_PATH;
const std::string kLinuxSource = VEILRUN_SOURCE_PATH;
const std::string kLinuxMixer = VEILRUN_MIXER_PATH;

class WineHost : public HostRunTest {
protected:
    WineHost() : HostRunTest("veilrun-wine-tests") {}

    // Runs a program in the work directory; its output with Windows line ends made plain.
    Result runProgram(const std::vector<std::string>& command)
    {
        Result result = runInWork("", command);
        result.out = plainLineEnds(result.out);
        result.err = plainLineEnds(result.err);
        return result;
    }

    Result runWindowsHost(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"wine", kWindowsHost});
        return runProgram(args);
    }
};

// A render's standard error may only say that there is no ffmpeg under wine for the animation; a
// warning about the GL context handed back changed, or anything else, is a fault.
void expectOnlyAnimationNotice(const std::string& err)
{
    for (const std::string& line : lines(err))
        EXPECT_NE(line.find("animation not written"), std::string::npos) << line;
}

TEST_F(WineHost, InfoOnEachDllMatchesTheLinuxAnswerLineForLine)
{
    const std::pair<std::string, std::string> pairs[] = {
        {kLinuxEffect, kWindowsEffect}, {kLinuxSource, kWindowsSource}, {kLinuxMixer, kWindowsMixer}};
    for (const auto& [linuxLibrary, windowsLibrary] : pairs) {
        SCOPED_TRACE(windowsLibrary);
        const Result onLinux = runProgram({kLinuxHost, "info", linuxLibrary});
        const Result onWindows = runWindowsHost({"info", windowsLibrary});
        ASSERT_EQ(onLinux.code, 0) << onLinux.err;
        ASSERT_EQ(onWindows.code, 0) << onWindows.err;
        EXPECT_EQ(onWindows.err, "");
        const std::vector<std::string> expected = lines(onLinux.out), got = lines(onWindows.out);
        ASSERT_GT(expected.size(), linuxLibrary == kLinuxMixer ? 49u : 69u) << "the record and its parameter rows";
        ASSERT_EQ(got.size(), expected.size()) << onWindows.out;
        // The first line names the library file, which differs by platform.
        EXPECT_EQ(got[0].rfind("library ", 0), 0u) << got[0];
        for (size_t i = 1; i < expected.size(); ++i)
            EXPECT_EQ(got[i], expected[i]) << "line " << i + 1;
    }
}

Rgba patterned(int x, int y) { return {x * 6, y * 10, (x * y) % 256, x == 3 && y == 2 ? 128 : 255}; }

TEST_F(WineHost, EffectIdleFrameEqualsTheInput)
{
    const fs::path input = writeInput("input.png", 40, 24, patterned);
    const Result r = runWindowsHost({"render", "--plugin", kWindowsEffect, "--input", input.string(), "--fps", "10",
                                     "--duration", "0.2", "--out", "out"});
    ASSERT_EQ(r.code, 0) << r.err;
    expectOnlyAnimationNotice(r.err);
    for (int i = 0; i < 2; ++i) {
        const Picture frame = readPicture(work / "out" / frameName(i));
        ASSERT_EQ(frame.width, 40);
        ASSERT_EQ(frame.height, 24);
        EXPECT_TRUE(frame.pixels == readPicture(input).pixels) << "frame " << i;
    }
}

// The mixer under wine: input 0 whole at Mix 0, input 1 whole at Mix 1, a band between them.
TEST_F(WineHost, MixerShowsEachInputAtItsEndAndABandBetween)
{
    const fs::path below = writeInput("below.png", 40, 24, patterned);
    const fs::path layer = writeInput("layer.png", 40, 24, [](int x, int y) { return Rgba{255 - x * 6, 40, y * 10, 255}; });
    const Result r = runWindowsHost({"render", "--plugin", kWindowsMixer, "--input", below.string(), "--input",
                                     layer.string(), "--mix", "0@0.05,1@0.35", "--fps", "10", "--duration", "0.5",
                                     "--out", "out"});
    ASSERT_EQ(r.code, 0) << r.err;
    expectOnlyAnimationNotice(r.err);
    // By the frames' times (frames.csv), however many frames the GL kept up with.
    const std::vector<double> times = frameTimes(work / "out");
    const Picture belowPicture = readPicture(below), layerPicture = readPicture(layer);
    int ends = 0, middles = 0;
    for (size_t i = 0; i < times.size(); ++i) {
        const Picture frame = readPicture(work / "out" / frameName(int(i)));
        if (times[i] <= 0.05 + 1e-6) {
            EXPECT_TRUE(frame.pixels == belowPicture.pixels) << "frame " << i;
            ++ends;
        } else if (times[i] >= 0.35 - 1e-6) {
            EXPECT_TRUE(frame.pixels == layerPicture.pixels) << "frame " << i;
            ++ends;
        } else if (times[i] > 0.15 && times[i] < 0.25) {
            EXPECT_FALSE(frame.pixels == belowPicture.pixels || frame.pixels == layerPicture.pixels) << "frame " << i;
            ++middles;
        }
    }
    EXPECT_GE(ends, 2);
    EXPECT_GE(middles, 1);
}

Rgba black(int, int) { return {0, 0, 0, 255}; }

TEST_F(WineHost, UpPressShowsTheUpColourAtTheBottom)
{
    const fs::path input = writeInput("black.png", 48, 32, black);
    // The slowest speed and the longest trail keep the bottom rows covered for a while; frames at
    // 20 fps leave room for one to fall in the window below even when the GL falls behind.
    const Result r = runWindowsHost({"render", "--plugin", kWindowsEffect, "--input", input.string(), "--press",
                                     "UP@0.1", "--set", "UP Speed=0", "--set", "Trail=1", "--set", "Spread Amount=0",
                                     "--fps", "20", "--duration", "1.5", "--out", "out"});
    ASSERT_EQ(r.code, 0) << r.err;
    expectOnlyAnimationNotice(r.err);

    // A frame 0.1 to 0.7 s after the press, by the frames' times (frames.csv).
    const std::vector<double> times = frameTimes(work / "out");
    // The press lands on the first frame at or after 0.1 s, however many frames the GL kept up with.
    size_t press = 0;
    while (press < times.size() && times[press] < 0.1 - 1e-6)
        ++press;
    ASSERT_LT(press, times.size());
    int chosen = -1;
    for (size_t i = press + 1; i < times.size() && chosen < 0; ++i)
        if (times[i] - times[press] >= 0.1 && times[i] - times[press] <= 0.7)
            chosen = int(i);
    ASSERT_GE(chosen, 0) << "no frame 0.1 to 0.7 s after the press";

    const Rgba up{255, 0, 140, 255};  // the default UP colour
    expectUpBandAtTheBottom(readPicture(work / "out" / frameName(chosen)), up);
}

TEST_F(WineHost, SourceIdleFrameIsTransparent)
{
    const Result r = runWindowsHost({"render", "--plugin", kWindowsSource, "--size", "32x18", "--fps", "10",
                                     "--duration", "0.2", "--out", "out"});
    ASSERT_EQ(r.code, 0) << r.err;
    expectOnlyAnimationNotice(r.err);
    for (int i = 0; i < 2; ++i) {
        const Picture frame = readPicture(work / "out" / frameName(i));
        ASSERT_EQ(frame.width, 32);
        EXPECT_TRUE(std::all_of(frame.pixels.begin(), frame.pixels.end(), [](uint8_t v) { return v == 0; }))
            << "frame " << i;
    }
}

TEST_F(WineHost, LibraryThatIsNoFfglPlugInIsRefused)
{
    struct Case {
        const char* what;
        std::string library;
        std::string message;
    };
    const Case cases[] = {
        // A real Windows DLL, loaded fine, without plugMain.
        {"system DLL", "C:\\windows\\system32\\kernel32.dll", "is not an FFGL plug-in: it exports no plugMain"},
        // The Linux build of the plug-in: no Windows library at all.
        {"Linux library", kLinuxEffect, "cannot load plug-in library"},
        {"missing file", (io / "missing.dll").string(), "cannot load plug-in library"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"info", c.library},
              std::vector<std::string>{"render", "--plugin", c.library, "--size", "8x8", "--out", "out"}}) {
            const Result r = runWindowsHost(args);
            EXPECT_EQ(r.code, 1) << args[0];
            const std::vector<std::string> errLines = lines(r.err);
            ASSERT_EQ(errLines.size(), 1u) << r.err;
            EXPECT_EQ(errLines[0].rfind("veilrun-host: ", 0), 0u) << errLines[0];
            EXPECT_NE(errLines[0].find(c.message), std::string::npos) << errLines[0];
            EXPECT_FALSE(fs::exists(work / "out")) << "left behind";
        }
    }
}

}  // namespace
