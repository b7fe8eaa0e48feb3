// The wipe shader's programs as the frame render builds them, linked on the headless context: every
// program the keys can ask for fits what any GL 4.1 driver must take, and each of the frame's
// values reaches the fragment stage under its name, as uploaded or as the key fixes it.
#include "gl/GlTest.h"

#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "ffgl/ffglex/FFGLShader.h"
#include "fx/Program.h"
#include "shaders/Shaders.h"
#include "veilrun/FrameTable.h"
#include "veilrun/OptionTable.h"
#include "veilrun/Variants.h"

#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testgl::Vec4;
using veilrun::ProgramKey;
using veilrun::Uniforms;

// What GL 4.1 promises every driver: varyings in 15 vec4 slots (a driver may give each declared
// member a slot of its own, whatever it holds), and 1024 uniform components in each stage.
constexpr int kVaryingSlots = 15;
constexpr int kUniformComponents = 1024;

// The fragment text as the effect hands it to the compiler: the key's text, the option names and
// the common header, then a body.
std::string fragmentText(const std::string& programText, const char* body)
{
    const std::string header = veilrun::glslNames() + shaders::kCommon;
    return fx::fragmentSource(header.c_str(), body, programText.c_str());
}

// The lines of a program text that pick its code: its defines.
std::string definesOf(const std::string& programText)
{
    std::istringstream lines(programText);
    std::string line, defines;
    while (std::getline(lines, line))
        if (line.compare(0, 8, "#define ") == 0)
            defines += line + "\n";
    return defines;
}

// A program of each interface the frame render can ask for: programKey over every setting it
// reads (the option tables' rows and one value past each end, echoes, spin, the picture's share
// of its texture, the mixer's frames) and every set of passes, each also without the noise lines, and the noise lines
// program. Programs whose vertex stage and defines are the same declare the same varyings and read
// the same built-ins (they differ in constants only), so one of each is linked: the texts of its
// two stages, and what it is.
struct ProgramTexts {
    std::string vertex, text, what;
};

std::vector<ProgramTexts> everyProgram()
{
    std::map<std::pair<std::string, std::string>, ProgramTexts> programs;
    const veilrun::Passes sets[] = {veilrun::NoPass, veilrun::StraightPasses, veilrun::ShapePasses,
                                    veilrun::BothPasses};
    Uniforms u{};
    for (int color = -1; color <= veilrun::kColorModeCount; ++color)
        for (int spread = -1; spread <= veilrun::kSpreadTypeCount; ++spread)
            for (int dot = 0; dot < 2; ++dot)
                for (int echoes : {0, 3})
                    for (int shape : {0, veilrun::kShapeCount - 1})
                        for (float spin : {0.0f, 0.5f})
                            for (float maxU : {1.0f, 0.5f})
                                for (int mixer : {0, 1})
                                for (veilrun::Passes passes : sets) {
                                    u.colorMode = color;
                                    u.spread = spread;
                                    u.dot = dot;
                                    u.echoes = echoes;
                                    u.shape = shape;
                                    u.spin = spin;
                                    u.maxUV[0] = u.maxUV[1] = maxU;
                                    u.mixer = mixer;
                                    for (const ProgramKey& key : {veilrun::programKey(u, passes),
                                                                  veilrun::withoutNoiseLines(veilrun::programKey(u, passes))}) {
                                        std::ostringstream what;
                                        what << "passes " << passes << ", colour mode " << key.colorMode << ", spread "
                                             << key.spread << ", dot " << key.dot << ", echoes " << key.echoes
                                             << ", shape " << key.shape << ", still " << key.stillShape
                                             << ", noise lines " << key.noiseFromLines << ", mix " << key.mix
                                             << ", whole texture " << key.wholeTexture;
                                        const std::string vertex = veilrun::programVertexText(key);
                                        const std::string text = veilrun::programText(key);
                                        programs.emplace(std::make_pair(vertex, definesOf(text)),
                                                         ProgramTexts{vertex, text, what.str()});
                                    }
                                }
    const std::string linesVertex = veilrun::noiseLinesVertexText(), lines = veilrun::noiseLinesText();
    programs.emplace(std::make_pair(linesVertex, definesOf(lines)), ProgramTexts{linesVertex, lines, "the noise lines"});
    std::vector<ProgramTexts> list;
    for (const auto& entry : programs)
        list.push_back(entry.second);
    return list;
}

