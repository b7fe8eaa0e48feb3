/*
 * Gives GL tests one context shared by the process, a float render target for each test and checks
 * on the GL state a test leaves behind. SetUp clears old errors and makes the target; TearDown
 * runs the checks before it deletes the target, so that the deletion cannot hide what the test
 * left. evaluate runs a GLSL expression on the GPU by drawing into a texture of its own, then puts
 * the fixture's framebuffer and viewport back. The pixel readers and clearTarget bind the
 * fixture's framebuffer themselves and leave it bound.
 */
#include "gl/GlTest.h"

#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "ffgl/ffglex/FFGLShader.h"
#include "ffgl/ffglex/ScopedBindings.h"
#include "fx/Program.h"
#include "platform/GlContext.h"
#include "shaders/Shaders.h"
#include "veilrun/OptionTable.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <sstream>

namespace testgl {
namespace {

// Points per row of an evaluation grid.
constexpr int kEvaluateRowLength = 64;

const char* errorName(GLenum error)
{
    switch (error) {
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    default: return "unknown GL error";
    }
}

GLint integer(GLenum name)
{
    // A failed query leaves the variable untouched, so -1 comes back and cannot pass for an
    // unbound 0.
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

void drainErrors()
{
    // Bounded, because glGetError can go on reporting an error when no context is usable, and an
    // open loop would then hang the run.
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

// A framebuffer whose one colour attachment is the given texture, left bound; false when GL
// calls it incomplete.
bool makeFramebuffer(GLuint texture, GLuint* framebuffer)
{
    // The new name is stored even when the framebuffer turns out incomplete, so the caller has to
    // delete it either way.
    glGenFramebuffers(1, framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, *framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

std::vector<Vec4> readBound(int width, int height)
{
    // Rows come bottom first, so pixel (x, y) is at y * width + x.
    std::vector<Vec4> pixels(size_t(width) * size_t(height));
    glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, pixels.data());
    return pixels;
}

}  // namespace

platform::GlContext* sharedContext(std::string* error)
{
    // Made once and never destroyed: the context outlives every test of the process, and tearing
    // EGL down during static destruction gains nothing.
    static std::string reason;
    // A failed creation is kept too: later calls do not try again and report the same reason.
    static platform::GlContext* context = platform::GlContext::create(&reason).release();
    if (context)
        context->makeCurrent();
    else if (error)
        *error = reason;
    return context;
}

::testing::AssertionResult noGlError()
{
    std::ostringstream errors;
    int count = 0;
    // Reading an error also clears it, so a second check straight after a failed one can pass.
    for (GLenum error = glGetError(); error != GL_NO_ERROR && count < 32; error = glGetError(), ++count)
        errors << (count ? ", " : "") << errorName(error);
    if (count == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "GL errors pending: " << errors.str();
}

::testing::AssertionResult defaultBindings()
{
    const struct {
        GLenum name;
        const char* what;
        GLint expected;
    } checks[] = {
        {GL_CURRENT_PROGRAM, "program", 0},
        {GL_VERTEX_ARRAY_BINDING, "vertex array", 0},
        {GL_ARRAY_BUFFER_BINDING, "array buffer", 0},
        {GL_ACTIVE_TEXTURE, "active texture unit", GL_TEXTURE0},
    };
    // Mismatches are gathered rather than returned one at a time, so one failure names them all.
    std::ostringstream wrong;
    for (const auto& check : checks) {
        const GLint value = integer(check.name);
        if (value != check.expected)
            wrong << check.what << " is " << value << "; ";
    }
    // The textures bound on units 0 to 3 (the noise lines' units, the mixer's input 1), looked at only when unit 0
    // is the active one; the active unit is handed back as it was.
    if (integer(GL_ACTIVE_TEXTURE) == GL_TEXTURE0) {
        for (GLenum unit = 0; unit < 4; ++unit) {
            // GL_TEXTURE_BINDING_2D answers for the active unit alone, so each unit has to be made
            // active to be asked.
            glActiveTexture(GL_TEXTURE0 + unit);
            const GLint texture = integer(GL_TEXTURE_BINDING_2D);
            if (texture != 0)
                wrong << "texture " << texture << " is bound on unit " << unit << "; ";
        }
        glActiveTexture(GL_TEXTURE0);
    }
    if (wrong.str().empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "GL state not handed back: " << wrong.str();
}

GLuint createTexture(int width, int height, const std::vector<Vec4>& texels, GLenum internalFormat, GLint filter)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    ffglex::ScopedTextureBinding binding(GL_TEXTURE_2D, texture);
    // Too few texels give a texture of zeros, not a partly filled one: three texels for 2 x 2
    // leave all four pixels at zero. Surplus texels are ignored.
    const bool filled = texels.size() >= size_t(width) * size_t(height);
    const std::vector<Vec4> clear(filled ? 0 : size_t(width) * size_t(height), Vec4{0, 0, 0, 0});
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), width, height, 0, GL_RGBA, GL_FLOAT,
                 filled ? texels.data() : clear.data());
    // GL's default minifying filter needs mipmaps, and only level 0 is given here.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

void GlTest::SetUp()
{
    std::string error;
    if (!sharedContext(&error)) {
        // Returns from SetUp; GoogleTest then skips the test body but still runs TearDown.
        GTEST_FAIL() << error;
    }
    drainErrors();  // an earlier test's leftovers are not this test's
    setTargetSize(kDefaultWidth, kDefaultHeight);
}

void GlTest::TearDown()
{
    // Reached without a context when SetUp failed, and no GL call may be made then.
    if (!sharedContext())
        return;
    EXPECT_TRUE(noGlError());
    if (checkStateOnTearDown) {
        EXPECT_TRUE(defaultBindings());
    }
    releaseTarget();
    drainErrors();
}

void GlTest::releaseTarget()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (framebuffer_ != 0)
        glDeleteFramebuffers(1, &framebuffer_);
    if (colorTexture_ != 0)
        glDeleteTextures(1, &colorTexture_);
    // Zeroed names make a second release harmless; setTargetSize counts on this for its first call
    // in a test.
    framebuffer_ = colorTexture_ = 0;
    width_ = height_ = 0;
}

void GlTest::setTargetSize(int width, int height)
{
    releaseTarget();
    colorTexture_ = createTexture(width, height);
    // On failure this returns with the size still 0 but both names kept, so releaseTarget can
    // delete them.
    ASSERT_TRUE(makeFramebuffer(colorTexture_, &framebuffer_)) << "float render target incomplete";
    width_ = width;
    height_ = height;
    glViewport(0, 0, width, height);
    clearTarget(0, 0, 0, 0);
}

void GlTest::clearTarget(float r, float g, float b, float a)
{
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
    // The clear colour is context state that outlives the test, so it goes back to GL's default.
    glClearColor(0, 0, 0, 0);
}

std::vector<Vec4> GlTest::readPixels() const
{
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    return readBound(width_, height_);
}

Vec4 GlTest::pixel(int x, int y) const
{
    Vec4 value{0, 0, 0, 0};
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_FLOAT, value.data());
    return value;
}

std::vector<Vec4> GlTest::evaluate(const std::string& vec4Expression, const std::vector<Vec4>& args)
{
    // Results start as NaN, which compares equal to nothing, so a failed compile or draw cannot
    // look like a right answer.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<Vec4> results(args.size(), Vec4{nan, nan, nan, nan});
    if (args.empty())
        return results;

    // The expression reads its argument as a. It lands inside vec4(...), so a comma-separated list
    // of components works as well as a single vec4. Fragment centres lie at .5 and ivec2
    // truncates, so each pixel fetches the texel at its own position.
    const std::string body =
        "in vec2 uv;\n"
        "out vec4 fragColor;\n"
        "uniform sampler2D uArgs;\n"
        "void main()\n"
        "{\n"
        "    vec4 a = texelFetch(uArgs, ivec2(gl_FragCoord.xy), 0);\n"
        "    fragColor = vec4(" + vec4Expression + ");\n"
        "}\n";
    ffglex::FFGLShader program;
    if (!program.compile(fx::kDefaultVertexSource, fx::fragmentSource((veilrun::glslNames() + shaders::kCommon).c_str(), body.c_str()).c_str())) {
        ADD_FAILURE() << "expression did not compile (compiler output above): " << vec4Expression;
        return results;
    }

    // The arguments as a grid of texels, one output pixel per texel.
    const int gridWidth = std::min(int(args.size()), kEvaluateRowLength);
    // Rounded up to whole rows: 130 arguments give a width of 64 and a height of (130 + 63) / 64 =
    // 3, so 192 texels, the last 62 of them padding.
    const int gridHeight = (int(args.size()) + gridWidth - 1) / gridWidth;
    std::vector<Vec4> texels(args);
    texels.resize(size_t(gridWidth) * size_t(gridHeight), Vec4{0, 0, 0, 0});
    const GLuint argsTexture = createTexture(gridWidth, gridHeight, texels);
    const GLuint resultTexture = createTexture(gridWidth, gridHeight);
    GLuint resultFramebuffer = 0;
    ffglex::FFGLScreenQuad quad;
    // makeFramebuffer leaves the result framebuffer bound, so the draw and the read below both go
    // to it.
    if (makeFramebuffer(resultTexture, &resultFramebuffer) && quad.initialise()) {
        glViewport(0, 0, gridWidth, gridHeight);
        {
            ffglex::ScopedShaderBinding useProgram(program.programId());
            ffglex::ScopedTextureBinding useArgs(GL_TEXTURE_2D, argsTexture);
            // Setting a uniform needs the program in use, hence after the bindings above.
            program.set("uArgs", 0);
            quad.draw();
        }
        const std::vector<Vec4> pixels = readBound(gridWidth, gridHeight);
        // Upload and read-back share one row order, so pixel i answers argument i; the padding is
        // dropped.
        std::copy(pixels.begin(), pixels.begin() + std::ptrdiff_t(args.size()), results.begin());
    } else {
        ADD_FAILURE() << "no evaluation target";
    }

    quad.release();
    program.freeGLResources();
    // Runs after a failed draw too, so the test carries on with its own target either way.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, width_, height_);
    glDeleteFramebuffers(1, &resultFramebuffer);
    glDeleteTextures(1, &resultTexture);
    glDeleteTextures(1, &argsTexture);
    return results;
}

std::vector<float> GlTest::evaluateFloat(const std::string& floatExpression, const std::vector<Vec4>& args)
{
    // Becomes vec4(float(...), 0.0, 0.0, 1.0) in the shader, with the answer in the first
    // component; a failure's NaN passes through.
    const std::vector<Vec4> values = evaluate("float(" + floatExpression + "), 0.0, 0.0, 1.0", args);
    std::vector<float> results;
    results.reserve(values.size());
    for (const Vec4& value : values)
        results.push_back(value[0]);
    return results;
}

}  // namespace testgl
