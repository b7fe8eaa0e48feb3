// The mixer's GL frame: input 0 whole at Mix 0, input 1 whole at Mix 1 (the idle program reading
// the one input), and in between the transition program of the chosen kind reading both, drawn as
// the effect draws its frames (the same programs, noise lines and uploads).
#include "veilrun/Veilrun.h"

#include "ffgl/ffglex/ScopedHostState.h"
#include "veilrun/VeilrunMix.h"

namespace veilrun {
namespace {

// One of the host's inputs: its texture and the part of it holding the picture.
struct Input {
    uint32_t texture = 0;
    float maxUV[2] = {1.0f, 1.0f};
};

// The host's input `index` when it has a name and a size; false when it is missing.
bool inputAt(const ProcessOpenGLStruct& process, uint32_t index, Input& input)
{
    if (process.numInputTextures <= index || !process.inputTextures)
        return false;
    const FFGLTextureStruct* texture = process.inputTextures[index];
    if (!texture || texture->Handle == 0 || texture->Width == 0 || texture->Height == 0)
        return false;
    input.texture = texture->Handle;
    input.maxUV[0] = maxUVComponent(texture->Width, texture->HardwareWidth);
    input.maxUV[1] = maxUVComponent(texture->Height, texture->HardwareHeight);
    return true;
}

}  // namespace

Uniforms Veilrun::mixSettingsUniforms()
{
    MixInput in;
    in.mix = 0.5f;
    in.kind = nearest(values[size_t(wipeHost)]);
    in.width = viewport().width;
    in.height = viewport().height;
    in.timing.spreadTime = schedule.spreadTime;
    return mixUniforms(mixParams(), in, &uniformsCache);
}

FFResult Veilrun::processMix(const ProcessOpenGLStruct& process)
{
    // Both inputs, or input 0 whole: a missing input 1 shows input 0, a missing input 0 the
    // transparent-black texel. A name that is no texture fails the frame before GL binds it.
    Input input0, input1;
    const bool has0 = inputAt(process, 0, input0);
    const bool has1 = inputAt(process, 1, input1);
    if ((has0 && !glIsTexture(input0.texture)) || (has1 && !glIsTexture(input1.texture)))
        return FF_FAIL;
    if (!has0)
        input0.texture = fallbackTexture;

    frameUniforms = prepareMixFrame(input0.maxUV, input1.maxUV, has0 && has1);
    ++framesDrawn;
    // Everything bound here is the host's again when the frame returns, whatever it handed over.
    ffglex::ScopedHostState hostState;

    // The programs of the transition with the current settings are made ready with the host's
    // inputs and target on the first frame and when the settings change, so that no frame waits
    // for a build once Mix leaves 0.
    const Uniforms settings = mixSettingsUniforms();
    const ProgramKey settingsNow = programKey(settings);
    if (settingsNow != settingsKey || !readyForHost) {
        if (settingsNow != settingsKey)
            failedCount = 0;
        settingsKey = settingsNow;
        readyForHost = true;
        readyFirstPresses(settings, input0.texture, Target::Host);
    }

    // The ends: one input, read through its own scale by the idle program.
    Uniforms u = frameUniforms;
    uint32_t shown = input0.texture;
    if (u.mixShows == 1) {
        shown = input1.texture;
        u.maxUV[0] = u.maxUV1[0];
        u.maxUV[1] = u.maxUV1[1];
    }
    ProgramKey key = programKey(u);
    if (key.noiseFromLines && !drawNoiseLines(u))
        key = withoutNoiseLines(key);
    WipeProgram* chosen = programFor(key);
    if (!chosen)
        return FF_FAIL;
    drawWith(*chosen, key, u, shown, input1.texture);
    return FF_SUCCESS;
}

}  // namespace veilrun
