// veilrun-host against a careless user and a hostile environment: a parent that ignores child
// signals, pictures too large for the GL or claiming a huge size, an --out of the user's own
// frames, a plug-in file cut short, the leftovers of a killed render, a render stopped by a signal
// and a full disk (a small tmpfs mounted for the test).
#include <gtest/gtest.h>

#include "support/Eventually.h"
#include "support/HostRun.h"

#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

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

// A small tmpfs of the test's own at dir, unmounted again when it goes; skipped() says why the
// system refused one (not root, no mount permission in a container).
class SmallDisk {
public:
    SmallDisk(const fs::path& dir, const char* size) : dir_(dir)
    {
        fs::create_directories(dir);
        const std::string options = std::string("size=") + size;
        if (mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0)
            why_ = std::string("cannot mount a tmpfs for a full disk: ") + std::strerror(errno);
    }
    ~SmallDisk()
    {
        if (why_.empty())
            umount(dir_.c_str());
    }
    const std::string& skipped() const { return why_; }
    // Fills the disk to its last byte with a file of its own.
    void fill() const
    {
        std::ofstream out(dir_ / "fill", std::ios::binary);
        const std::string block(4096, '\0');
        while (out.write(block.data(), block.size()))
            ;
    }

private:
    fs::path dir_;
    std::string why_;
};

// Each pixel different: its PNG does not shrink.
Rgba noise(int x, int y)
{
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return {int(h & 255), int((h >> 8) & 255), int((h >> 16) & 255), 255};
}

std::string framesOf(const fs::path& video)
{
    const std::string command = "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                "stream=nb_read_frames -of csv=p=0 " + shellQuoted(video.string());
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[64];
        while (fgets(buffer, sizeof buffer, pipe))
            text += buffer;
        pclose(pipe);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

TEST_F(HostFault, RenderStoppedBySignalKeepsTheFramesMadeAndFinishesTheirAnimationsAndVideo)
{
    // Ctrl+C, SIGTERM and the terminal closed each keep the work and say where it is.
    const std::pair<int, const char*> signals[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
    for (const auto& [signal, name] : signals) {
        SCOPED_TRACE(name);
        // An hour of frames: stopped once a few are made.
        const std::string line = "cd " + shellQuoted(work.string()) + " && exec env -u VEILRUN_FAKE_MODE " +
                                 shellQuoted(VEILRUN_HOST_PATH) + " render --plugin " + shellQuoted(kFake) +
                                 " --size 16x16 --fps 100 --duration 3600 --out out --video show.mp4 >" +
                                 shellQuoted((io / "out").string()) + " 2>" + shellQuoted((io / "err").string());
        const char* argv[] = {"sh", "-c", line.c_str(), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
        // The render's working directory holds its fifth frame: it is under way.
        auto madeFive = [&] {
            std::error_code ec;
            for (const auto& entry : fs::directory_iterator(work, ec))
                if (fs::exists(entry.path() / "frame_000004.png", ec))
                    return true;
            return false;
        };
        ASSERT_TRUE(eventually(madeFive, 120)) << readText(io / "err");
        kill(pid, signal);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 130) << "an exit status that says it was stopped";

        // "veilrun-host: stopped at frame N of 360000 (SIGINT); what was made is kept in "out""
        const std::vector<std::string> err = lines(readText(io / "err"));
        ASSERT_EQ(err.size(), 1u) << readText(io / "err");
        int made = 0, of = 0;
        ASSERT_EQ(std::sscanf(err[0].c_str(), "veilrun-host: stopped at frame %d of %d", &made, &of), 2) << err[0];
        EXPECT_NE(err[0].find(std::string("(") + name + "); what was made is kept in \"out\""), std::string::npos)
            << err[0];
        EXPECT_EQ(of, 360000);
        EXPECT_GE(made, 5);
        EXPECT_LT(made, 360000);
        // Every frame made, each in frames.csv, in the animations and in the video.
        const std::vector<std::string> files = listing(work / "out");
        EXPECT_EQ(std::count_if(files.begin(), files.end(), [](const std::string& f) { return f.rfind("frame_", 0) == 0; }),
                  made);
        EXPECT_EQ(frameTimes(work / "out").size(), size_t(made));
        EXPECT_TRUE(fs::exists(work / "out" / "contact-sheet.png"));
        EXPECT_EQ(readText(work / "out" / "animation.gif").substr(0, 6), "GIF89a");
        EXPECT_EQ(framesOf(work / "out" / "animation.mp4"), std::to_string(made));
        EXPECT_EQ(framesOf(work / "show.mp4"), std::to_string(made));
        EXPECT_NE(readText(io / "out").find(std::to_string(made) + " frames at 16x16"), std::string::npos)
            << readText(io / "out");
        fs::remove_all(work / "out");
        fs::remove(work / "show.mp4");
        EXPECT_EQ(listing(work), std::vector<std::string>{}) << "left behind";
    }
}

TEST_F(HostFault, AFullDiskIsOneLineNamingTheFileAndLeavesNoCutFile)
{
    const fs::path disk = io / "disk";
    const SmallDisk small(disk, "2m");
    if (!small.skipped().empty())
        GTEST_SKIP() << small.skipped();
    // 320x180 of noise: about 170 kB a frame, so that 2 MB hold a dozen of the 30 frames.
    const fs::path input = writeInput("noise.png", 320, 180, noise);
    const std::vector<std::string> render = {"render", "--plugin", kEffect, "--input", input.string(), "--duration",
                                             "1"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = render;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    const std::string out = (disk / "out").string();

    // The frames onto the full disk: the frame that did not fit is named, nothing of the render
    // is left there.
    Result r = run(with({"--out", out}));
    expectOneErrorLine(r, "No space left on device");
    EXPECT_NE(r.err.find("cannot write \"" + out + "/frame_00"), std::string::npos) << r.err;
    EXPECT_EQ(listing(disk), std::vector<std::string>{}) << "left on the disk";

    // The rest onto a disk with no room at all: frames.csv, the sheet or the animation, whichever
    // comes first, is named with the reason.
    small.fill();
    r = run(with({"--no-frames", "--out", out}));
    expectOneErrorLine(r, "No space left on device");
    EXPECT_NE(r.err.find("cannot write \"" + out + "/"), std::string::npos) << r.err;
    EXPECT_EQ(listing(disk), std::vector<std::string>{"fill"}) << "left on the disk";

    // --video onto the full disk: the render in --out is kept whole, the video is named.
    const std::string video = (disk / "show.mp4").string();
    r = run(with({"--out", "out", "--video", video}));
    expectOneErrorLine(r, "cannot write the video \"" + video + "\": No space left on device");
    EXPECT_EQ(listing(disk), std::vector<std::string>{"fill"}) << "left on the disk";
    EXPECT_EQ(frameTimes(work / "out").size(), 30u);
    EXPECT_EQ(framesOf(work / "out" / "animation.mp4"), "30");
    EXPECT_EQ(readText(work / "out" / "animation.gif").substr(0, 6), "GIF89a");
    EXPECT_EQ(readPicture(work / "out" / frameName(29)).width, 320);
}

}  // namespace
