// The program builder and the GL helpers under it, on the headless context: the text that reaches
// the compiler, failures, the full-screen quad, uniforms by name and the scoped bindings.
#include "gl/GlTest.h"

#include "ffgl/Log.h"
#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "ffgl/ffglex/FFGLShader.h"
#include "ffgl/ffglex/ScopedBindings.h"
#include "fx/Base.h"
#include "fx/Program.h"
#include "platform/AllocationCounter.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using testgl::Vec4;

// The header and log name a test effect gives the framework.
const char* const kHeader = "\n// the effect's header\nconst float kHeaderMarker = 0.25;\n";
// A failed buildProgram must tell the host this name followed by ": shader compile failed", so the
// failure test builds its expected line from it.
const char* const kLogName = "Test Effect";

// fx::Base with its quad in reach.
class Effect : public fx::Base {
public:
    Effect() : fx::Base(1, kHeader, kLogName) {}
    using fx::Base::quad;
};

// The log callback is a bare function pointer with no room for a context argument, so the captured
// lines go to a global that SetUp empties for each test.
std::vector<std::string> g_hostLog;
// Copies the text, so a captured line stays valid whatever the caller does with its buffer
// afterwards.
void captureHostLog(char* text) { g_hostLog.emplace_back(text); }

// Writes its uv and a marker, so a draw shows where the quad's corners went.
const char* const kUvBody = "in vec2 uv;\n"
                            "out vec4 fragColor;\n"
                            "void main(){ fragColor = vec4(uv, 0.25, 1.0); }\n";

class ProgramBuilderTest : public testgl::GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        g_hostLog.clear();
        ffgl::setLogCallback(captureHostLog);
    }
    void TearDown() override
    {
        // Uninstalled before the base teardown, so nothing logged from there on reaches the
        // capture.
        ffgl::setLogCallback(nullptr);
        GlTest::TearDown();
    }

    // GoogleTest makes a new fixture object for each test, constructs this member before SetUp and
    // destroys it after TearDown. The tests therefore release the quad and their programs in their
    // own bodies instead of leaving it to destructors.
    Effect effect;
};

// After every step: no GL error, and the bindings handed back.
#define EXPECT_CLEAN_AFTER(step)                          \
    do {                                                  \
        EXPECT_TRUE(testgl::noGlError()) << (step);       \
        EXPECT_TRUE(testgl::defaultBindings()) << (step); \
    } while (0)

// True when GL knows a shader or program of a low name: what a failed build must not leave.
bool anyShaderObjectAlive()
{
    // GL does not promise small names, so this is a probe of names 1 to 63 and not a full census.
    // Asking about a name that was never handed out returns false and raises no GL error, so the
    // probe can stand next to EXPECT_CLEAN_AFTER.
    for (GLuint name = 1; name < 64; ++name)
        if (glIsShader(name) || glIsProgram(name))
            return true;
    return false;
}

TEST(FragmentSource, IsTheVersionLineTheDefinesTheHeaderAndTheBodyWithNothingBetween)
{
    // The defines sit after the version line because GLSL allows only comments and white space
    // before #version, and before the header so that both header and body can test them.
    EXPECT_EQ(fx::fragmentSource("HEADER\n", "BODY", "#define X 1\n"), "#version 410 core\n#define X 1\nHEADER\nBODY");
    EXPECT_EQ(fx::fragmentSource("HEADER\n", "BODY"), "#version 410 core\nHEADER\nBODY");
    EXPECT_EQ(fx::fragmentSource(nullptr, nullptr), "#version 410 core\n");
    // What the default vertex stage does is drawn by the quad tests below.
    EXPECT_EQ(std::string(fx::kDefaultVertexSource).compare(0, 18, "#version 410 core\n"), 0);
}

