// Hosts as they are: the built effect library, loaded as a host loads it, under one scene (a Noise
// UP pass pressed on a 60 fps timeline, drawn over a 4x4 input) played by host behaviours one row
// each. Every row must end on the picture a plain host gets, and after every call the plug-in must
// hand back every piece of GL state it touches as the host had it, texture units 1 to 3 included.
// Built with the sanitizers too (ThreadSanitizer for the beat information from another thread).
#include "gl/GlTest.h"
#include "support/PluginLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using testing_support::PluginLibrary;

namespace {

// Every piece of state a drawing call of the plug-in may touch.
struct GlState {
    GLint drawFramebuffer, readFramebuffer;
    std::array<GLint, 4> viewport, scissorBox;
    std::array<GLboolean, 4> colorMask;
    std::array<GLboolean, 6> enabled;
    GLint program, vertexArray, arrayBuffer, activeUnit;
    std::array<GLint, 4> texture, sampler;  // units 0 to 3: the input, the noise lines, the mixer's input 1

    static GlState read()
    {
        GlState s{};
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &s.drawFramebuffer);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &s.readFramebuffer);
        glGetIntegerv(GL_VIEWPORT, s.viewport.data());
        glGetIntegerv(GL_SCISSOR_BOX, s.scissorBox.data());
        glGetBooleanv(GL_COLOR_WRITEMASK, s.colorMask.data());
        const GLenum caps[6] = {GL_SCISSOR_TEST, GL_BLEND,     GL_DEPTH_TEST,
                                GL_STENCIL_TEST, GL_CULL_FACE, GL_FRAMEBUFFER_SRGB};
        for (int i = 0; i < 6; ++i)
            s.enabled[size_t(i)] = glIsEnabled(caps[i]);
        glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &s.vertexArray);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &s.arrayBuffer);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &s.activeUnit);
        for (int unit = 0; unit < 4; ++unit) {
            glActiveTexture(GLenum(GL_TEXTURE0 + unit));
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture[size_t(unit)]);
            glGetIntegerv(GL_SAMPLER_BINDING, &s.sampler[size_t(unit)]);
        }
        glActiveTexture(GLenum(s.activeUnit));
        return s;
    }
    auto tied() const
    {
        return std::tie(drawFramebuffer, readFramebuffer, viewport, scissorBox, colorMask, enabled, program,
                        vertexArray, arrayBuffer, activeUnit, texture, sampler);
    }
    bool operator==(const GlState& o) const { return tied() == o.tied(); }
};

std::ostream& operator<<(std::ostream& os, const GlState& s)
{
    os << "fb " << s.drawFramebuffer << "/" << s.readFramebuffer << " viewport " << s.viewport[2] << "x"
       << s.viewport[3] << " scissor box " << s.scissorBox[2] << "x" << s.scissorBox[3] << " mask "
       << int(s.colorMask[0]) << int(s.colorMask[1]) << int(s.colorMask[2]) << int(s.colorMask[3]) << " enabled";
    for (GLboolean e : s.enabled)
        os << " " << int(e);
    os << " program " << s.program << " vao " << s.vertexArray << " buffer " << s.arrayBuffer << " unit "
       << (s.activeUnit - GL_TEXTURE0) << " textures";
    for (GLint t : s.texture)
        os << " " << t;
    os << " samplers";
    for (GLint t : s.sampler)
        os << " " << t;
    return os;
}

struct Scene;
using Row = void (*)(Scene&);

// The scene: an instance, its input, the host's timeline. Rows drive it through call().
struct Scene {
    static constexpr int kFrames = 40;  // frames of the timeline; UP pressed at frame kPress
    static constexpr int kPress = 3;

