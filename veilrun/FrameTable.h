// The values the CPU hands the wipe shader each frame, one row each: its GLSL name and type, where
// its value lives in Uniforms, whether a program's key may fix it, and its unit and range. From the
// rows come every program's declarations (the uniforms of the vertex stage, the packed block that
// hands them to the fragment stage, the fragment stage's arrays and the constants a key fixes), the
// uploads, and the reference shader's uniforms and uploads. A new value is one field of
// FrameValues, one row here and the code that reads it.
#pragma once

#include "ffgl/ffglex/FFGLShader.h"
#include "veilrun/Uniforms.h"
#include "veilrun/Variants.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace veilrun {

enum class GlslType { Int, Float, Vec2, Vec4 };

// How the programs read a value.
enum class Read {
    Frame,      // every program: a uniform of its vertex stage, handed on in the packed block Frame
    Variant,    // a constant where the program's key fixes it (fixedAt), else as Frame
    Indexed,    // an array read at an index: a uniform of the fragment stage
    Reference,  // no program: bookkeeping that only the reference shader reads
};

// Where a value lives: in the FrameValues or the FrameBookkeeping of a Uniforms.
enum class Home { Values, Bookkeeping };

struct FrameValueRow {
    const char* name;   // the GLSL name
    GlslType type;
    int count;          // array elements; 1: a single value
    Read read;
    bool reference;     // the reference shader takes it as a uniform
    Home home;
    size_t offset;      // in the home struct
    size_t bytes;
    // Read::Variant: the GLSL constant the key fixes the value at, or empty where it leaves it to
    // the frame.
    std::string (*fixedAt)(const ProgramKey& key);
    const char* meaning;  // unit and range: the declarations' comment
    // Read::Frame: whether the key's program reads it at all; null: every program does.
    bool (*readIn)(const ProgramKey& key) = nullptr;
};

#define VEILRUN_VALUE(member) Home::Values, offsetof(FrameValues, member), sizeof(FrameValues::member)
#define VEILRUN_KEPT(member) Home::Bookkeeping, offsetof(FrameBookkeeping, member), sizeof(FrameBookkeeping::member)

