/*
 * Drives one plug-in instance through plugMain and holds CPU reference formulas to compare its
 * pixels with. Host calls go through call(), which records GL state before plugMain and compares
 * it afterwards. Time comes from g_now: tryInstantiate sets it back to the origin and processAt
 * moves it to the frame's time before the call. The input setters only fill member records;
 * processAt then points the host struct at them. A test instantiates first, then sets parameters
 * and input, then draws.
 */
#include "render/RenderFixture.h"

#include "ffgl/Clock.h"
#include "fx/Base.h"
#include "support/PluginLibrary.h"
#include "veilrun/Scheduler.h"
#include "veilrun/Veilrun.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace rendertest {
namespace {

using testing_support::PluginLibrary;

// The test clock: the instance is made at kOrigin, and each frame moves the clock to its time.
constexpr int64_t kOrigin = 7'000'000'000'000;
// Reading the clock does not advance it, so the reads within one frame agree.
int64_t g_now = kOrigin;
int64_t testClock() { return g_now; }

std::array<GLint, 4> integers4(GLenum name)
{
    std::array<GLint, 4> v{};
    glGetIntegerv(name, v.data());
    return v;
}

GLint integer(GLenum name)
{
    // A failed glGetIntegerv leaves its output alone, so -1 marks a query that gave no answer.
    GLint v = -1;
    glGetIntegerv(name, &v);
    return v;
}

}  // namespace

int liveGlObjects()
{
    int live = 0;
    // Object kinds have separate name spaces, so one number can count several times, for example
    // as a texture and as a buffer. A generated texture or buffer name that was never bound does
    // not count. Use the result for before-and-after comparison.
    for (GLuint name = 1; name < 512; ++name)
        live += (glIsProgram(name) ? 1 : 0) + (glIsShader(name) ? 1 : 0) + (glIsBuffer(name) ? 1 : 0) +
                (glIsVertexArray(name) ? 1 : 0) + (glIsTexture(name) ? 1 : 0);
    return live;
}

void RenderTest::SetUp()
{
    testgl::GlTest::SetUp();
    g_now = kOrigin;
    ffgl::setClockSource(testClock);
}

void RenderTest::TearDown()
{
    // This goes through call(), so it must run while the GL context and the test clock are still
    // in place.
    if (instance)
        deinstantiate();
    for (GLuint texture : ownedTextures)
        glDeleteTextures(1, &texture);
    ownedTextures.clear();
    noScissor();
    ffgl::setClockSource(nullptr);
    testgl::GlTest::TearDown();
}

FFMixed RenderTest::call(uint32_t code, FFMixed input)
{
    // What the host set up must be what it gets back.
    const std::array<GLint, 4> viewport = integers4(GL_VIEWPORT);
    const GLint framebuffer = integer(GL_DRAW_FRAMEBUFFER_BINDING);
    const GLboolean blend = glIsEnabled(GL_BLEND);
    const GLboolean scissorTest = glIsEnabled(GL_SCISSOR_TEST);

    const FFMixed result = plugMain(code, input, instance);

    EXPECT_TRUE(testgl::noGlError()) << "after host call " << code;
    EXPECT_TRUE(testgl::defaultBindings()) << "after host call " << code;
    EXPECT_EQ(integers4(GL_VIEWPORT), viewport) << "the plug-in changed the viewport in call " << code;
    EXPECT_EQ(integer(GL_DRAW_FRAMEBUFFER_BINDING), framebuffer) << "call " << code;
    EXPECT_EQ(glIsEnabled(GL_BLEND), blend) << "call " << code;
    EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST), scissorTest) << "call " << code;
    return result;
}

FFMixed RenderTest::call(uint32_t code, const void* p) { return call(code, PluginLibrary::pointer(p)); }

FFMixed RenderTest::tryInstantiate(uint32_t width, uint32_t height)
{
    g_now = kOrigin;
    const FFGLViewportStruct viewport{0, 0, width, height};
    void* current = instance;
    // call() passes the member as the instance, and instantiation must get null. The old handle is
    // put back afterwards, so the caller alone holds the new one.
    instance = nullptr;
    const FFMixed result = call(ffcode::InstantiateGL, &viewport);
    instance = current;
    return result;
}

void RenderTest::instantiate(uint32_t width, uint32_t height, bool keepTarget)
{
    // A failed ASSERT leaves only this helper; the test body goes on unless it checks for it.
    ASSERT_EQ(instance, nullptr);
    if (!keepTarget)
        setTargetSize(int(width), int(height));
    const FFMixed result = tryInstantiate(width, height);
    ASSERT_NE(result.UIntValue, FF_FAIL);
    ASSERT_NE(result.PointerValue, nullptr);
    instance = result.PointerValue;
    instanceWidth = width;
    instanceHeight = height;
}

void RenderTest::deinstantiate()
{
    EXPECT_EQ(call(ffcode::DeinstantiateGL, PluginLibrary::number(0)).UIntValue, FF_SUCCESS);
    instance = nullptr;
}

veilrun::Veilrun& RenderTest::effect() const
{
    // The void* handle is read as the base pointer first; casting straight to the derived class
    // would skip any address adjustment between the two. An instance must exist.
    return *static_cast<veilrun::Veilrun*>(static_cast<CFFGLPlugin*>(instance));
}

void RenderTest::set(veilrun::Param p, float value)
{
    SetParameterStruct record{};
    record.ParameterNumber = uint32_t(effect().hostIndex(p));
    record.NewParameterValue = PluginLibrary::number(PluginLibrary::bitsOf(value));
    ASSERT_EQ(call(ffcode::SetParameter, &record).UIntValue, FF_SUCCESS);
}