// The program's resources of one interface (GL_PROGRAM_INPUT, GL_PROGRAM_OUTPUT, GL_UNIFORM):
// name, type, array size and the stages that use it.
struct Resource {
    std::string name;
    GLenum type;
    int arraySize;
    bool vertex, fragment;
};

std::vector<Resource> resources(GLuint program, GLenum interface)
{
    GLint count = 0;
    glGetProgramInterfaceiv(program, interface, GL_ACTIVE_RESOURCES, &count);
    std::vector<Resource> list;
    for (GLint i = 0; i < count; ++i) {
        char name[256] = {};
        glGetProgramResourceName(program, interface, GLuint(i), sizeof name, nullptr, name);
        const GLenum props[] = {GL_TYPE, GL_ARRAY_SIZE, GL_REFERENCED_BY_VERTEX_SHADER,
                                GL_REFERENCED_BY_FRAGMENT_SHADER};
        GLint values[4] = {};
        glGetProgramResourceiv(program, interface, GLuint(i), 4, props, 4, nullptr, values);
        list.push_back({name, GLenum(values[0]), values[1], values[2] != 0, values[3] != 0});
    }
    return list;
}

// The vec4 slots a value of this type takes where nothing is packed; 0 for a type no test here
// expects (the caller fails on it).
int slotsOf(GLenum type)
{
    switch (type) {
    case GL_FLOAT: case GL_FLOAT_VEC2: case GL_FLOAT_VEC3: case GL_FLOAT_VEC4:
    case GL_INT: case GL_INT_VEC2: case GL_INT_VEC3: case GL_INT_VEC4:
    case GL_UNSIGNED_INT: case GL_BOOL:
    case GL_SAMPLER_2D:
        return 1;
    default:
        return 0;
    }
}

bool isBuiltIn(const std::string& name) { return name.compare(0, 3, "gl_") == 0; }

class WipeProgramTest : public testgl::GlTest {};

// Counted as a driver that packs nothing would: every varying each stage declares (each stage
// linked on its own, so that none is dropped as unread on the other side), built-ins read by the
// fragment stage too, a whole slot each; every uniform of the linked program a whole vec4.
TEST_F(WipeProgramTest, EveryProgramFitsWhatAnyGl41DriverMustTake)
{
    ASSERT_TRUE(GLEW_ARB_program_interface_query) << "this check reads the linked programs' interfaces";
    const std::vector<ProgramTexts> programs = everyProgram();
    ASSERT_GT(programs.size(), 8u);
    int widest = 0;
    for (const ProgramTexts& texts : programs) {
        SCOPED_TRACE(texts.what);
        const std::string& vertexText = texts.vertex;
        ffglex::FFGLShader program;
        const std::string fragment = fragmentText(texts.text, shaders::kWipe);
        ASSERT_TRUE(program.compile(vertexText.c_str(), fragment.c_str())) << "does not link";

        const char* source = vertexText.c_str();
        const GLuint vertexOnly = glCreateShaderProgramv(GL_VERTEX_SHADER, 1, &source);
        std::set<std::string> declared;
        int vertexSlots = 0;
        for (const Resource& out : resources(vertexOnly, GL_PROGRAM_OUTPUT)) {
            if (isBuiltIn(out.name))
                continue;  // gl_Position goes to the rasteriser, not to a slot
            EXPECT_GT(slotsOf(out.type), 0) << out.name;
            vertexSlots += slotsOf(out.type) * out.arraySize;
            declared.insert(out.name);
        }
        glDeleteProgram(vertexOnly);
        EXPECT_LE(vertexSlots, kVaryingSlots);
        EXPECT_TRUE(declared.count("uv")) << "the vertex stage was read";

        const char* fragmentSource = fragment.c_str();
        const GLuint fragmentOnly = glCreateShaderProgramv(GL_FRAGMENT_SHADER, 1, &fragmentSource);
        int fragmentSlots = 0;
        for (const Resource& in : resources(fragmentOnly, GL_PROGRAM_INPUT)) {
            EXPECT_GT(slotsOf(in.type), 0) << in.name;
            fragmentSlots += std::max(slotsOf(in.type), 1) * in.arraySize;
            EXPECT_TRUE(isBuiltIn(in.name) || declared.count(in.name)) << in.name << " not among the vertex outputs";
            for (const veilrun::FrameValueRow& row : veilrun::kFrameValueRows)
                EXPECT_EQ(in.name.find(row.name), std::string::npos) << in.name << ": an input named as a uniform";
        }
        glDeleteProgram(fragmentOnly);
        EXPECT_GE(fragmentSlots, 2) << "the fragment stage was read";
        EXPECT_LE(fragmentSlots, kVaryingSlots);
        widest = std::max({widest, vertexSlots, fragmentSlots});

        int components[2] = {0, 0};  // vertex, fragment
        for (const Resource& uniform : resources(program.programId(), GL_UNIFORM)) {
            EXPECT_GT(slotsOf(uniform.type), 0) << uniform.name;
            const int size = 4 * slotsOf(uniform.type) * uniform.arraySize;
            components[0] += uniform.vertex ? size : 0;
            components[1] += uniform.fragment ? size : 0;
        }
        EXPECT_LE(components[0], kUniformComponents);
        EXPECT_LE(components[1], kUniformComponents);
        program.freeGLResources();
    }
    std::printf("%zu interfaces; the widest takes %d of the %d varying slots\n", programs.size(), widest,
                kVaryingSlots);
}