inline constexpr FrameValueRow kFrameValueRows[] = {
    {"uMaxUV", GlslType::Vec2, 1, Read::Variant, true, VEILRUN_VALUE(maxUV),
     [](const ProgramKey& k) { return std::string(k.wholeTexture ? "vec2(1.0, 1.0)" : ""); },
     "part of the texture holding the picture, texture coordinates, 0..1 each"},
    {"uRes", GlslType::Vec2, 1, Read::Frame, true, VEILRUN_VALUE(res), nullptr,
     "output size, pixels, each at least 1"},
    {"uNow", GlslType::Float, 1, Read::Frame, true, VEILRUN_VALUE(now), nullptr,
     "pass clock, seconds, 0..3600 and a little more"},
    {"uStart", GlslType::Float, kSlots, Read::Reference, true, VEILRUN_KEPT(start), nullptr,
     "start of each pass slot, seconds on uNow; slot k is kind k / 4; < 0 idle"},
    {"uDur", GlslType::Float, kKinds, Read::Reference, true, VEILRUN_KEPT(dur), nullptr,
     "pass duration of each kind, seconds, 0.36..4.12"},
    {"uCol", GlslType::Vec4, kKinds, Read::Indexed, true, VEILRUN_VALUE(col), nullptr,
     "colour of each kind: rgb 0..1, a = the pass's strength 0..1"},
    {"uMain", GlslType::Vec4, 1, Read::Frame, true, VEILRUN_VALUE(main), nullptr,
     "main colour, same layout as uCol"},
    {"uColorMode", GlslType::Int, 1, Read::Variant, true, VEILRUN_VALUE(colorMode),
     [](const ProgramKey& k) { return std::to_string(k.colorMode); }, "colour mode, a COLOR_ constant"},
    {"uMirror", GlslType::Int, 1, Read::Frame, true, VEILRUN_VALUE(mirror), nullptr,
     "mirror folds, a MIRROR_ constant"},
    {"uSpread", GlslType::Int, 1, Read::Variant, true, VEILRUN_VALUE(spread),
     [](const ProgramKey& k) { return std::to_string(k.spread); },
     "spread type, a SPREAD_ constant; any other acts as Linear"},
    {"uAmt", GlslType::Float, 1, Read::Frame, true, VEILRUN_VALUE(amt), nullptr,
     "spread amount: progress units (straight) or x 0.35 uShapeRmax (shape), 0..1"},
    {"uScale", GlslType::Float, 1, Read::Frame, true, VEILRUN_VALUE(scale), nullptr,
     "spread scale: frequency, cell size or count of the pattern, 0..1"},
    {"uST", GlslType::Float, 1, Read::Frame, true, VEILRUN_VALUE(st), nullptr,
     "spread animation time, 0..1000, grows and wraps"},
    {"uEchoes", GlslType::Int, 1, Read::Variant, true, VEILRUN_VALUE(echoes),
     [](const ProgramKey& k) { return std::string(k.echoes ? "" : "0"); },
     "ripple echoes behind the band, 0..8 (a constant 0 where there are none)"},
    {"uEchoGap", GlslType::Float, 1, Read::Frame, true, VEILRUN_VALUE(echoGap), nullptr,
     "extra gap between echoes, progress units (straight) or diagonals (shape), 0..1"},
    {"uTrail", GlslType::Float, 1, Read::Frame, true, VEILRUN_VALUE(trail), nullptr,
     "band length behind the head, progress units (straight) or diagonals (shape), 0..1"},
    {"uSoft", GlslType::Float, 1, Read::Frame, true, VEILRUN_VALUE(soft), nullptr,
     "soft edge ahead of the head, progress units (straight), 0..0.5"},
    {"uGlow", GlslType::Float, 1, Read::Frame, true, VEILRUN_VALUE(glow), nullptr,
     "glow: colour gain 1 + uGlow x I^2, 0..1"},
    {"uDot", GlslType::Int, 1, Read::Variant, true, VEILRUN_VALUE(dot),
     [](const ProgramKey& k) { return std::string(k.dot ? "1" : "0"); }, "dot screen: 1 on, 0 off"},
    {"uDotScale", GlslType::Float, 1, Read::Frame, true, VEILRUN_VALUE(dotScale), nullptr,
     "dot cell side, 0..1 for 4..64 reference pixels"},
    {"uShape", GlslType::Int, 1, Read::Variant, true, VEILRUN_VALUE(shape),
     [](const ProgramKey& k) { return k.shape >= 0 ? std::to_string(k.shape) : std::string(); },
     "shape of the shape wipe and the Mosaic cells, a SHAPE_ constant"},
    {"uFit", GlslType::Int, 1, Read::Frame, true, VEILRUN_VALUE(fit), nullptr, "shape fit: 0 Keep Ratio, 1 Stretch"},
    {"uSpin", GlslType::Float, 1, Read::Frame, true, VEILRUN_VALUE(spin), nullptr,
     "turns of the shape over one pass, positive clockwise, -2..2"},
    {"uCenter", GlslType::Vec2, 1, Read::Frame, true, VEILRUN_VALUE(center), nullptr,
     "shape centre, frame coordinates, 0..1 each"},
    {"uShapeRmax", GlslType::Float, 1, Read::Frame, true, VEILRUN_VALUE(shapeRmax), nullptr,
     "shape size that covers the frame, pixels, above 0"},
    {"uShapeEnd", GlslType::Float, 1, Read::Frame, true, VEILRUN_VALUE(shapeEnd), nullptr,
     "shape size at phase 1 of its steady growth, pixels"},
    {"uShapeSurgeFrom", GlslType::Float, 1, Read::Frame, true, VEILRUN_VALUE(shapeSurgeFrom), nullptr,
     "a turning shape grows faster from this phase on (1: never)..."},
    {"uShapeSurgeRate", GlslType::Float, 1, Read::Frame, true, VEILRUN_VALUE(shapeSurgeRate), nullptr,
     "...by this much more, pixels a unit of phase"},
    {"uTravel", GlslType::Float, kSlots, Read::Reference, true, VEILRUN_KEPT(slotTravel), nullptr,
     "each straight slot's head travel over its pass, progress units"},
    {"uArea", GlslType::Int, 1, Read::Frame, true, VEILRUN_VALUE(area), nullptr, "0 Full Frame, 1 Input Only"},
    {"uOpacity", GlslType::Float, 1, Read::Frame, true, VEILRUN_VALUE(opacity), nullptr, "wipe opacity, 0..1"},
    {"uPx", GlslType::Float, 1, Read::Frame, true, VEILRUN_VALUE(px), nullptr,
     "one reference pixel in output pixels (1 at full HD), at least 1"},
    {"uAny", GlslType::Int, 1, Read::Reference, true, VEILRUN_KEPT(any), nullptr,
     "1 when at least one pass is running this frame, else 0"},
    {"uPass", GlslType::Vec4, kSlots, Read::Indexed, false, VEILRUN_VALUE(pass), nullptr,
     "passes drawn this frame, in slot order (straight first): x its phase at uNow (0 at its start, 1 at "
     "its end), y its kind 0..4, z a straight pass's head travel over the pass (progress units), w a "
     "straight pass's head at uNow (x times z, progress units), 0 for the shape"},
    {"uStraightDrawn", GlslType::Int, 1, Read::Frame, false, VEILRUN_VALUE(straightDrawn), nullptr,
     "entries of uPass that are straight passes, 0..16"},
    {"uStraightKinds", GlslType::Int, 1, Read::Frame, false, VEILRUN_VALUE(straightKinds), nullptr,
     "the kind (0..3) of each straight entry of uPass, two bits an entry from the lowest"},
    {"uDrawnCount", GlslType::Int, 1, Read::Frame, false, VEILRUN_VALUE(drawnCount), nullptr,
     "entries of uPass in use, 0..20"},
    {"uMaxUV1", GlslType::Vec2, 1, Read::Frame, true, VEILRUN_VALUE(maxUV1), nullptr,
     "the mixer's input 1: part of its texture holding the picture, texture coordinates, 0..1 each",
     [](const ProgramKey& k) { return k.mix; }},
    {"uMixLead", GlslType::Float, 1, Read::Frame, true, VEILRUN_VALUE(mixLead), nullptr,
     "how far inside its outline the mixer's shape pass starts at phase 0, pixels, down to 0 at phase 1",
     [](const ProgramKey& k) { return k.mix; }},
};

