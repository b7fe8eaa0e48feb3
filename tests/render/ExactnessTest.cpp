// The frame render's programs against the reference: the wipe shader as one general program
// (reference/*.glsl), driven with the very uniform values of each frame. Over a table of settings,
// pass sets, phases and frame sizes, every frame must match within 1e-6 on a float target (4e-6
// with the dot screen, whose discs' edges are steep) and byte for byte on an 8-bit one, but for
// one step where a value lies on the boundary between two steps.
#include "render/RenderFixture.h"
#include "render/reference/Reference.h"

#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "ffgl/ffglex/FFGLShader.h"
#include "fx/Program.h"
#include "veilrun/FrameTable.h"
#include "veilrun/Veilrun.h"
#include "veilrun/OptionTable.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using rendertest::Reference;
using rendertest::RenderTest;
using rendertest::Vec4;
using veilrun::Param;

namespace {

// How far the float frames may differ. A dot screen's disc has a steep edge (0.94 of full strength
// a pixel): the last bit of its radius (up to 16 pixels, 1.9e-6) shows there by as much, and the
// coverage it follows may round a few bits apart where the two programs fuse a multiply-add
// differently. The 8-bit frames agree all the same.
constexpr float kFloatTolerance = 1e-6f;
constexpr float kDotTolerance = 4e-6f;

struct Setting {
    const char* name;
    std::vector<std::pair<Param, float>> values;  // on top of the defaults
};

// Every spread type at its defaults, then the looks and shapes that take other code.
const Setting kSettings[] = {
    {"Linear", {}},
    {"Noise", {{Param::SpreadType, 1}}},
    {"Ripple", {{Param::SpreadType, 2}}},
    {"Zigzag", {{Param::SpreadType, 3}}},
    {"Pixel Dissolve", {{Param::SpreadType, 4}, {Param::SpreadScale, 0.0f}}},
    {"Blinds", {{Param::SpreadType, 5}, {Param::SpreadAmount, 0.7f}}},
    {"Bars", {{Param::SpreadType, 6}}},
    {"Mosaic", {{Param::SpreadType, 7}, {Param::SpreadScale, 0.1f}}},
    {"Glitch", {{Param::SpreadType, 8}, {Param::SpreadAmount, 0.8f}}},
    {"Burst", {{Param::SpreadType, 9}}},
    {"Spiral", {{Param::SpreadType, 10}}},
    {"Clock", {{Param::SpreadType, 11}}},
    {"Wave", {{Param::SpreadType, 12}, {Param::SpreadAmount, 1.0f}}},
    {"echoes, Ripple", {{Param::SpreadType, 2}, {Param::RippleEchoes, 3}, {Param::EchoGap, 0.3f}}},
    {"mirror ALL, Rainbow, glow", {{Param::MirrorMode, 3}, {Param::ColorMode, 3}, {Param::Glow, 0.8f}}},
    {"mirror U/D, Mosaic", {{Param::MirrorMode, 1}, {Param::SpreadType, 7}}},
    {"Mask", {{Param::ColorMode, 2}}},
    {"All colour, Input Only, opacity", {{Param::ColorMode, 0}, {Param::Area, 1}, {Param::WipeOpacity, 0.6f}}},
    {"dot screen", {{Param::DotScreen, 1}, {Param::DotScale, 0.0f}}},
    {"dot screen, Mask, Noise", {{Param::DotScreen, 1}, {Param::ColorMode, 2}, {Param::SpreadType, 1}}},
    {"mirror ALL, Noise", {{Param::MirrorMode, 3}, {Param::SpreadType, 1}, {Param::SpreadAmount, 1.0f}}},
    {"mirror L/R, Noise, fine", {{Param::MirrorMode, 2}, {Param::SpreadType, 1}, {Param::SpreadScale, 1.0f}}},
    {"hard edge, no trail", {{Param::Softness, 0.0f}, {Param::Trail, 0.0f}}},
    {"Star 5 spinning", {{Param::ShapeType, 10}, {Param::ShapeSpin, 1.3f}}},
    {"Clock spinning", {{Param::SpreadType, 11}, {Param::ShapeSpin, -0.6f}}},
    {"Mosaic spinning", {{Param::SpreadType, 7}, {Param::SpreadScale, 0.1f}, {Param::ShapeSpin, 0.8f}}},
    {"Heart off centre, Zigzag", {{Param::ShapeType, 13}, {Param::CenterX, 0.2f}, {Param::CenterY, 0.7f},
                                  {Param::SpreadType, 3}}},
    {"Arrow stretched, Mosaic", {{Param::ShapeType, 16}, {Param::ShapeFit, 1}, {Param::SpreadType, 7}}},
    {"Parallelogram, Clock", {{Param::ShapeType, 18}, {Param::SpreadType, 11}}},
    {"Astroid, Wave, echoes", {{Param::ShapeType, 20}, {Param::SpreadType, 12}, {Param::RippleEchoes, 8}}},
    {"Rectangle, Blinds", {{Param::ShapeType, 0}, {Param::SpreadType, 5}}},
    {"Ring, echoes", {{Param::ShapeType, 15}, {Param::RippleEchoes, 3}}},
    {"Cross spinning, Ripple", {{Param::ShapeType, 14}, {Param::ShapeSpin, -2.0f}, {Param::SpreadType, 2}}},
};

// The buttons pressed, one frame each, 0.05 s apart; the phases are those of the first pass.
struct PassSet {
    const char* name;
    std::vector<Param> presses;
};
const PassSet kPassSets[] = {
    {"UP", {Param::UpButton}},
    {"DOWN", {Param::DownButton}},
    {"RIGHT", {Param::RightButton}},
    {"LEFT", {Param::LeftButton}},
    {"SHAPE WIPE", {Param::ShapeButton}},
    {"ALL", {Param::All}},
    {"20 passes", {Param::All, Param::All, Param::All, Param::All}},
};

// 0.96 lies where a turning shape's growth may surge; 1.03 in the grace time after the end: a pass
// holds its slot but is not drawn.
const double kPhases[] = {0.0, 0.42, 0.96, 1.0, 1.03};

// Frame sizes, and how many texels the input texture has beyond the picture each way.
struct Size {
    int width, height, spare;
};
const Size kSizes[] = {{48, 27, 3}, {31, 22, 3}, {40, 24, 0}};

// An RGBA8 framebuffer of the given size.
class ByteTarget {
public:
    ByteTarget(int width, int height) : width_(width), height_(height)
    {
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    }
    ~ByteTarget()
    {
        glDeleteFramebuffers(1, &framebuffer_);
        glDeleteTextures(1, &texture_);
    }
    GLuint framebuffer() const { return framebuffer_; }
    std::vector<unsigned char> read() const
    {
        std::vector<unsigned char> bytes(size_t(width_) * size_t(height_) * 4);
        glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        return bytes;
    }

private:
    int width_, height_;
    GLuint texture_ = 0, framebuffer_ = 0;
};

class ExactnessTest : public RenderTest {
protected:
    // The input: every texel a different colour and coverage, premultiplied.
    GLuint makeInput(int width, int height)
    {
        std::vector<Vec4> texels;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const float a = float((x * 7 + y * 3) % 11) / 10.0f;
                texels.push_back({a * float(x % 5) / 4.0f, a * float(y % 3) / 2.0f, a * 0.5f, a});
            }
        }
        return testgl::createTexture(width, height, texels);
    }

    // Processes at `seconds` into the float target and then the byte target, each time drawing
    // the reference with the frame's own uniforms, and compares: the float frames within
    // `tolerance`. Answers a description of the first difference, or an empty text.
    std::string compareFrame(double seconds, Reference& reference, ByteTarget& bytes, GLuint input,
                             float tolerance = kFloatTolerance)
    {
        std::ostringstream problem;
        const GLuint floatTarget = framebuffer();

        clearTarget(0.25f, 0.5f, 0.75f, 1.0f);
        if (processAt(seconds) != FF_SUCCESS)
            return "the frame was not processed";
        const std::vector<Vec4> ours = readPixels();
        const veilrun::Uniforms u = effect().lastFrameUniforms();
        clearTarget(0.25f, 0.5f, 0.75f, 1.0f);
        reference.draw(u, input);
        const std::vector<Vec4> theirs = readPixels();
        for (size_t i = 0; i < ours.size() && problem.tellp() == 0; ++i) {
            for (int c = 0; c < 4; ++c) {
                const float a = ours[i][size_t(c)], b = theirs[i][size_t(c)];
                if (!(std::fabs(a - b) <= tolerance) && !(std::isnan(a) && std::isnan(b))) {
                    problem << "float target, pixel " << i % size_t(width()) << "," << i / size_t(width())
                            << " channel " << c << ": " << a << " against " << b;
                    break;
                }
            }
        }

        glBindFramebuffer(GL_FRAMEBUFFER, bytes.framebuffer());
        glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        if (processAt(seconds) != FF_SUCCESS)
            return "the frame was not processed";
        const std::vector<unsigned char> ourBytes = bytes.read();
        glClear(GL_COLOR_BUFFER_BIT);
        reference.draw(effect().lastFrameUniforms(), input);
        const std::vector<unsigned char> theirBytes = bytes.read();
        for (size_t i = 0; i < ourBytes.size() && problem.tellp() == 0; ++i) {
            if (ourBytes[i] == theirBytes[i])
                continue;
            const size_t x = (i / 4) % size_t(width()), y = (i / 4) / size_t(width());
            // One step where the float frames agree and the value lies on the boundary between two
            // steps: the compiler folded a constant in another order, and the two sides round apart.
            const float steps = ours[i / 4][i % 4] * 255.0f;
            if (std::abs(int(ourBytes[i]) - int(theirBytes[i])) == 1 &&
                std::fabs(steps - std::floor(steps) - 0.5f) < 1e-3f) {
                std::printf("one step at a rounding boundary: %dx%d pixel %zu,%zu channel %zu: %d against %d "
                            "(%.6f steps)\n",
                            width(), height(), x, y, i % 4, int(ourBytes[i]), int(theirBytes[i]), double(steps));
                continue;
            }
            problem << "8-bit target, pixel " << x << "," << y << " channel " << i % 4 << ": " << int(ourBytes[i])
                    << " against " << int(theirBytes[i]);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, floatTarget);
        return problem.str();
    }
};