// Whether the key's programs read a row.
bool readBy(const veilrun::FrameValueRow& row, const ProgramKey& key)
{
    return row.read != veilrun::Read::Reference && (!row.readIn || row.readIn(key));
}

// A program of the key's text with a probe for a body: pixel i of the target shows component i of
// the frame's values, in row order, as the fragment stage reads them. Drawn with the values of u
// uploaded the frame render's way.
class Probe {
public:
    Probe(const std::string& vertexText, const std::string& programText, const ProgramKey& key)
    {
        std::string values;
        for (const veilrun::FrameValueRow& row : veilrun::kFrameValueRows) {
            if (!readBy(row, key))
                continue;
            const int width = veilrun::components(row.type);
            for (int e = 0; e < row.count; ++e)
                for (int c = 0; c < width; ++c, ++count_) {
                    values += values.empty() ? "" : ",\n        ";
                    values += std::string("float(") + row.name;
                    values += row.count > 1 ? "[" + std::to_string(e) + "]" : "";
                    values += width > 1 ? std::string(".") + "xyzw"[c] : "";
                    values += ")";
                }
        }
        const std::string n = std::to_string(count_);
        const std::string body = "out vec4 fragColor;\n"
                                 "void main()\n{\n"
                                 "    float values[" + n + "] = float[" + n + "](" + values + ");\n"
                                 "    ivec2 p = ivec2(gl_FragCoord.xy);\n"
                                 "    int i = p.y * 16 + p.x;\n"
                                 "    fragColor = vec4(i < " + n + " ? values[min(i, " + n + " - 1)] : -1.0);\n"
                                 "}\n";
        built_ = program_.compile(vertexText.c_str(), fragmentText(programText, body.c_str()).c_str()) &&
                 quad_.initialise();
    }
    ~Probe()
    {
        program_.freeGLResources();
        quad_.release();
    }
    bool built() const { return built_; }
    int count() const { return count_; }
    GLuint id() const { return program_.programId(); }

    void draw(const Uniforms& u)
    {
        veilrun::ProgramValues values;
        values.locate(program_);
        glUseProgram(program_.programId());
        values.upload(u);
        quad_.draw();
        glUseProgram(0);
    }

private:
    ffglex::FFGLShader program_;
    ffglex::FFGLScreenQuad quad_;
    bool built_ = false;
    int count_ = 0;
};

// Every word of the frame's values different: ints 1000 and up, floats 0.5 and up in steps of 1.25.
Uniforms distinctValues()
{
    Uniforms u{};
    auto* words = reinterpret_cast<unsigned char*>(&static_cast<veilrun::FrameValues&>(u));
    int n = 0;
    for (const veilrun::FrameValueRow& row : veilrun::kFrameValueRows) {
        if (row.home != veilrun::Home::Values)
            continue;
        for (size_t b = 0; b < row.bytes; b += 4, ++n) {
            if (row.type == veilrun::GlslType::Int) {
                const int32_t v = 1000 + n;
                std::memcpy(words + row.offset + b, &v, 4);
            } else {
                const float v = 0.5f + 1.25f * float(n);
                std::memcpy(words + row.offset + b, &v, 4);
            }
        }
    }
    return u;
}