    const PluginLibrary& lib;
    GLuint framebuffer;
    GLuint inputTexture;
    void* instance = nullptr;
    double origin = 1000.0;  // host time of frame 0, ms
    uint32_t hostFramebuffer = 0;
    int drawsPerInstant = 1;
    bool setEveryParameter = false;
    bool holdButton = false;
    // Beat information the host hands over before each frame's time (none when null).
    void (*beatInfo)(Scene&, int frame) = nullptr;
    FFGLTextureStruct input{4, 4, 4, 4, 0};
    FFGLTextureStruct* inputs[1] = {&input};

    // One plugMain call; the GL state must come back as it went in.
    FFMixed call(uint32_t code, FFMixed in, void* handle)
    {
        const GlState before = GlState::read();
        const FFMixed answer = lib.call(code, in, handle);
        const GlState after = GlState::read();
        EXPECT_EQ(after, before) << "code " << code;
        return answer;
    }
    FFMixed call(uint32_t code, const void* record) { return call(code, PluginLibrary::pointer(record), instance); }

    uint32_t indexOf(const char* name) const
    {
        const uint32_t count = lib.callNumber(ffcode::GetNumParameters, 0);
        for (uint32_t i = 0; i < count; ++i) {
            const auto* text = static_cast<const char*>(lib.pointerAnswer(ffcode::GetParameterName, i));
            if (text && std::strcmp(text, name) == 0)
                return i;
        }
        ADD_FAILURE() << "no parameter " << name;
        return 0;
    }
    void set(uint32_t index, float value)
    {
        const SetParameterStruct record{index, PluginLibrary::number(PluginLibrary::bitsOf(value))};
        EXPECT_EQ(call(ffcode::SetParameter, &record).UIntValue, FF_SUCCESS);
    }
    void instantiate()
    {
        const FFGLViewportStruct viewport{0, 0, 16, 16};
        const FFMixed made = call(ffcode::InstantiateGL, PluginLibrary::pointer(&viewport), nullptr);
        ASSERT_NE(made.UIntValue, FF_FAIL);
        instance = made.PointerValue;
        set(indexOf("Spread Type"), 1.0f);  // Noise: its lines on texture units 1 and 2
    }
    void deinstantiate()
    {
        EXPECT_EQ(call(ffcode::DeinstantiateGL, PluginLibrary::number(0), instance).UIntValue, FF_SUCCESS);
        instance = nullptr;
    }
    // Frames from..to of the timeline (to excluded).
    void play(int from, int to)
    {
        const uint32_t up = indexOf("UP");
        const uint32_t count = lib.callNumber(ffcode::GetNumParameters, 0);
        for (int frame = from; frame < to; ++frame) {
            if (setEveryParameter)
                for (uint32_t i = 0; i < count; ++i)
                    if (i != up)
                        set(i, PluginLibrary::asFloat(call(ffcode::GetParameter, PluginLibrary::number(i), instance).UIntValue));
            set(up, frame == kPress || (holdButton && frame > kPress) ? 1.0f : 0.0f);
            const double time = origin + frame * 1000.0 / 60.0;
            for (int draw = 0; draw < drawsPerInstant; ++draw) {
                if (beatInfo)
                    beatInfo(*this, frame);
                EXPECT_EQ(call(ffcode::SetTime, &time).UIntValue, FF_SUCCESS);
                const ProcessOpenGLStruct process{1, inputs, hostFramebuffer};
                ASSERT_EQ(call(ffcode::ProcessOpenGL, &process).UIntValue, FF_SUCCESS) << "frame " << frame;
            }
        }
    }
    void playAll()
    {
        instantiate();
        play(0, kFrames);
    }
};

// --- the rows -----------------------------------------------------------------------------------

void plainHost(Scene& s) { s.playAll(); }

void hugeTimeInMilliseconds(Scene& s)
{
    s.origin = 499e6;
    s.playAll();
}

void everyParameterSetEveryFrameAndTheButtonHeld(Scene& s)
{
    s.setEveryParameter = true;
    s.holdButton = true;
    s.playAll();
}