// One setting of the table, at every size, with every pass set at every phase.
class ExactnessTableTest : public ExactnessTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(ExactnessTableTest, EveryFrameMatchesTheGeneralShader)
{
    const Setting& setting = kSettings[GetParam()];
    Reference reference;
    ASSERT_TRUE(reference.build());
    for (const Size& size : kSizes) {
        instantiate(uint32_t(size.width), uint32_t(size.height));
        ByteTarget bytes(size.width, size.height);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer());
        const GLuint input = makeInput(size.width + size.spare, size.height + size.spare);
        useInput(input, uint32_t(size.width), uint32_t(size.height), uint32_t(size.width + size.spare),
                 uint32_t(size.height + size.spare));
        for (const auto& [param, value] : setting.values)
            set(param, value);

        const bool dots = std::any_of(setting.values.begin(), setting.values.end(),
                                      [](const auto& v) { return v.first == Param::DotScreen && v.second > 0.5f; });
        double t = 0.0;
        for (const PassSet& passes : kPassSets) {
            press(Param::Stop);
            const double start = t;
            for (Param button : passes.presses) {
                press(button);
                frameAt(t);
                t += 0.05;
            }
            const double dur = duration(0);
            for (double ph : kPhases) {
                const std::string problem =
                    compareFrame(start + ph * dur, reference, bytes, input, dots ? kDotTolerance : kFloatTolerance);
                EXPECT_EQ(problem, "") << size.width << "x" << size.height << ", " << setting.name << ", "
                                       << passes.name << ", phase " << ph;
            }
            t = start + 2.0 * dur;
        }
        deinstantiate();
        glDeleteTextures(1, &input);
    }
}

