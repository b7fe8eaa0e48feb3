// The GPU side of the wipe effect: build the programs, the quad and the fallback texture; every
// frame run the scheduler, pick the program for what the frame draws, upload the uniforms that
// changed and draw one full-screen pass into the host's framebuffer with the host's viewport (the
// straight Noise draws its noise lines first); release it all.
#include "veilrun/Effect.h"

#include "ffgl/ffglex/ScopedBindings.h"
#include "shaders/Shaders.h"

#include <cstddef>
#include <cstring>
#include <string>

namespace veilrun {
namespace {

// How a uniform goes up: its GL call and the number of elements.
enum class Kind { Int, Float, Vec2, Vec4, Vec4Array };

struct Field {
    const char* name;
    Kind kind;
    size_t offset;  // in Uniforms
    size_t bytes;
    int count;      // array elements
};

#define VEILRUN_FIELD(name, kind, member, count) \
    Field { name, kind, offsetof(Uniforms, member), sizeof(Uniforms::member), count }

// Every uniform of the wipe shader that a program may take as a uniform (uColorMode, uSpread and uDot
// are constants in every program), in the order of the struct.
const Field kFields[] = {
    VEILRUN_FIELD("uMaxUV", Kind::Vec2, maxUV, 1),
    VEILRUN_FIELD("uRes", Kind::Vec2, res, 1),
    VEILRUN_FIELD("uNow", Kind::Float, now, 1),
    VEILRUN_FIELD("uCol", Kind::Vec4Array, col, kKinds),
    VEILRUN_FIELD("uMain", Kind::Vec4, main, 1),
    VEILRUN_FIELD("uMirror", Kind::Int, mirror, 1),
    VEILRUN_FIELD("uAmt", Kind::Float, amt, 1),
    VEILRUN_FIELD("uScale", Kind::Float, scale, 1),
    VEILRUN_FIELD("uST", Kind::Float, st, 1),
    VEILRUN_FIELD("uEchoes", Kind::Int, echoes, 1),
    VEILRUN_FIELD("uEchoGap", Kind::Float, echoGap, 1),
    VEILRUN_FIELD("uTrail", Kind::Float, trail, 1),
    VEILRUN_FIELD("uSoft", Kind::Float, soft, 1),
    VEILRUN_FIELD("uGlow", Kind::Float, glow, 1),
    VEILRUN_FIELD("uDotScale", Kind::Float, dotScale, 1),
    VEILRUN_FIELD("uShape", Kind::Int, shape, 1),
    VEILRUN_FIELD("uFit", Kind::Int, fit, 1),
    VEILRUN_FIELD("uSpin", Kind::Float, spin, 1),
    VEILRUN_FIELD("uCenter", Kind::Vec2, center, 1),
    VEILRUN_FIELD("uShapeRmax", Kind::Float, shapeRmax, 1),
    VEILRUN_FIELD("uArea", Kind::Int, area, 1),
    VEILRUN_FIELD("uOpacity", Kind::Float, opacity, 1),
    VEILRUN_FIELD("uPx", Kind::Float, px, 1),
    VEILRUN_FIELD("uPass", Kind::Vec4Array, pass, kSlots),
    VEILRUN_FIELD("uStraightDrawn", Kind::Int, straightDrawn, 1),
    VEILRUN_FIELD("uDrawnCount", Kind::Int, drawnCount, 1),
};
#undef VEILRUN_FIELD
static_assert(sizeof(kFields) / sizeof(kFields[0]) == kUploadedUniforms, "one entry per uploaded uniform");

void upload(const Field& f, GLint location, const unsigned char* value)
{
    const auto* floats = reinterpret_cast<const GLfloat*>(value);
    const auto* ints = reinterpret_cast<const GLint*>(value);
    switch (f.kind) {
    case Kind::Int:
        glUniform1i(location, ints[0]);
        break;
    case Kind::Float:
        glUniform1f(location, floats[0]);
        break;
    case Kind::Vec2:
        glUniform2f(location, floats[0], floats[1]);
        break;
    case Kind::Vec4:
        glUniform4f(location, floats[0], floats[1], floats[2], floats[3]);
        break;
    case Kind::Vec4Array:
        glUniform4fv(location, f.count, floats);
        break;
    }
}

}  // namespace

Effect::WipeProgram* Effect::programFor(const ProgramKey& key)
{
    WipeProgram* chosen = &programs[0];
    for (WipeProgram& program : programs) {
        if (program.shader.isReady() && program.key == key) {
            program.lastUse = framesDrawn;
            return &program;
        }
        if (chosen->shader.isReady() && (!program.shader.isReady() || program.lastUse < chosen->lastUse))
            chosen = &program;
    }
    WipeProgram& program = *chosen;
    program.shader.freeGLResources();
    const std::string text = programText(key);
    if (!buildProgram(program.shader, shaders::kWipe, nullptr, text.c_str()))
        return nullptr;
    program.key = key;
    program.lastUse = framesDrawn;
    for (size_t i = 0; i < program.location.size(); ++i)
        program.location[i] = program.shader.findUniform(kFields[i].name);
    program.hasUploaded = false;
    // The sampler reads texture unit 0, set once: a program keeps its uniforms.
    ffglex::ScopedShaderBinding binding(program.shader.programId());
    program.shader.set("uTex", int32_t(0));
    program.shader.set("uNoiseCols", int32_t(NoiseLines::kColumnsUnit));
    program.shader.set("uNoiseRows", int32_t(NoiseLines::kRowsUnit));
    return &program;
}

bool Effect::drawNoiseLines(const Uniforms& u)
{
    if (!noiseLines.program().isReady()) {
        if (noiseLinesFailed)
            return false;
        if (!buildProgram(noiseLines.program(), shaders::kWipe, nullptr, noiseLinesText())) {
            noiseLinesFailed = true;
            return false;
        }
    }
    return noiseLines.draw(u, quad);
}

// The uniforms that differ from those last uploaded to this program (all of them the first time),
// in the order of the declaration list; uniforms the program does not use are skipped.
void Effect::uploadUniforms(WipeProgram& program, const Uniforms& u)
{
    const auto* now = reinterpret_cast<const unsigned char*>(&u);
    const auto* before = reinterpret_cast<const unsigned char*>(&program.uploaded);
    for (size_t i = 0; i < program.location.size(); ++i) {
        const Field& f = kFields[i];
        if (program.location[i] < 0)
            continue;
        if (program.hasUploaded && std::memcmp(now + f.offset, before + f.offset, f.bytes) == 0)
            continue;
        upload(f, program.location[i], now + f.offset);
    }
    program.uploaded = u;
    program.hasUploaded = true;
}

FFResult Effect::initGL(const FFGLViewportStruct* viewport)
{
    if (!viewport)
        return FF_FAIL;
    // The idle program draws the first frames. It is compiled from the whole text, so a shader
    // that does not build fails here; the programs for passes are built on their first frame.
    if (!programFor(kIdleProgram) || !quad.initialise()) {
        deInitGL();  // the builder has logged why
        return FF_FAIL;
    }

    // The source's input, and the effect's when the host passes none: one transparent-black texel.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    fallbackTexture = texture;
    if (fallbackTexture == 0) {
        deInitGL();
        return FF_FAIL;
    }
    {
        // Bound on unit 0 only for the upload; the host gets unit 0 with texture 0 back.
        ffglex::ScopedActiveTexture unit(GL_TEXTURE0);
        ffglex::ScopedTextureBinding binding(GL_TEXTURE_2D, fallbackTexture);
        const unsigned char transparentBlack[4] = {0, 0, 0, 0};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, transparentBlack);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }

