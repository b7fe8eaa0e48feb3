// The mixer drawn through plugMain on the headless context, with two inputs: each input whole at
// the ends of "Mix", its transition against the general shader in between, and the seam's growth.
//
// The measures. A pixel "shows input 1" by the seam's value, read in Mask mode (a clean wipe) with
// input 0 opaque black and input 1 opaque white, where the output's red is the seam itself. A pixel
// "differs" from an input when a channel is more than kDiffers away from it. Over a sweep of Mix at
// one clock time (the spread time held), no pixel's seam falls by more than kRounding; at Mix 0.02
// no more than kEarlyShare of the frame differs from input 0; at Mix 0.98, in full colour, no more
// than kLateShare of the frame differs from the clean wipe (the band has left but for its faint
// tail); at Mix 0.999 no pixel differs from input 1.
#include "render/RenderFixture.h"
#include "render/reference/Reference.h"

#include "veilrun/OptionTable.h"
#include "veilrun/Veilrun.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using rendertest::Reference;
using rendertest::RenderTest;
using rendertest::Vec4;
using veilrun::Param;

namespace {

constexpr float kDiffers = 2.0f / 255.0f;
constexpr float kRounding = 1e-5f;
constexpr double kEarlyShare = 0.05;
constexpr double kLateShare = 0.02;
constexpr float kFloatTolerance = 1e-6f;
constexpr float kDotTolerance = 4e-6f;

int spreadOf(const char* glsl) { return veilrun::table::indexOf(veilrun::kSpreadTypeRows, glsl); }
int shapeOf(const char* glsl) { return veilrun::table::indexOf(veilrun::kShapeRows, glsl); }

struct Row {
    std::string name;
    int kind;
    std::vector<std::pair<Param, float>> values;  // on top of the defaults
};

// Every kind with a sample of spread types, each with one of a sample of shapes (the shape pass's
// outline, and the Mosaic cells of every kind); then the looks that take other code.
std::vector<Row> rows()
{
    const char* spreads[] = {"SPREAD_LINEAR", "SPREAD_NOISE", "SPREAD_PIXEL_DISSOLVE",
                             "SPREAD_MOSAIC", "SPREAD_CLOCK",  "SPREAD_BLINDS"};
    const char* shapes[] = {"SHAPE_CIRCLE", "SHAPE_STAR5", "SHAPE_RING", "SHAPE_HEART", "SHAPE_ARROW", "SHAPE_RECTANGLE",
                            "SHAPE_TRIANGLE"};
    std::vector<Row> table;
    for (int kind = 0; kind < veilrun::kKinds; ++kind) {
        for (size_t s = 0; s < std::size(spreads); ++s) {
            const char* shape = shapes[(size_t(kind) * 3 + s) % std::size(shapes)];
            table.push_back({std::string(veilrun::kKindNames[kind]) + " " + spreads[s] + " " + shape, kind,
                             {{Param::SpreadType, float(spreadOf(spreads[s]))}, {Param::ShapeType, float(shapeOf(shape))},
                              {Param::SpreadScale, 0.2f}}});
        }
    }
    const float spiral = float(spreadOf("SPREAD_SPIRAL"));
    table.push_back({"SHAPE Spiral", veilrun::Shape, {{Param::SpreadType, spiral}, {Param::SpreadAmount, 1.0f}}});
    table.push_back({"SHAPE Glitch echoes", veilrun::Shape,
                     {{Param::SpreadType, float(spreadOf("SPREAD_GLITCH"))}, {Param::RippleEchoes, 3}}});
    table.push_back({"LEFT Wave mirror ALL echoes", veilrun::Left,
                     {{Param::SpreadType, float(spreadOf("SPREAD_WAVE"))}, {Param::SpreadAmount, 1.0f},
                      {Param::MirrorMode, float(veilrun::kMirrorAll)}, {Param::RippleEchoes, 5}}});
    table.push_back({"UP Noise mirror U/D", veilrun::Up,
                     {{Param::SpreadType, float(spreadOf("SPREAD_NOISE"))}, {Param::SpreadAmount, 1.0f},
                      {Param::MirrorMode, float(veilrun::kMirrorUD)}}});
    table.push_back({"DOWN hard edge no trail", veilrun::Down, {{Param::Softness, 0.0f}, {Param::Trail, 0.0f}}});
    table.push_back({"RIGHT Bars Rainbow glow", veilrun::Right,
                     {{Param::SpreadType, float(spreadOf("SPREAD_BARS"))}, {Param::ColorMode, 3}, {Param::Glow, 0.8f}}});
    table.push_back({"SHAPE dot screen", veilrun::Shape, {{Param::DotScreen, 1}, {Param::DotScale, 0.0f}}});
    table.push_back({"RIGHT Ripple Input Only opacity", veilrun::Right,
                     {{Param::SpreadType, float(spreadOf("SPREAD_RIPPLE"))}, {Param::Area, 1}, {Param::WipeOpacity, 0.6f}}});
    table.push_back({"SHAPE Zigzag off centre stretched", veilrun::Shape,
                     {{Param::SpreadType, float(spreadOf("SPREAD_ZIGZAG"))}, {Param::ShapeType, float(shapeOf("SHAPE_HEXAGON"))},
                      {Param::ShapeFit, 1}, {Param::CenterX, 0.15f}, {Param::CenterY, 0.8f}}});
    return table;
}

const std::vector<Row>& table()
{
    static const std::vector<Row> t = rows();
    return t;
}

// A picture of every texel its own colour and coverage, premultiplied, 8 bits a channel; seed
// tells two apart. Beyond the picture the texture holds a colour no picture has.
GLuint makePicture(int width, int height, int hardwareWidth, int hardwareHeight, int seed)
{
    std::vector<Vec4> texels;
    for (int y = 0; y < hardwareHeight; ++y) {
        for (int x = 0; x < hardwareWidth; ++x) {
            if (x >= width || y >= height) {
                texels.push_back({0.0f, 1.0f, 0.0f, 1.0f});
                continue;
            }
            const float a = float((x * 7 + y * 3 + seed * 5) % 11) / 10.0f;
            texels.push_back({a * float((x + seed) % 5) / 4.0f, a * float((y + seed) % 3) / 2.0f, a * 0.5f, a});
        }
    }
    return testgl::createTexture(hardwareWidth, hardwareHeight, texels, GL_RGBA8, GL_LINEAR);
}

// The picture's texels, 8 bits a channel, row by row from the bottom.
std::vector<std::array<int, 4>> pictureBytes(GLuint texture, int width, int height)
{
    std::vector<unsigned char> bytes;
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint hw = 0, hh = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &hw);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &hh);
    bytes.resize(size_t(hw) * size_t(hh) * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    std::vector<std::array<int, 4>> texels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* t = &bytes[(size_t(y) * size_t(hw) + size_t(x)) * 4];
            texels.push_back({t[0], t[1], t[2], t[3]});
        }
    return texels;
}

