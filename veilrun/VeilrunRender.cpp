// The GPU side of the wipe effect: build the programs, the quad, the fallback texture and the
// warm-up target, with the programs a first press of each kind needs made ready; every frame run
// the scheduler, pick the program for what the frame draws, upload the uniforms that changed and
// draw one full-screen pass into the host's framebuffer with the host's viewport (the straight
// Noise draws its noise lines first), handing back the GL state as the host gave it; release it all.
#include "veilrun/Veilrun.h"

#include "ffgl/ffglex/ScopedBindings.h"
#include "ffgl/ffglex/ScopedHostState.h"
#include "shaders/Shaders.h"
#include "veilrun/FrameTable.h"

#include <array>
#include <string>

namespace veilrun {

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
    program.values.locate(program.shader);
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
    oldest->values.forget();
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
    wipe.values.upload(u);  // what changed since this program's last frame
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
        program.values.forget();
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
