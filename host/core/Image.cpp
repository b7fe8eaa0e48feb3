/*
 * Loads, saves, draws and converts pictures of four bytes a pixel, stored row after row without
 * padding. loadImage tests the claimed size, the file type and the completeness of the bytes
 * before it decodes them. writePng encodes in memory and leaves the disk to writeWholeFile, which
 * removes the file again when writing fails. The drawing goes through fillRect, whose clipping
 * lets testCard and drawText place shapes partly outside the picture.
 */
#include "host/core/Image.h"

#include "host/core/Error.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>

namespace host {

Image::Image(int w, int h, Rgba fill) : width(w), height(h), pixels(size_t(w) * size_t(h) * 4)
{
    fillRect(0, 0, w, h, fill);
}

void Image::fillRect(int x, int y, int w, int h, Rgba colour)
{
    // The rectangle is cut to the picture, and one that lies wholly outside leaves the loops
    // empty. The colour replaces what is there, alpha included, without blending.
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + w, width), y1 = std::min(y + h, height);
    for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx)
            std::memcpy(at(xx, yy), &colour, 4);
}

void Image::paste(const Image& src, int x, int y)
{
    // Clipped at the left and right here, and row by row below. Pasting at x = -3 gives x0 = 0, so
    // each row is read from source column 3.
    const int x0 = std::max(x, 0), x1 = std::min(x + src.width, width);
    // Also keeps the byte count below from being a negative number turned into a huge size_t.
    if (x1 <= x0)
        return;
    for (int sy = 0; sy < src.height; ++sy) {
        const int dy = y + sy;
        if (dy >= 0 && dy < height)
            std::memcpy(at(x0, dy), src.at(x0 - x, sy), size_t(x1 - x0) * 4);
    }
}

void Image::flipRows()
{
    const size_t row = size_t(width) * 4;
    // Swaps rows from the outside in and stops at the middle: of five rows, 0 and 4 then 1 and 3
    // change places, and row 2 stays.
    for (int y = 0; y < height / 2; ++y)
        std::swap_ranges(pixels.begin() + std::ptrdiff_t(row * size_t(y)),
                         pixels.begin() + std::ptrdiff_t(row * size_t(y + 1)),
                         pixels.begin() + std::ptrdiff_t(row * size_t(height - 1 - y)));
}

