// The headless GL test fixture: one OpenGL 4.1 core context per test process (EGL surfaceless on
// Linux, behind platform::GlContext), a small float render target that stands in for the host's
// framebuffer, pixel read-back, and evaluation of GLSL expressions of the common header.
#pragma once

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace platform {
class GlContext;
}

namespace testgl {

// One RGBA value: a texel, a pixel, or the argument or result of an evaluated expression.
using Vec4 = std::array<float, 4>;

// The process's context, made on first use and current on this thread until the process ends;
// null with the reason in *error when none can be had.
platform::GlContext* sharedContext(std::string* error = nullptr);

// Success when glGetError has nothing to report; otherwise lists every pending error (and clears
// them).
::testing::AssertionResult noGlError();
// Success when the context is in the state the host expects back: program 0, vertex array 0,
// array buffer 0, GL_TEXTURE0 active, texture 0 on the GL_TEXTURE_2D target of units 0 to 3.
::testing::AssertionResult defaultBindings();

// A new 2-D texture of width × height texels given row by row from the bottom (empty for
// transparent black), clamped to the edge, with the given filter. Leaves texture 0 bound on the
// active unit. The caller deletes it.
GLuint createTexture(int width, int height, const std::vector<Vec4>& texels = {},
                     GLenum internalFormat = GL_RGBA32F, GLint filter = GL_NEAREST);

class GlTest : public ::testing::Test {
protected:
    static constexpr int kDefaultWidth = 16;
    static constexpr int kDefaultHeight = 16;

    // Makes the context current, clears stale errors, creates the target (kDefaultWidth ×
    // kDefaultHeight, transparent black) and leaves it bound with a matching viewport. Fails the
    // test when no context can be had.
    void SetUp() override;
    // Expects noGlError() and, unless checkStateOnTearDown is false, defaultBindings(); then
    // deletes the target and binds framebuffer 0.
    void TearDown() override;

    // The render target: a framebuffer with one GL_RGBA32F colour attachment (no clamping, so
    // negative and above-one values read back as drawn).
    void setTargetSize(int width, int height);  // new attachment, cleared, bound, viewport matched
    void clearTarget(float r, float g, float b, float a);
    GLuint framebuffer() const { return framebuffer_; }
    GLuint colorTexture() const { return colorTexture_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // The whole target, row by row from the bottom: pixel (x, y) is at index y × width + x.
    std::vector<Vec4> readPixels() const;
    // One pixel; (0, 0) is the bottom-left corner.
    Vec4 pixel(int x, int y) const;

    // Evaluates a GLSL expression once per argument, in a fragment shader built the effect's way
    // (version line, common header, body), and answers the results in argument order. The
    // expression sees its argument as `vec4 a`. evaluate takes a vec4 expression (or a scalar,
    // which fills all four); evaluateFloat a float one. A expression that does not compile fails
    // the test and answers NaNs. The target and viewport are the same afterwards.
    std::vector<Vec4> evaluate(const std::string& vec4Expression, const std::vector<Vec4>& args);
    std::vector<float> evaluateFloat(const std::string& floatExpression, const std::vector<Vec4>& args);

    // Whether TearDown insists on defaultBindings(); a test that hands over a non-default state on
    // purpose turns it off.
    bool checkStateOnTearDown = true;

private:
    void releaseTarget();

    GLuint framebuffer_ = 0;
    GLuint colorTexture_ = 0;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace testgl
