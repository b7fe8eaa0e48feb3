// The GPU side of the wipe effect: build the programs, the quad, the fallback texture and the
// warm-up target, with the programs a first press of each kind needs made ready; every frame run
// the scheduler, pick the program for what the frame draws, upload the uniforms that changed and
// draw one full-screen pass into the host's framebuffer with the host's viewport (the straight
// Noise draws its noise lines first), handing back the GL state as the host gave it; release it all.
#include "veilrun/Veilrun.h"

#include "ffgl/ffglex/ScopedBindings.h"
#include "ffgl/ffglex/ScopedHostState.h"
#include "shaders/Shaders.h"

#include <array>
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
    VEILRUN_FIELD("uShapeEnd", Kind::Float, shapeEnd, 1),
    VEILRUN_FIELD("uShapeSurgeFrom", Kind::Float, shapeSurgeFrom, 1),
    VEILRUN_FIELD("uShapeSurgeRate", Kind::Float, shapeSurgeRate, 1),
    VEILRUN_FIELD("uArea", Kind::Int, area, 1),
    VEILRUN_FIELD("uOpacity", Kind::Float, opacity, 1),
    VEILRUN_FIELD("uPx", Kind::Float, px, 1),
    VEILRUN_FIELD("uPass", Kind::Vec4Array, pass, kSlots),
    VEILRUN_FIELD("uStraightDrawn", Kind::Int, straightDrawn, 1),
    VEILRUN_FIELD("uStraightKinds", Kind::Int, straightKinds, 1),
    VEILRUN_FIELD("uDrawnCount", Kind::Int, drawnCount, 1),
    VEILRUN_FIELD("uMaxUV1", Kind::Vec2, maxUV1, 1),
    VEILRUN_FIELD("uMixLead", Kind::Float, mixLead, 1),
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

Veilrun::WipeProgram* Veilrun::programFor(const ProgramKey& key)
{
    WipeProgram* free = nullptr;
    for (WipeProgram& program : programs) {
        if (!program.shader.isReady()) {
            free = free ? free : &program;
        } else if (program.key == key) {
            program.lastUse = framesDrawn;
            return &program;
        }
    }
    for (size_t i = 0; i < failedCount; ++i)
        if (failedKeys[i] == key)
            return nullptr;
    if (!free)
        return nullptr;  // not reached: a slot is kept free

    WipeProgram& program = *free;
    const std::string text = programText(key);
    const std::string vertexText = programVertexText(key);
    if (!buildProgram(program.shader, shaders::kWipe, vertexText.c_str(), text.c_str())) {
        // Remembered until the settings change (the oldest forgotten first when full).
        failedKeys[failedCount < failedKeys.size() ? failedCount++ : framesDrawn % failedKeys.size()] = key;
        return nullptr;
    }
    program.key = key;
    program.lastUse = framesDrawn;
    for (size_t i = 0; i < program.location.size(); ++i)
        program.location[i] = program.shader.findUniform(kFields[i].name);
    program.hasUploaded = false;
    // The sampler reads texture unit 0, set once: a program keeps its uniforms.
    {
        ffglex::ScopedShaderBinding binding(program.shader.programId());
        program.shader.set("uTex", int32_t(0));
        program.shader.set("uNoiseCols", int32_t(NoiseLines::kColumnsUnit));
        program.shader.set("uNoiseRows", int32_t(NoiseLines::kRowsUnit));
        program.shader.set("uTex1", int32_t(kInput1Unit));
    }

    // Built: now the program unused for longest makes way, so that a slot stays free.
    WipeProgram* oldest = nullptr;
    for (WipeProgram& other : programs) {
        if (!other.shader.isReady())
            return &program;
        if (&other != &program && (!oldest || other.lastUse < oldest->lastUse))
            oldest = &other;
    }
    oldest->shader.freeGLResources();
    oldest->hasUploaded = false;
    return &program;
}

bool Veilrun::drawNoiseLines(const Uniforms& u)
{
    if (!noiseLines.program().isReady()) {
        if (noiseLinesFailed)
            return false;
        if (!buildProgram(noiseLines.program(), shaders::kWipe, noiseLinesVertexText(), noiseLinesText())) {
            noiseLinesFailed = true;
            return false;
        }
    }
    return noiseLines.draw(u, quad);
}

// The uniforms that differ from those last uploaded to this program (all of them the first time),
// in the order of the declaration list; uniforms the program does not use are skipped.
void Veilrun::uploadUniforms(WipeProgram& program, const Uniforms& u)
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

void Veilrun::drawWith(WipeProgram& wipe, const ProgramKey& key, const Uniforms& u, uint32_t texture,
                       uint32_t texture1)
{
    // Scoped: program 0, unit 0 active and texture 0 bound when the draw ends (the host's own
    // bindings come back with the call's ScopedHostState).
    ffglex::ScopedShaderBinding program(wipe.shader.programId());
    ffglex::ScopedUnitTexture input1(GL_TEXTURE0 + kInput1Unit, key.mix ? texture1 : 0);
    ffglex::ScopedActiveTexture unit(GL_TEXTURE0);
    ffglex::ScopedTextureBinding binding(GL_TEXTURE_2D, texture);
    NoiseLines::Bound lineTextures(noiseLines, key.noiseFromLines);
    uploadUniforms(wipe, u);
    quad.draw();
}