void beatInformationFromAnotherThread(Scene& s)
{
    s.instantiate();
    std::atomic<bool> playing{true};
    void* instance = s.instance;
    std::thread beats([&] {
        for (int i = 0; playing; ++i) {
            // Garbage, and a live tempo that "Tempo Sync" (off) leaves unused.
            const SetBeatinfoStruct beat{i % 3 == 0 ? 1e9f : i % 3 == 1 ? 0.0f : 128.0f, float(i % 100) / 100.0f};
            s.lib.callPointer(ffcode::SetBeatInfo, &beat, instance);
        }
    });
    s.play(0, Scene::kFrames);
    playing = false;
    beats.join();
}

void sendBeat(Scene& s, float bpm, float barPhase)
{
    const SetBeatinfoStruct beat{bpm, barPhase};
    EXPECT_EQ(s.call(ffcode::SetBeatInfo, &beat).UIntValue, FF_SUCCESS);
}

// A live 120 BPM tempo on every frame, "Tempo Sync" left off: the passes stay in seconds.
void liveTempoWithSyncOff(Scene& s)
{
    s.beatInfo = [](Scene& scene, int frame) { sendBeat(scene, 120.0f, std::fmod(float(frame) / 120.0f, 1.0f)); };
    s.playAll();
}

// "Tempo Sync" on, and a host whose tempo is never one: every call is dropped, so the passes run in
// seconds from the speeds.
void tempoSyncOnWithGarbageTempo(Scene& s)
{
    s.beatInfo = [](Scene& scene, int frame) {
        const float nan = std::nanf("");
        const float garbage[][2] = {{0.0f, 0.5f}, {-120.0f, 0.5f}, {nan, 0.5f}, {1e9f, 0.5f},
                                    {120.0f, 1.7f}, {120.0f, nan}, {120.0f, -0.1f}, {19.9f, 0.0f}};
        const auto& beat = garbage[size_t(frame) % (sizeof garbage / sizeof garbage[0])];
        sendBeat(scene, beat[0], beat[1]);
    };
    s.instantiate();
    s.set(s.indexOf("Tempo Sync"), 1.0f);
    s.play(0, Scene::kFrames);
}

void initialiseAgainPerInstance(Scene& s)
{
    EXPECT_EQ(s.lib.callNumber(ffcode::Initialise, 0), FF_SUCCESS);
    s.instantiate();
    s.deinstantiate();
    EXPECT_EQ(s.lib.callNumber(ffcode::Initialise, 0), FF_SUCCESS);
    s.playAll();
}

void deinitialiseBeforeDeinstantiateThenInitialiseAgain(Scene& s)
{
    s.playAll();
    EXPECT_EQ(s.lib.callNumber(ffcode::Deinitialise, 0), FF_SUCCESS);
    s.deinstantiate();
    EXPECT_EQ(s.lib.callNumber(ffcode::Initialise, 0), FF_SUCCESS);
    s.playAll();
}

void eachInstantDrawnThreeTimes(Scene& s)
{
    s.drawsPerInstant = 3;
    s.playAll();
}

void hostFramebufferZero(Scene& s)
{
    s.hostFramebuffer = 0;
    s.playAll();
}

// The context handed over in anything but the default state.
void contextInAStateThatIsNotTheDefault(Scene& s)
{
    GLuint depth = 0, sampler = 0, other[2] = {0, 0};
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, 16, 16);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    glClearDepth(0.0);
    glClear(GL_DEPTH_BUFFER_BIT);  // a depth test would pass nothing
    glClearDepth(1.0);
    glGenSamplers(1, &sampler);
    // The input has no mipmaps: through this sampler it reads as incomplete (black).
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glGenTextures(2, other);

    glEnable(GL_SCISSOR_TEST);
    glScissor(2, 2, 3, 3);
    glEnable(GL_DEPTH_TEST);
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
    glBindSampler(0, sampler);
    glEnable(GL_FRAMEBUFFER_SRGB);
    glEnable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    for (int unit = 1; unit <= 2; ++unit) {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_2D, other[unit - 1]);
    }
    glActiveTexture(GL_TEXTURE3);
    glEnable(GLenum(0xFFFF));  // a pending GL_INVALID_ENUM: the host's, not the plug-in's

    s.playAll();
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_ENUM)) << "the host's pending error was taken";
    s.deinstantiate();

    glActiveTexture(GL_TEXTURE3);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    for (int unit = 1; unit <= 2; ++unit) {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glBindSampler(0, 0);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    glDeleteRenderbuffers(1, &depth);
    glDeleteSamplers(1, &sampler);
    glDeleteTextures(2, other);
}

