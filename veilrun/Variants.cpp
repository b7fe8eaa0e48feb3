#include "veilrun/Variants.h"

#include "veilrun/OptionTable.h"

namespace veilrun {
namespace {

// Fields of a key, from the lowest bit.
constexpr int kSpreadShift = 2;     // 4 bits
constexpr int kEchoesShift = 6;     // 1 bit
constexpr int kDotShift = 7;        // 1 bit
constexpr int kColorShift = 8;      // 2 bits
constexpr int kShapeShift = 10;     // 5 bits
constexpr int kHasShapeShift = 15;  // 1 bit: the shape wipe's shape is fixed
constexpr int kWholeShift = 16;     // 1 bit: the idle program reads the whole texture (uMaxUV 1, 1)
constexpr int kStillShift = 17;     // 1 bit: the shape wipe's shape does not turn (spin 0)
constexpr int kNoLinesShift = 18;   // 1 bit: the straight Noise works its noise out itself
static_assert(kSpreadTypeCount <= 16 && kShapeCount <= 32 && kColorModeCount <= 4,
              "the key's fields hold every spread type, shape and colour mode");

}  // namespace

uint32_t programKey(const Uniforms& u, Passes passes)
{
    // Colour modes outside the table draw in the main colour, as All.
    const uint32_t color = uint32_t(u.colorMode >= 0 && u.colorMode < kColorModeCount ? u.colorMode : kColorAll);
    if (passes == NoPass) {
        // Idle: Mask draws nothing, the others the input, read at uv itself where that is the same.
        if (color == kColorMask)
            return kIdleProgram | uint32_t(kColorMask) << kColorShift;
        return kIdleProgram | uint32_t(u.maxUV[0] == 1.0f && u.maxUV[1] == 1.0f) << kWholeShift;
    }
    const uint32_t spread = uint32_t(u.spread >= 0 && u.spread < kSpreadTypeCount ? u.spread : kSpreadLinear);
    uint32_t key = uint32_t(passes) | spread << kSpreadShift | uint32_t(u.echoes > 0) << kEchoesShift |
                   uint32_t(u.dot == 1) << kDotShift | color << kColorShift;
    if ((passes & ShapePasses) || spread == kSpreadMosaic)  // the shape wipe, or Mosaic cells of either kind
        key |= uint32_t(u.shape) << kShapeShift | 1u << kHasShapeShift;
    if ((passes & ShapePasses) && u.spin == 0.0f)
        key |= 1u << kStillShift;
    return key;
}

uint32_t programKey(const Uniforms& u)
{
    const bool straight = u.straightDrawn > 0;
    const bool shape = u.drawnCount > u.straightDrawn;
    return programKey(u, Passes((straight ? StraightPasses : NoPass) | (shape ? ShapePasses : NoPass)));
}

std::string programDefines(uint32_t key)
{
    auto field = [key](int shift, uint32_t mask) { return std::to_string((key >> shift) & mask); };
    const uint32_t passes = key & 3u;
    if (passes == NoPass) {
        std::string text = "#define IDLE\n#define COLOR_MODE " + field(kColorShift, 3u) + "\n";
        if ((key >> kWholeShift) & 1u)
            text += "#define WHOLE_TEXTURE\n";
        return text;
    }
    std::string text;
    if (passes & StraightPasses)
        text += "#define STRAIGHT_PASSES\n";
    if (passes & ShapePasses)
        text += "#define SHAPE_PASSES\n";
    if ((key >> kEchoesShift) & 1u)
        text += "#define ECHOES\n";
    text += "#define SPREAD " + field(kSpreadShift, 15u) + "\n";
    text += "#define DOT_SCREEN " + field(kDotShift, 1u) + "\n";
    text += "#define COLOR_MODE " + field(kColorShift, 3u) + "\n";
    if ((key >> kHasShapeShift) & 1u)
        text += "#define SHAPE " + field(kShapeShift, 31u) + "\n";
    if ((key >> kStillShift) & 1u)
        text += "#define STILL_SHAPE\n";
    if (readsNoiseLines(key))
        text += "#define NOISE_FROM_LINES\n";
    return text;
}

bool readsNoiseLines(uint32_t key)
{
    return (key & StraightPasses) && ((key >> kSpreadShift) & 15u) == uint32_t(kSpreadNoise) && !((key >> kDotShift) & 1u) &&
           !((key >> kNoLinesShift) & 1u);
}

uint32_t withoutNoiseLines(uint32_t key)
{
    return readsNoiseLines(key) ? key | 1u << kNoLinesShift : key;
}

const char* noiseLinesDefines()
{
    static const std::string text = "#define NOISE_LINES\n#define STRAIGHT_PASSES\n#define SPREAD " +
                                    std::to_string(kSpreadNoise) + "\n#define DOT_SCREEN 0\n";
    return text.c_str();
}

}  // namespace veilrun
