// In-process host for the render tests: one deliverable's instance driven through plugMain on the
// headless context, the way a host drives it, on a test clock. After every host call the fixture
// checks what the host must get back: no GL error, default bindings, its own viewport and
// framebuffer.
#pragma once

#include "ffgl/FFGL.h"
#include "gl/GlTest.h"
#include "veilrun/Params.h"

#include <cstdint>
#include <vector>

namespace veilrun {
class Veilrun;
}

namespace rendertest {

using testgl::Vec4;

// Intensity is read as the output alpha: Mask mode over an opaque white input.
class RenderTest : public testgl::GlTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // One plugMain call on the current instance, then the host-state checks.
    FFMixed call(uint32_t code, FFMixed input);
    FFMixed call(uint32_t code, const void* pointer);

    // Instantiates at clock 0 with the viewport (0, 0, width, height); sizes the target and the
    // GL viewport to match unless keepTarget. Fails the test when instantiation fails.
    void instantiate(uint32_t width, uint32_t height, bool keepTarget = false);
    // Answers the raw result of InstantiateGL (the handle, or FF_FAIL) without keeping it.
    FFMixed tryInstantiate(uint32_t width, uint32_t height);
    void deinstantiate();
    veilrun::Veilrun& effect() const;

    void set(veilrun::Param p, float value);
    // A colour given as red, green, blue (0..1) and alpha, set as hue, saturation, brightness.
    void setColor(veilrun::Param p, float r, float g, float b, float a);
    // A fresh press: the button goes to 0 and back to 1.
    void press(veilrun::Param p);
    // Intensity settings: Mask mode, over a white input.
    void maskOverWhite();

    // The input the effect gets: none (source), or a texture described by its sizes.
    void noInput();
    void useInput(GLuint texture, uint32_t width, uint32_t height, uint32_t hardwareWidth, uint32_t hardwareHeight);
    // The mixer's input 1 (the list's second entry, after the input above): a texture described
    // by its sizes; a null entry in a list of two; or no second entry.
    void useInput1(GLuint texture, uint32_t width, uint32_t height, uint32_t hardwareWidth, uint32_t hardwareHeight);
    void nullInput1() { input1 = Input1::Null; }
    void noInput1() { input1 = Input1::None; }
    // A 1x1 texture of one colour, owned by the fixture, as the input.
    void useColorInput(const Vec4& color);

    // ProcessOpenGL at `seconds` on the instance's clock, with the current input; answers the
    // result code.
    uint32_t processAt(double seconds);
    // Processes and expects success.
    void frameAt(double seconds);
    // Duration of a pass of this kind at the current speed, seconds.
    float duration(int kind) const;
    // Starts one pass of the kind at clock 0 (a drawn frame) and draws the frame at its phase ph.
    // Answers the clock time of the second frame.
    double passAt(int kind, double ph);
    // The clock time at which a pass started at 0 reaches phase ph.
    double timeOfPhase(int kind, double ph) const { return ph * double(duration(kind)); }

    // Draw only into this box of the target (GL scissor), for full-HD frames read in part.
    void scissor(int x, int y, int width, int height);
    void noScissor();
    // Pixels of a box of the target, row by row from the bottom.
    std::vector<Vec4> readBox(int x, int y, int width, int height) const;
    float intensity(int x, int y) const { return pixel(x, y)[3]; }

    void* instance = nullptr;

private:
    uint32_t instanceWidth = 0;
    uint32_t instanceHeight = 0;
    FFGLTextureStruct inputRecord{};
    FFGLTextureStruct input1Record{};
    FFGLTextureStruct* inputList[2] = {&inputRecord, nullptr};
    bool hasInput = false;
    enum class Input1 { None, Null, Texture };
    Input1 input1 = Input1::None;
    std::vector<GLuint> ownedTextures;
};

// Reference values of a band at `behind` its head, worked out on the CPU in double precision: the
// soft edge ahead (a hard step at soft 0), the fade over trail behind, echoes by their maximum.
double bandProfile(double behind, double trail, double soft);
double bandWithEchoes(double behind, double trail, double soft, int echoes, double gapTimesUnit);

// Program, shader, buffer, vertex-array and texture names alive among the first few hundred.
int liveGlObjects();

// Counts runs of consecutive values above the threshold.
int runsAbove(const std::vector<float>& values, float threshold);

}  // namespace rendertest