struct Behaviour {
    const char* name;
    Row row;
};
const Behaviour kBehaviours[] = {
    {"HostTimeInMillisecondsAndHuge", hugeTimeInMilliseconds},
    {"EveryParameterSetEveryFrameAndTheButtonHeld", everyParameterSetEveryFrameAndTheButtonHeld},
    {"BeatInformationFromAnotherThread", beatInformationFromAnotherThread},
    {"LiveTempoWithSyncOff", liveTempoWithSyncOff},
    {"TempoSyncOnWithGarbageTempo", tempoSyncOnWithGarbageTempo},
    {"InitialiseAgainPerInstance", initialiseAgainPerInstance},
    {"DeinitialiseBeforeDeinstantiateThenInitialiseAgain", deinitialiseBeforeDeinstantiateThenInitialiseAgain},
    {"EachInstantDrawnThreeTimes", eachInstantDrawnThreeTimes},
    {"HostFramebufferZero", hostFramebufferZero},
    {"ContextInAStateThatIsNotTheDefault", contextInAStateThatIsNotTheDefault},
};
void PrintTo(const Behaviour& b, std::ostream* os) { *os << b.name; }

class HostileHost : public testgl::GlTest, public testing::WithParamInterface<Behaviour> {
protected:
    void SetUp() override
    {
        testgl::GlTest::SetUp();
        lib = std::make_unique<PluginLibrary>(VEILRUN_EFFECT_PATH);
        ASSERT_EQ(lib->callNumber(ffcode::Initialise, 0), FF_SUCCESS);
        std::vector<testgl::Vec4> texels;
        for (int i = 0; i < 16; ++i)
            texels.push_back({0.1f + 0.05f * float(i), 0.5f, 0.9f - 0.05f * float(i), 1.0f});
        input = testgl::createTexture(4, 4, texels, GL_RGBA8, GL_LINEAR);
    }
    void TearDown() override
    {
        glDeleteTextures(1, &input);
        lib->callNumber(ffcode::Deinitialise, 0);
        testgl::GlTest::TearDown();
    }

    // The picture the row ends on (the target cleared to red before it starts).
    std::vector<testgl::Vec4> playRow(Row row)
    {
        clearTarget(1, 0, 0, 1);
        Scene scene{*lib, framebuffer(), input};
        scene.input.Handle = input;
        scene.hostFramebuffer = framebuffer();
        row(scene);
        if (scene.instance)
            scene.deinstantiate();
        return readPixels();
    }

    std::unique_ptr<PluginLibrary> lib;
    GLuint input = 0;
};

TEST_P(HostileHost, PictureAndGlStateAsAPlainHostGetsThem)
{
    const std::vector<testgl::Vec4> expected = playRow(plainHost);
    const std::vector<testgl::Vec4> got = playRow(GetParam().row);
    ASSERT_EQ(got.size(), expected.size());
    float worst = 0.0f;
    for (size_t i = 0; i < got.size(); ++i)
        for (int c = 0; c < 4; ++c)
            worst = std::max(worst, std::fabs(got[i][size_t(c)] - expected[i][size_t(c)]));
    EXPECT_LE(worst, 1e-5f) << GetParam().name;
    // The scene shows a wipe: not the input alone, not the red the target was cleared to.
    EXPECT_NE(expected[0][0], 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileHost, testing::ValuesIn(kBehaviours),
                         [](const testing::TestParamInfo<Behaviour>& b) { return std::string(b.param.name); });

}  // namespace