namespace {

uint32_t crc32(const unsigned char* data, size_t size)
{
    // Built once, at the first call. Each entry is the result of eight shift steps for one byte
    // value, so the loop below needs one lookup a byte.
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // Starting from all ones makes leading zero bytes count, and the inversion at the end belongs
    // to the same CRC-32 that PNG stores.
    uint32_t c = 0xffffffffu;
    for (size_t i = 0; i < size; ++i)
        c = table[(c ^ data[i]) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

// Each byte is widened before its shift: as a plain int, 0x80 or more moved up by 24 bits would
// run into the sign.
uint32_t bigEndian(const unsigned char* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

constexpr const char* kCutOff = "the picture is damaged: the file ends part way through it (cut off?)";

// Why a PNG's bytes are not a whole picture, or "": its parts, each with its length and checksum,
// run from the header to the end mark. (The decoder draws a picture cut off part way as if whole.)
std::string pngDamage(const std::vector<unsigned char>& bytes)
{
    // Starts after the 8-byte signature, which loadImage has matched by then. A part is a 4-byte
    // length, a 4-byte type, the data and a 4-byte checksum, hence the 12 bytes beside the data.
    size_t at = 8;
    bool first = true;
    while (at + 12 <= bytes.size()) {
        const uint32_t length = bigEndian(&bytes[at]);
        // The loop's condition keeps this subtraction from wrapping. With 50 bytes and a part
        // starting at 33, 5 are left for data, so a length of 6 is cut off.
        if (length > bytes.size() - at - 12)
            return kCutOff;
        const std::string type(reinterpret_cast<const char*>(&bytes[at + 4]), 4);
        if (first && type != "IHDR")
            return "the picture is damaged: it does not start with a PNG header";
        // The checksum covers the type and the data but not the length, so it runs from at + 4
        // over length + 4 bytes and is compared with the four bytes after them.
        if (crc32(&bytes[at + 4], length + 4) != bigEndian(&bytes[at + 8 + length]))
            return "the picture is damaged: its " + type + " part does not match its checksum";
        // Whatever follows the end mark is ignored.
        if (type == "IEND")
            return "";
        first = false;
        at += 12 + length;
    }
    // Reached when fewer than 12 bytes are left and no end mark has been seen.
    return kCutOff;
}

// Why a JPEG's bytes are not a whole picture, or "": its image data must be followed by the end mark.
std::string jpegDamage(const std::vector<unsigned char>& bytes)
{
    const unsigned char scan[] = {0xff, 0xda}, end[] = {0xff, 0xd9};
    // The end mark is looked for from the first scan marker on, so one that stands before the
    // image data does not count.
    const auto data = std::search(bytes.begin(), bytes.end(), scan, scan + 2);
    if (data == bytes.end() || std::search(data, bytes.end(), end, end + 2) == bytes.end())
        return kCutOff;
    return "";
}

}  // namespace

Image loadImage(const std::string& path)
{
    // Cleared so that a failure which sets no errno is reported as EIO and not as some older
    // error.
    errno = 0;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        throw Error("cannot read image " + quote(path) + ": " + std::strerror(errno ? errno : EIO));
    std::vector<unsigned char> bytes;
    unsigned char buffer[1 << 16];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + got);
    // fread answers 0 both at the end and on an error. The stream tells them apart, and has to be
    // asked before fclose ends it.
    const bool failed = std::ferror(file);
    std::fclose(file);
    if (failed)
        throw Error("cannot read image " + quote(path) + ": the file cannot be read");
    // stb takes the length as an int, so a larger file is described to it by its first INT32_MAX
    // bytes.
    const int size = int(std::min(bytes.size(), size_t(INT32_MAX)));
    // When stb cannot read a size the limit does not apply, and the checks further down name the
    // reason. The product is taken in 64 bits because 100000 x 100000 no longer fits 32.
    int w = 0, h = 0, channels = 0;
    // The size its header claims, before anything is decoded: a small file may claim a huge one.
    if (stbi_info_from_memory(bytes.data(), size, &w, &h, &channels) && uint64_t(w) * uint64_t(h) > kMaxImagePixels)
        throw Error("image " + quote(path) + " is " + std::to_string(w) + "x" + std::to_string(h) +
                    " pixels; pictures of at most " + std::to_string(kMaxImagePixels >> 20) +
                    " megapixels are read");
    const unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The type is decided by the first bytes, not by the file's name. The length is tested first
    // so that a short file is not read past its end.
    const bool isPng = bytes.size() >= 8 && std::equal(png, png + 8, bytes.begin());
    const bool isJpeg = bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff;
    if (!isPng && !isJpeg)
        throw Error("cannot read image " + quote(path) + ": " + (bytes.empty() ? "the file is empty" : "not a PNG or JPEG file"));
    const std::string damage = isPng ? pngDamage(bytes) : jpegDamage(bytes);
    if (!damage.empty())
        throw Error("cannot read image " + quote(path) + ": " + damage);
    // The last argument asks for four channels whatever the file holds; channels receives the
    // file's own count and is not used afterwards.
    unsigned char* data = stbi_load_from_memory(bytes.data(), size, &w, &h, &channels, 4);
    if (!data)
        throw Error("cannot read image " + quote(path) + ": the picture is damaged: its data does not decode");
    // Filled by hand, since the sized constructor would paint pixels that are replaced at once.
    // stb's buffer is copied and then freed.
    Image image;
    image.width = w;
    image.height = h;
    image.pixels.assign(data, data + size_t(w) * size_t(h) * 4);
    stbi_image_free(data);
    return image;
}

bool isStillImage(const std::string& path)
{
    int w = 0, h = 0, channels = 0;
    // This reads the header alone, so a picture damaged further on still passes here and is
    // refused by loadImage.
    if (!stbi_info(path.c_str(), &w, &h, &channels))
        return false;
    char magic[4] = {};
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        const size_t got = std::fread(magic, 1, sizeof magic, file);
        std::fclose(file);
        // Both GIF signatures, GIF87a and GIF89a, begin with these four bytes, so a GIF is not
        // taken as a still even when stb can read it.
        return got < 4 || std::memcmp(magic, "GIF8", 4) != 0;
    }
    return false;
}

bool savePng(const std::string& path, const Image& image) { return writePng(path, image).empty(); }

std::string writePng(const std::string& path, const Image& image)
{
    // Encoded in memory, then written and closed with every error seen: stb's own file writer
    // reports a full disk as success, leaving an empty or cut file.
    std::vector<unsigned char> png;
    // stb may hand over the data in several pieces, so each is appended. It takes a plain function
    // pointer, so the lambda captures nothing and the vector arrives through context.
    const int encoded = stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto* out = static_cast<std::vector<unsigned char>*>(context);
            out->insert(out->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
        },
        &png, image.width, image.height, 4, image.pixels.data(), image.width * 4);
    if (!encoded)
        return "the picture could not be encoded";
    return writeWholeFile(path, png.data(), png.size());
}