// The value the probe should show for component c of element e of a row: as uploaded, unless the
// key fixes it.
float expectedValue(const Uniforms& u, const veilrun::FrameValueRow& row, int e, int c,
                    const std::map<std::string, std::vector<float>>& fixed)
{
    const auto constant = fixed.find(row.name);
    if (constant != fixed.end())
        return constant->second[size_t(c)];
    const auto* home = reinterpret_cast<const unsigned char*>(&static_cast<const veilrun::FrameValues&>(u));
    const size_t at = row.offset + 4u * size_t(e * veilrun::components(row.type) + c);
    if (row.type == veilrun::GlslType::Int) {
        int32_t v = 0;
        std::memcpy(&v, home + at, 4);
        return float(v);
    }
    float v = 0.0f;
    std::memcpy(&v, home + at, 4);
    return v;
}

// Each value the programs read reaches the fragment stage under its name, unchanged, whichever
// member and components it was packed into; a value the key fixes is the key's constant whatever
// was uploaded, and is no uniform of the program at all; a value the key leaves to the frame is.
TEST_F(WipeProgramTest, EachFrameValueReachesTheFragmentStageAsUploadedOrAsTheKeyFixesIt)
{
    ProgramKey open;  // every value a key may fix left to the frame, every value read
    open.passes = veilrun::BothPasses;
    open.mix = true;
    open.colorMode = 1;
    open.spread = 2;
    open.echoes = true;
    ProgramKey closed = open;  // every one fixed
    closed.passes = veilrun::ShapePasses;
    closed.colorMode = 3;
    closed.spread = 7;
    closed.dot = true;
    closed.echoes = false;
    closed.shape = 13;
    closed.mix = false;
    ProgramKey idle = veilrun::kIdleProgram;
    idle.wholeTexture = true;
    const ProgramKey lines;  // what the noise lines program reads: no mixer's values
    const struct {
        const char* what;
        std::string vertex, text;
        ProgramKey key;
        std::map<std::string, std::vector<float>> fixed;
    } cases[] = {
        {"values left to the frame", veilrun::programVertexText(open), veilrun::programText(open), open,
         {{"uColorMode", {1}}, {"uSpread", {2}}, {"uDot", {0}}}},
        {"values fixed", veilrun::programVertexText(closed), veilrun::programText(closed), closed,
         {{"uColorMode", {3}}, {"uSpread", {7}}, {"uDot", {1}}, {"uEchoes", {0}}, {"uShape", {13}}}},
        {"idle, whole texture", veilrun::programVertexText(idle), veilrun::programText(idle), idle,
         {{"uColorMode", {0}}, {"uSpread", {0}}, {"uDot", {0}}, {"uEchoes", {0}}, {"uMaxUV", {1, 1}}}},
        {"noise lines", veilrun::noiseLinesVertexText(), veilrun::noiseLinesText(), lines,
         {{"uColorMode", {0}}, {"uSpread", {veilrun::kSpreadNoise}}, {"uDot", {0}}, {"uEchoes", {0}}}},
    };
    const Uniforms u = distinctValues();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Probe probe(c.vertex, c.text, c.key);
        ASSERT_TRUE(probe.built());
        ASSERT_LE(probe.count(), width() * height());
        clearTarget(-7.0f, -7.0f, -7.0f, -7.0f);
        probe.draw(u);
        const std::vector<Vec4> pixels = readPixels();
        int i = 0;
        for (const veilrun::FrameValueRow& row : veilrun::kFrameValueRows) {
            if (!readBy(row, c.key)) {
                EXPECT_EQ(glGetUniformLocation(probe.id(), row.name), -1) << row.name << ", which it does not read";
                continue;
            }
            const bool fixed = c.fixed.count(row.name) > 0;
            EXPECT_EQ(glGetUniformLocation(probe.id(), row.name) >= 0, !fixed)
                << row.name << (fixed ? " fixed, yet a uniform" : " left to the frame, yet no uniform");
            for (int e = 0; e < row.count; ++e)
                for (int k = 0; k < veilrun::components(row.type); ++k, ++i)
                    EXPECT_EQ(pixels[size_t(i)][0], expectedValue(u, row, e, k, c.fixed))
                        << row.name << " element " << e << " component " << k;
        }
        EXPECT_EQ(i, probe.count());
    }
}

}  // namespace
