/*
 * Runs a program through the shell from a test and turns what it leaves on disk into values to
 * check. SetUp makes the folders, runHost puts the environment in front of the command, and
 * runInWork sends both output streams to files in io and reads them back. They share the folder
 * paths, so SetUp must have succeeded first. TearDown deletes the tree unless the test failed,
 * when it stays for inspection.
 */
#include "support/HostRun.h"
#include "support/ScratchFolder.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image.h>
#include <stb_image_write.h>

#include <sys/wait.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace testing_support {

Picture readPicture(const fs::path& path)
{
    Picture picture;
    int channels = 0;
    // The last argument asks for four channels whatever the file holds, so an RGB file also fills
    // pixels as RGBA, with alpha 255.
    unsigned char* data = stbi_load(path.string().c_str(), &picture.width, &picture.height, &channels, 4);
    if (!data) {
        ADD_FAILURE() << "cannot read " << path;
        return picture;
    }
    picture.pixels.assign(data, data + size_t(picture.width) * size_t(picture.height) * 4);
    stbi_image_free(data);
    return picture;
}

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string plainLineEnds(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::stringstream in(text);
    // A closing line end adds no empty line: "a\n\nb\n" gives "a", "" and "b", and an empty text
    // gives nothing.
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

std::string frameName(int index)
{
    char name[32];
    std::snprintf(name, sizeof name, "frame_%04d.png", index);
    return name;
}

std::vector<double> frameTimes(const fs::path& out)
{
    std::vector<double> times;
    const std::vector<std::string> rows = lines(plainLineEnds(readText(out / "frames.csv")));
    // Row 0 is skipped as the heading. The time is what follows the last comma; a missing file
    // gives no times, while text there that is no number makes stod throw.
    for (size_t i = 1; i < rows.size(); ++i)
        times.push_back(std::stod(rows[i].substr(rows[i].rfind(',') + 1)));
    return times;
}

void expectUpBandAtTheBottom(const Picture& frame, const Rgba& colour)
{
    for (int x : {0, frame.width / 2, frame.width - 1}) {
        // Over black, the band is its colour times its intensity.
        const Rgba bottom = frame.at(x, frame.height - 1), top = frame.at(x, 0);
        // Reading the intensity off the largest channel works only for a colour whose own largest
        // channel is 255. For 255, 0, 140 a bottom pixel of 204, 0, 112 gives 0.8, and 140 * 0.8 =
        // 112 matches.
        const double intensity = double(std::max({bottom.r, bottom.g, bottom.b})) / 255.0;
        EXPECT_GT(intensity, 0.7) << "x " << x;
        EXPECT_NEAR(bottom.r, colour.r * intensity, 4) << "x " << x;
        EXPECT_NEAR(bottom.g, colour.g * intensity, 4) << "x " << x;
        EXPECT_NEAR(bottom.b, colour.b * intensity, 4) << "x " << x;
        EXPECT_EQ(bottom.a, 255);
        EXPECT_EQ(top.r + top.g + top.b, 0) << "the band has not reached the top yet";
    }
}

std::string shellQuoted(const std::string& text)
{
    // Nothing is special inside single quotes, so a quote has to close them, add itself escaped
    // and open them again: it's becomes 'it'\''s'.
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::vector<std::string> listing(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        names.push_back(fs::relative(entry.path(), dir).string());
    std::sort(names.begin(), names.end());
    return names;
}

void HostRunTest::SetUp()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Parameterised tests have slashes in their names, which would make the folder's name a path
    // through folders that don't exist.
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    // A folder of the test's own, named as mkdtemp names one: the same suite run at the same time
    // from another build (a second checkout, a sanitizer build) never touches this one's files.
    root = makeScratchFolder(suiteDirectory_ + "-" + name);
    ASSERT_FALSE(root.empty());
    work = root / "work";
    io = root / "io";
    fs::create_directories(work);
    fs::create_directories(io);
}

void HostRunTest::TearDown()
{
    if (!HasFailure()) {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
}

Result HostRunTest::runInWork(const std::string& prefix, const std::vector<std::string>& command)
{
    std::string line = "cd " + shellQuoted(work.string()) + " &&";
    if (!prefix.empty())
        line += " " + prefix;
    for (const std::string& word : command)
        line += " " + shellQuoted(word);
    line += " >" + shellQuoted((io / "stdout").string()) + " 2>" + shellQuoted((io / "stderr").string());
    const int status = std::system(line.c_str());
    Result result;
    // The status is a wait status, not an exit code; -1 stands for a shell that did not end by
    // exiting.
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = readText(io / "stdout");
    result.err = readText(io / "stderr");
    return result;
}

Result HostRunTest::runHost(const std::string& hostPath, const std::vector<std::string>& args,
                            const std::vector<std::string>& env)
{
    // env drops the variable before it applies the assignments, so a test can still set
    // VEILRUN_FAKE_MODE itself.
    std::string prefix = "env -u VEILRUN_FAKE_MODE";
    for (const std::string& assignment : env)
        prefix += " " + shellQuoted(assignment);
    // Left unquoted so that it may hold several words; standing after the assignments, it runs
    // with them in force.
    if (const char* runner = std::getenv("VEILRUN_HOST_RUNNER"))
        prefix += std::string(" ") + runner;
    std::vector<std::string> command = {hostPath};
    command.insert(command.end(), args.begin(), args.end());
    return runInWork(prefix, command);
}

fs::path HostRunTest::writeInput(const std::string& name, int w, int h, Rgba (*colour)(int x, int y))
{
    std::vector<uint8_t> pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Channels must lie within 0 to 255: the casts below wrap, so 260 would be stored as
            // 4.
            const Rgba c = colour(x, y);
            pixels.insert(pixels.end(), {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b), uint8_t(c.a)});
        }
    const fs::path path = io / name;
    // JPEG is lossy and drops alpha, so a test that compares exact pixels needs a PNG.
    const bool jpeg = path.extension() == ".jpg";
    const int written = jpeg ? stbi_write_jpg(path.string().c_str(), w, h, 4, pixels.data(), 90)
                             : stbi_write_png(path.string().c_str(), w, h, 4, pixels.data(), w * 4);
    EXPECT_NE(written, 0);
    return path;
}

}  // namespace testing_support