    setViewport(*viewport);
    return FF_SUCCESS;
}

FFResult Effect::processOpenGL(const ProcessOpenGLStruct* process)
{
    // Not initialised (initGL makes the fallback texture last): nothing to draw, and the scheduler
    // does not run, so presses wait for the next drawn frame.
    if (!process || fallbackTexture == 0)
        return FF_FAIL;

    // The host's first input when it has a name; else the fallback texel. A name that is no
    // texture (a stale or mistaken handle) fails the frame before GL is asked to bind it, which
    // would leave the host an error to find.
    const FFGLTextureStruct* input =
        process->numInputTextures >= 1 && process->inputTextures ? process->inputTextures[0] : nullptr;
    GLuint texture = fallbackTexture;
    float maxU = 1.0f;
    float maxV = 1.0f;
    if (input && input->Handle != 0) {
        if (!glIsTexture(input->Handle))
            return FF_FAIL;
        texture = input->Handle;
        maxU = maxUVComponent(input->Width, input->HardwareWidth);
        maxV = maxUVComponent(input->Height, input->HardwareHeight);
    }

    frameUniforms = prepareFrame(maxU, maxV);
    const Uniforms& uniforms = frameUniforms;
    ++framesDrawn;
    ProgramKey key = programKey(uniforms);
    if (key.noiseFromLines && !drawNoiseLines(uniforms))
        key = withoutNoiseLines(key);
    WipeProgram* chosen = programFor(key);
    if (!chosen)
        return FF_FAIL;
    WipeProgram& wipe = *chosen;

    // Scoped: program 0, unit 0 active and texture 0 bound again when the frame ends.
    ffglex::ScopedShaderBinding program(wipe.shader.programId());
    ffglex::ScopedActiveTexture unit(GL_TEXTURE0);
    ffglex::ScopedTextureBinding binding(GL_TEXTURE_2D, texture);
    NoiseLines::Bound lineTextures(noiseLines, key.noiseFromLines);
    uploadUniforms(wipe, uniforms);
    // No framebuffer, viewport or blend change: the host's own, and the shader writes the whole
    // picture, input included. Drawn also when idle: the idle program then passes the input
    // through.
    quad.draw();
    return FF_SUCCESS;
}

FFResult Effect::deInitGL()
{
    for (WipeProgram& program : programs) {
        program.shader.freeGLResources();
        program.hasUploaded = false;
    }
    noiseLines.release();
    noiseLinesFailed = false;
    quad.release();
    if (fallbackTexture != 0) {
        const GLuint texture = fallbackTexture;
        glDeleteTextures(1, &texture);
        fallbackTexture = 0;
    }
    return FF_SUCCESS;
}

}  // namespace veilrun
