#include "veilrun/Variants.h"

#include "fx/Program.h"
#include "veilrun/OptionTable.h"

#include <iterator>
#include <vector>

namespace veilrun {
namespace {

// A value of the program text: its GLSL type and name.
struct Value {
    const char* type;
    const char* name;
};

// The values that vary from frame to frame in every program: uniforms of the vertex stage, handed
// to the fragment stage as flat inputs of the block Frame under the same names. llvmpipe (Mesa
// 22.3) fetches a uniform lane by lane wherever a fragment shader reads it, and a loop fetches it
// again on every turn; a flat input is set up once a triangle and read as it stands, and it carries
// the value unchanged. The arrays (uPass, uCol), read at an index, stay uniforms of the fragment
// stage.
const Value kFrameValues[] = {
    {"vec2", "uRes"},
    {"float", "uNow"},
    {"vec4", "uMain"},
    {"int", "uMirror"},
    {"float", "uAmt"},
    {"float", "uScale"},
    {"float", "uST"},
    {"float", "uEchoGap"},
    {"float", "uTrail"},
    {"float", "uSoft"},
    {"float", "uGlow"},
    {"float", "uDotScale"},
    {"int", "uFit"},
    {"float", "uSpin"},
    {"vec2", "uCenter"},
    {"float", "uShapeRmax"},
    {"float", "uShapeEnd"},
    {"float", "uShapeSurgeFrom"},
    {"float", "uShapeSurgeRate"},
    {"int", "uArea"},
    {"float", "uOpacity"},
    {"float", "uPx"},
    {"int", "uStraightDrawn"},
    {"int", "uDrawnCount"},
    {"int", "uStraightKinds"},
};

// The mixer's values of the frame, in its transition's programs alone.
const Value kMixValues[] = {
    {"vec2", "uMaxUV1"},
    {"float", "uMixLead"},
};

// A value that a program may fix: a constant of `constant` when the key fixes it, else a value of
// the frame like those above.
struct Choice {
    bool fixed;
    Value value;
    std::string constant;
};

std::vector<Choice> choices(const ProgramKey& key)
{
    return {
        {true, {"int", "uColorMode"}, std::to_string(key.colorMode)},
        {true, {"int", "uSpread"}, std::to_string(key.spread)},
        {true, {"int", "uDot"}, key.dot ? "1" : "0"},
        {!key.echoes, {"int", "uEchoes"}, "0"},
        {key.shape >= 0, {"int", "uShape"}, std::to_string(key.shape)},
        {key.wholeTexture, {"vec2", "uMaxUV"}, "vec2(1.0, 1.0)"},
    };
}

// The values of the frame in the key's program: every program's, then those it does not fix.
std::vector<Value> frameValues(const ProgramKey& key)
{
    std::vector<Value> values(std::begin(kFrameValues), std::end(kFrameValues));
    if (key.mix)
        values.insert(values.end(), std::begin(kMixValues), std::end(kMixValues));
    for (const Choice& c : choices(key))
        if (!c.fixed)
            values.push_back(c.value);
    return values;
}

// The block Frame's members, one a line, as both stages declare them.
std::string frameMembers(const std::vector<Value>& values)
{
    std::string text;
    for (const Value& v : values)
        text += std::string("    flat ") + v.type + " " + v.name + ";\n";
    return text;
}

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
    // What stays the same over the program's frames is a constant, the rest a value of the frame.
    for (const Choice& c : choices(key))
        if (c.fixed)
            text += std::string("const ") + c.value.type + " " + c.value.name + " = " + c.constant + ";\n";
    text += "in Frame {\n" + frameMembers(frameValues(key)) + "};\n";
    return text;
}

std::string programVertexText(const ProgramKey& key)
{
    const std::vector<Value> values = frameValues(key);
    std::string text = std::string(fx::kVersionLine) +
                       "layout( location = 0 ) in vec4 vPosition;\n"
                       "layout( location = 1 ) in vec2 vUV;\n"
                       "out vec2 uv;\n";
    for (const Value& v : values)
        text += std::string("uniform ") + v.type + " " + v.name + ";\n";
    text += "out Frame {\n" + frameMembers(values) + "} frame;\n";
    text += "void main()\n{\n    gl_Position = vPosition;\n    uv = vUV;\n";
    for (const Value& v : values)
        text += std::string("    frame.") + v.name + " = " + v.name + ";\n";
    return text + "}\n";
}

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
