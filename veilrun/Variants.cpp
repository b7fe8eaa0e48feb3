#include "veilrun/Variants.h"

#include "veilrun/FrameTable.h"
#include "veilrun/OptionTable.h"

namespace veilrun {
namespace {

ProgramKey noiseLinesKey()
{
    ProgramKey key;
    key.passes = StraightPasses;
    key.spread = kSpreadNoise;
    return key;
}

}  // namespace

bool ProgramKey::operator==(const ProgramKey& o) const
{
    return passes == o.passes && colorMode == o.colorMode && spread == o.spread && dot == o.dot &&
           echoes == o.echoes && shape == o.shape && stillShape == o.stillShape &&
           noiseFromLines == o.noiseFromLines && mix == o.mix && wholeTexture == o.wholeTexture;
}

ProgramKey programKey(const Uniforms& u, Passes passes)
{
    ProgramKey key;
    key.passes = passes;
    // Colour modes outside the table draw in the main colour, as All.
    const int32_t color = u.colorMode >= 0 && u.colorMode < kColorModeCount ? u.colorMode : kColorAll;
    if (passes == NoPass) {
        // Idle: Mask draws nothing, the others the input, read at uv itself where that is the same.
        // The mixer's idle frames show one input whole whatever the colour mode.
        if (color == kColorMask && u.mixer == 0)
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
    key.mix = u.mixer == 1;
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
    if (key.mix)
        text += "#define MIX\n";
    return text + fragmentDeclarations(key);
}

std::string programVertexText(const ProgramKey& key) { return vertexStage(key); }

ProgramKey withoutNoiseLines(ProgramKey key)
{
    key.noiseFromLines = false;
    return key;
}

const char* noiseLinesText()
{
    static const std::string text = "#define NOISE_LINES\n" + programText(noiseLinesKey());
    return text.c_str();
}

const char* noiseLinesVertexText()
{
    static const std::string text = programVertexText(noiseLinesKey());
    return text.c_str();
}

}  // namespace veilrun
