// The wipe effect: its parameter table (EffectParameters.cpp), the pass scheduler's state and the
// CPU half of a frame (EffectFrame.cpp), and the GL frame (EffectRender.cpp).
#pragma once

#include "fx/Base.h"
#include "veilrun/NoiseLines.h"
#include "veilrun/Params.h"
#include "veilrun/Scheduler.h"
#include "veilrun/Uniforms.h"
#include "veilrun/Variants.h"

#include <array>
#include <cstdint>

namespace veilrun {

class Effect : public fx::Base {
public:
    // inputCount: the input textures the deliverable takes (1 for the effect, 0 for the source).
    explicit Effect(uint32_t inputCount);
    ~Effect() override;

    FFResult initGL(const FFGLViewportStruct* viewport) override;
    FFResult deInitGL() override;
    FFResult processOpenGL(const ProcessOpenGLStruct* process) override;

    // Host index of a logical parameter (for a colour, the index of its hue).
    int32_t hostIndex(Param p) const { return paramIndex[size_t(p)]; }

    // One scheduling step on the plug-in's clock, then every uniform of the frame from the
    // parameters, the passes and the viewport. maxU, maxV: the uMaxUV of the chosen input.
    // Called once per drawn frame.
    Uniforms prepareFrame(float maxU, float maxV);
    // The uniform values of the last drawn frame.
    const Uniforms& lastFrameUniforms() const { return frameUniforms; }

private:
    float value(Param p) const { return values[size_t(hostIndex(p))]; }
    void declareParameters();

    // Parameter index table: host index of each logical parameter, recorded while declaring.
    std::array<int32_t, kParamCount> paramIndex{};

    // Pass scheduler: slot starts (slot k is kind k / 4, negative = idle), the position each
    // kind's next pass takes, the whole hours taken off the pass clock, the spread animation time.
    // The time of the last frame is the framework's (lastFrameTime).
    SchedulerState schedule;

    // One program of the wipe shader (Variants.h): its key, the frame it last drew, the
    // locations of its uniforms, looked up once when it is built (-1: a uniform it does not use),
    // and the values last uploaded to it, so that a frame uploads only what changed.
    struct WipeProgram {
        ProgramKey key;
        uint64_t lastUse = 0;
        ffglex::FFGLShader shader;
        std::array<int32_t, kUploadedUniforms> location{};
        Uniforms uploaded{};
        bool hasUploaded = false;
    };
    // Programs kept built; a new one replaces the one unused for longest.
    static constexpr size_t kKeptPrograms = 24;
    // The built program of the key, built now when it is not; null (logged) when it does not build.
    WipeProgram* programFor(const ProgramKey& key);
    void uploadUniforms(WipeProgram& program, const Uniforms& u);
    // Draws the straight Noise's lines for the frame (building their program on first use);
    // false when they cannot be drawn, and from then on when their program does not build.
    bool drawNoiseLines(const Uniforms& u);

    // GL objects of the frame render, made by initGL and released by deInitGL: the programs (the
    // idle one built by initGL, the others on their first frame), the straight Noise's lines
    // (made on their first frame; not tried again once their program fails to build), and a 1x1
    // transparent-black texture drawn over when the host gives no input (0 when absent).
    std::array<WipeProgram, kKeptPrograms> programs;
    NoiseLines noiseLines;
    bool noiseLinesFailed = false;
    uint64_t framesDrawn = 0;
    Uniforms frameUniforms{};
    uint32_t fallbackTexture = 0;
};

}  // namespace veilrun