TEST_F(ProgramBuilderTest, BuildsFromTheAssembledTextAndTellsTheHostNothing)
{
    ffglex::FFGLShader program;
    ASSERT_TRUE(effect.buildProgram(program, kUvBody));
    EXPECT_CLEAN_AFTER("build");
    EXPECT_TRUE(program.isReady());
    EXPECT_TRUE(glIsProgram(program.programId()));
    EXPECT_TRUE(g_hostLog.empty());

    // What the compiler was given, read back from the attached shaders.
    GLuint shaders[2] = {0, 0};
    GLsizei count = 0;
    // The array holds two names, so GL never reports more than two here: the count check catches a
    // missing stage, not an extra one. It also requires the shaders to stay attached after
    // linking.
    glGetAttachedShaders(program.programId(), 2, &count, shaders);
    ASSERT_EQ(count, 2);
    std::string vertex, fragment;
    for (GLuint shader : shaders) {
        GLint type = 0, length = 0;
        glGetShaderiv(shader, GL_SHADER_TYPE, &type);
        glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &length);
        // GL's source length already counts the terminating zero and is 0 when there is no source.
        // The extra element keeps the buffer non-empty and terminated in both cases.
        std::vector<char> source(size_t(length) + 1, '\0');
        glGetShaderSource(shader, length, nullptr, source.data());
        (type == GL_VERTEX_SHADER ? vertex : fragment) = source.data();
    }
    // Compares the whole text, not a fragment of it, so a changed order, a stray newline or a lost
    // header marker fails.
    EXPECT_EQ(fragment, fx::fragmentSource(kHeader, kUvBody));
    EXPECT_EQ(vertex, fx::kDefaultVertexSource);

    program.freeGLResources();
    program.freeGLResources();  // twice is harmless
    EXPECT_FALSE(program.isReady());
    EXPECT_EQ(program.programId(), 0u);
    // Covers the stages as well as the program: a shader still alive after the release would be
    // found by name.
    EXPECT_FALSE(anyShaderObjectAlive());
    EXPECT_CLEAN_AFTER("release twice");
}

TEST_F(ProgramBuilderTest, AFailedBuildLogsOneLineAndLeavesAnEmptyProgram)
{
    const char* const goodVertex = fx::kDefaultVertexSource;
    // Each row breaks one thing and leaves the rest valid. The two link failures have stages that
    // compile on their own, so they reach the linker. The last row shows that an empty vertex text
    // counts as a text that was given and fails, and is not replaced by the default stage.
    const struct {
        const char* what;
        const char* body;
        const char* vertex;
    } cases[] = {
        {"fragment does not compile", "out vec4 fragColor;\nvoid main(){ fragColor = nonsense; }\n", nullptr},
        {"no main: does not link", "float unused(){ return 1.0; }\n", nullptr},
        {"uv of another type than the vertex stage's: does not link",
         "in vec3 uv;\nout vec4 fragColor;\nvoid main(){ fragColor = vec4(uv, 1.0); }\n", goodVertex},
        {"vertex stage does not compile", kUvBody, "#version 410 core\nvoid main(){ gl_Position = oops; }\n"},
        {"empty vertex text", kUvBody, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_hostLog.clear();
        ffglex::FFGLShader program;
        EXPECT_FALSE(effect.buildProgram(program, c.body, c.vertex));
        // Comparing the whole vector rejects a missing line and an additional one alike. Compile
        // and link failures give the same text, "Test Effect: shader compile failed".
        EXPECT_EQ(g_hostLog, std::vector<std::string>{std::string(kLogName) + ": shader compile failed"});
        EXPECT_FALSE(program.isReady());
        EXPECT_EQ(program.programId(), 0u);
        // An empty program answers with GL's own value for an unknown name, and the check at the
        // end of the loop makes sure the lookup raised no GL error.
        EXPECT_EQ(program.findUniform("anything"), -1);
        EXPECT_FALSE(anyShaderObjectAlive());
        EXPECT_CLEAN_AFTER(c.what);
    }
}

TEST_F(ProgramBuilderTest, ANullOrEmptyVertexTextFailsInTheShaderObject)
{
    ffglex::FFGLShader program;
    // A valid fragment text, so the first two refusals can only come from the vertex text. The
    // third call swaps the roles.
    const std::string fragment = fx::fragmentSource(kHeader, kUvBody);
    EXPECT_FALSE(program.compile(nullptr, fragment.c_str()));
    EXPECT_FALSE(program.compile("", fragment.c_str()));
    EXPECT_FALSE(program.compile(fx::kDefaultVertexSource, ""));
    EXPECT_FALSE(program.isReady());
    EXPECT_FALSE(anyShaderObjectAlive());
    EXPECT_TRUE(g_hostLog.empty()) << "the shader object never speaks to the host";
    EXPECT_CLEAN_AFTER("empty texts");
}

TEST_F(ProgramBuilderTest, TheQuadCoversTheFrameWithUvZeroAtTheBottomLeft)
{
    setTargetSize(8, 4);  // not square: a swapped u and v would show
    GLint viewportBefore[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewportBefore);

    ffglex::FFGLShader program;
    ASSERT_TRUE(effect.buildProgram(program, kUvBody));
    ASSERT_TRUE(effect.quad.initialise());
    EXPECT_CLEAN_AFTER("quad initialise");
    {
        // The quad draws with whatever program is current. The inner scope ends before the check
        // below, which wants the default bindings back.
        ffglex::ScopedShaderBinding useProgram(program.programId());
        effect.quad.draw();
    }
    EXPECT_CLEAN_AFTER("draw");

    // Nothing but the objects' own bindings changed: same framebuffer, same viewport.
    GLint framebufferAfter = 0, viewportAfter[4] = {};
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebufferAfter);
    glGetIntegerv(GL_VIEWPORT, viewportAfter);
    EXPECT_EQ(GLuint(framebufferAfter), framebuffer());
    EXPECT_EQ(std::memcmp(viewportBefore, viewportAfter, sizeof viewportAfter), 0);

    const std::vector<Vec4> pixels = readPixels();
    for (int y = 0; y < height(); ++y)
        for (int x = 0; x < width(); ++x) {
            // Row 0 is the bottom of the frame and uv is sampled at pixel centres. On 8 x 4, pixel
            // (0, 0) expects u = 0.5 / 8 = 0.0625 and v = 0.5 / 4 = 0.125; pixel (7, 3) expects
            // 0.9375 and 0.875. A flipped axis would exchange those two.
            const Vec4& p = pixels[size_t(y * width() + x)];
            const float u = (float(x) + 0.5f) / float(width());
            const float v = (float(y) + 0.5f) / float(height());
            EXPECT_NEAR(p[0], u, 1e-5) << "pixel " << x << ", " << y;
            EXPECT_NEAR(p[1], v, 1e-5) << "pixel " << x << ", " << y;
            // 0.25 is exact in binary floating point, so the marker can be compared without a
            // tolerance.
            EXPECT_EQ(p[2], 0.25f) << "pixel " << x << ", " << y << " not drawn";
        }

    effect.quad.release();
    program.freeGLResources();
    EXPECT_CLEAN_AFTER("release");
}

