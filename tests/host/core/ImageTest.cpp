// Pictures read from files: a damaged one (cut off, a part that fails its checksum) is refused with
// a reason a user understands, never drawn as if whole.
#include "host/core/Error.h"
#include "host/core/Image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace host {
namespace {

std::string readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// What loadImage says of the file; "" when it reads it.
std::string refusal(const fs::path& path)
{
    try {
        loadImage(path.string());
        return "";
    } catch (const Error& e) {
        return e.what();
    }
}

TEST(Image, ADamagedPictureIsRefusedInWords)
{
    const fs::path dir = fs::temp_directory_path() / ("veilrun-image-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // A picture whose data is not all alike, so that its compressed data spans many bytes.
    Image picture(96, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x) {
            const uint8_t v = uint8_t((x * 37 + y * 91 + x * y) & 0xff);
            picture.fillRect(x, y, 1, 1, {v, uint8_t(255 - v), uint8_t(x * 2), 255});
        }
    ASSERT_EQ(writePng((dir / "whole.png").string(), picture), "");
    const std::string png = readBytes(dir / "whole.png");
    ASSERT_EQ(refusal(dir / "whole.png"), "");
    const fs::path jpeg = dir / "whole.jpg";
    ASSERT_EQ(std::system(("ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=s=96x64:d=1 -frames:v 1 " +
                           jpeg.string()).c_str()), 0);
    const std::string jpg = readBytes(jpeg);
    ASSERT_EQ(refusal(jpeg), "");

    std::string flipped = png;
    flipped[png.size() / 2] = char(flipped[png.size() / 2] ^ 0x20);
    const std::string cutOff = "the picture is damaged: the file ends part way through it (cut off?)";
    const struct {
        const char* name;
        std::string bytes, reason;
    } cases[] = {
        {"png cut in its data", png.substr(0, png.size() * 2 / 3), cutOff},
        {"png cut before its end mark", png.substr(0, png.size() - 12), cutOff},
        {"png cut in its header", png.substr(0, 20), cutOff},
        {"png with a byte changed", flipped, "the picture is damaged: its IDAT part does not match its checksum"},
        {"jpeg cut in half", jpg.substr(0, jpg.size() / 2), cutOff},
        {"random bytes", "\x13\x37 not a picture at all", "not a PNG or JPEG file"},
        {"empty", "", "the file is empty"},
    };
    for (const auto& c : cases) {
        const fs::path path = dir / "damaged";
        writeBytes(path, c.bytes);
        EXPECT_EQ(refusal(path), "cannot read image \"" + path.string() + "\": " + c.reason) << c.name;
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace host
