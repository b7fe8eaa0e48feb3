// The effect deliverable drawn through plugMain on the headless context, with the test clock: the
// host path, and the pixels of every wipe feature against the figures the design gives.
#include "render/RenderFixture.h"

#include "veilrun/Veilrun.h"
#include "veilrun/OptionTable.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

using rendertest::RenderTest;
using rendertest::Vec4;
using veilrun::Param;

namespace {

constexpr double kTau = 6.283185307179586;

double fract(double x) { return x - std::floor(x); }

// Intensity above this counts as covered.
constexpr float kCovered = 1e-6f;

// A straight Mosaic pass's head travels past the farthest cell centre (of n cells along its way,
// 1 - 0.5 / n with no jitter) by the trail and a cell's life (0.3), and a thousandth more.
constexpr double mosaicTravel(int cells, double trail) { return 1.0 - 0.5 / cells + trail + 0.3 + 1e-3; }

// 4 x 4 Mosaic cells of 16 pixels on a 64 x 64 frame (Circle shapes, no offsets). A cell's shape
// covers its centre with intensity exactly 1 over most of its life. With trail 0.2 and no
// softness the head travels ph x kTravel; at kCellPhase the UP cells of row 0 (and the DOWN cells
// of row 3) are full grown.
constexpr double kTravel = mosaicTravel(4, 0.2);
constexpr double kCellPhase = (0.125 + 0.15) / kTravel;

// Pixel centres of a 64 x 64 frame in row 0 and row 3 of that grid.
constexpr int kRow0 = 8;
constexpr int kRow3 = 56;

void expectNear(const Vec4& actual, const Vec4& expected, float tolerance, const std::string& what)
{
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(actual[c], expected[c], tolerance) << what << ", channel " << c;
}

}  // namespace

class EffectRender : public RenderTest {
protected:
    void mosaicOfCells()
    {
        set(Param::SpreadType, 7.0f);
        set(Param::SpreadScale, 0.0f);
        set(Param::SpreadAmount, 0.0f);
        set(Param::Trail, 0.2f);
        set(Param::Softness, 0.0f);
    }

    // Intensities of a box, in Mask mode over white.
    std::vector<float> intensities(int x, int y, int width, int height) const
    {
        std::vector<float> out;
        for (const Vec4& p : readBox(x, y, width, height))
            out.push_back(p[3]);
        return out;
    }
};

// --- host path -----------------------------------------------------------------------------------

TEST_F(EffectRender, IdleFramesShowTheInputExactlyAndMaskShowsNothing)
{
    const int w = 8;
    const int h = 6;
    std::vector<Vec4> texels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            texels.push_back({x / 7.0f, y / 5.0f, 0.3f + 0.1f * float(x % 3), (x + y) % 4 == 0 ? 0.0f : 0.25f * float(1 + y % 4)});
    const GLuint input = testgl::createTexture(w, h, texels);

    struct Case {
        float colorMode;
        bool transparent;
    } cases[] = {{0, false}, {1, false}, {2, true}, {3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colorMode);
        instantiate(w, h);
        useInput(input, w, h, w, h);
        set(Param::ColorMode, c.colorMode);
        frameAt(0.0);
        const std::vector<Vec4> idle = readPixels();
        // A pass that has run out: once its slot is freed the frame is idle again.
        press(Param::UpButton);
        frameAt(0.5);
        frameAt(0.5 + double(duration(veilrun::Up)) + 0.06);
        const std::vector<Vec4> after = readPixels();
        for (size_t i = 0; i < texels.size(); ++i) {
            const Vec4 expected = c.transparent ? Vec4{0, 0, 0, 0} : texels[i];
            EXPECT_EQ(idle[i], expected) << "pixel " << i;
            EXPECT_EQ(after[i], expected) << "pixel " << i << " after the pass";
        }
        deinstantiate();
    }
    glDeleteTextures(1, &input);
}

TEST_F(EffectRender, ProcessWithoutRecordOrTextureFailsAndKeepsThePress)
{
    instantiate(4, 4);
    maskOverWhite();
    const uint32_t up = uint32_t(effect().hostIndex(Param::UpButton));
    press(Param::UpButton);
    EXPECT_EQ(call(ffcode::ProcessOpenGL, nullptr).UIntValue, FF_FAIL);
    EXPECT_EQ(effect().pressCount(up), 1);

    // An instance never initialised for GL has neither program nor fallback texture: it draws
    // nothing, with or without an input, and leaves the press for the next drawn frame.
    veilrun::Veilrun bare(1);  // one input, as the effect
    bare.setFloatParameter(up, 1.0f);
    ProcessOpenGLStruct none{};
    EXPECT_EQ(bare.processOpenGL(&none), FF_FAIL);
    FFGLTextureStruct white{1, 1, 1, 1, 0};
    FFGLTextureStruct* list[1] = {&white};
    const GLuint texture = testgl::createTexture(1, 1, {{1, 1, 1, 1}});
    white.Handle = texture;
    const ProcessOpenGLStruct withInput{1, list, 0};
    EXPECT_EQ(bare.processOpenGL(&withInput), FF_FAIL);
    EXPECT_EQ(bare.pressCount(up), 1);
    glDeleteTextures(1, &texture);
    EXPECT_TRUE(testgl::noGlError());
    EXPECT_TRUE(testgl::defaultBindings());

    // The next drawn frame takes the press: a pass runs.
    frameAt(0.0);
    EXPECT_EQ(effect().pressCount(up), 0);
    frameAt(timeOfPhase(veilrun::Up, 0.3));
    EXPECT_GT(intensity(0, 0), 0.0f);
}