// Whether the frame is the picture byte for byte: each channel within a thousandth of a step of
// the texel's byte.
::testing::AssertionResult sameBytes(const std::vector<Vec4>& frame, const std::vector<std::array<int, 4>>& picture,
                                     int width)
{
    for (size_t i = 0; i < frame.size(); ++i)
        for (size_t c = 0; c < 4; ++c)
            if (!(std::fabs(frame[i][c] * 255.0f - float(picture[i][c])) < 1e-3f))
                return ::testing::AssertionFailure() << "pixel " << i % size_t(width) << "," << i / size_t(width)
                                                     << " channel " << c << ": " << frame[i][c] * 255.0f
                                                     << " steps against " << picture[i][c];
    return ::testing::AssertionSuccess();
}

bool differs(const Vec4& a, const Vec4& b)
{
    for (size_t c = 0; c < 4; ++c)
        if (std::fabs(a[c] - b[c]) > kDiffers)
            return true;
    return false;
}

double shareDiffering(const std::vector<Vec4>& frame, const Vec4& from)
{
    size_t n = 0;
    for (const Vec4& p : frame)
        n += differs(p, from) ? 1 : 0;
    return double(n) / double(frame.size());
}

}  // namespace

class MixerTest : public RenderTest {
protected:
    void setMix(float mix) { setHost(effect().mixIndex(), mix); }
    void setWipe(int kind) { setHost(effect().wipeIndex(), float(kind)); }
    void setHost(int32_t index, float value)
    {
        SetParameterStruct record{};
        record.ParameterNumber = uint32_t(index);
        record.NewParameterValue.UIntValue = 0;
        std::memcpy(&record.NewParameterValue.UIntValue, &value, sizeof value);
        ASSERT_EQ(call(ffcode::SetParameter, &record).UIntValue, FF_SUCCESS);
    }
    void apply(const Row& row)
    {
        setWipe(row.kind);
        for (const auto& [param, value] : row.values)
            set(param, value);
    }
    // Input 0 opaque black, input 1 opaque white, each one texel.
    void blackToWhite()
    {
        useColorInput({0, 0, 0, 1});
        const GLuint white = testgl::createTexture(1, 1, {{1, 1, 1, 1}});
        owned.push_back(white);
        useInput1(white, 1, 1, 1, 1);
    }
    void TearDown() override
    {
        RenderTest::TearDown();
        for (GLuint texture : owned)
            glDeleteTextures(1, &texture);
    }
    std::vector<GLuint> owned;
};

class MixerTableTest : public MixerTest, public ::testing::WithParamInterface<size_t> {};