// The straight Noise reads its noise from lines drawn at the host's viewport: a viewport away from
// the framebuffer's corner, under a scissor the host left on, still gives the general shader's
// frame, and the host gets its scissor box back; so does a larger portrait frame. A viewport the
// lines cannot cover (its origin left of the window) draws the frame without them.
TEST_F(ExactnessTest, NoiseLinesFollowTheHostsViewportAndScissor)
{
    Reference reference;
    ASSERT_TRUE(reference.build());
    struct View {
        int left, bottom, width, height;
    };
    for (const View& view : {View{6, 4, 37, 21}, View{-5, 2, 37, 21}, View{0, 0, 180, 320}}) {
        const int width = view.width, height = view.height, left = view.left, bottom = view.bottom;
        setTargetSize(width + 9, height + 6);
        instantiate(uint32_t(width), uint32_t(height), true);
        const GLuint input = makeInput(width, height);
        useInput(input, uint32_t(width), uint32_t(height), uint32_t(width), uint32_t(height));
        set(Param::SpreadType, 1);
        set(Param::MirrorMode, 1);
        press(Param::All);
        frameAt(0.0);

        glViewport(left, bottom, width, height);
        const std::vector<GLint> scissor = {std::max(left, 0) + 1, bottom, width - 8, height - 1};
        glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
        glEnable(GL_SCISSOR_TEST);
        for (double ph : {0.3, 0.6}) {
            clearTarget(0.25f, 0.5f, 0.75f, 1.0f);
            ASSERT_EQ(processAt(ph * duration(0)), FF_SUCCESS);
            const std::vector<Vec4> ours = readPixels();
            GLint box[4] = {};
            glGetIntegerv(GL_SCISSOR_BOX, box);
            EXPECT_EQ(std::vector<GLint>(box, box + 4), scissor);
            clearTarget(0.25f, 0.5f, 0.75f, 1.0f);
            reference.draw(effect().lastFrameUniforms(), input);
            const std::vector<Vec4> theirs = readPixels();
            int drawn = 0;
            for (size_t i = 0; i < ours.size(); ++i) {
                drawn += ours[i] != Vec4{0.25f, 0.5f, 0.75f, 1.0f};
                for (int c = 0; c < 4; ++c)
                    ASSERT_NEAR(ours[i][size_t(c)], theirs[i][size_t(c)], 1e-6f)
                        << width << "x" << height << " at " << left << "," << bottom << ", phase " << ph
                        << ", pixel " << i % size_t(this->width()) << "," << i / size_t(this->width());
            }
            EXPECT_GT(drawn, 0);
        }
        glDisable(GL_SCISSOR_TEST);
        glViewport(0, 0, this->width(), this->height());
        deinstantiate();
        glDeleteTextures(1, &input);
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, ExactnessTableTest, ::testing::Range(size_t(0), std::size(kSettings)),
                         [](const ::testing::TestParamInfo<size_t>& param) {
                             std::string name;
                             for (const char* c = kSettings[param.param].name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

}  // namespace