bool Veilrun::readyFirstPresses(const Uniforms& u, uint32_t texture, Target target)
{
    GLint framebuffer = 0;
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    // The straight Noise's lines at the host's own size, drawn before the viewport shrinks (which
    // would size them for one pixel); the warm-up target's are sized for its pixel.
    const bool hostLines =
        target == Target::Host && programKey(u, StraightPasses).noiseFromLines && drawNoiseLines(u);
    if (target == Target::WarmUp) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, warmFramebuffer);
        glViewport(0, 0, 1, 1);
    } else {
        glViewport(viewport[0], viewport[1], 1, 1);
    }
    bool ready = true;
    for (const Passes passes : {NoPass, StraightPasses, ShapePasses, BothPasses}) {
        if (mixer && passes != NoPass && passes != programKey(u).passes)
            continue;  // the mixer draws one kind's pass: its program and the idle one
        ProgramKey key = programKey(u, passes);
        if (key.noiseFromLines && !(target == Target::Host ? hostLines : drawNoiseLines(u)))
            key = withoutNoiseLines(key);
        WipeProgram* program = programFor(key);
        if (!program) {
            ready = false;  // one failure, one log line: the rest wait for their frames
            break;
        }
        drawWith(*program, key, u, texture, texture);
    }
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    if (target == Target::WarmUp)
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(framebuffer));
    return ready;
}

Uniforms Veilrun::settingsUniforms()
{
    if (mixer)
        return mixSettingsUniforms();
    FrameTiming idle;
    for (int k = 0; k < kKinds; ++k)
        idle.duration[size_t(k)] = passDuration(value(speedOf(k)));
    idle.slotStart = idleSlots();
    const ParamValues params{values.data(), paramIndex.data()};
    return computeUniforms(params, idle, viewport().width, viewport().height, 1.0f, 1.0f);
}

FFResult Veilrun::initGL(const FFGLViewportStruct* viewport)
{
    if (!viewport)
        return FF_FAIL;
    // Everything bound here is the host's again when initGL returns, whatever it handed over.
    ffglex::ScopedHostState hostState;
    setViewport(*viewport);

    // The source's input, and the effect's when the host passes none: one transparent-black texel,
    // sampled as hosts' inputs usually are (linear, clamped), which a 1x1 texture reads the same
    // either way; and the 1x1 target the programs are first drawn into.
    GLuint names[2] = {0, 0};
    glGenTextures(2, names);
    fallbackTexture = names[0];
    warmTexture = names[1];
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    warmFramebuffer = framebuffer;
    if (fallbackTexture == 0 || warmTexture == 0 || warmFramebuffer == 0 || !quad.initialise()) {
        deInitGL();
        return FF_FAIL;
    }
    {
        ffglex::ScopedActiveTexture unit(GL_TEXTURE0);
        const unsigned char transparentBlack[4] = {0, 0, 0, 0};
        for (const GLuint texture : names) {
            ffglex::ScopedTextureBinding binding(GL_TEXTURE_2D, texture);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, transparentBlack);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, warmFramebuffer);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, warmTexture, 0);
    const bool complete = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);

    // The programs of the idle frame and of a first press of each kind, so that no press waits for
    // a build; a wipe shader that does not build fails here (the builder has logged why).
    const Uniforms u = settingsUniforms();
    settingsKey = programKey(u, BothPasses);
    readyForHost = false;
    if (!complete || !readyFirstPresses(u, fallbackTexture, Target::WarmUp)) {
        deInitGL();
        return FF_FAIL;
    }
    return FF_SUCCESS;
}

FFResult Veilrun::processOpenGL(const ProcessOpenGLStruct* process)
{
    // Not initialised (initGL makes the fallback texture last): nothing to draw, and the scheduler
    // does not run, so presses wait for the next drawn frame.
    if (!process || fallbackTexture == 0)
        return FF_FAIL;
    if (mixer)
        return processMix(*process);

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
    // Everything bound here is the host's again when the frame returns, whatever it handed over.
    ffglex::ScopedHostState hostState;

    // The first frame, and settings that change the programs: the programs of a first press of
    // each kind are made ready on this frame with the host's input and target (one wait here, none
    // at the presses), and after a change, keys that failed are tried again.
    const ProgramKey settings = programKey(uniforms, BothPasses);
    if (settings != settingsKey || !readyForHost) {
        if (settings != settingsKey)
            failedCount = 0;
        settingsKey = settings;
        readyForHost = true;
        readyFirstPresses(uniforms, texture, Target::Host);  // a program that does not build fails its frames
    }

    ProgramKey key = programKey(uniforms);
    if (key.noiseFromLines && !drawNoiseLines(uniforms))
        key = withoutNoiseLines(key);
    WipeProgram* chosen = programFor(key);
    if (!chosen)
        return FF_FAIL;
    // Into the host's framebuffer with its viewport: the shader writes the whole picture, input
    // included. Drawn also when idle: the idle program then passes the input through.
    drawWith(*chosen, key, uniforms, texture, texture);
    return FF_SUCCESS;
}

FFResult Veilrun::deInitGL()
{
    for (WipeProgram& program : programs) {
        program.shader.freeGLResources();
        program.hasUploaded = false;
    }
    noiseLines.release();
    noiseLinesFailed = false;
    failedCount = 0;
    quad.release();
    for (uint32_t* texture : {&fallbackTexture, &warmTexture}) {
        const GLuint name = *texture;
        if (name != 0)
            glDeleteTextures(1, &name);
        *texture = 0;
    }
    if (warmFramebuffer != 0) {
        const GLuint name = warmFramebuffer;
        glDeleteFramebuffers(1, &name);
        warmFramebuffer = 0;
    }
    return FF_SUCCESS;
}

}  // namespace veilrun