void RenderTest::setColor(veilrun::Param p, float r, float g, float b, float a)
{
    const fx::Hsv hsv = fx::rgbToHsv(r, g, b);
    const float parts[4] = {hsv.h, hsv.s, hsv.v, a};
    // The four components sit at consecutive host indices: if the colour starts at 10, hue is 10,
    // saturation 11, brightness 12 and alpha 13.
    const uint32_t first = uint32_t(effect().hostIndex(p));
    for (uint32_t i = 0; i < 4; ++i) {
        SetParameterStruct record{};
        record.ParameterNumber = first + i;
        record.NewParameterValue = PluginLibrary::number(PluginLibrary::bitsOf(parts[i]));
        ASSERT_EQ(call(ffcode::SetParameter, &record).UIntValue, FF_SUCCESS);
    }
}

void RenderTest::press(veilrun::Param p)
{
    set(p, 0.0f);
    set(p, 1.0f);
}

void RenderTest::maskOverWhite()
{
    set(veilrun::Param::ColorMode, 2.0f);
    useColorInput({1, 1, 1, 1});
}

void RenderTest::noInput() { hasInput = false; }

void RenderTest::useInput(GLuint texture, uint32_t width, uint32_t height, uint32_t hardwareWidth,
                          uint32_t hardwareHeight)
{
    inputRecord = FFGLTextureStruct{width, height, hardwareWidth, hardwareHeight, texture};
    hasInput = true;
}

void RenderTest::useInput1(GLuint texture, uint32_t width, uint32_t height, uint32_t hardwareWidth,
                           uint32_t hardwareHeight)
{
    input1Record = FFGLTextureStruct{width, height, hardwareWidth, hardwareHeight, texture};
    input1 = Input1::Texture;
}

void RenderTest::useColorInput(const Vec4& color)
{
    const GLuint texture = testgl::createTexture(1, 1, {color});
    // Earlier colour textures stay alive until TearDown, so switching inputs never deletes one in
    // mid-test.
    ownedTextures.push_back(texture);
    useInput(texture, 1, 1, 1, 1);
}

uint32_t RenderTest::processAt(double seconds)
{
    // Seconds count from the origin, not from the last frame: 0.1 gives kOrigin + 100,000,000 ns.
    // Rounding keeps a product just below a whole nanosecond from losing one.
    g_now = kOrigin + int64_t(std::llround(seconds * 1e9));
    ProcessOpenGLStruct process{};
    // Without a first input the count is 0, whatever input 1 is set to. A null input 1 still
    // counts, giving 2 entries with the second one null.
    process.numInputTextures = hasInput ? (input1 == Input1::None ? 1 : 2) : 0;
    process.inputTextures = hasInput ? inputList : nullptr;
    inputList[1] = input1 == Input1::Texture ? &input1Record : nullptr;
    return call(ffcode::ProcessOpenGL, &process).UIntValue;
}

void RenderTest::frameAt(double seconds) { ASSERT_EQ(processAt(seconds), FF_SUCCESS); }

float RenderTest::duration(int kind) const
{
    // Reads the speed as it is now, so changing it after a pass has started also changes what
    // timeOfPhase answers.
    return veilrun::passDuration(effect().getFloatParameter(uint32_t(effect().hostIndex(veilrun::speedOf(kind)))));
}

double RenderTest::passAt(int kind, double ph)
{
    press(veilrun::buttonOf(kind));
    frameAt(0.0);
    // With a duration of 2 s, phase 0.25 is drawn at 0.5 s.
    const double t = timeOfPhase(kind, ph);
    frameAt(t);
    return t;
}

void RenderTest::scissor(int x, int y, int width, int height)
{
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, width, height);
}

void RenderTest::noScissor() { glDisable(GL_SCISSOR_TEST); }

std::vector<Vec4> RenderTest::readBox(int x, int y, int width, int height) const
{
    // Four floats make 16 bytes per pixel, so GL's row alignment adds no padding and pixel (i, j)
    // of the box is at j * width + i.
    std::vector<Vec4> pixels(size_t(width) * size_t(height));
    glReadPixels(x, y, width, height, GL_RGBA, GL_FLOAT, pixels.data());
    return pixels;
}

double bandProfile(double behind, double trail, double soft)
{
    auto smooth = [](double e0, double e1, double x) {
        // The edges must differ or this divides by zero; hence the separate branch for soft 0 and
        // the lower limit on trail below.
        const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
        return t * t * (3.0 - 2.0 * t);
    };
    const double head = soft > 0.0 ? smooth(-soft, 0.0, behind) : (behind >= 0.0 ? 1.0 : 0.0);
    // Ahead of the head (negative behind) this is 1 and only the soft edge shapes the value. With
    // behind 1, trail 2 and soft 0, tail is 0.5 and the result 0.5^0.8, about 0.57.
    const double tail = 1.0 - smooth(0.0, std::max(trail, 1e-3), behind);
    return head * std::pow(tail, 0.8);
}

double bandWithEchoes(double behind, double trail, double soft, int echoes, double gapTimesUnit)
{
    double I = bandProfile(behind, trail, soft);
    for (int e = 1; e <= echoes; ++e)
        I = std::max(I, bandProfile(behind - e * (trail + gapTimesUnit), trail * 0.6, soft) * std::pow(0.62, e));
    return I;
}

int runsAbove(const std::vector<float>& values, float threshold)
{
    int runs = 0;
    bool inside = false;
    for (float v : values) {
        // A value equal to the threshold ends a run: 0.6, 0.5, 0.9 against 0.5 gives two runs.
        const bool above = v > threshold;
        if (above && !inside)
            ++runs;
        inside = above;
    }
    return runs;
}

}  // namespace rendertest
