// Instantiation when GL lets the plug-in down: a fragment stage that does not compile, a texture
// name that GL does not give, GLEW without a context. Each answers FF_FAIL, leaves no GL object
// behind and hands the context back in its default state. The failures are injected into one GL
// call each; everything else is the real context.
#include "render/RenderFixture.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

using rendertest::liveGlObjects;
using rendertest::RenderTest;

namespace {

std::vector<std::string> g_logLines;
void collectLog(char* text) { g_logLines.emplace_back(text ? text : ""); }

// glShaderSource as GLEW loaded it, and a stand-in that gives every fragment stage a body that
// cannot compile.
PFNGLSHADERSOURCEPROC g_realShaderSource = nullptr;
void GLAPIENTRY brokenFragmentSource(GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths)
{
    GLint type = 0;
    glGetShaderiv(shader, GL_SHADER_TYPE, &type);
    if (type == GL_FRAGMENT_SHADER) {
        const GLchar* broken = "#version 410 core\nout vec4 fragColor;\nvoid main() { fragColor = undefinedName; }\n";
        g_realShaderSource(shader, 1, &broken, nullptr);
        return;
    }
    g_realShaderSource(shader, count, strings, lengths);
}

// A stand-in that breaks only the fragment stages of programs that draw passes, and counts the
// fragment stages handed to GL (each one a program build).
int g_fragmentStages = 0;
void GLAPIENTRY brokenPassSource(GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths)
{
    GLint type = 0;
    glGetShaderiv(shader, GL_SHADER_TYPE, &type);
    if (type == GL_FRAGMENT_SHADER) {
        ++g_fragmentStages;
        std::string text;
        for (GLsizei i = 0; i < count; ++i)
            text.append(strings[i], lengths && lengths[i] >= 0 ? size_t(lengths[i]) : std::strlen(strings[i]));
        if (text.find("#define STRAIGHT_PASSES") != std::string::npos ||
            text.find("#define SHAPE_PASSES") != std::string::npos) {
            brokenFragmentSource(shader, count, strings, lengths);
            return;
        }
    }
    g_realShaderSource(shader, count, strings, lengths);
}

// The stand-in in place for a scope, with the host's log collected.
class BrokenPassShaders {
public:
    BrokenPassShaders()
    {
        g_realShaderSource = glShaderSource;
        glShaderSource = brokenPassSource;
        g_fragmentStages = 0;
        g_logLines.clear();
        SetLogCallback(collectLog);
    }
    ~BrokenPassShaders()
    {
        SetLogCallback(nullptr);
        glShaderSource = g_realShaderSource;
    }
};

}  // namespace

#if !defined(_WIN32)
namespace {
bool g_refuseTextureNames = false;
}

// Every texture name request of this program passes through here: GL's own answer, or none.
extern "C" void glGenTextures(GLsizei n, GLuint* textures)
{
    using Real = void (*)(GLsizei, GLuint*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "glGenTextures"));
    if (g_refuseTextureNames) {
        for (GLsizei i = 0; i < n; ++i)
            textures[i] = 0;
        return;
    }
    real(n, textures);
}
#endif

class RenderFault : public RenderTest {};

TEST_F(RenderFault, ShaderThatDoesNotCompileFailsInstantiationWithOneLogLine)
{
    // The plug-in loads GLEW at its first instantiation, which would undo the swap: load it first.
    instantiate(4, 4);
    deinstantiate();
    const int before = liveGlObjects();

    g_realShaderSource = glShaderSource;
    glShaderSource = brokenFragmentSource;
    g_logLines.clear();
    SetLogCallback(collectLog);
    const FFMixed result = tryInstantiate(4, 4);
    SetLogCallback(nullptr);
    glShaderSource = g_realShaderSource;

    EXPECT_EQ(result.UIntValue, FF_FAIL);
    EXPECT_EQ(g_logLines, std::vector<std::string>{"Zentaline: shader compile failed"});
    EXPECT_EQ(liveGlObjects(), before);

    // Nothing of the failure stays with the process: the next instantiation works.
    instantiate(4, 4);
}