// Mix 0 draws input 0 and Mix 1 input 1, texel for texel, each read through its own scale; in
// between the frame is the general shader's, drawn with the frame's own values.
TEST_P(MixerTableTest, EndsShowEachInputWholeAndTheTransitionMatchesTheGeneralShader)
{
    const Row& row = table()[GetParam()];
    constexpr int kWidth = 48, kHeight = 27;
    instantiate(kWidth, kHeight);
    const GLuint input0 = makePicture(kWidth, kHeight, kWidth + 3, kHeight + 5, 0);
    const GLuint layer = makePicture(kWidth, kHeight, 64, 32, 1);
    owned = {input0, layer};
    useInput(input0, kWidth, kHeight, kWidth + 3, kHeight + 5);
    useInput1(layer, kWidth, kHeight, 64, 32);
    apply(row);

    const std::pair<float, GLuint> ends[] = {{0.0f, input0}, {1.0f, layer}};
    for (const auto& [mix, input] : ends) {
        setMix(mix);
        frameAt(1.0);
        ASSERT_TRUE(sameBytes(readPixels(), pictureBytes(input, kWidth, kHeight), kWidth)) << row.name << ", Mix " << mix;
    }

    Reference reference;
    ASSERT_TRUE(reference.build());
    const bool dots = std::any_of(row.values.begin(), row.values.end(), [](const auto& v) { return v.first == Param::DotScreen; });
    for (float mix : {0.2f, 0.5f, 0.8f}) {
        setMix(mix);
        clearTarget(0.25f, 0.5f, 0.75f, 1.0f);
        frameAt(1.0);
        const std::vector<Vec4> ours = readPixels();
        clearTarget(0.25f, 0.5f, 0.75f, 1.0f);
        reference.draw(effect().lastFrameUniforms(), input0, layer);
        const std::vector<Vec4> theirs = readPixels();
        for (size_t i = 0; i < ours.size(); ++i)
            for (size_t c = 0; c < 4; ++c)
                ASSERT_NEAR(ours[i][c], theirs[i][c], dots ? kDotTolerance : kFloatTolerance)
                    << row.name << ", Mix " << mix << ", pixel " << i % kWidth << "," << i / kWidth << " channel " << c;
    }
}

// As Mix rises at one clock time, input 1 starts as a thin region and grows: no pixel that shows
// it shows less of it later, and at Mix 1 every pixel shows it whole. At Mix 0.02 little of the
// frame has changed; at Mix 0.98, in full colour, the band has left it.
TEST_P(MixerTableTest, InputOneGrowsAndStaysUntilItFillsTheFrame)
{
    const Row& row = table()[GetParam()];
    constexpr int kWidth = 64, kHeight = 36;
    instantiate(kWidth, kHeight);
    blackToWhite();
    apply(row);
    set(Param::ColorMode, float(veilrun::kColorMask));
    set(Param::DotScreen, 0.0f);

    std::vector<float> seam(size_t(kWidth * kHeight), 0.0f);
    std::vector<Vec4> cleanLate;
    for (int step = 1; step <= 50; ++step) {
        const float mix = step == 50 ? 0.999f : float(step) / 50.0f;
        setMix(mix);
        frameAt(2.0);
        const std::vector<Vec4> frame = readPixels();
        for (size_t i = 0; i < frame.size(); ++i) {
            ASSERT_GE(frame[i][0], seam[i] - kRounding)
                << row.name << ": pixel " << i % kWidth << "," << i / kWidth << " falls back at Mix " << mix;
            seam[i] = frame[i][0];
        }
        if (step == 1) {
            EXPECT_LE(shareDiffering(frame, {0, 0, 0, 1}), kEarlyShare) << row.name << ", Mix " << mix;
        }
        if (step == 49)
            cleanLate = frame;
    }
    EXPECT_EQ(shareDiffering(readPixels(), {1, 1, 1, 1}), 0.0) << row.name << ": input 0 left at Mix 0.999";

    // Full colour, the band at its strongest: gone at 0.98 but for its tail, and at 0.999 entirely.
    set(Param::ColorMode, 0.0f);
    setMix(0.98f);
    frameAt(2.0);
    const std::vector<Vec4> late = readPixels();
    size_t band = 0;
    for (size_t i = 0; i < late.size(); ++i)
        band += differs(late[i], cleanLate[i]) ? 1 : 0;
    EXPECT_LE(double(band) / double(late.size()), kLateShare) << row.name << ": the band at Mix 0.98";
    setMix(0.999f);
    frameAt(2.0);
    EXPECT_EQ(shareDiffering(readPixels(), {1, 1, 1, 1}), 0.0) << row.name << ": the band at Mix 0.999";
}

