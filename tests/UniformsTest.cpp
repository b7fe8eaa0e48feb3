// The per-frame uniform values: colours, rounding, output size and scale, shape reach, centre, and
// the frame as the effect prepares it from its parameters, passes and viewport.
#include "veilrun/Uniforms.h"
#include "veilrun/Veilrun.h"

#include "ffgl/Clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace {

using veilrun::Param;

// 2.5 and -2.5 are the telling rows: rounding halves to even would give 2 and -2, where 3 and -3
// are wanted. 2.4999 guards against rounding up too early.
TEST(Uniforms, NearestRoundsHalvesAwayFromZero)
{
    const struct {
        float x;
        int32_t n;
    } cases[] = {{0.5f, 1}, {-0.5f, -1}, {2.5f, 3}, {-2.5f, -3}, {2.4999f, 2}, {2.6f, 3}, {0.0f, 0}, {8.0f, 8}};
    for (const auto& c : cases)
        EXPECT_EQ(veilrun::nearest(c.x), c.n) << c.x;
}

TEST(Uniforms, HueSaturationBrightnessToRgb)
{
    // Hue counts in whole turns, so -0.25 is the same as 0.75, halfway between blue and magenta:
    // red 0.5, blue 1. With half saturation at brightness 0.8 the lower components are 0.8 * (1 -
    // 0.5) = 0.4. In the last row saturation and brightness clamp to 1 and alpha to 0, which
    // leaves plain cyan with no alpha.
    const struct {
        const char* what;
        float h, s, v, a;
        float rgba[4];
    } cases[] = {
        {"hue 0 is red", 0.0f, 1.0f, 1.0f, 1.0f, {1.0f, 0.0f, 0.0f, 1.0f}},
        {"hue 1 wraps to red", 1.0f, 1.0f, 1.0f, 1.0f, {1.0f, 0.0f, 0.0f, 1.0f}},
        {"a third is green", 1.0f / 3.0f, 1.0f, 1.0f, 0.5f, {0.0f, 1.0f, 0.0f, 0.5f}},
        {"two thirds is blue", 2.0f / 3.0f, 1.0f, 1.0f, 1.0f, {0.0f, 0.0f, 1.0f, 1.0f}},
        {"negative hue wraps", -0.25f, 1.0f, 1.0f, 1.0f, {0.5f, 0.0f, 1.0f, 1.0f}},
        {"saturation 0 is grey", 0.6f, 0.0f, 0.4f, 1.0f, {0.4f, 0.4f, 0.4f, 1.0f}},
        {"half saturation", 0.0f, 0.5f, 0.8f, 1.0f, {0.8f, 0.4f, 0.4f, 1.0f}},
        {"out of range clamped", 0.5f, 1.5f, 2.0f, -1.0f, {0.0f, 1.0f, 1.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        const std::array<float, 4> rgba = veilrun::hsvToRgb(c.h, c.s, c.v, c.a);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(rgba[size_t(i)], c.rgba[i], 1e-5f) << c.what << ", component " << i;
    }
}

TEST(Uniforms, MaxUVIsPictureShareOfTexture)
{
    // Both shares are fractions over a power of two, which a float holds exactly, so they are
    // compared without a tolerance. A texture size of 0 must give 1 instead of a division by zero.
    EXPECT_EQ(veilrun::maxUVComponent(1920, 2048), 0.9375f);
    EXPECT_EQ(veilrun::maxUVComponent(1080, 2048), 0.52734375f);
    EXPECT_EQ(veilrun::maxUVComponent(1920, 0), 1.0f);
    EXPECT_EQ(veilrun::maxUVComponent(640, 640), 1.0f);
}

// --- the frame as the effect prepares it ------------------------------------------------------------

int64_t g_clockNs = 0;
// The clock is handed over as a plain function address, which can carry no state of its own, so
// the time lives in the variable above and the tests move it by hand.
int64_t testClock() { return g_clockNs; }

// Gives each test a new effect at 1920x1080 on a clock that moves only when frame() is called, so
// the times in a frame can be predicted exactly.
class FrameUniforms : public testing::Test {
protected:
    // The clock is reset and installed before the effect is built, so no real time can enter its
    // state. The viewport comes last because it needs the effect.
    void SetUp() override
    {
        g_clockNs = 0;
        ffgl::setClockSource(&testClock);
        fx = std::make_unique<veilrun::Veilrun>(1);
        viewport(1920, 1080);
    }
    // The clock source outlives the fixture, so it is taken back here; otherwise testClock would
    // stay installed for whatever test runs next.
    void TearDown() override { ffgl::setClockSource(nullptr); }

    // The offset picks one component of a parameter that takes several host indices: for a colour
    // 0 is hue, 1 saturation, 2 brightness and 3 alpha. A failed ASSERT leaves only this helper,
    // so the test itself runs on with the failure recorded.
    void set(Param p, float v, int offset = 0)
    {
        ASSERT_EQ(fx->setFloatParameter(uint32_t(fx->hostIndex(p) + offset), v), FF_SUCCESS);
    }
    void viewport(uint32_t w, uint32_t h)
    {
        const FFGLViewportStruct vp{0, 0, w, h};
        ASSERT_EQ(fx->resize(&vp), FF_SUCCESS);
    }
    // Each call moves time on by 16 ms before preparing the frame, so the first frame of a test is
    // at 0.016 s, not at 0. Two calls in one test are therefore two different moments.
    veilrun::Uniforms frame(float maxU = 1.0f, float maxV = 1.0f)
    {
        g_clockNs += 16'000'000;
        return fx->prepareFrame(maxU, maxV);
    }

    std::unique_ptr<veilrun::Veilrun> fx;
};

TEST_F(FrameUniforms, DefaultsAtFullHd)
{
    const veilrun::Uniforms u = frame(0.9375f, 0.52734375f);
    EXPECT_EQ(u.maxUV[0], 0.9375f);
    EXPECT_EQ(u.maxUV[1], 0.52734375f);
    EXPECT_EQ(u.res[0], 1920.0f);
    EXPECT_EQ(u.res[1], 1080.0f);
    EXPECT_EQ(u.any, 0);
    // Nothing has been triggered yet, and a slot without a pass carries a negative start.
    for (float s : u.start)
        EXPECT_LT(s, 0.0f);
    for (float d : u.dur)
        EXPECT_NEAR(d, 1.0998f, 1e-4f);
    // Defaults: Individual colours, Circle, centred, nothing mirrored, spread Linear.
    EXPECT_EQ(u.colorMode, 1);
    EXPECT_EQ(u.mirror, 0);
    EXPECT_EQ(u.spread, 0);
    EXPECT_EQ(u.shape, 2);
    EXPECT_EQ(u.fit, 0);
    EXPECT_EQ(u.echoes, 0);
    EXPECT_EQ(u.dot, 0);
    EXPECT_EQ(u.area, 0);
    EXPECT_FLOAT_EQ(u.amt, 0.3f);
    EXPECT_FLOAT_EQ(u.scale, 0.4f);
    EXPECT_FLOAT_EQ(u.echoGap, 0.1f);
    EXPECT_FLOAT_EQ(u.trail, 0.6f);
    EXPECT_FLOAT_EQ(u.soft, 0.05f);
    EXPECT_FLOAT_EQ(u.glow, 0.0f);
    EXPECT_FLOAT_EQ(u.dotScale, 0.5f);
    EXPECT_FLOAT_EQ(u.spin, 0.0f);
    EXPECT_FLOAT_EQ(u.opacity, 1.0f);
    EXPECT_FLOAT_EQ(u.center[0], 0.5f);
    EXPECT_FLOAT_EQ(u.center[1], 0.5f);
    // The Circle covers the frame at the corner distance; its band (0.6 diagonals) has passed the
    // corners by phase 0.97. Lines travel 1 + trail + softness (Linear lags nothing).
    EXPECT_NEAR(u.shapeRmax, std::sqrt(960.0 * 960.0 + 540.0 * 540.0), 0.2);
    // In numbers: the corner lies 1101.5 pixels from the centre and the band is 0.6 * 2202.9 =
    // 1321.7 long, so the size at the end of life is 2423.2 / 0.97, about 2498.
    EXPECT_NEAR(u.shapeEnd, (std::sqrt(960.0 * 960.0 + 540.0 * 540.0) + 0.6 * std::sqrt(1920.0 * 1920.0 + 1080.0 * 1080.0)) / 0.97,
                0.5);
    EXPECT_FLOAT_EQ(u.travel, 1.65f);
    EXPECT_EQ(u.px, 1.0f);
    // The expected step is a nominal 1/60 s and not the 16 ms the clock moved: 0.95 / 60 is
    // 0.01583, while 0.95 * 0.016 would be 0.0152.
    EXPECT_FLOAT_EQ(u.st, float(0.95 / 60.0));  // first frame: 1/60 s at motion 0.3

    // Main red; the kinds' colours in kind order, as declared.
    const float mainRgba[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const float kindRgb[veilrun::kKinds][3] = {
        {1.0f, 0.0f, 0.55f}, {0.35f, 0.75f, 1.0f}, {0.0f, 0.1f, 1.0f}, {0.1f, 1.0f, 0.1f}, {1.0f, 1.0f, 0.0f}};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(u.main[i], mainRgba[i]);
    // The parameters hold hue, saturation and brightness, so these components are computed and
    // need a tolerance; alpha is compared exactly.
    for (int k = 0; k < veilrun::kKinds; ++k) {
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(u.col[k][i], kindRgb[k][i], 1e-4f) << "kind " << k << ", component " << i;
        EXPECT_EQ(u.col[k][3], 1.0f);
    }
}

TEST_F(FrameUniforms, ColoursFollowTheirParameters)
{
    set(Param::MainColor, 1.0f);        // hue 1: red again
    set(Param::MainColor, 0.3f, 1);     // saturation
    set(Param::MainColor, 0.5f, 2);     // brightness
    set(Param::MainColor, 0.25f, 3);    // alpha
    set(Param::RightColor, 0.6f);       // any hue
    set(Param::RightColor, 0.0f, 1);    // saturation 0: grey
    set(Param::RightColor, 0.7f, 2);
    const veilrun::Uniforms u = frame();
    // Main is red at saturation 0.3 and brightness 0.5: red keeps the full 0.5, the other two get
    // 0.5 * (1 - 0.3) = 0.35.
    EXPECT_FLOAT_EQ(u.main[0], 0.5f);
    EXPECT_FLOAT_EQ(u.main[1], 0.35f);
    EXPECT_FLOAT_EQ(u.main[2], 0.35f);
    EXPECT_FLOAT_EQ(u.main[3], 0.25f);
    // With saturation 0 the hue drops out and all three components equal the brightness.
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(u.col[veilrun::Right][i], 0.7f);
    EXPECT_NEAR(u.col[veilrun::Left][1], 1.0f, 1e-6f);  // LEFT untouched: green
}

TEST_F(FrameUniforms, OptionsAndIntegersRoundHalvesAwayFromZero)
{
    set(Param::SpreadType, 2.5f);
    set(Param::RippleEchoes, 3.49f);
    set(Param::ColorMode, 1.5f);
    set(Param::MirrorMode, 2.4f);
    set(Param::ShapeType, 8.5f);
    set(Param::ShapeFit, 0.5f);
    set(Param::Area, 0.49f);
    const veilrun::Uniforms u = frame();
    // 2.5, 8.5 and 0.5 tell the rounding rules apart: halves to even would give 2, 8 and 0. The
    // values 3.49, 2.4 and 0.49 must still go down.
    EXPECT_EQ(u.spread, 3);
    EXPECT_EQ(u.echoes, 3);
    EXPECT_EQ(u.colorMode, 2);
    EXPECT_EQ(u.mirror, 2);
    EXPECT_EQ(u.shape, 9);
    EXPECT_EQ(u.fit, 1);
    EXPECT_EQ(u.area, 0);
}

TEST_F(FrameUniforms, DotScreenOnlyAboveHalf)
{
    set(Param::DotScreen, 0.5f);
    // The switch is a strict comparison, not a rounding: 0.5 stays off here, although the same
    // value selects option 1 for ShapeFit.
    EXPECT_EQ(frame().dot, 0);
    set(Param::DotScreen, 0.51f);
    EXPECT_EQ(frame().dot, 1);
}

TEST_F(FrameUniforms, CenterYCountsFromTheTop)
{
    set(Param::CenterX, 0.2f);
    set(Param::CenterY, 0.2f);
    const veilrun::Uniforms u = frame();
    // Only the vertical coordinate is flipped, 1 - 0.2 = 0.8, since the parameter counts from the
    // top and the uniform from the bottom.
    EXPECT_FLOAT_EQ(u.center[0], 0.2f);
    EXPECT_FLOAT_EQ(u.center[1], 0.8f);
    // The farthest corner is 0.8 of the frame away on both axes.
    EXPECT_NEAR(u.shapeRmax, 0.8 * std::sqrt(1920.0 * 1920.0 + 1080.0 * 1080.0), 0.4);
}

// Travel starts from 1 + trail + softness = 1.65, and the type's lag is added to it: Bars adds the
// whole amount, 0.3, and Wave 0.35 * 0.3 = 0.105. Mosaic adds 0.15 and 0.3 to reach 2.1 and
// ignores its 2 echoes. With echoes the last one decides, so its own length of 0.36 replaces the
// trail: 1.05 + 1.4 + 0.36 = 2.81.
TEST_F(FrameUniforms, StraightTravelCountsTheSpreadTypesLagAndTheEchoes)
{
    // Defaults: trail 0.6, softness 0.05, amount 0.3, echo gap 0.1.
    const struct {
        const char* what;
        float spread, echoes;
        float travel;
    } cases[] = {
        {"Linear", 0, 0, 1.65f},
        {"Bars: up to A behind", 6, 0, 1.95f},
        {"Wave: 0.35 A", 12, 0, 1.65f + 0.105f},
        {"Blinds: none", 5, 0, 1.65f},
        {"Clock: none", 11, 0, 1.65f},
        {"Mosaic: half its jitter and 0.3 of life, no echoes", 7, 2, 1.65f + 0.15f + 0.3f},
        {"Linear, 2 echoes: the last 1.4 back and 0.36 long", 0, 2, 1.05f + 1.4f + 0.36f},
    };
    // One effect serves all the cases, so each sets both parameters; otherwise the echoes of one
    // row would carry over into the next.
    for (const auto& c : cases) {
        set(Param::SpreadType, c.spread);
        set(Param::RippleEchoes, c.echoes);
        EXPECT_NEAR(frame().travel, c.travel, 1e-6f) << c.what;
    }
}

TEST_F(FrameUniforms, ShapeSizesFollowTheShapeAndTheTrail)
{
    set(Param::ShapeType, 0.0f);  // Rectangle: the frame's aspect, covering at half the height
    const veilrun::Uniforms rectangle = frame();
    EXPECT_NEAR(rectangle.shapeRmax, 540.0f, 0.1f);
    set(Param::ShapeType, 20.0f);  // Astroid: thin arms, a larger size
    const veilrun::Uniforms astroid = frame();
    EXPECT_GT(astroid.shapeRmax, 2.0f * rectangle.shapeRmax);
    // Same parameters, later frame: the size must not depend on time, so the values are equal to
    // the bit.
    EXPECT_EQ(frame().shapeEnd, astroid.shapeEnd);
    set(Param::Trail, 1.0f);
    // A trail of 1 instead of 0.6 makes the band longer, so the shape has to grow further before
    // its tail has left the frame.
    EXPECT_GT(frame().shapeEnd, astroid.shapeEnd);
}

TEST_F(FrameUniforms, OutputSizeAndReferencePixel)
{
    // The reference pixel follows the smaller of the width and the height taken at 16:9, over
    // 1920, and never falls below 1. At 3840x1000 the height counts as about 1778 wide, which
    // gives 0.93 and so 1; at 2560x2560 the width decides, 1.33. An empty viewport is accepted and
    // treated as 1x1.
    const struct {
        uint32_t w, h;
        float resW, resH, px;
    } cases[] = {
        {1920, 1080, 1920.0f, 1080.0f, 1.0f}, {1280, 720, 1280.0f, 720.0f, 1.0f},  {3840, 2160, 3840.0f, 2160.0f, 2.0f},
        {1080, 1920, 1080.0f, 1920.0f, 1.0f}, {0, 0, 1.0f, 1.0f, 1.0f},            {3840, 1000, 3840.0f, 1000.0f, 1.0f},
        {2560, 2560, 2560.0f, 2560.0f, 2560.0f / 1920.0f},
    };
    for (const auto& c : cases) {
        viewport(c.w, c.h);
        const veilrun::Uniforms u = frame();
        EXPECT_EQ(u.res[0], c.resW) << c.w << "x" << c.h;
        EXPECT_EQ(u.res[1], c.resH) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(u.px, c.px) << c.w << "x" << c.h;
        // This matters most for the empty viewport, where an unguarded size could turn into a
        // division by zero.
        EXPECT_TRUE(std::isfinite(u.shapeRmax)) << c.w << "x" << c.h;
    }
}

TEST_F(FrameUniforms, RunningPassReachesShader)
{
    set(Param::ShapeSpeed, 1.0f);
    set(Param::ShapeButton, 1.0f);
    const veilrun::Uniforms u = frame();
    EXPECT_EQ(u.any, 1);
    EXPECT_FLOAT_EQ(u.now, 0.016f);
    // Slot 16 is the first of the shape's four. The pass starts at the time of the frame that
    // picks up the button, so its phase is 0 there and it already counts as running.
    EXPECT_EQ(u.start[16], u.now);
    EXPECT_FLOAT_EQ(u.dur[veilrun::Shape], 0.36f);
    EXPECT_NEAR(u.dur[veilrun::Up], 1.0998f, 1e-4f);
}

}  // namespace

// The passes the shader's loops visit: started slots whose phase lies in 0..1, in slot order (so
// the straight kinds come first), each with its phase, worked out as the shader once did, and kind.
TEST(Uniforms, DrawnPassesListedInSlotOrderWithTheirKinds)
{
    // Four slots belong to each kind, so slot / 4 is the kind: 0 to 15 are straight, 16 to 19 the
    // shape. The straight count is thus the number of listed slots below 16.
    const struct {
        const char* what;
        std::vector<std::pair<int, float>> started;  // slot, phase at uNow
        std::vector<int> slots;                       // the slots listed, in order
        int32_t straight;
    } cases[] = {
        {"none", {}, {}, 0},
        {"one UP", {{1, 0.5f}}, {1}, 1},
        {"the shape alone", {{17, 0.2f}}, {17}, 0},
        {"UP twice, RIGHT, the shape", {{0, 0.9f}, {3, 0.1f}, {9, 0.4f}, {16, 0.3f}}, {0, 3, 9, 16}, 3},
        {"ended and not yet started passes left out", {{4, 1.2f}, {5, -0.2f}, {12, 0.6f}}, {12}, 1},
        {"phase 0 and 1 listed, a hair outside left out", {{2, 1.0005f}, {6, 1.0f}, {7, -0.0005f}, {10, 0.0f}}, {6, 10}, 2},
        {"every slot: the last LEFT's kind in the top bits",
         {{0, 0.5f}, {1, 0.5f}, {2, 0.5f}, {3, 0.5f}, {4, 0.5f}, {5, 0.5f}, {6, 0.5f}, {7, 0.5f}, {8, 0.5f},
          {9, 0.5f}, {10, 0.5f}, {11, 0.5f}, {12, 0.5f}, {13, 0.5f}, {14, 0.5f}, {15, 0.5f}, {16, 0.5f},
          {17, 0.5f}, {18, 0.5f}, {19, 0.5f}},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19},
         16},
    };
    for (const auto& c : cases) {
        veilrun::Uniforms u{};
        u.now = 100.0f;
        // Every kind gets its own duration, 2 to 3 seconds, so a phase worked out with another
        // kind's duration would show.
        for (int kind = 0; kind < veilrun::kKinds; ++kind)
            u.dur[kind] = 2.0f + 0.25f * float(kind);
        for (float& s : u.start)
            s = -1.0f;
        for (const auto& [slot, phase] : c.started)
            u.start[slot] = u.now - phase * u.dur[slot / 4];
        // The start is worked back from the wanted phase: slot 9 is kind 2 with 2.5 s, so phase
        // 0.4 starts at 99. A negative phase puts the start after now. Floats near 100 are under
        // 0.00001 apart, so the 0.0005 margins around 0 and 1 survive.
        veilrun::listDrawnSlots(u);
        // Ends the test at once on a wrong count, because the loops below index the entries by it.
        ASSERT_EQ(u.drawnCount, int32_t(c.slots.size())) << c.what;
        EXPECT_EQ(u.straightDrawn, c.straight) << c.what;
        // The straight entries' kinds again, two bits each from the lowest, for the band loops.
        uint32_t kinds = 0;
        for (int i = 0; i < c.straight; ++i)
            kinds |= uint32_t(c.slots[size_t(i)] / 4) << (2 * i);
        // Slots 0, 3 and 9 have kinds 0, 0 and 2, which pack to 2 << 4 = 32. Sixteen straight
        // entries fill all 32 bits, 0xFFAA5500, with the sign bit set, hence the comparison as
        // unsigned.
        EXPECT_EQ(uint32_t(u.straightKinds), kinds) << c.what;
        for (size_t i = 0; i < c.slots.size(); ++i) {
            const int slot = c.slots[i];
            // The phase is recomputed from the stored start instead of taken from the table, since
            // the start was rounded; the same float expression then allows an exact match.
            EXPECT_EQ(u.pass[i][0], (u.now - u.start[slot]) / u.dur[slot / 4]) << c.what << ", entry " << i;
            EXPECT_EQ(u.pass[i][1], float(slot / 4)) << c.what << ", entry " << i;
            EXPECT_EQ(u.pass[i][2] + u.pass[i][3], 0.0f) << c.what << ", entry " << i;
        }
        // Entries past the count must stay zero.
        for (int i = u.drawnCount; i < veilrun::kSlots; ++i)
            EXPECT_EQ(u.pass[i][0] + u.pass[i][1] + u.pass[i][2] + u.pass[i][3], 0.0f) << c.what << ", entry " << i;
    }
}
