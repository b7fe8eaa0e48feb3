#include "veilrun/FrameTable.h"

#include "fx/Program.h"

#include <GL/glew.h>

#include <cstring>
#include <vector>

namespace veilrun {
namespace {

const char* glslName(GlslType type)
{
    switch (type) {
    case GlslType::Int:
        return "int";
    case GlslType::Float:
        return "float";
    case GlslType::Vec2:
        return "vec2";
    case GlslType::Vec4:
        return "vec4";
    }
    return "float";
}

std::string declaration(const FrameValueRow& row)
{
    std::string text = std::string("uniform ") + glslName(row.type) + " " + row.name;
    if (row.count > 1)
        text += "[" + std::to_string(row.count) + "]";
    return text + ";  // " + row.meaning + "\n";
}

// Whether the key's program takes the row from the frame (packed into the block Frame), and the
// constant it fixes it at otherwise.
bool fromFrame(const FrameValueRow& row, const ProgramKey& key)
{
    if (row.read == Read::Frame)
        return !row.readIn || row.readIn(key);
    return row.read == Read::Variant && row.fixedAt(key).empty();
}

// A value's place in the block Frame: member `slot` of the floats (or ints), from component `first`.
struct Place {
    const FrameValueRow* row;
    bool ints;
    int slot;
    int first;
};

// The block Frame of the key's program: each value of the frame, in row order, in the first member
// of its kind with room for all its components. A flat input takes a whole vec4 slot of the 15 that
// GL 4.1 promises whatever it holds, so the values share members.
struct Block {
    std::vector<Place> places;
    int floatSlots = 0;
    int intSlots = 0;
};

Block blockOf(const ProgramKey& key)
{
    Block block;
    std::vector<int> used[2];  // components taken in each member: floats, ints
    for (const FrameValueRow& row : kFrameValueRows) {
        if (!fromFrame(row, key))
            continue;
        const bool ints = row.type == GlslType::Int;
        std::vector<int>& members = used[ints ? 1 : 0];
        const int n = components(row.type);
        size_t slot = 0;
        while (slot < members.size() && members[slot] + n > 4)
            ++slot;
        if (slot == members.size())
            members.push_back(0);
        block.places.push_back({&row, ints, int(slot), members[slot]});
        members[slot] += n;
    }
    block.floatSlots = int(used[0].size());
    block.intSlots = int(used[1].size());
    return block;
}

std::string memberName(bool ints, int slot) { return (ints ? "ints" : "floats") + std::to_string(slot); }

std::string swizzle(const Place& place)
{
    return std::string("xyzw").substr(size_t(place.first), size_t(components(place.row->type)));
}

std::string blockMembers(const Block& block)
{
    std::string text;
    for (int i = 0; i < block.floatSlots; ++i)
        text += "    flat vec4 " + memberName(false, i) + ";\n";
    for (int i = 0; i < block.intSlots; ++i)
        text += "    flat ivec4 " + memberName(true, i) + ";\n";
    return text;
}

// The vertex stage's line that fills one member: its values in component order, 0 in the rest.
std::string fillMember(const Block& block, bool ints, int slot)
{
    std::string args;
    int filled = 0;
    for (const Place& place : block.places) {
        if (place.ints != ints || place.slot != slot)
            continue;
        args += (args.empty() ? "" : ", ") + std::string(place.row->name);
        filled += components(place.row->type);
    }
    for (; filled < 4; ++filled)
        args += ints ? ", 0" : ", 0.0";
    return "    frame." + memberName(ints, slot) + " = " + (ints ? "ivec4(" : "vec4(") + args + ");\n";
}

}  // namespace

std::string fragmentDeclarations(const ProgramKey& key)
{
    std::string text;
    for (const FrameValueRow& row : kFrameValueRows)
        if (row.read == Read::Variant && !row.fixedAt(key).empty())
            text += std::string("const ") + glslName(row.type) + " " + row.name + " = " + row.fixedAt(key) + ";\n";
    for (const FrameValueRow& row : kFrameValueRows)
        if (row.read == Read::Indexed)
            text += declaration(row);
    // The values of the frame: flat inputs, which llvmpipe (Mesa 22.3) sets up once a triangle and
    // reads as they stand, where it fetches a uniform lane by lane wherever a fragment stage reads
    // it; they carry each value unchanged.
    const Block block = blockOf(key);
    text += "in Frame {\n" + blockMembers(block) + "} frame;\n";
    for (const Place& place : block.places)
        text += std::string("#define ") + place.row->name + " frame." + memberName(place.ints, place.slot) + "." +
                swizzle(place) + "  // " + place.row->meaning + "\n";
    return text;
}

std::string vertexStage(const ProgramKey& key)
{
    const Block block = blockOf(key);
    std::string text = std::string(fx::kVersionLine) +
                       "layout( location = 0 ) in vec4 vPosition;\n"
                       "layout( location = 1 ) in vec2 vUV;\n"
                       "out vec2 uv;\n";
    for (const Place& place : block.places)
        text += declaration(*place.row);
    text += "out Frame {\n" + blockMembers(block) + "} frame;\n";
    text += "void main()\n{\n    gl_Position = vPosition;\n    uv = vUV;\n";
    for (int i = 0; i < block.floatSlots; ++i)
        text += fillMember(block, false, i);
    for (int i = 0; i < block.intSlots; ++i)
        text += fillMember(block, true, i);
    return text + "}\n";
}

std::string referenceDeclarations()
{
    std::string text = "\n// The frame's values (veilrun/FrameTable.h).\n";
    for (const FrameValueRow& row : kFrameValueRows)
        if (row.reference)
            text += declaration(row);
    return text;
}

void uploadValue(const FrameValueRow& row, int32_t location, const Uniforms& u)
{
    if (location < 0)
        return;
    const auto* home = row.home == Home::Values ? reinterpret_cast<const unsigned char*>(&static_cast<const FrameValues&>(u))
                                                : reinterpret_cast<const unsigned char*>(&static_cast<const FrameBookkeeping&>(u));
    const auto* floats = reinterpret_cast<const GLfloat*>(home + row.offset);
    switch (row.type) {
    case GlslType::Int:
        glUniform1iv(location, row.count, reinterpret_cast<const GLint*>(home + row.offset));
        break;
    case GlslType::Float:
        glUniform1fv(location, row.count, floats);
        break;
    case GlslType::Vec2:
        glUniform2fv(location, row.count, floats);
        break;
    case GlslType::Vec4:
        glUniform4fv(location, row.count, floats);
        break;
    }
}

void ProgramValues::locate(ffglex::FFGLShader& program)
{
    for (size_t i = 0; i < kFrameValueCount; ++i)
        location_[i] = kFrameValueRows[i].read == Read::Reference ? -1 : program.findUniform(kFrameValueRows[i].name);
    located_ = true;
    hasUploaded_ = false;
}

void ProgramValues::upload(const Uniforms& u)
{
    const FrameValues& now = u;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&now);
    const auto* before = reinterpret_cast<const unsigned char*>(&uploaded_);
    for (size_t i = 0; i < kFrameValueCount; ++i) {
        const FrameValueRow& row = kFrameValueRows[i];
        if (location_[i] < 0)
            continue;
        if (hasUploaded_ && std::memcmp(bytes + row.offset, before + row.offset, row.bytes) == 0)
            continue;
        uploadValue(row, location_[i], u);
    }
    uploaded_ = now;
    hasUploaded_ = true;
}

}  // namespace veilrun