#undef VEILRUN_VALUE
#undef VEILRUN_KEPT

inline constexpr size_t kFrameValueCount = std::size(kFrameValueRows);

// The components of a GLSL type.
constexpr int components(GlslType type)
{
    return type == GlslType::Vec4 ? 4 : (type == GlslType::Vec2 ? 2 : 1);
}

namespace frametable {

constexpr bool same(const char* a, const char* b)
{
    while (*a != '\0' && *a == *b)
        ++a, ++b;
    return *a == *b;
}

// Every row is named once, holds as many bytes as its type and count, a Variant row says how a key
// fixes it, and the rows at home in FrameValues cover it exactly: a field without a row does not
// compile.
constexpr bool complete()
{
    size_t valueBytes = 0;
    for (size_t i = 0; i < kFrameValueCount; ++i) {
        const FrameValueRow& row = kFrameValueRows[i];
        if (!row.name || row.name[0] == '\0' || !row.meaning || row.count < 1)
            return false;
        if (row.bytes != 4u * size_t(components(row.type)) * size_t(row.count))
            return false;
        if ((row.read == Read::Variant) != (row.fixedAt != nullptr))
            return false;
        if (row.readIn && row.read != Read::Frame)
            return false;
        if ((row.read == Read::Reference) != (row.home == Home::Bookkeeping))
            return false;
        if ((row.read == Read::Frame || row.read == Read::Variant) && row.count != 1)
            return false;
        for (size_t j = 0; j < i; ++j)
            if (same(row.name, kFrameValueRows[j].name))
                return false;
        valueBytes += row.home == Home::Values ? row.bytes : 0;
    }
    return valueBytes == sizeof(FrameValues);
}

}  // namespace frametable

static_assert(frametable::complete(), "one row per field of FrameValues, each named once and sized by its type");

// The row of a name; a name no row has does not compile where a constant is asked for.
constexpr size_t frameValueRow(const char* name)
{
    for (size_t i = 0; i < kFrameValueCount; ++i)
        if (frametable::same(kFrameValueRows[i].name, name))
            return i;
    throw "no frame value of that name";
}

// The frame's values as the key's program declares them, for its fragment stage: the constants the
// key fixes, the arrays, and the block Frame (vec4 and ivec4 members, floats0.. and ints0.., each
// value in components of one member), each value's name standing for its place there.
std::string fragmentDeclarations(const ProgramKey& key);

// The key's vertex stage: the quad as the default vertex stage draws it, and the frame's values,
// uniforms here, packed into the block Frame.
std::string vertexStage(const ProgramKey& key);

// The reference shader's uniforms: every row it takes, one declaration a line.
std::string referenceDeclarations();

// Uploads a row's value from u to a location of the bound program (nothing at -1).
void uploadValue(const FrameValueRow& row, int32_t location, const Uniforms& u);

// The frame's values of one built program: where each row's uniform is (-1: not in it) and what
// was last uploaded, so that a frame uploads only what changed.
class ProgramValues {
public:
    // Looks up the rows' uniforms in a program just built; forgets what was uploaded.
    void locate(ffglex::FFGLShader& program);
    // Forgets the locations and uploads (the program was released).
    void forget() { located_ = false; hasUploaded_ = false; }
    bool located() const { return located_; }
    // Uploads to the bound program the values that differ from those it last had (all the first time).
    void upload(const Uniforms& u);

private:
    std::array<int32_t, kFrameValueCount> location_{};
    FrameValues uploaded_{};
    bool located_ = false;
    bool hasUploaded_ = false;
};

}  // namespace veilrun