TEST_F(ProgramBuilderTest, TheQuadDrawsNothingBeforeInitialiseOrAfterRelease)
{
    ffglex::FFGLShader program;
    ASSERT_TRUE(effect.buildProgram(program, kUvBody));
    // The blue of 0.3 differs from the shader's marker of 0.25, so even one drawn pixel would
    // stand out from the clear colour.
    clearTarget(0.1f, 0.2f, 0.3f, 0.4f);
    // An ASSERT returns from the function it stands in, here only the lambda: it stops at the
    // first wrong pixel and the test goes on with its next step.
    auto expectUntouched = [this](const char* step) {
        for (const Vec4& p : readPixels())
            ASSERT_EQ(p, (Vec4{0.1f, 0.2f, 0.3f, 0.4f})) << step;
    };

    {
        // A working program is bound, so an untouched target is down to the quad's own state and
        // not to a missing shader.
        ffglex::ScopedShaderBinding useProgram(program.programId());
        effect.quad.draw();
    }
    EXPECT_CLEAN_AFTER("draw before initialise");
    expectUntouched("draw before initialise");

    ASSERT_TRUE(effect.quad.initialise());
    effect.quad.release();
    effect.quad.release();  // twice is harmless
    EXPECT_CLEAN_AFTER("release twice");
    {
        ffglex::ScopedShaderBinding useProgram(program.programId());
        effect.quad.draw();
    }
    EXPECT_CLEAN_AFTER("draw after release");
    expectUntouched("draw after release");

    // A quad initialised again draws again.
    ASSERT_TRUE(effect.quad.initialise());
    {
        ffglex::ScopedShaderBinding useProgram(program.programId());
        effect.quad.draw();
    }
    // The target still held the clear colour's 0.3 here, so reading the marker proves that this
    // draw happened.
    EXPECT_EQ(pixel(0, 0)[2], 0.25f);
    effect.quad.release();
    program.freeGLResources();
    EXPECT_CLEAN_AFTER("initialise again");
}