TEST_F(EffectRender, MissingOrUnnamedInputDrawsOverTransparentBlack)
{
    instantiate(4, 4);
    FFGLTextureStruct unnamed{4, 4, 4, 4, 0};
    FFGLTextureStruct* unnamedList[1] = {&unnamed};
    FFGLTextureStruct* nullEntry[1] = {nullptr};
    struct Case {
        const char* name;
        ProcessOpenGLStruct process;
    } cases[] = {
        {"no input", {0, nullptr, 0}},
        {"count 1 without an array", {1, nullptr, 0}},
        {"count 1 with a null entry", {1, nullEntry, 0}},
        {"input texture named 0", {1, unnamedList, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearTarget(0.5f, 0.5f, 0.5f, 0.5f);
        EXPECT_EQ(call(ffcode::ProcessOpenGL, &c.process).UIntValue, FF_SUCCESS);
        for (const Vec4& p : readPixels())
            EXPECT_EQ(p, (Vec4{0, 0, 0, 0}));
    }
}

TEST_F(EffectRender, ResizeChangesTheNextFramesResolution)
{
    // RIGHT Mosaic cells: the grid has floor(4 x H / W) rows of the output's own pixels.
    instantiate(64, 64);
    maskOverWhite();
    mosaicOfCells();
    const double t = passAt(veilrun::Right, (0.375 + 0.075) / kTravel);  // column 1 half grown
    auto rowsInColumn = [this] {
        std::vector<float> column = intensities(24, 0, 1, height());
        return rendertest::runsAbove(column, 0.5f);
    };
    EXPECT_EQ(rowsInColumn(), 4);

    const FFGLViewportStruct smaller{0, 0, 64, 16};
    setTargetSize(64, 16);
    EXPECT_EQ(call(ffcode::Resize, &smaller).UIntValue, FF_SUCCESS);
    frameAt(t);
    EXPECT_EQ(rowsInColumn(), 1);
}

// --- straight wipes ------------------------------------------------------------------------------

TEST_F(EffectRender, LinearUpBandHasItsSoftEdgeTrailAndEchoes)
{
    const int h = 1000;
    instantiate(2, h);
    maskOverWhite();
    set(Param::SpreadAmount, 0.0f);
    set(Param::Trail, 0.2f);
    set(Param::Softness, 0.05f);
    set(Param::RippleEchoes, 3.0f);
    set(Param::EchoGap, 0.1f);
    const double travel = 1.0 + 0.05 + 0.0 + 3 * (0.2 + 0.1) + 0.6 * 0.2;  // 2.07 over the pass
    press(Param::UpButton);
    frameAt(0.0);

    // Two moments of one pass: the head at 0.9 (soft edge, band, first echoes), then at 1.05
    // (all three echoes inside the frame).
    for (double head : {0.9, 1.05}) {
        SCOPED_TRACE(head);
        const double t = timeOfPhase(veilrun::Up, head / travel);
        frameAt(t);
        const double headPos = double(float(t)) / double(duration(veilrun::Up)) * travel;
        const std::vector<float> column = intensities(0, 0, 1, h);
        auto at = [&](double x) { return column[size_t(std::floor(x * h))]; };
        for (int j = 0; j < h; ++j) {
            const double x = (j + 0.5) / h;
            ASSERT_NEAR(column[size_t(j)], rendertest::bandWithEchoes(headPos - x, 0.2, 0.05, 3, 0.1), 1e-3) << "row " << j;
        }
        if (head == 0.9) {
            EXPECT_EQ(at(0.951), 0.0f) << "ahead of the soft edge";
            EXPECT_NEAR(at(0.9 - 0.0005), 1.0f, 1e-3) << "at the head";
            EXPECT_EQ(at(0.69), 0.0f) << "between the band's end and the first echo's soft edge";
        } else {
            // Echo e starts 0.3 e behind the head, is 0.12 long and peaks at 0.62^e.
            const double peaks[3] = {0.62, 0.3844, 0.2383};
            for (int e = 1; e <= 3; ++e) {
                const double start = headPos - 0.3 * e;
                float peak = 0.0f;
                for (int j = int((start - 0.12) * h); j < int(start * h); ++j)
                    peak = std::max(peak, column[size_t(j)]);
                EXPECT_NEAR(peak, peaks[e - 1], 2e-3) << "echo " << e;
                EXPECT_NEAR(at(start - 0.002), peaks[e - 1], 5e-3) << "echo " << e << " just behind its start";
                EXPECT_EQ(at(start - 0.121), 0.0f) << "echo " << e << " is 0.12 long";
            }
        }
    }
}

// A trail of 0 leaves only the head's edge: with softness 0 a hard step exactly one row deep at the
// head (a zero-width edge must not reach smoothstep), with softness the soft edge ahead of it.
TEST_F(EffectRender, TrailZeroLeavesOnlyTheHeadsEdge)
{
    struct Case {
        float soft;
        std::vector<float> column;  // rows from the bottom, pixel centres 0.1, 0.3, ..., 0.9
    } cases[] = {
        {0.0f, {0, 0, 1, 0, 0}},
        {0.4f, {0, 0, 1, 0.5f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.soft);
        instantiate(1, 5);
        maskOverWhite();
        set(Param::Trail, 0.0f);
        set(Param::Softness, c.soft);
        set(Param::SpreadAmount, 0.0f);
        // The head at 0.5, the centre of the middle row: phase 0.5 / (1 + trail + softness), the
        // trail counted as 1e-3.
        passAt(veilrun::Up, 0.5 / (1.0 + 1e-3 + c.soft));
        const std::vector<float> column = intensities(0, 0, 1, 5);
        for (size_t j = 0; j < 5; ++j)
            EXPECT_NEAR(column[j], c.column[j], 1e-3f) << "row " << j;
        deinstantiate();
    }
}

// The angle at the very centre point is 0, not atan(0, 0): the centre pixel of an odd-sized frame
// stays a number for every spread type that reads an angle there.
TEST_F(EffectRender, AnglesAtTheCentrePointStayDefined)
{
    struct Case {
        int kind;
        float spread;
    } cases[] = {{veilrun::Up, 11},   {veilrun::Shape, 11}, {veilrun::Shape, 1},  {veilrun::Shape, 2},
                 {veilrun::Shape, 3}, {veilrun::Shape, 6},  {veilrun::Shape, 9},  {veilrun::Shape, 10},
                 {veilrun::Shape, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " spread " + std::to_string(int(c.spread)));
        instantiate(5, 5);
        maskOverWhite();
        set(Param::SpreadType, c.spread);
        set(Param::Trail, 1.0f);
        passAt(c.kind, 0.3);
        for (int y = 1; y <= 3; ++y)
            for (int x = 1; x <= 3; ++x)
                for (float v : pixel(x, y))
                    EXPECT_TRUE(std::isfinite(v) && v >= 0.0f && v <= 1.0f) << x << ", " << y << ": " << v;
        deinstantiate();
    }
}

// Each spread type bends the head by its defining displacement: measured as where the head stands
// in every column of an UP pass (hard edge, trail 1, amount 0.2).
TEST_F(EffectRender, StraightSpreadTypesDisplaceTheHead)
{
    const int w = 64;
    const int h = 256;
    const double A = 0.2;
    struct Case {
        const char* name;
        float spread;
        float scale;
        float amount;
        // The displaced progress x' of a point (x, y) at spread time st, for the closed forms;
        // or a check of the measured displacements per column.
        std::function<double(double x, double y, double st)> displaced;
        std::function<void(const std::vector<double>& shift)> check;
    };
    const double f = 1.0 + 23.0 * 0.5;  // mix(1, 24, 0.5)
    const Case cases[] = {
        {"Linear", 0, 0.5f, float(A), [](double x, double, double) { return x; }, nullptr},
        {"Ripple", 2, 0.5f, float(A),
         [&](double x, double y, double st) {
             return x + std::sin(y * f * kTau * 0.5 + st * 1.99805) * 0.5 * A;
         },
         nullptr},
        {"Zigzag", 3, 0.5f, float(A),
         [&](double x, double y, double st) {
             return x + (std::abs(fract(y * f * 0.5 + st * 0.2) - 0.5) * 2.0 - 0.5) * A;
         },
         nullptr},
        {"Glitch at amount 0", 8, 0.5f, 0.0f, [](double x, double, double) { return x; }, nullptr},
        {"Burst", 9, 0.5f, float(A),
         [&](double x, double y, double) { return x + std::abs(fract(y * f * 0.25) - 0.5) * 2.0 * A; }, nullptr},
        {"Spiral", 10, 0.5f, float(A),
         [&](double x, double y, double st) { return x + fract(y * f * 0.25 + st * 0.1) * A; }, nullptr},
        {"Wave", 12, 0.5f, float(A),
         [&](double x, double y, double st) {
             return x + std::sin(y * f * kTau * 0.25 + st * 3.99611 + x * 9.0) * 0.35 * A;
         },
         nullptr},
        {"Noise", 1, 0.5f, float(A), nullptr,
         [&](const std::vector<double>& shift) {
             // A random curve within -A..+A (fbm stays below 0.9375), not a straight line.
             const auto [lo, hi] = std::minmax_element(shift.begin(), shift.end());
             EXPECT_GE(*lo, -A - 1.0 / h);
             EXPECT_LE(*hi, 0.875 * A + 1.0 / h);
             EXPECT_GT(*hi - *lo, 0.2 * A);
         }},
        {"Pixel Dissolve", 4, 0.0f, float(A), nullptr,
         [&](const std::vector<double>& shift) {
             // 6-pixel cells from the left edge: the columns of a cell move together.
             int distinct = 0;
             for (int c = 0; c < w; ++c) {
                 EXPECT_LE(std::abs(shift[size_t(c)]), A + 1.0 / h);
                 if (c % 6 != 0) {
                     EXPECT_EQ(shift[size_t(c)], shift[size_t(c - 1)]) << "column " << c;
                 } else if (c > 0 && shift[size_t(c)] != shift[size_t(c - 1)]) {
                     ++distinct;
                 }
             }
             EXPECT_GE(distinct, 3);
         }},
        {"Bars", 6, 0.0f, float(A), nullptr,
         [&](const std::vector<double>& shift) {
             // 3 strips across, each lagging by its own amount in 0..A.
             for (int c = 0; c < w; ++c) {
                 EXPECT_GE(shift[size_t(c)], -1.0 / h);
                 EXPECT_LE(shift[size_t(c)], A + 1.0 / h);
                 if (c > 0 && int((c + 0.5) * 3 / w) == int((c - 0.5) * 3 / w)) {
                     EXPECT_EQ(shift[size_t(c)], shift[size_t(c - 1)]) << "column " << c;
                 }
             }
         }},
        {"Glitch", 8, 0.0f, float(A), nullptr,
         [&](const std::vector<double>& shift) {
             // 4 strips across, each displaced by at most A or not at all.
             for (int c = 0; c < w; ++c) {
                 EXPECT_LE(std::abs(shift[size_t(c)]), A + 1.0 / h);
                 if (c > 0 && int((c + 0.5) * 4 / w) == int((c - 0.5) * 4 / w)) {
                     EXPECT_EQ(shift[size_t(c)], shift[size_t(c - 1)]) << "column " << c;
                 }
             }
         }},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        instantiate(w, h);
        maskOverWhite();
        set(Param::Trail, 1.0f);
        set(Param::Softness, 0.0f);
        set(Param::SpreadType, c.spread);
        set(Param::SpreadScale, c.scale);
        set(Param::SpreadAmount, c.amount);
        // Across the frame, the trail and the type's largest lag; Noise and Glitch travel by the
        // pass's own lag (the frame's uniforms tell), the head about as far.
        const double bound = 1.0 + 1.0 + 0.0 + double(veilrun::spreadTypeRow(int(c.spread)).straightLag) * c.amount;
        const double t = passAt(veilrun::Up, 0.6 / bound);
        const double travel = double(effect().lastFrameUniforms().slotTravel[0]);  // UP's first slot
        const double headPos = double(float(t)) / double(duration(veilrun::Up)) * travel;
        const double rate = 3.0 * 0.3 + 0.05;  // default "Spread Motion"
        const double st = double(float(rate / 60.0 + rate * std::min(0.1, t)));

        const std::vector<float> image = intensities(0, 0, w, h);
        std::vector<double> shift(w);
        for (int col = 0; col < w; ++col) {
            int top = -1;
            for (int j = 0; j < h; ++j)
                if (image[size_t(j * w + col)] > kCovered)
                    top = j;
            ASSERT_GE(top, 0) << "column " << col;
            // The head lies between the top covered pixel's centre and the next one up.
            const double xTop = (top + 0.5) / h;
            shift[size_t(col)] = headPos - (xTop + 0.5 / h);
            if (c.displaced) {
                const double y = (col + 0.5) / w;
                double lo = -0.5;
                double hi = 1.5;
                for (int i = 0; i < 60; ++i) {
                    const double mid = 0.5 * (lo + hi);
                    (c.displaced(mid, y, st) <= headPos ? lo : hi) = mid;
                }
                EXPECT_NEAR(xTop + 0.5 / h, lo, 0.5 / h + 1e-4) << "column " << col;
            }
        }
        if (c.check)
            c.check(shift);
        deinstantiate();
    }
}

TEST_F(EffectRender, BlindsFillSlatsWithTheAmountAsBlendWeight)
{
    const int h = 100;
    struct Case {
        float amount;
        double weight;
    } cases[] = {{0.25f, 0.5}, {0.5f, 1.0}, {1.0f, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        instantiate(4, h);
        maskOverWhite();
        set(Param::SpreadType, 5.0f);
        set(Param::SpreadScale, 0.0f);  // 2 slats
        set(Param::SpreadAmount, c.amount);
        set(Param::Trail, 1.0f);
        set(Param::Softness, 0.0f);
        const double travel = 2.0;  // 1 + trail + softness: the amount does not lengthen the travel
        const double t = passAt(veilrun::Up, 0.6 / travel);
        const double headPos = double(float(t)) / double(duration(veilrun::Up)) * travel;
        const std::vector<float> column = intensities(1, 0, 1, h);
        for (int j = 0; j < h; ++j) {
            const double x = (j + 0.5) / h;
            const double displaced = (1.0 - c.weight) * x + c.weight * fract(2.0 * x);
            EXPECT_EQ(column[size_t(j)] > kCovered, displaced <= headPos) << "row " << j;
        }
        deinstantiate();
    }
}

TEST_F(EffectRender, MirrorModesFoldTheProgressAxis)
{
    const int n = 32;
    struct Case {
        const char* name;
        float mirror;
        int kind;
    } cases[] = {
        {"OFF UP", 0, veilrun::Up},          {"U/D UP from the centre line", 1, veilrun::Up},
        {"U/D DOWN from both edges", 1, veilrun::Down}, {"L/R RIGHT", 2, veilrun::Right},
        {"L/R LEFT", 2, veilrun::Left},      {"ALL UP", 3, veilrun::Up},
        {"ALL LEFT", 3, veilrun::Left},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        instantiate(n, n);
        maskOverWhite();
        set(Param::MirrorMode, c.mirror);
        set(Param::SpreadAmount, 0.0f);
        set(Param::Trail, 0.2f);
        set(Param::Softness, 0.0f);
        passAt(c.kind, 0.3 / 1.2);  // head at 0.3 from the entry edge (or the fold line)
        const std::vector<float> image = intensities(0, 0, n, n);
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                double mx = (i + 0.5) / n;
                double my = (j + 0.5) / n;
                if (c.mirror == 1 || c.mirror == 3)
                    my = std::abs(2.0 * my - 1.0);
                if (c.mirror == 2 || c.mirror == 3)
                    mx = std::abs(2.0 * mx - 1.0);
                const double x = c.kind == veilrun::Up ? my : c.kind == veilrun::Down ? 1.0 - my
                                                            : c.kind == veilrun::Right ? mx
                                                                                       : 1.0 - mx;
                const bool covered = x <= 0.3 && x > 0.1;
                EXPECT_EQ(image[size_t(j * n + i)] > kCovered, covered) << "pixel " << i << ", " << j;
            }
        }
        deinstantiate();
    }
}

// Straight and shape Clock sweeps: where the sweep starts and that it turns clockwise.
TEST_F(EffectRender, ClockSweepsStartWhereTheyShouldAndTurnClockwise)
{
    const int n = 64;
    struct Case {
        const char* name;
        int kind;
        float mirror;
        float centerX, centerY;  // host values: "Center Y" counts from the top
        double ox, oy;           // the sweep's centre in pixels
        double sx, sy;           // direction of the start line
        double headTurns;        // the head's position along the sweep, turns
        double travel;           // the head's travel over the pass, turns
    } cases[] = {
        {"UP at 12 o'clock", veilrun::Up, 0, 0.5f, 0.5f, 32, 32, 0, 1, 0.1, 1.05},
        {"DOWN at 6 o'clock", veilrun::Down, 0, 0.5f, 0.5f, 32, 32, 0, -1, 0.1, 1.05},
        {"RIGHT at 9 o'clock", veilrun::Right, 0, 0.5f, 0.5f, 32, 32, -1, 0, 0.1, 1.05},
        {"LEFT at 3 o'clock", veilrun::Left, 0, 0.5f, 0.5f, 32, 32, 1, 0, 0.1, 1.05},
        {"LEFT, mirror ALL changes nothing", veilrun::Left, 3, 0.5f, 0.5f, 32, 32, 1, 0, 0.1, 1.05},
        {"SHAPE at 6 o'clock of the centre", veilrun::Shape, 0, 0.5f, 0.5f, 32, 32, 0, -1, 0.1, 1.05},
        {"SHAPE around the bottom-left corner", veilrun::Shape, 3, 0.0f, 1.0f, 0, 0, 0, -1, 0.62, 1.05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        instantiate(n, n);
        maskOverWhite();
        set(Param::SpreadType, 11.0f);
        set(Param::SpreadAmount, 0.0f);
        set(Param::Trail, 0.05f);
        set(Param::Softness, 0.0f);
        set(Param::MirrorMode, c.mirror);
        set(Param::CenterX, c.centerX);
        set(Param::CenterY, c.centerY);
        passAt(c.kind, c.headTurns / c.travel);
        // The point at `turns` clockwise from the start line, 24 pixels out.
        auto at = [&](double turns) {
            const double a = turns * kTau;
            const double dx = c.sx * std::cos(a) + c.sy * std::sin(a);
            const double dy = -c.sx * std::sin(a) + c.sy * std::cos(a);
            return intensity(int(std::floor(c.ox + 24.0 * dx)), int(std::floor(c.oy + 24.0 * dy)));
        };
        EXPECT_GT(at(c.headTurns - 0.015), 0.5f) << "just behind the head";
        EXPECT_EQ(at(c.headTurns + 0.05), 0.0f) << "ahead of the head";
        EXPECT_EQ(at(c.headTurns - 0.1), 0.0f) << "behind the band";
        deinstantiate();
    }
}

TEST_F(EffectRender, MosaicGridHasItsColumnsAndRows)
{
    struct Case {
        int w, h;
        int columns, rows;
        double shapeHalfSize;  // of a full-grown shape, pixels
    } cases[] = {{1920, 1080, 26, 14, 36.92}, {1080, 1920, 26, 46, 20.77}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        // Counted across a row of cells with UP (one row alive at a time), down a column with RIGHT.
        for (int kind : {int(veilrun::Up), int(veilrun::Right)}) {
            instantiate(uint32_t(c.w), uint32_t(c.h));
            maskOverWhite();
            set(Param::SpreadType, 7.0f);
            set(Param::SpreadScale, 0.4f);
            set(Param::SpreadAmount, 0.0f);
            set(Param::Trail, 0.2f);
            set(Param::Softness, 0.0f);
            const bool up = kind == veilrun::Up;
            const int cells = up ? c.rows : c.columns;
            const int middle = cells / 2;
            const double centre = (middle + 0.5) / cells;
            const int line = int(centre * (up ? c.h : c.w));
            up ? scissor(0, line, c.w, 1) : scissor(line, 0, 1, c.h);
            passAt(kind, (centre + 0.075) / mosaicTravel(cells, 0.2));  // cells of that row (column) half grown
            const std::vector<float> values = up ? intensities(0, line, c.w, 1) : intensities(line, 0, 1, c.h);
            EXPECT_EQ(rendertest::runsAbove(values, 0.5f), up ? c.columns : c.rows);
            if (up) {
                // Half grown: a circle of half the full-grown half size.
                int covered = 0;
                for (float v : values)
                    covered += v > 0.5f ? 1 : 0;
                EXPECT_NEAR(double(covered) / c.columns, c.shapeHalfSize, 1.5);
            }
            noScissor();
            deinstantiate();
        }
    }
}

TEST_F(EffectRender, NoPointIsCoveredAtPhaseOne)
{
    struct Case {
        int kind;
        float spread;
        float mirror;
    } cases[] = {
        {veilrun::Up, 0, 0},  {veilrun::Up, 1, 0},  {veilrun::Up, 2, 0},     {veilrun::Up, 3, 0},
        {veilrun::Up, 4, 0},  {veilrun::Up, 5, 0},  {veilrun::Up, 6, 0},     {veilrun::Up, 7, 0},
        {veilrun::Up, 8, 0},  {veilrun::Up, 9, 0},  {veilrun::Up, 10, 0},    {veilrun::Up, 11, 0},
        {veilrun::Up, 12, 0}, {veilrun::Left, 11, 0}, {veilrun::Down, 7, 3}, {veilrun::Right, 9, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " spread " + std::to_string(int(c.spread)));
        instantiate(16, 16);
        maskOverWhite();
        set(Param::SpreadType, c.spread);
        set(Param::SpreadAmount, 1.0f);
        set(Param::MirrorMode, c.mirror);
        set(Param::RippleEchoes, 2.0f);
        passAt(c.kind, 1.0);
        for (float v : intensities(0, 0, 16, 16))
            ASSERT_LE(v, 1e-5f);
        deinstantiate();
    }
}

// --- shape wipe ----------------------------------------------------------------------------------

// A Circle from the frame centre of a 1920 x 1080 frame, read along the row through its centre.
TEST_F(EffectRender, CircleBandSoftEdgeAndEchoesOnFullHd)
{
    const double diag = std::hypot(1920.0, 1080.0);
    const double cover = std::hypot(960.0, 540.0);
    EXPECT_NEAR(diag, 2202.9, 0.05);
    struct Case {
        const char* name;
        float trail, soft;
        int echoes;
        float gap;
        double size;       // radius at the frame read, pixels
        double finalSize;  // radius at phase 1, pixels
    } cases[] = {
        // Phase 0.97: the cover, then the band (the last echo 0.6 of the trail past its start).
        {"soft edge 27.54 px", 0.6f, 0.05f, 0, 0.1f, 400.0, (1101.45 + 1321.74) / 0.97},
        {"band 1321.7 px deep", 0.6f, 0.05f, 0, 0.1f, 1800.0, (1101.45 + 1321.74) / 0.97},
        {"softness 0: a 1 px edge", 0.6f, 0.0f, 0, 0.1f, 500.0, (1101.45 + 1321.74) / 0.97},
        {"two echoes 330.44 and 660.87 px in", 0.1f, 0.05f, 2, 0.05f, 900.0, (1101.45 + 660.87 + 132.17) / 0.97},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        instantiate(1920, 1080);
        maskOverWhite();
        set(Param::Trail, c.trail);
        set(Param::Softness, c.soft);
        set(Param::RippleEchoes, float(c.echoes));
        set(Param::EchoGap, c.gap);
        const double echoEnd = c.echoes * (double(c.trail) + double(c.gap)) + 0.6 * c.trail;
        EXPECT_NEAR((cover + std::max(double(c.trail), echoEnd) * diag) / 0.97, c.finalSize, 0.1);

        scissor(960, 540, 960, 1);
        const double t = passAt(veilrun::Shape, c.size / c.finalSize);
        // The size the CPU worked out, within its bisection's precision of that.
        const double finalSize = effect().lastFrameUniforms().shapeEnd;
        EXPECT_NEAR(finalSize, c.finalSize, c.finalSize * 2e-4);
        const double r = double(float(t)) / double(duration(veilrun::Shape)) * finalSize;
        const std::vector<float> row = intensities(960, 540, 960, 1);
        const double soft = std::max(double(c.soft) * diag * 0.25, 1.0);
        for (int i = 0; i < 960; ++i) {
            const double rho = std::hypot(i + 0.5, 0.5);
            const double expected = rendertest::bandWithEchoes(r - rho, c.trail * diag, soft, c.echoes, c.gap * diag);
            ASSERT_NEAR(row[size_t(i)], expected, 2e-3) << "at " << rho << " px from the centre, size " << r;
        }
        noScissor();
        deinstantiate();
    }
}

// Box-type shapes take the frame's aspect ratio, the others a square box unless stretched: read
// where the edge crosses the row and the column through the centre of a 1920 x 1080 frame.
TEST_F(EffectRender, ShapesGrowInTheirBoxes)
{
    struct Case {
        const char* name;
        float shape, fit;
        double halfWidth, halfHeight;  // in units of the size r
    } cases[] = {
        {"Rectangle", 0, 0, 1920.0 / 1080.0, 1.0},
        {"Square", 1, 0, 1.0, 1.0},
        {"Circle", 2, 0, 1.0, 1.0},
        {"Ellipse", 3, 0, 1920.0 / 1080.0, 1.0},
        {"Circle, Stretch: the frame-shaped ellipse", 2, 1, 1920.0 / 1080.0, 1.0},
        {"Rectangle, Stretch: as Keep Ratio", 0, 1, 1920.0 / 1080.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        instantiate(1920, 1080);
        maskOverWhite();
        set(Param::ShapeType, c.shape);
        set(Param::ShapeFit, c.fit);
        set(Param::Trail, 1.0f);
        set(Param::Softness, 0.0f);
        set(Param::SpreadAmount, 0.0f);
        scissor(960, 540, 960, 1);
        press(Param::ShapeButton);
        frameAt(0.0);
        const double finalSize = effect().lastFrameUniforms().shapeEnd;  // the shape's own
        const double t = timeOfPhase(veilrun::Shape, 300.0 / finalSize);
        const double r = double(float(t)) / double(duration(veilrun::Shape)) * finalSize;
        auto extent = [](const std::vector<float>& line) {
            int last = -1;
            for (size_t i = 0; i < line.size(); ++i)
                if (line[i] > 0.5f)
                    last = int(i);
            return last + 1.0;  // the edge, pixels from the centre
        };
        frameAt(t);
        EXPECT_NEAR(extent(intensities(960, 540, 960, 1)), c.halfWidth * r, 2.0);
        scissor(960, 540, 1, 540);
        frameAt(t);
        EXPECT_NEAR(extent(intensities(960, 540, 1, 540)), c.halfHeight * r, 2.0);
        noScissor();
        deinstantiate();
    }
}

TEST_F(EffectRender, ShapeSpinTurnsClockwiseForPositiveTurns)
{
    // A Triangle (apex up) in a 256 x 256 frame; two points above the centre, left and right.
    struct Case {
        const char* name;
        float spin;
        double ph;
        bool left, right;  // covered
    } cases[] = {
        {"no spin: apex up, both clear", 0, 0.25, false, false},
        {"1 turn, a quarter in: apex right", 1, 0.25, true, false},
        {"-1 turn, a quarter in: apex left", -1, 0.25, false, true},
        {"2 turns, a quarter in: apex down", 2, 0.25, true, true},
        {"-2 turns, an eighth in: apex left", -2, 0.125, false, true},
    };
    const double rmax = 1.05 * 0.5 * std::hypot(256.0, 256.0) / 0.42;  // Triangle reaches 0.42
    const double finalSize = rmax + 0.3 * std::hypot(256.0, 256.0) / 0.42;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        instantiate(256, 256);
        maskOverWhite();
        set(Param::ShapeType, 4.0f);
        set(Param::ShapeSpin, c.spin);
        set(Param::Trail, 0.3f);
        set(Param::Softness, 0.0f);
        set(Param::SpreadAmount, 0.0f);
        passAt(veilrun::Shape, c.ph);
        const double m = c.ph * finalSize;
        const int y = int(128 + 0.5 * m);
        EXPECT_EQ(intensity(int(128 - 0.6 * m), y) > kCovered, c.left);
        EXPECT_EQ(intensity(int(128 + 0.6 * m), y) > kCovered, c.right);
        deinstantiate();
    }
}

// Shape Blinds: nothing at phase 0; half way, slats across the row through the centre at every
// amount (several separate runs of light), the band blended in below an amount of 0.5.
TEST_F(EffectRender, ShapeBlindsShowSlatsMidPassAtEveryAmount)
{
    for (float amount : {0.25f, 0.5f, 1.0f}) {
        SCOPED_TRACE(amount);
        instantiate(128, 64);
        maskOverWhite();
        set(Param::SpreadType, 5.0f);
        set(Param::SpreadAmount, amount);
        set(Param::SpreadScale, 0.2f);  // 9 slats across the covering size
        press(Param::ShapeButton);
        frameAt(0.0);
        for (float v : intensities(0, 0, 128, 64))
            EXPECT_EQ(v, 0.0f);
        frameAt(timeOfPhase(veilrun::Shape, 0.5));
        EXPECT_GE(rendertest::runsAbove(intensities(64, 32, 64, 1), 0.5f), 3);
        deinstantiate();
    }
}

// --- compositing ---------------------------------------------------------------------------------

TEST_F(EffectRender, OnePassOverGreyGivesTheWorkedExample)
{
    // Intensity 1 at a cell centre times the UP colour's strength 0.5: intensity 0.5 in the colour
    // (1, 0, 0.55), over the opaque grey input.
    struct Case {
        float glow;
        Vec4 expected;
    } cases[] = {{0.0f, {0.75f, 0.25f, 0.525f, 1.0f}}, {1.0f, {0.875f, 0.25f, 0.59375f, 1.0f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.glow);
        instantiate(64, 64);
        useColorInput({0.5f, 0.5f, 0.5f, 1.0f});
        mosaicOfCells();
        setColor(Param::UpColor, 1.0f, 0.0f, 0.55f, 0.5f);
        set(Param::Glow, c.glow);
        passAt(veilrun::Up, kCellPhase);
        expectNear(pixel(kRow0, kRow0), c.expected, 1e-5f, "cell centre");
        deinstantiate();
    }
}

TEST_F(EffectRender, ColourStrengthGovernsEachKindOrAll)
{
    // UP's cell in row 0, DOWN's in row 3, over opaque grey; the main colour is blue. In
    // Individual mode each kind's own alpha is its strength, in every other mode the main colour's.
    const Vec4 grey{0.5f, 0.5f, 0.5f, 1.0f};
    const Vec4 blue{0.0f, 0.0f, 1.0f, 1.0f};
    const Vec4 downColour{0.35f, 0.75f, 1.0f, 1.0f};
    const Vec4 halfGrey{0.25f, 0.25f, 0.25f, 0.5f};
    struct Case {
        const char* name;
        float colorMode;
        float mainAlpha, upAlpha;
        Vec4 up, down;
    } cases[] = {
        {"Individual, UP strength 0", 1, 1.0f, 0.0f, grey, downColour},
        {"All, main strength 0", 0, 0.0f, 1.0f, grey, grey},
        {"All, main strength 1", 0, 1.0f, 0.0f, blue, blue},
        {"Mask, main strength 0.5", 2, 0.5f, 1.0f, halfGrey, halfGrey},
        {"Rainbow, main strength 0", 3, 0.0f, 1.0f, grey, grey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        instantiate(64, 64);
        useColorInput(grey);
        mosaicOfCells();
        set(Param::ColorMode, c.colorMode);
        setColor(Param::MainColor, 0.0f, 0.0f, 1.0f, c.mainAlpha);
        setColor(Param::UpColor, 1.0f, 0.0f, 0.55f, c.upAlpha);
        press(Param::UpButton);
        press(Param::DownButton);
        frameAt(0.0);
        frameAt(timeOfPhase(veilrun::Up, kCellPhase));
        expectNear(pixel(kRow0, kRow0), c.up, 1e-5f, "UP cell");
        expectNear(pixel(kRow0, kRow3), c.down, 1e-5f, "DOWN cell");
        deinstantiate();
    }
}

TEST_F(EffectRender, OverlappingPassesMergeInSlotOrder)
{
    // UP (slot 0, red) and DOWN (slot 4, green), each of strength 0.5, over the same cell of row
    // 1: coverage 0.75, and the upper slot's colour counts twice the lower one's.
    instantiate(64, 64);
    useColorInput({0, 0, 0, 0});
    mosaicOfCells();
    setColor(Param::UpColor, 1.0f, 0.0f, 0.0f, 0.5f);
    setColor(Param::DownColor, 0.0f, 1.0f, 0.0f, 0.5f);
    press(Param::UpButton);
    press(Param::DownButton);
    frameAt(0.0);
    frameAt(timeOfPhase(veilrun::Up, 0.7 / kTravel));
    expectNear(pixel(kRow0, 24), {0.25f, 0.5f, 0.0f, 0.75f}, 1e-5f, "row 1 cell centre");
}

TEST_F(EffectRender, DotScreenDotsFollowTheCoverage)
{
    // 34-pixel dot cells (Dot Scale 0.5) over 34-pixel Mosaic cells: the dot of the first cell
    // samples a coverage equal to the colour's strength (UP's in Individual mode, the main
    // colour's in Mask mode); read across its middle row.
    struct Case {
        const char* name;
        float colorMode;
        float strength;
        double radius;
    } cases[] = {
        {"full coverage", 1, 1.0f, 16.15},
        {"a quarter", 1, 0.25f, 8.075},
        {"a quarter in Mask mode: the input at full strength", 2, 0.25f, 8.075},
        {"none: not even a speck", 1, 0.0f, 0.0},
    };
    const Vec4 colour{0.2f, 0.6f, 1.0f, 1.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        instantiate(136, 136);
        const bool mask = c.colorMode == 2;
        useColorInput(mask ? Vec4{1, 1, 1, 1} : Vec4{0, 0, 0, 0});
        mosaicOfCells();
        set(Param::ColorMode, c.colorMode);
        set(Param::DotScreen, 1.0f);
        setColor(Param::UpColor, colour[0], colour[1], colour[2], c.strength);  // Individual
        setColor(Param::MainColor, colour[0], colour[1], colour[2], c.strength);  // Mask
        passAt(veilrun::Up, kCellPhase);
        const std::vector<Vec4> row = readBox(0, 16, 34, 1);
        for (int x = 0; x < 34; ++x) {
            const double dist = std::hypot(x + 0.5 - 17.0, 0.5);
            double dot = 0.0;
            if (c.radius > 0.0) {
                const double t = std::clamp((dist - (c.radius - 0.8)) / 1.6, 0.0, 1.0);
                dot = 1.0 - t * t * (3.0 - 2.0 * t);
            }
            const Vec4 expected = mask ? Vec4{float(dot), float(dot), float(dot), float(dot)}
                                       : Vec4{colour[0] * float(dot), colour[1] * float(dot), colour[2] * float(dot), float(dot)};
            expectNear(row[size_t(x)], expected, 2e-3f, "pixel " + std::to_string(x));
        }
        if (c.radius == 0.0) {
            EXPECT_EQ(pixel(17, 17), (Vec4{0, 0, 0, 0}));
        }
        deinstantiate();
    }
}

TEST_F(EffectRender, RainbowHueFollowsPositionTimeAndKind)
{
    instantiate(64, 64);
    useColorInput({0, 0, 0, 1});
    mosaicOfCells();
    set(Param::ColorMode, 3.0f);
    set(Param::UpSpeed, 0.0f);
    set(Param::DownSpeed, 0.0f);
    press(Param::UpButton);
    press(Param::DownButton);
    frameAt(0.0);
    const double t0 = timeOfPhase(veilrun::Up, kCellPhase);
    for (double t : {t0, t0 + 0.5}) {
        frameAt(t);
        for (int kind : {int(veilrun::Up), int(veilrun::Down)}) {
            const int y = kind == veilrun::Up ? kRow0 : kRow3;
            const Vec4 p = pixel(kRow0, y);
            const double u = (kRow0 + 0.5) / 64.0;
            const double v = (y + 0.5) / 64.0;
            const double hue = fract(u * 0.6 + v * 0.25 + double(float(t)) * 0.1 + kind * 0.2);
            // hsv2rgb(hue, 0.9, 1) at full coverage.
            Vec4 expected{};
            const double offsets[3] = {0.0, 2.0 / 3.0, 1.0 / 3.0};
            for (int ch = 0; ch < 3; ++ch) {
                const double k = std::abs(fract(hue + offsets[ch]) * 6.0 - 3.0);
                expected[size_t(ch)] = float(1.0 - 0.9 + 0.9 * std::clamp(k - 1.0, 0.0, 1.0));
            }
            expected[3] = 1.0f;
            expectNear(p, expected, 2e-4f, "kind " + std::to_string(kind) + " at " + std::to_string(t));
        }
    }
}

TEST_F(EffectRender, InputOnlyKeepsTransparentTexels)
{
    // Left half of the input opaque grey, right half a transparent texel (with colour in it).
    const Vec4 grey{0.5f, 0.5f, 0.5f, 1.0f};
    const Vec4 clear{0.2f, 0.1f, 0.0f, 0.0f};
    const GLuint input = testgl::createTexture(2, 1, {grey, clear});
    const Vec4 colour{1.0f, 0.0f, 0.55f, 1.0f};
    struct Case {
        float area;
        Vec4 right;
    } cases[] = {{0.0f, colour}, {1.0f, clear}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.area);
        instantiate(64, 64);
        useInput(input, 2, 1, 2, 1);
        mosaicOfCells();
        set(Param::Area, c.area);
        passAt(veilrun::Up, kCellPhase);
        expectNear(pixel(kRow0, kRow0), colour, 1e-5f, "over the opaque half");
        expectNear(pixel(40, kRow0), c.right, 1e-5f, "over the transparent half");
        deinstantiate();
    }
    glDeleteTextures(1, &input);
}

TEST_F(EffectRender, MaxUvReadsOnlyThePicturePartOfTheTexture)
{
    // A 1920 x 1080 picture (white) in a 2048 x 2048 texture whose spare texels are red.
    std::vector<Vec4> texels(2048 * 2048, Vec4{1, 0, 0, 1});
    for (int y = 0; y < 1080; ++y)
        std::fill_n(texels.begin() + y * 2048, 1920, Vec4{1, 1, 1, 1});
    const GLuint input = testgl::createTexture(2048, 2048, texels, GL_RGBA8);
    instantiate(32, 32);
    useInput(input, 1920, 1080, 2048, 2048);
    frameAt(0.0);
    for (const Vec4& p : readPixels())
        ASSERT_EQ(p, (Vec4{1, 1, 1, 1}));
    glDeleteTextures(1, &input);
}
