#include "veilrun/Variants.h"

#include "veilrun/OptionTable.h"

namespace veilrun {
namespace {

// One value of the program text, declared once: a constant of `value` when the program fixes it,
// else a uniform that the frame uploads.
void declare(std::string& text, bool fixed, const char* type, const char* name, const std::string& value)
{
    text += fixed ? std::string("const ") + type + " " + name + " = " + value + ";\n"
                  : std::string("uniform ") + type + " " + name + ";\n";
}

}  // namespace

bool ProgramKey::operator==(const ProgramKey& o) const
{
    return passes == o.passes && colorMode == o.colorMode && spread == o.spread && dot == o.dot &&
           echoes == o.echoes && shape == o.shape && stillShape == o.stillShape &&
           noiseFromLines == o.noiseFromLines && wholeTexture == o.wholeTexture;
}

ProgramKey programKey(const Uniforms& u, Passes passes)
{
    ProgramKey key;
    key.passes = passes;
    // Colour modes outside the table draw in the main colour, as All.
    const int32_t color = u.colorMode >= 0 && u.colorMode < kColorModeCount ? u.colorMode : kColorAll;
    if (passes == NoPass) {
        // Idle: Mask draws nothing, the others the input, read at uv itself where that is the same.
        if (color == kColorMask)
            key.colorMode = kColorMask;
        else
            key.wholeTexture = u.maxUV[0] == 1.0f && u.maxUV[1] == 1.0f;
        return key;
    }
    key.colorMode = color;
    key.spread = u.spread >= 0 && u.spread < kSpreadTypeCount ? u.spread : kSpreadLinear;
    key.dot = u.dot == 1;
    key.echoes = u.echoes > 0;
    if ((passes & ShapePasses) || key.spread == kSpreadMosaic)  // the shape pass, or Mosaic cells of either kind
        key.shape = u.shape;
    key.stillShape = (passes & ShapePasses) && u.spin == 0.0f;
    // The dot screen reads the passes at its cells' centres, not at the pixel: no lines then.
    key.noiseFromLines = (passes & StraightPasses) && key.spread == kSpreadNoise && !key.dot;
    return key;
}

ProgramKey programKey(const Uniforms& u)
{
    const bool straight = u.straightDrawn > 0;
    const bool shape = u.drawnCount > u.straightDrawn;
    return programKey(u, Passes((straight ? StraightPasses : NoPass) | (shape ? ShapePasses : NoPass)));
}

std::string programText(const ProgramKey& key)
{
    std::string text;
    if (key.passes == NoPass)
        text += "#define IDLE\n";
    if (key.passes & StraightPasses)
        text += "#define STRAIGHT_PASSES\n";
    if (key.passes & ShapePasses)
        text += "#define SHAPE_PASSES\n";
    if (key.stillShape)
        text += "#define STILL_SHAPE\n";
    if (key.noiseFromLines)
        text += "#define NOISE_FROM_LINES\n";
    // What stays the same over the program's frames is a constant, the rest a uniform.
    declare(text, true, "int", "uColorMode", std::to_string(key.colorMode));
    declare(text, true, "int", "uSpread", std::to_string(key.spread));
    declare(text, true, "int", "uDot", key.dot ? "1" : "0");
    declare(text, !key.echoes, "int", "uEchoes", "0");
    declare(text, key.shape >= 0, "int", "uShape", std::to_string(key.shape));
    declare(text, key.wholeTexture, "vec2", "uMaxUV", "vec2(1.0, 1.0)");
    return text;
}

ProgramKey withoutNoiseLines(ProgramKey key)
{
    key.noiseFromLines = false;
    return key;
}

const char* noiseLinesText()
{
    static const std::string text = [] {
        ProgramKey key;
        key.passes = StraightPasses;
        key.spread = kSpreadNoise;
        return "#define NOISE_LINES\n" + programText(key);
    }();
    return text.c_str();
}

}  // namespace veilrun
