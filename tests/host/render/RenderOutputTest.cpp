// What render makes of what it is asked: where it writes is checked before the first frame (a
// --video in a folder that takes no file is refused at once, with nothing made), and a tempo turns
// Tempo Sync on unless it is set.
#include <gtest/gtest.h>

#include "support/HostRun.h"

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace testing_support;

class RenderOutput : public HostRunTest {
protected:
    RenderOutput() : HostRunTest("veilrun-host-render-output-tests") {}
};

TEST_F(RenderOutput, AReadOnlyVideoFolderIsRefusedBeforeTheFirstFrame)
{
    fs::create_directories(work / "ro");
    // Read-only for everyone, the superuser too: a read-only file system of its own (a private
    // mount namespace) when run as root, else a folder without write permission.
    std::string prefix;
    if (geteuid() == 0)
        prefix = "unshare -m sh -c 'mount -t tmpfs -o ro tmpfs ro && exec \"$0\" \"$@\"'";
    else
        fs::permissions(work / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    const Result r = runInWork(prefix, {VEILRUN_HOST_PATH, "render", "--plugin", VEILRUN_FAKE_PLUGIN_PATH, "--size",
                                        "64x36", "--duration", "600", "--video", "ro/out.mp4", "--out", "out"});
    fs::permissions(work / "ro", fs::perms::owner_all);
    EXPECT_EQ(r.code, 1);
    const std::string reason = geteuid() == 0 ? "Read-only file system" : "Permission denied";
    EXPECT_EQ(r.err, "veilrun-host: --video \"ro/out.mp4\": cannot write in \"" + (work / "ro").string() + "\": " +
                         reason + "\n");
    EXPECT_FALSE(fs::exists(work / "out")) << "frames were made";
}

// --bpm with a pass running: Tempo Sync is turned on and said, and the frames are those of
// "Tempo Sync=on"; set either way, nothing is said and the value set is kept.
TEST_F(RenderOutput, ATempoTurnsTempoSyncOnUnlessItIsSet)
{
    auto render = [&](const std::string& out, const std::vector<std::string>& more) {
        std::vector<std::string> args = {"render", "--plugin", VEILRUN_EFFECT_PATH, "--size", "64x36", "--fps", "10",
                                         "--duration", "1", "--bpm", "200", "--press", "ALL@0", "--no-animation",
                                         "--out", out};
        args.insert(args.end(), more.begin(), more.end());
        return runHost(VEILRUN_HOST_PATH, args);
    };
    const Result automatic = render("auto", {});
    ASSERT_EQ(automatic.code, 0) << automatic.err;
    EXPECT_NE(automatic.out.find("veilrun-host: Tempo Sync on: passes follow the tempo from --bpm (--set \"Tempo "
                                 "Sync=off\" keeps them free)\n"), std::string::npos) << automatic.out;
    const Result on = render("on", {"--set", "Tempo Sync=on"}), off = render("off", {"--set", "Tempo Sync=off"});
    ASSERT_EQ(on.code, 0) << on.err;
    ASSERT_EQ(off.code, 0) << off.err;
    EXPECT_EQ(on.out.find("Tempo Sync on"), std::string::npos) << on.out;
    EXPECT_EQ(off.out.find("Tempo Sync on"), std::string::npos) << off.out;
    int same = 0, differ = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(work / "auto")) {
        if (e.path().extension() != ".png")
            continue;
        const std::string name = e.path().filename().string();
        EXPECT_EQ(readText(e.path()), readText(work / "on" / name)) << name;
        same += 1;
        differ += readText(e.path()) != readText(work / "off" / name);
    }
    EXPECT_GE(same, 10);  // the frames and the contact sheet
    EXPECT_GT(differ, 0) << "Tempo Sync changes nothing in these frames: the test shows nothing";
}

}  // namespace