// Every uniform kind the setters serve, used so that none is optimised away.
const char* const kUniformBody = "out vec4 fragColor;\n"
                                 "uniform float uF;\n"
                                 "uniform vec2 uV2;\n"
                                 "uniform vec3 uV3;\n"
                                 "uniform vec4 uV4;\n"
                                 "uniform int uI;\n"
                                 "uniform float uStart[20];\n"
                                 "uniform vec4 uCol[5];\n"
                                 "void main(){\n"
                                 "    float s = uF + uV2.y + uV3.z + uV4.w + float(uI);\n"
                                 "    for (int k = 0; k < 20; ++k) s += uStart[k];\n"
                                 "    for (int k = 0; k < 5; ++k) s += uCol[k].x;\n"
                                 "    fragColor = vec4(s);\n"
                                 "}\n";

std::vector<float> uniformFloats(GLuint program, const char* name, int count)
{
    // GL writes as many floats as the uniform's type has components, so count must be at least
    // that. For an array it reads one element, which is why callers ask element by element. The
    // -99 shows up in the comparison if nothing was written.
    std::vector<float> values(size_t(count), -99.0f);
    glGetUniformfv(program, glGetUniformLocation(program, name), values.data());
    return values;
}

TEST_F(ProgramBuilderTest, UniformsAreSetByNameIncludingWholeArrays)
{
    ffglex::FFGLShader program;
    ASSERT_TRUE(effect.buildProgram(program, kUniformBody));
    const GLuint id = program.programId();

    float starts[20];
    // Every fourth entry gets half its index and the others -1: 0, -1, -1, -1, 2 and so on up to 8
    // at index 16. An upload that is shifted or cut short changes some element.
    for (int k = 0; k < 20; ++k)
        starts[k] = k % 4 == 0 ? float(k) * 0.5f : -1.0f;
    float colours[20];
    for (int k = 0; k < 20; ++k)
        colours[k] = float(k) / 19.0f;
    {
        // Uniform uploads go to the current program, so it has to be bound around all the setters.
        // The read-back below names the program itself and needs no binding.
        ffglex::ScopedShaderBinding useProgram(id);
        program.set("uF", 1.5f);
        program.set("uV2", 1.0f, 2.0f);
        program.set("uV3", 1.0f, 2.0f, 3.0f);
        program.set("uV4", 1.0f, 2.0f, 3.0f, 4.0f);
        program.set("uI", int32_t(7));
        program.setArray("uStart", starts, 20);
        // The count is in vec4 elements, not floats: 5 elements use all 20 floats, and uCol[1]
        // starts at colours[4].
        program.setVec4Array("uCol", colours, 5);
        program.set("uNotInTheProgram", 1.0f);  // skipped: no GL error
        // Placed after the real upload, so the element checks below also prove that a null array
        // leaves the earlier values alone.
        program.setArray("uStart", nullptr, 20);  // nothing to upload
    }
    EXPECT_CLEAN_AFTER("uploads");

    EXPECT_EQ(uniformFloats(id, "uF", 1), std::vector<float>({1.5f}));
    EXPECT_EQ(uniformFloats(id, "uV2", 2), std::vector<float>({1, 2}));
    EXPECT_EQ(uniformFloats(id, "uV3", 3), std::vector<float>({1, 2, 3}));
    EXPECT_EQ(uniformFloats(id, "uV4", 4), std::vector<float>({1, 2, 3, 4}));
    GLint intValue = 0;
    glGetUniformiv(id, glGetUniformLocation(id, "uI"), &intValue);
    EXPECT_EQ(intValue, 7);
    for (int k = 0; k < 20; ++k)
        EXPECT_EQ(uniformFloats(id, ("uStart[" + std::to_string(k) + "]").c_str(), 1)[0], starts[k]) << k;
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(uniformFloats(id, ("uCol[" + std::to_string(k) + "]").c_str(), 4),
                  std::vector<float>(colours + 4 * k, colours + 4 * k + 4))
            << k;
    program.freeGLResources();
}

