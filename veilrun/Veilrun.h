// The wipe effect: its parameter table (VeilrunParameters.cpp), the pass scheduler's state and the
// CPU half of a frame (VeilrunFrame.cpp), and the GL frame (VeilrunRender.cpp). Made with two
// inputs it is the mixer: one pass carrying input 0 into input 1 as "Mix" goes from 0 to 1, with a
// parameter table and a frame of its own (VeilrunMix*.cpp, VeilrunMixer.cpp) on the same programs.
#pragma once

#include "fx/Base.h"
#include "veilrun/FrameTable.h"
#include "veilrun/NoiseLines.h"
#include "veilrun/Params.h"
#include "veilrun/Scheduler.h"
#include "veilrun/Uniforms.h"
#include "veilrun/Variants.h"

#include <array>
#include <cstdint>
#include <vector>

namespace veilrun {

// The kinds' names: the effect's buttons and the mixer's "Wipe" elements.
inline constexpr const char* kKindNames[kKinds] = {"UP", "DOWN", "RIGHT", "LEFT", "SHAPE WIPE"};
// The mixer's input count (the effect takes 1, the source 0).
inline constexpr uint32_t kMixerInputs = 2;
// The parameter index table's entry of a logical parameter the deliverable does not declare.
inline constexpr int32_t kNotDeclared = -1;
// The texture unit the mixer's input 1 is read from (0 holds input 0, 1 and 2 the noise lines).
inline constexpr int kInput1Unit = 3;

class Veilrun : public fx::Base {
public:
    // inputCount: the input textures the deliverable takes (1 for the effect, 0 for the source,
    // kMixerInputs for the mixer).
    explicit Veilrun(uint32_t inputCount);
    ~Veilrun() override;

    FFResult initGL(const FFGLViewportStruct* viewport) override;
    FFResult deInitGL() override;
    FFResult processOpenGL(const ProcessOpenGLStruct* process) override;

    // Host index of a logical parameter (for a colour, the index of its hue); kNotDeclared for one
    // the deliverable does not have (the mixer has no buttons, speeds or tempo).
    int32_t hostIndex(Param p) const { return paramIndex[size_t(p)]; }
    bool isMixer() const { return mixer; }
    // The mixer's own parameters: "Mix" and "Wipe" (-1 in the effect and the source).
    int32_t mixIndex() const { return mixHost; }
    int32_t wipeIndex() const { return wipeHost; }

    // The mixer's frame (VeilrunMixer.cpp): the spread animation's step on the plug-in's clock,
    // then the uniforms of one pass at phase "Mix" over the two inputs' uMaxUV.
    // bothInputs false: an input is missing, and the frame shows input 0 whole.
    Uniforms prepareMixFrame(const float (&maxUV0)[2], const float (&maxUV1)[2], bool bothInputs);

    // One scheduling step on the plug-in's clock, then every uniform of the frame from the
    // parameters, the passes and the viewport. maxU, maxV: the uMaxUV of the chosen input.
    // Called once per drawn frame.
    Uniforms prepareFrame(float maxU, float maxV);
    // The uniform values of the last drawn frame.
    const Uniforms& lastFrameUniforms() const { return frameUniforms; }

private:
    float value(Param p) const { return values[size_t(hostIndex(p))]; }
    void record(Param p, int32_t index) { paramIndex[size_t(p)] = index; }
    void declareParameters();
    void declareMixParameters();
    void declareSpread();
    void declareShapeLookAndColors();

    // The mixer: its own parameters' host indices, and the store its frames read the shared ones
    // from (the host's values, then one 0 that every parameter it does not declare reads).
    const bool mixer;
    int32_t mixHost = -1;
    int32_t wipeHost = -1;
    std::vector<float> mixStore;
    std::array<int32_t, kParamCount> mixStoreIndex{};
    ParamValues mixParams();

    // Parameter index table: host index of each logical parameter, recorded while declaring.
    std::array<int32_t, kParamCount> paramIndex{};