std::string writeWholeFile(const std::string& path, const void* data, size_t size)
{
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return std::strerror(errno ? errno : EIO);
    // Without the flush, bytes still in the buffer would count as written; flushing brings out a
    // full disk while the file is open.
    const bool put = std::fwrite(data, 1, size, file) == size && std::fflush(file) == 0;
    // Kept now because fclose may overwrite errno.
    const int writeError = errno;
    const bool closed = std::fclose(file) == 0;
    if (put && closed)
        return {};
    // The write's own error comes first, then whatever errno holds after closing, then EIO. It is
    // fixed before std::remove, which may change errno as well.
    const int error = !put && writeError ? writeError : errno ? errno : EIO;
    std::remove(path.c_str());
    return std::strerror(error);
}

Image testCard(int width, int height)
{
    Image card(width, height, {24, 24, 24, 255});
    // Colour bars over the top 60%: white, yellow, cyan, green, magenta, red, blue at 75%.
    const Rgba bars[] = {{191, 191, 191, 255}, {191, 191, 0, 255}, {0, 191, 191, 255}, {0, 191, 0, 255},
                         {191, 0, 191, 255},   {191, 0, 0, 255},   {0, 0, 191, 255}};
    const int barsHeight = height * 6 / 10;
    for (int i = 0; i < 7; ++i) {
        // Both edges come from the same formula, so neighbouring bars meet without gaps: at width
        // 100 they start at 0, 14, 28, 42, 57, 71 and 85, and the last ends at 100.
        const int x0 = width * i / 7, x1 = width * (i + 1) / 7;
        card.fillRect(x0, 0, x1 - x0, barsHeight, bars[i]);
    }
    // A grey ramp, black at the left to white at the right.
    const int rampHeight = height * 15 / 100;
    for (int x = 0; x < width; ++x) {
        // Rounded to the nearest step: at width 5 the values are 0, 64, 128, 191 and 255. A width
        // of 1 would divide by zero and gets white.
        const auto v = uint8_t(width > 1 ? (255 * x + (width - 1) / 2) / (width - 1) : 255);
        card.fillRect(x, barsHeight, 1, rampHeight, {v, v, v, 255});
    }
    // A grid of thin lines every eighth of the height, and a circle around the centre.
    const int step = std::max(height / 8, 4);
    const Rgba line{235, 235, 235, 255};
    // Half the remainder goes before the first line to centre the grid: at 1920x1080 the step is
    // 135, with lines from 15 to 1905. The minimum step of 4 keeps the remainder and both loops
    // sound on very low cards.
    for (int x = (width % step) / 2; x < width; x += step)
        card.fillRect(x, 0, 1, height, line);
    for (int y = (height % step) / 2; y < height; y += step)
        card.fillRect(0, y, width, 1, line);
    const float cx = width * 0.5f, cy = height * 0.5f, radius = std::min(width, height) * 0.35f;
    // This is the reach to either side of the radius, so the ring is about twice as wide: 6, and a
    // ring of 12 pixels, when the shorter side is 1080.
    const float thickness = std::max(1.0f, std::min(width, height) / 180.0f);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (std::fabs(std::hypot(x + 0.5f - cx, y + 0.5f - cy) - radius) < thickness)
                card.fillRect(x, y, 1, 1, line);
    // The title in the bottom band, where it fits.
    const std::string title = "VEILRUN TEST CARD " + std::to_string(width) + "x" + std::to_string(height);
    const int bandTop = barsHeight + rampHeight, bandHeight = height - bandTop;
    // Tries the largest size first and stops at the first that fits. At 1920x1080 the title has 27
    // characters and is (27 * 6 - 1) * 4 = 644 pixels wide at scale 4. A card too small for scale
    // 1 gets no title.
    for (int scale = 4; scale >= 1; --scale) {
        if (textWidth(title, scale) <= width * 3 / 4 && textHeight(scale) + 4 <= bandHeight) {
            const int tx = (width - textWidth(title, scale)) / 2;
            const int ty = bandTop + (bandHeight - textHeight(scale)) / 2;
            // A plain box, two font pixels wider on each side, keeps the grid and the circle from
            // running through the letters.
            card.fillRect(tx - 2 * scale, ty - 2 * scale, textWidth(title, scale) + 4 * scale,
                          textHeight(scale) + 4 * scale, {24, 24, 24, 255});
            drawText(card, tx, ty, title, scale, {255, 255, 255, 255});
            break;
        }
    }
    return card;
}

Image shrink(const Image& image, int factor)
{
    if (factor <= 1)
        return image;
    // Rounded down, so leftover columns and rows at the right and bottom are dropped: 10 wide by 3
    // gives 3, and column 9 is unused. A side shorter than the factor becomes one pixel, averaged
    // over what exists.
    Image out(std::max(image.width / factor, 1), std::max(image.height / factor, 1));
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            unsigned sum[4] = {0, 0, 0, 0};
            unsigned count = 0;
            for (int sy = y * factor; sy < std::min((y + 1) * factor, image.height); ++sy)
                for (int sx = x * factor; sx < std::min((x + 1) * factor, image.width); ++sx, ++count)
                    for (int c = 0; c < 4; ++c)
                        sum[c] += image.at(sx, sy)[c];
            // Adding half the count rounds to nearest: a sum of 10 over 4 pixels gives 12 / 4 = 3.
            // Each output pixel covers at least one source pixel, so count is not zero.
            for (int c = 0; c < 4; ++c)
                out.at(x, y)[c] = uint8_t((sum[c] + count / 2) / count);
        }
    return out;
}

