// Pictures on the CPU side: RGBA8, rows from the top. Reading and writing PNG and JPEG files, the
// built-in test card, a small bitmap font for labels, and the scaling the contact sheet needs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct Rgba {
    uint8_t r, g, b, a;
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // RGBA8, rows from the top, no padding

    Image() = default;
    Image(int w, int h, Rgba fill = {0, 0, 0, 0});
    uint8_t* at(int x, int y) { return &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    const uint8_t* at(int x, int y) const { return &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    void fillRect(int x, int y, int w, int h, Rgba colour);
    // Copies src with its top-left corner at (x, y), clipped to this picture.
    void paste(const Image& src, int x, int y);
    // The same picture upside down (GL reads rows from the bottom).
    void flipRows();
};

// The largest picture read from a file, in pixels (256 MB as RGBA8).
constexpr uint64_t kMaxImagePixels = uint64_t(64) << 20;

// A PNG or JPEG file as RGBA8; throws host::Error when it cannot be read, is damaged (cut off,
// a PNG part that fails its checksum, data that does not decode: said in words, not the
// decoder's) or its header claims more than kMaxImagePixels.
Image loadImage(const std::string& path);
// Writes a PNG; false when the file cannot be written.
bool savePng(const std::string& path, const Image& image);
// Writes a PNG whole, or answers the system's reason it could not ("No space left on device") and
// leaves no file of that name.
std::string writePng(const std::string& path, const Image& image);
// Writes size bytes into path whole, the same way.
std::string writeWholeFile(const std::string& path, const void* data, size_t size);

// Whether path holds a still picture loadImage reads, by its content; a GIF counts as none (it may
// be an animation: a clip).
bool isStillImage(const std::string& path);

// The built-in input: colour bars, a grey ramp, a grid and a circle, at any size. Opaque.
Image testCard(int width, int height);

// Averages factor × factor blocks: the picture a factor smaller in each direction.
Image shrink(const Image& image, int factor);
// The plug-in's premultiplied RGBA as files define alpha: straight (PNG, HAP Alpha, ProRes 4444),
// each colour divided by its alpha and rounded to the nearest, so that multiplying again gives
// back the very bytes drawn. A fully transparent pixel is 0,0,0,0 (a premultiplied colour over
// alpha 0 is light added, which straight alpha cannot hold).
void unpremultiply(uint8_t* rgba, size_t pixels);
Image straightAlpha(Image image);
// Straight alpha as a file holds it, premultiplied as FFGL textures are (the input picture and a
// clip's frames go in so).
void premultiply(uint8_t* rgba, size_t pixels);

// A premultiplied picture over a grey checkerboard, so that transparency shows; opaque result.
Image overCheckerboard(const Image& image, int square);

// The bitmap font: 5 × 7 glyphs on a 6-pixel advance, times scale. Letters print as capitals,
// except s and x.
int textWidth(const std::string& text, int scale);
constexpr int textHeight(int scale) { return 7 * scale; }
void drawText(Image& image, int x, int y, const std::string& text, int scale, Rgba colour);

}  // namespace host