    // Pass scheduler: slot starts (slot k is kind k / 4, negative = idle), the position each
    // kind's next pass takes, the whole hours taken off the pass clock, the spread animation time.
    // The time of the last frame is the framework's (lastFrameTime).
    SchedulerState schedule;
    // The beat position from the host's beat info (Tempo.h), and the log line when it changes.
    TempoTracker tempo;
    void logTempoChange(const TempoFrame& frame);
    // The shape wipe's sizes and the straight passes' own lags, worked out again only when what they
    // depend on changes.
    UniformsCache uniformsCache;

    // One program of the wipe shader (Variants.h): its key, the frame it last drew, and where its
    // frame's values go, looked up once when it is built, with those last uploaded to it.
    struct WipeProgram {
        ProgramKey key;
        uint64_t lastUse = 0;
        ffglex::FFGLShader shader;
        ProgramValues values;
    };
    // Program slots. One always stays free: a new program is built there, and only once it has
    // built does the program unused for longest make way for the next.
    static constexpr size_t kProgramSlots = 24;
    // The built program of the key, built now when it is not; null when it does not build (the
    // builder logs it once) or did not with the current settings (not tried again until they
    // change).
    WipeProgram* programFor(const ProgramKey& key);
    // Draws the straight Noise's lines for the frame (building their program on first use);
    // false when they cannot be drawn, and from then on when their program does not build.
    bool drawNoiseLines(const Uniforms& u);
    // Binds the program, the input texture (and the noise lines when the key reads them), uploads
    // what changed and draws the quad into the bound framebuffer.
    // texture1: the mixer's input 1, bound on kInput1Unit for a program of the transition.
    void drawWith(WipeProgram& program, const ProgramKey& key, const Uniforms& u, uint32_t texture, uint32_t texture1);
    // Makes ready every program a press of each kind (and the idle frame) needs with the settings of
    // u: built, and drawn once with texture as the input, since a software GL (llvmpipe) generates
    // a program's code at its first draw, for the input's format and sampling and the target's
    // format. Drawn into the 1x1 warm-up target (Target::WarmUp), or into the pixel at the origin
    // of the host's viewport in its bound framebuffer (Target::Host), which the frame's own draw
    // covers after. The framebuffer and viewport bound before are bound again after. False when
    // one of the programs does not build.
    enum class Target { WarmUp, Host };
    bool readyFirstPresses(const Uniforms& u, uint32_t texture, Target target);
    // The uniform values of the current settings with no pass running (no clock step); the mixer's
    // with its pass at Mix 0.5.
    Uniforms settingsUniforms();
    Uniforms mixSettingsUniforms();
    // The mixer's frame (VeilrunMixRender.cpp): input 0, input 1 or the transition between them.
    FFResult processMix(const ProcessOpenGLStruct& process);

    // GL objects of the frame render, made by initGL and released by deInitGL: the programs (the
    // idle one and those of a first press of each kind built by initGL, the others on the frame
    // that needs them or whose settings change), the straight Noise's lines (made on their first
    // frame; not tried again once their program fails to build), a 1x1 transparent-black texture
    // drawn over when the host gives no input (0 when absent), and the 1x1 warm-up target.
    std::array<WipeProgram, kProgramSlots> programs;
    NoiseLines noiseLines;
    bool noiseLinesFailed = false;
    uint64_t framesDrawn = 0;
    Uniforms frameUniforms{};
    uint32_t fallbackTexture = 0;
    uint32_t warmTexture = 0;
    uint32_t warmFramebuffer = 0;

    // The settings the programs were made ready for (the key of a frame drawing every kind), and
    // the keys that did not build with them.
    ProgramKey settingsKey;
    // Whether the programs were drawn with the host's input and target since initGL: until then
    // they were drawn with the fallback texture into the warm-up target only.
    bool readyForHost = false;
    std::array<ProgramKey, kProgramSlots> failedKeys{};
    size_t failedCount = 0;
};

}  // namespace veilrun