TEST_F(ProgramBuilderTest, UniformLocationsAreCachedAndForgottenOnReleaseAndRelink)
{
    ffglex::FFGLShader program;
    // uV2 is declared but unused here: -1, and GL ignores an upload to it.
    ASSERT_TRUE(effect.buildProgram(program, "out vec4 fragColor;\nuniform float uF;\nuniform vec2 uV2;\n"
                                             "void main(){ fragColor = vec4(uF); }\n"));
    const GLint location = program.findUniform("uF");
    EXPECT_EQ(location, glGetUniformLocation(program.programId(), "uF"));
    EXPECT_GE(location, 0);
    EXPECT_EQ(program.findUniform("uF"), location);
    EXPECT_EQ(program.findUniform("uV2"), -1);

    program.freeGLResources();
    EXPECT_EQ(program.findUniform("uF"), -1) << "nothing built, nothing found";

    // Built again with uV2 in use: the -1 from before must not stick.
    ASSERT_TRUE(effect.buildProgram(program, "out vec4 fragColor;\nuniform vec2 uV2;\nuniform float uF;\n"
                                             "void main(){ fragColor = vec4(uV2, uF, 1.0); }\n"));
    // The second source declares the uniforms in the other order, so their locations may differ
    // from the first build. Comparing with GL's answer catches a stale location as well as a stale
    // -1.
    EXPECT_EQ(program.findUniform("uV2"), glGetUniformLocation(program.programId(), "uV2"));
    EXPECT_GE(program.findUniform("uV2"), 0);
    EXPECT_EQ(program.findUniform("uF"), glGetUniformLocation(program.programId(), "uF"));
    program.freeGLResources();
    EXPECT_CLEAN_AFTER("relink");
}

TEST_F(ProgramBuilderTest, SettingKnownUniformsEveryFrameDoesNotAllocate)
{
    ffglex::FFGLShader program;
    ASSERT_TRUE(effect.buildProgram(program, kUniformBody));
    float starts[20] = {};
    float colours[20] = {};
    // Declared after the program, so it is destroyed first and the program is unbound before its
    // object goes away.
    ffglex::ScopedShaderBinding useProgram(program.programId());
    auto frame = [&] {
        program.set("uF", 1.0f);
        program.set("uV4", 1.0f, 2.0f, 3.0f, 4.0f);
        program.set("uI", int32_t(3));
        program.setArray("uStart", starts, 20);
        program.setVec4Array("uCol", colours, 5);
        // Misses count too: a name the program lacks must also be answered without allocating on
        // each frame.
        program.set("uNotInTheProgram", 2.0f);
    };
    frame();  // first lookups fill the cache
    // Taken after the warm-up call, so the 600 setter calls that follow must run without a single
    // allocation.
    const size_t before = platform::allocationCount();
    for (int i = 0; i < 100; ++i)
        frame();
    EXPECT_EQ(platform::allocationCount() - before, 0u);
}

TEST_F(ProgramBuilderTest, ScopedBindingsBindOnEntryAndZeroOnExit)
{
    GLuint texture = testgl::createTexture(2, 2);
    GLuint vao = 0, vbo = 0;
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    ffglex::FFGLShader program;
    ASSERT_TRUE(effect.buildProgram(program, kUvBody));

    auto binding = [](GLenum name) {
        // Starts at -1, so a query that fails cannot pass for a binding of 0.
        GLint value = -1;
        glGetIntegerv(name, &value);
        return value;
    };
    {
        ffglex::ScopedShaderBinding useProgram(program.programId());
        ffglex::ScopedVAOBinding useVao(vao);
        ffglex::ScopedVBOBinding useVbo(vbo);
        // Must come before the texture binding, which acts on the active unit. Destruction runs in
        // reverse, so the texture is unbound while unit 3 is still active; the other order would
        // leave it bound there.
        ffglex::ScopedActiveTexture unit(GL_TEXTURE3);
        ffglex::ScopedTextureBinding useTexture(GL_TEXTURE_2D, texture);
        EXPECT_EQ(GLuint(binding(GL_CURRENT_PROGRAM)), program.programId());
        EXPECT_EQ(GLuint(binding(GL_VERTEX_ARRAY_BINDING)), vao);
        EXPECT_EQ(GLuint(binding(GL_ARRAY_BUFFER_BINDING)), vbo);
        EXPECT_EQ(binding(GL_ACTIVE_TEXTURE), GL_TEXTURE3);
        EXPECT_EQ(GLuint(binding(GL_TEXTURE_BINDING_2D)), texture);
    }
    EXPECT_CLEAN_AFTER("scopes ended");
    // GL reports the 2D binding of the active unit only, so unit 3 has to be selected again to
    // look at it. Unit 0 is then restored for whatever runs next.
    glActiveTexture(GL_TEXTURE3);
    EXPECT_EQ(binding(GL_TEXTURE_BINDING_2D), 0) << "texture left on unit 3";
    glActiveTexture(GL_TEXTURE0);

    program.freeGLResources();
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    glDeleteTextures(1, &texture);
}

}  // namespace
