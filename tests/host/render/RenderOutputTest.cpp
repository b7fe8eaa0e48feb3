// Where render writes is checked before the first frame: a --video in a folder that takes no file
// is refused at once, with nothing made.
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

}  // namespace
