// Contact sheets to look at, not a check: every wipe kind with every spread type, and the 21
// shapes, still and turning, drawn through plugMain and written as PNG files. Disabled by default; run with
//   render_tests --gtest_also_run_disabled_tests --gtest_filter='*Look*'
// The sheets go to $VEILRUN_LOOK_DIR, or /tmp/veilrun-look; scripts/gallery makes the README's.
#include "render/RenderFixture.h"

#include "veilrun/Veilrun.h"
#include "veilrun/OptionTable.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

using rendertest::RenderTest;
using rendertest::Vec4;
using veilrun::Param;

namespace {

constexpr int kTileWidth = 160;
constexpr int kTileHeight = 90;
constexpr int kGap = 4;

const char* const kKindNames[] = {"UP", "DOWN", "RIGHT", "LEFT", "SHAPE"};

// Mid-pass and near the end of a pass, where nothing may be left at phase 1.
const double kPhases[] = {0.3, 0.6, 0.9, 0.97, 1.0};

// "ph030" for phase 0.3: sorts in phase order.
std::string phaseName(double ph)
{
    const int hundredths = int(ph * 100.0 + 0.5);
    return std::string("ph") + char('0' + hundredths / 100) + char('0' + hundredths / 10 % 10) +
           char('0' + hundredths % 10);
}

std::filesystem::path lookDirectory()
{
    const char* dir = std::getenv("VEILRUN_LOOK_DIR");
    return dir && *dir ? dir : "/tmp/veilrun-look";
}

// Tiles laid out row by row, top left first, with a light gap between them.
class Sheet {
public:
    Sheet(int columns, int rows)
        : columns_(columns), width_(columns * (kTileWidth + kGap) + kGap), height_(rows * (kTileHeight + kGap) + kGap),
          rgb_(size_t(width_) * size_t(height_) * 3, 200)
    {
    }

    // Pixels as read back: row by row from the bottom.
    void put(int index, const std::vector<Vec4>& pixels)
    {
        const int left = kGap + (index % columns_) * (kTileWidth + kGap);
        const int top = kGap + (index / columns_) * (kTileHeight + kGap);
        for (int y = 0; y < kTileHeight; ++y) {
            for (int x = 0; x < kTileWidth; ++x) {
                const Vec4& p = pixels[size_t((kTileHeight - 1 - y) * kTileWidth + x)];
                for (int c = 0; c < 3; ++c) {
                    const float v = std::clamp(p[size_t(c)], 0.0f, 1.0f);
                    rgb_[(size_t(top + y) * size_t(width_) + size_t(left + x)) * 3 + size_t(c)] =
                        static_cast<unsigned char>(v * 255.0f + 0.5f);
                }
            }
        }
    }

    bool write(const std::filesystem::path& file) const
    {
        return stbi_write_png(file.string().c_str(), width_, height_, 3, rgb_.data(), width_ * 3) != 0;
    }

private:
    int columns_;
    int width_;
    int height_;
    std::vector<unsigned char> rgb_;
};

}  // namespace

class Look : public RenderTest {
protected:
    // One tile: a fresh instance with the defaults, over dark grey, the settings applied, one pass
    // of the kind shown at phase ph.
    std::vector<Vec4> tile(int kind, double ph, float spread, float shape, float echoes, float spin = 0.0f)
    {
        instantiate(kTileWidth, kTileHeight);
        useColorInput({0.12f, 0.12f, 0.12f, 1.0f});
        set(Param::SpreadType, spread);
        set(Param::ShapeType, shape);
        set(Param::RippleEchoes, echoes);
        set(Param::ShapeSpin, spin);
        passAt(kind, ph);
        std::vector<Vec4> pixels = readPixels();
        deinstantiate();
        return pixels;
    }
};

TEST_F(Look, DISABLED_WriteContactSheets)
{
    const std::filesystem::path dir = lookDirectory();
    std::filesystem::create_directories(dir);

    // Per kind: the spread types in order, four to a row (Linear top left), with two echoes.
    for (int kind = 0; kind < veilrun::kKinds; ++kind) {
        for (double ph : kPhases) {
            Sheet sheet(4, (veilrun::kSpreadTypeCount + 3) / 4);
            for (int spread = 0; spread < veilrun::kSpreadTypeCount; ++spread)
                sheet.put(spread, tile(kind, ph, float(spread), 2.0f, 2.0f));
            const std::string name = std::string("kind-") + kKindNames[kind] + "-" + phaseName(ph) + ".png";
            EXPECT_TRUE(sheet.write(dir / name)) << name;
        }
    }

    // The shapes in option order, five to a row, Linear spread, no echoes.
    for (double ph : {0.1, 0.3, 0.6, 0.9, 0.97, 1.0}) {
        Sheet sheet(5, (veilrun::kShapeCount + 4) / 5);
        for (int shape = 0; shape < veilrun::kShapeCount; ++shape)
            sheet.put(shape, tile(veilrun::Shape, ph, 0.0f, float(shape), 0.0f));
        const std::string name = "shapes-" + phaseName(ph) + ".png";
        EXPECT_TRUE(sheet.write(dir / name)) << name;
    }

    // The same turning twice a pass anticlockwise, near the end: a shape whose need changes as it
    // turns makes up the last of it after 0.94.
    for (double ph : {0.6, 0.8, 0.9, 0.95}) {
        Sheet sheet(5, (veilrun::kShapeCount + 4) / 5);
        for (int shape = 0; shape < veilrun::kShapeCount; ++shape)
            sheet.put(shape, tile(veilrun::Shape, ph, 0.0f, float(shape), 0.0f, -2.0f));
        const std::string name = "shapes-turning-" + phaseName(ph) + ".png";
        EXPECT_TRUE(sheet.write(dir / name)) << name;
    }
}
