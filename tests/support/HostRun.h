// veilrun-host run as a program from a test: a fresh work directory per test, the host's standard
// output and error captured in files beside it, and readers for what the host leaves behind
// (pictures, frames.csv, text). Shared by the Linux host tests and the Windows host under wine.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

struct Rgba {
    int r, g, b, a;
};

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // RGBA8, rows from the top

    // Transparent black outside the picture (an empty one among them): a test that read no
    // picture fails on its colours instead of crashing.
    Rgba at(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height || pixels.size() < size_t(width) * size_t(height) * 4)
            return {0, 0, 0, 0};
        const uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

// A PNG or JPEG file as RGBA8; an empty picture (and a test failure) when it cannot be read.
Picture readPicture(const std::filesystem::path& path);

// The bytes of a file as they are.
std::string readText(const std::filesystem::path& path);
// Text with Windows line ends turned into plain ones.
std::string plainLineEnds(std::string text);
std::vector<std::string> lines(const std::string& text);

// The name the host gives frame number index: "frame_0007.png".
std::string frameName(int index);
// The time of each frame in seconds, from out/frames.csv.
std::vector<double> frameTimes(const std::filesystem::path& out);

// The UP band over black at the bottom of frame, near full intensity this close behind its head,
// in colour; the top row still black. Checked at the left edge, the middle and the right edge.
void expectUpBandAtTheBottom(const Picture& frame, const Rgba& colour);

std::string shellQuoted(const std::string& text);

// Every file and directory below dir, relative to it, sorted.
std::vector<std::string> listing(const std::filesystem::path& dir);

struct Result {
    int code = -1;
    std::string out, err;
};

// A test with a fresh directory of its own under the temporary directory (named as mkdtemp names
// one), removed again when the test passes: work, where the program runs, and io beside it for
// inputs and captured output.
class HostRunTest : public ::testing::Test {
protected:
    // suiteDirectory: how the names of this program's test directories begin.
    explicit HostRunTest(std::string suiteDirectory) : suiteDirectory_(std::move(suiteDirectory)) {}

    void SetUp() override;
    void TearDown() override;

    // Runs command (each word quoted) in the work directory, after prefix (shell words as they
    // stand: an env call, a runner such as wine; may be empty). The output is read back exactly.
    Result runInWork(const std::string& prefix, const std::vector<std::string>& command);

    // Runs the host program at hostPath with args in the work directory, with the environment
    // assignments in env and VEILRUN_FAKE_MODE unset, after VEILRUN_HOST_RUNNER when that is set.
    Result runHost(const std::string& hostPath, const std::vector<std::string>& args,
                   const std::vector<std::string>& env = {});

    // A picture file in io, outside the work directory: JPEG when name ends in .jpg, else PNG.
    std::filesystem::path writeInput(const std::string& name, int w, int h, Rgba (*colour)(int x, int y));

    std::filesystem::path root, work, io;

private:
    std::string suiteDirectory_;
};

}  // namespace testing_support