INSTANTIATE_TEST_SUITE_P(Rows, MixerTableTest, ::testing::Range(size_t(0), table().size()),
                         [](const ::testing::TestParamInfo<size_t>& param) {
                             std::string name;
                             for (char c : table()[param.param].name)
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// Two inputs of different picture and texture sizes, neither the output's: each is read through
// its own scale. Input 1 is 2 x 2 texels of four colours in the corner of a 4 x 8 texture whose
// rest is green, read nearest: at Mix 1 each quarter of the output is one of the four colours.
TEST_F(MixerTest, InputsOfDifferentSizesAreReadThroughTheirOwnScales)
{
    constexpr int kWidth = 40, kHeight = 24;
    instantiate(kWidth, kHeight);
    const Vec4 green{0, 1, 0, 1};
    std::vector<Vec4> texels(32, green);
    const Vec4 quarters[4] = {{1, 0, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}, {0.4f, 0.4f, 0.4f, 0.4f}};
    for (int i = 0; i < 4; ++i)
        texels[size_t((i / 2) * 4 + i % 2)] = quarters[i];
    const GLuint layer = testgl::createTexture(4, 8, texels, GL_RGBA8, GL_NEAREST);
    const GLuint input0 = makePicture(10, 6, 16, 16, 2);
    owned = {input0, layer};
    useInput(input0, 10, 6, 16, 16);
    useInput1(layer, 2, 2, 4, 8);

    setMix(1.0f);
    frameAt(0.0);
    const std::vector<Vec4> frame = readPixels();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const Vec4 q = quarters[(y * 2 / kHeight) * 2 + x * 2 / kWidth];
            const Vec4& p = frame[size_t(y * kWidth + x)];
            for (size_t c = 0; c < 4; ++c)
                ASSERT_NEAR(p[c], q[c], 0.5f / 255.0f) << "pixel " << x << "," << y;
        }
}

// A host may hand fewer inputs than declared, a null entry, a nameless or empty texture: the frame
// draws input 0 whole (transparent black without it) at any Mix, and succeeds. The fixture checks
// the GL state after every call.
TEST_F(MixerTest, MissingInputsDrawInputZeroOrTransparentBlack)
{
    instantiate(16, 9);
    const GLuint input0 = makePicture(16, 9, 16, 9, 3);
    const GLuint layer = makePicture(16, 9, 16, 9, 4);
    owned = {input0, layer};
    const std::vector<std::array<int, 4>> picture0 = pictureBytes(input0, 16, 9);
    const std::vector<std::array<int, 4>> black(16 * 9, std::array<int, 4>{0, 0, 0, 0});
    struct Case {
        const char* name;
        std::function<void()> inputs;
        const std::vector<std::array<int, 4>>* expected;
    };
    const Case cases[] = {
        {"one input", [&] { useInput(input0, 16, 9, 16, 9); noInput1(); }, &picture0},
        {"a null input 1", [&] { useInput(input0, 16, 9, 16, 9); nullInput1(); }, &picture0},
        {"input 1 named 0", [&] { useInput(input0, 16, 9, 16, 9); useInput1(0, 16, 9, 16, 9); }, &picture0},
        {"input 1 of no size", [&] { useInput(input0, 16, 9, 16, 9); useInput1(layer, 0, 9, 16, 9); }, &picture0},
        {"input 0 of no size", [&] { useInput(input0, 16, 0, 16, 9); useInput1(layer, 16, 9, 16, 9); }, &black},
        {"input 0 named 0", [&] { useInput(0, 16, 9, 16, 9); useInput1(layer, 16, 9, 16, 9); }, &black},
        {"no inputs", [&] { noInput(); }, &black},
    };
    for (const Case& c : cases) {
        for (float mix : {0.0f, 0.5f, 1.0f}) {
            c.inputs();
            setMix(mix);
            clearTarget(0.3f, 0.3f, 0.3f, 0.3f);
            ASSERT_EQ(processAt(0.0), FF_SUCCESS) << c.name;
            EXPECT_TRUE(sameBytes(readPixels(), *c.expected, 16)) << c.name << ", Mix " << mix;
        }
    }
}

// An input entry at an address that can hold no record (a host that puts a handle where the
// record's address belongs) fails the frame before it is read, for input 1 as for input 0.
TEST_F(MixerTest, AnInputEntryThatIsNoAddressFailsTheFrame)
{
    instantiate(8, 8);
    const GLuint texture = makePicture(8, 8, 8, 8, 5);
    owned = {texture};
    FFGLTextureStruct record{8, 8, 8, 8, texture};
    auto* bogus = reinterpret_cast<FFGLTextureStruct*>(uintptr_t(0x10));
    FFGLTextureStruct* lists[2][2] = {{&record, bogus}, {bogus, &record}};
    for (auto& list : lists) {
        const ProcessOpenGLStruct process{2, list, framebuffer()};
        EXPECT_EQ(call(ffcode::ProcessOpenGL, &process).UIntValue, FF_FAIL);
    }
}