void unpremultiply(uint8_t* rgba, size_t pixels)
{
    for (uint8_t* p = rgba; p != rgba + pixels * 4; p += 4) {
        const unsigned a = p[3];
        if (a == 255)
            continue;
        // p * 255 / a rounded to nearest, doubled to stay in whole numbers: 50 at alpha 100 gives
        // 25600 / 200 = 128. A colour above its alpha would pass 255 and is capped; at alpha 0 no
        // colour can be recovered, so it becomes black.
        for (int c = 0; c < 3; ++c)
            p[c] = a == 0 ? 0 : uint8_t(std::min(255u, (p[c] * 510u + a) / (2 * a)));
    }
}

void premultiply(uint8_t* rgba, size_t pixels)
{
    for (uint8_t* p = rgba; p != rgba + pixels * 4; p += 4) {
        const unsigned a = p[3];
        if (a == 255)
            continue;
        // The reverse, p * a / 255 rounded to nearest: 128 at alpha 100 gives 25855 / 510 = 50.
        // Alpha 0 gives 0 without a case of its own.
        for (int c = 0; c < 3; ++c)
            p[c] = uint8_t((p[c] * a * 2 + 255) / 510);
    }
}

Image straightAlpha(Image image)
{
    // image came by value, so the caller's picture keeps its premultiplied pixels.
    unpremultiply(image.pixels.data(), image.pixels.size() / 4);
    return image;
}

Image overCheckerboard(const Image& image, int square)
{
    Image out(image.width, image.height);
    // A square of 0 would divide by zero below.
    square = std::max(square, 1);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const int back = ((x / square + y / square) % 2) ? 102 : 153;
            const uint8_t* p = image.at(x, y);
            uint8_t* q = out.at(x, y);
            // The colour is taken as premultiplied, so the background's share is added without
            // scaling p again: 50 at alpha 100 over 153 gives 50 + 93 = 143. The cap is for
            // colours above their alpha.
            for (int c = 0; c < 3; ++c)
                q[c] = uint8_t(std::min(255, p[c] + (back * (255 - p[3]) + 127) / 255));
            q[3] = 255;
        }
    return out;
}

// --- bitmap font -------------------------------------------------------------------------------
namespace {

struct Glyph {
    char c;
    uint8_t rows[7];  // five columns each, bit 4 leftmost
};

// clang-format off
constexpr Glyph kGlyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {' ', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}}, {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}}, {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}},
    {'#', {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A}}, {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}}, {'=', {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00}},
    {'/', {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00}}, {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}},
    {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}}, {'%', {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}},
    {'@', {0x0E, 0x11, 0x01, 0x0D, 0x15, 0x15, 0x0E}}, {'_', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}},
    {'s', {0x00, 0x00, 0x0F, 0x10, 0x0E, 0x01, 0x1E}}, {'x', {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11}},
    {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}},
};
// clang-format on

const Glyph& glyphFor(char c)
{
    // An exact match goes first, which is how s and x get their own small glyphs while other small
    // letters fall through to their capitals. The table holds A to Z, so the call below goes one
    // level deep.
    for (const Glyph& g : kGlyphs)
        if (g.c == c)
            return g;
    if (c >= 'a' && c <= 'z')
        return glyphFor(char(c - 'a' + 'A'));
    // Relies on '?' being the last entry, so new glyphs have to go in before it.
    return kGlyphs[sizeof kGlyphs / sizeof kGlyphs[0] - 1];  // '?'
}

}  // namespace

// A character takes five columns and a gap of one, with no gap after the last: three at scale 2
// are (18 - 1) * 2 = 34 pixels wide.
int textWidth(const std::string& text, int scale) { return text.empty() ? 0 : int(text.size() * 6 - 1) * scale; }

void drawText(Image& image, int x, int y, const std::string& text, int scale, Rgba colour)
{
    // Paints the set dots alone, each a square of scale pixels, so the background shows between
    // them. The text stays on one line: a line break has no glyph and comes out as '?'.
    for (size_t i = 0; i < text.size(); ++i) {
        const Glyph& g = glyphFor(text[i]);
        const int gx = x + int(i) * 6 * scale;
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col)
                if (g.rows[row] & (0x10 >> col))
                    image.fillRect(gx + col * scale, y + row * scale, scale, scale, colour);
    }
}

}  // namespace host