// The programs a first press needs are built at instantiation: a pass shader that does not build
// fails there, not at the first press.
TEST_F(RenderFault, PassShaderThatDoesNotBuildFailsInstantiation)
{
    instantiate(4, 4);
    deinstantiate();
    const int before = liveGlObjects();
    FFMixed result{};
    {
        BrokenPassShaders broken;
        result = tryInstantiate(4, 4);
        EXPECT_EQ(g_logLines, std::vector<std::string>{"Zentaline: shader compile failed"});
    }
    EXPECT_EQ(result.UIntValue, FF_FAIL);
    EXPECT_EQ(liveGlObjects(), before);
}

// A program that does not build is tried once for the settings that need it: its frames fail
// without another build or log line, the other frames draw, no kept program made way for the
// failed build, and changing the settings tries again.
TEST_F(RenderFault, ProgramThatDoesNotBuildIsNotRetriedUntilTheSettingsChange)
{
    instantiate(4, 4);
    maskOverWhite();
    frameAt(0.0);
    {
        BrokenPassShaders broken;
        set(veilrun::Param::SpreadType, 3.0f);  // new programs for a press: they do not build
        frameAt(0.1);                           // the idle frame draws
        EXPECT_EQ(g_logLines.size(), 1u);
        const int builds = g_fragmentStages;
        press(veilrun::Param::UpButton);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(processAt(0.2 + 0.1 * i), uint32_t(FF_FAIL)) << "frame " << i << " drew the broken pass";
        press(veilrun::Param::Stop);
        frameAt(0.8);
        EXPECT_EQ(g_fragmentStages, builds) << "a failed program was built again";
        EXPECT_EQ(g_logLines.size(), 1u);

        // Back to the settings of instantiation: their programs are still kept.
        set(veilrun::Param::SpreadType, 0.0f);
        press(veilrun::Param::UpButton);
        frameAt(0.9);
        EXPECT_EQ(g_fragmentStages, builds) << "a kept program made way for a build that failed";

        // The failed settings again: tried once more (and logged) on the frame of the change.
        set(veilrun::Param::SpreadType, 3.0f);
        EXPECT_EQ(processAt(1.0), uint32_t(FF_FAIL));  // the UP pass still runs
        EXPECT_EQ(g_logLines.size(), 2u);
    }
    // Built now that the shader builds: the settings changed again.
    set(veilrun::Param::SpreadType, 4.0f);
    frameAt(1.1);
}

TEST_F(RenderFault, FallbackTextureWithoutANameFailsInstantiation)
{
#if defined(_WIN32)
    GTEST_SKIP() << "texture names are refused by interposing glGenTextures, an ELF linking feature";
#else
    instantiate(4, 4);
    deinstantiate();
    const int before = liveGlObjects();
    g_logLines.clear();
    SetLogCallback(collectLog);
    g_refuseTextureNames = true;
    const FFMixed result = tryInstantiate(4, 4);
    g_refuseTextureNames = false;
    SetLogCallback(nullptr);

    EXPECT_EQ(result.UIntValue, FF_FAIL);
    EXPECT_TRUE(g_logLines.empty()) << "only a failed shader build is logged";
    EXPECT_EQ(liveGlObjects(), before) << "the program and the quad are released again";
#endif
}

// A host that hands over a name GL never made a texture: the frame fails, GL has no error for the
// host to find and the context is as the host left it; the next frame with a real input draws.
TEST_F(RenderFault, InputNameThatIsNoTextureFailsTheFrameAndLeavesNoGlError)
{
    instantiate(4, 4);
    useInput(424242, 4, 4, 4, 4);
    EXPECT_EQ(processAt(0.0), uint32_t(FF_FAIL));
    EXPECT_TRUE(testgl::noGlError());
    EXPECT_TRUE(testgl::defaultBindings());

    useColorInput({0.25f, 0.5f, 0.75f, 1.0f});
    frameAt(0.1);
    EXPECT_TRUE(testgl::noGlError());
}

// GLEW cannot load the GL entry points without a current context; the instantiation fails (and
// destroys the instance it made) instead of crashing. Run in a fresh process, which has no context
// and has never loaded GLEW.
void instantiateWithoutContext()
{
    FFGLViewportStruct viewport{0, 0, 4, 4};
    FFMixed input;
    input.PointerValue = &viewport;
    const FFMixed result = plugMain(ffcode::InstantiateGL, input, nullptr);
    std::exit(result.UIntValue == FF_FAIL ? 0 : 1);
}

TEST(RenderFaultDeathTest, InstantiationWithoutGlFailsWithoutCrashing)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(instantiateWithoutContext(), ::testing::ExitedWithCode(0), "");
}
