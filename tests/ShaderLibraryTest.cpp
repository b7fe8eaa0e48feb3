// The common GLSL header, run on the headless context: hashes, noise, colour conversion,
// rotation and the signed distances of the shapes, read back from a float render target.
#include "gl/GlTest.h"

#include "shaders/Shaders.h"
#include "veilrun/OptionTable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using testgl::Vec4;

// Evaluates expressions built on the shared GLSL header on the GPU and compares the numbers read
// back with expected ones on the CPU. A test makes a list of Vec4 arguments, the GLSL text reads
// each of them as `a`, and result i belongs to argument i, so both lists must keep the same order.
// The case structs hold an argument beside its expectation; argumentsOf pulls the arguments out
// for the GPU, and expectScalars or expectVectors then walks cases and results in step. Shape ids
// are looked up by name in the option table, travel as floats in a.z and are cast back to int in
// the expression.
constexpr float kPi = 3.14159265359f;

// GoogleTest refuses to mix TEST and TEST_F in one suite, so the check that needs no GL context
// sits in a separate suite, ShaderLibraryText.
class ShaderLibraryTest : public testgl::GlTest {};

// One scalar expectation: the argument `a` and the value the expression should give there.
struct ScalarCase {
    const char* what;
    // What the four components mean is settled by the expression passed to evaluate, for instance
    // point in xy, shape id in z and fit flag in w.
    Vec4 a;
    float expected;
    // Absolute, not relative: the result may differ from the expected value by this much either
    // way.
    float tolerance;
};

void expectScalars(const std::vector<ScalarCase>& cases, const std::vector<float>& values)
{
    // A size mismatch would make the loop index past the end. The assertion leaves only this
    // helper; the calling test carries on with the failure recorded.
    ASSERT_EQ(values.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_NEAR(values[i], cases[i].expected, cases[i].tolerance) << cases[i].what;
}

std::vector<Vec4> argumentsOf(const std::vector<ScalarCase>& cases)
{
    std::vector<Vec4> args;
    for (const ScalarCase& c : cases)
        args.push_back(c.a);
    return args;
}

// A vec3 (or vec2) expectation.
struct VectorCase {
    const char* what;
    Vec4 a;
    Vec4 expected;
};

// Checks the first `components` entries of each result and ignores the rest, which is where the
// expressions put their 0.0 padding. The count must not exceed the four entries of a Vec4.
void expectVectors(const std::vector<VectorCase>& cases, const std::vector<Vec4>& values, int components,
                   float tolerance)
{
    ASSERT_EQ(values.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        for (int k = 0; k < components; ++k)
            EXPECT_NEAR(values[i][k], cases[i].expected[k], tolerance) << cases[i].what << ", component " << k;
}

std::vector<Vec4> argumentsOf(const std::vector<VectorCase>& cases)
{
    std::vector<Vec4> args;
    for (const VectorCase& c : cases)
        args.push_back(c.a);
    return args;
}

// Deterministic spread of points over [-range, range]².
std::vector<Vec4> scatteredPoints(int count, float range)
{
    std::vector<Vec4> points;
    // The fixed seed restarts on each call, so two calls give the same pattern at different
    // scales: a shorter call with a smaller range repeats the first points of a longer one,
    // shrunk.
    uint32_t state = 12345u;
    auto next = [&state] {
        // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. From 12345 the
        // first state is 87628868.
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly, so the quotient stays strictly below 1;
        // converting all 32 bits could round up to 1. The first state gives 342300 / 2^24 =
        // 0.0204, hence a first x of -0.959 times range.
        return float(state >> 8) / float(1u << 24);
    };
    for (int i = 0; i < count; ++i) {
        const float x = (next() * 2.0f - 1.0f) * range;
        const float y = (next() * 2.0f - 1.0f) * range;
        points.push_back({x, y, 0.0f, 0.0f});
    }
    return points;
}

// Works on the header's text alone, so it runs without a GL context.
TEST(ShaderLibraryText, IsAPlainBlockOfFunctionsStartingWithALineFeed)
{
    const std::string header = shaders::kCommon;
    // An empty string would pass the searches below without proving anything.
    ASSERT_FALSE(header.empty());
    EXPECT_EQ(header[0], '\n');
    // This is a plain text search, so comments in the header count too. "in vec" and "out vec"
    // also match parameter qualifiers: a helper declared with `in vec2 p` would fail here and has
    // to be written `vec2 p`.
    for (const char* forbidden : {"#version", "uniform ", "void main", "in vec", "out vec"})
        EXPECT_EQ(header.find(forbidden), std::string::npos) << forbidden;
}

TEST_F(ShaderLibraryTest, PiAndTauAreTheCircleConstantsToSinglePrecision)
{
    const std::vector<Vec4> values = evaluate("PI, TAU, TAU / PI, 0.0", {{0, 0, 0, 0}});
    ASSERT_EQ(values.size(), 1u);
    EXPECT_FLOAT_EQ(values[0][0], 3.14159265358979f);
    EXPECT_FLOAT_EQ(values[0][1], 6.28318530717959f);
    // Compared exactly, while the two checks above allow four units in the last place.
    EXPECT_EQ(values[0][2], 2.0f);
}

TEST_F(ShaderLibraryTest, HashesAreZeroAtTheOriginAndMatchTheirKnownValues)
{
    // The third point has x = 0 like the first, so its hash11 column would repeat the origin and
    // is not checked.
    const std::vector<Vec4> points = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}};
    const std::vector<Vec4> values = evaluate("hash11(a.x), hash21(a.xy), 0.0, 0.0", points);
    EXPECT_EQ(values[0][0], 0.0f);
    // Worked by hand: 1 x 0.1031 = 0.1031, times (0.1031 + 33.33) = 3.44695, times twice itself =
    // 23.76297, whose fraction is 0.763. The tolerance is half a unit of the last digit given.
    EXPECT_NEAR(values[1][0], 0.763f, 5e-4);
    EXPECT_EQ(values[0][1], 0.0f);
    EXPECT_NEAR(values[1][1], 0.899f, 5e-4);
    EXPECT_NEAR(values[2][1], 0.971f, 5e-4);
}

TEST_F(ShaderLibraryTest, HashesAndNoiseStayInTheirRanges)
{
    std::vector<Vec4> points = scatteredPoints(4096, 1000.0f);
    // The wide set puts its points far apart; this one puts 1024 points on a 6 x 6 area, about 28
    // to a unit cell, so that the inside of the cells is sampled as well.
    const std::vector<Vec4> near = scatteredPoints(1024, 3.0f);
    points.insert(points.end(), near.begin(), near.end());
    const std::vector<Vec4> values = evaluate("hash11(a.x), hash21(a.xy), vnoise(a.xy), fbm(a.xy)", points);
    // Both start at the opposite end of fbm's range, so the loop replaces them with real samples.
    float fbmLow = 1.0f, fbmHigh = 0.0f;
    for (size_t i = 0; i < values.size(); ++i) {
        const Vec4& v = values[i];
        // The bounds are written as conditions that must hold, so a NaN fails them too. ASSERT
        // stops at the first bad point instead of reporting up to 5120 of them.
        ASSERT_TRUE(v[0] >= 0.0f && v[0] < 1.0f) << "hash11 at " << points[i][0] << " = " << v[0];
        ASSERT_TRUE(v[1] >= 0.0f && v[1] < 1.0f) << "hash21 at point " << i << " = " << v[1];
        ASSERT_TRUE(v[2] >= 0.0f && v[2] < 1.0f) << "vnoise at point " << i << " = " << v[2];
        // The octave weights add up to 0.5 + 0.25 + 0.125 + 0.0625 = 0.9375, and each octave stays
        // below 1.
        ASSERT_TRUE(v[3] >= 0.0f && v[3] < 0.9375f) << "fbm at point " << i << " = " << v[3];
        fbmLow = std::min(fbmLow, v[3]);
        fbmHigh = std::max(fbmHigh, v[3]);
    }
    // A constant fbm would pass the range checks above; this one catches it.
    EXPECT_GT(fbmHigh - fbmLow, 0.3f) << "fbm should vary over the plane";
}

TEST_F(ShaderLibraryTest, ValueNoiseEqualsTheHashAtLatticePoints)
{
    std::vector<Vec4> lattice;
    // Rows of nine points, y outermost; the index of the origin further down depends on this
    // order.
    for (int y = -4; y <= 4; ++y)
        for (int x = -4; x <= 4; ++x)
            lattice.push_back({float(x), float(y), 0, 0});
    const std::vector<Vec4> values = evaluate("vnoise(a.xy), hash21(a.xy), 0.0, 0.0", lattice);
    for (size_t i = 0; i < lattice.size(); ++i)
        EXPECT_NEAR(values[i][0], values[i][1], 1e-6) << "at (" << lattice[i][0] << ", " << lattice[i][1] << ")";
    // Row 4 and column 4 of the 9 x 9 grid, index 40, is the point (0, 0).
    EXPECT_EQ(values[4 * 9 + 4][0], 0.0f) << "vnoise at the origin";
}

TEST_F(ShaderLibraryTest, ValueNoiseEasesBetweenNeighbouringHashes)
{
    // Along y = 0 from (1, 0) to (2, 0): the two hashes mixed by t²(3 - 2t), not by t.
    std::vector<Vec4> points;
    // t is also stored in a.z. The shader expression ignores it; the loop below reads it back to
    // work out the expected mix.
    for (float t : {0.0f, 0.1f, 0.25f, 0.5f, 0.8f})
        points.push_back({1.0f + t, 0.0f, t, 0.0f});
    const std::vector<Vec4> values = evaluate("vnoise(a.xy), hash21(vec2(1.0, 0.0)), hash21(vec2(2.0, 0.0)), 0.0", points);
    for (size_t i = 0; i < points.size(); ++i) {
        const float t = points[i][2];
        // At t = 0.25 this is 0.0625 x 2.5 = 0.15625, clearly apart from a linear 0.25. At 0 and
        // 0.5 both curves agree, so 0.1, 0.25 and 0.8 are the values that tell them apart.
        const float eased = t * t * (3.0f - 2.0f * t);
        EXPECT_NEAR(values[i][0], values[i][1] + (values[i][2] - values[i][1]) * eased, 1e-5) << "t = " << t;
    }
}

// The fractal noise starts from the value noise at half weight and adds finer octaves, each half
// as strong as the one before, on lattices of their own (so that it is not zero at the origin like
// the value noise); the finer three add 0.4375 at most. Its values at a few points pin the Noise
// spread's look: a change to the octaves, their scale or their shift moves them.
TEST_F(ShaderLibraryTest, FractalNoiseAddsThreeWeakerOctavesToTheValueNoise)
{
    const std::vector<Vec4> known = {{0.0f, 0.0f, 0, 0}, {1.0f, 0.0f, 0, 0}, {0.5f, 0.25f, 0, 0},
                                     {-3.7f, 12.1f, 0, 0}, {17.3f, -4.4f, 0, 0}, {250.5f, 99.75f, 0, 0}};
    // In the order of `known`. The value noise is 0 at the origin, so the first figure comes
    // wholly from the finer octaves. At (1, 0) the value noise is the hash 0.899, of which half,
    // 0.4495, is in the 0.680006.
    const float knownValues[] = {0.171981f, 0.680006f, 0.452478f, 0.432599f, 0.479352f, 0.670804f};
    const std::vector<float> values = evaluateFloat("fbm(a.xy)", known);
    for (size_t i = 0; i < known.size(); ++i)
        EXPECT_NEAR(values[i], knownValues[i], 1e-5) << "at (" << known[i][0] << ", " << known[i][1] << ")";
    EXPECT_GT(values[0], 0.0f) << "the finer octaves' lattices are shifted off the origin";

    std::vector<Vec4> points = scatteredPoints(2048, 20.0f);
    const std::vector<Vec4> both = evaluate("fbm(a.xy), vnoise(a.xy), 0.0, 0.0", points);
    float finest = 0.0f;
    for (size_t i = 0; i < points.size(); ++i) {
        // Taking away the value noise at its weight of 0.5 leaves the sum of the three finer
        // octaves, at most 0.25 + 0.125 + 0.0625 = 0.4375. The small margin in the check absorbs
        // rounding, which can push the difference just below zero.
        const float finer = both[i][0] - 0.5f * both[i][1];
        ASSERT_TRUE(finer >= -1e-6f && finer <= 0.4375f + 1e-6f)
            << "the finer octaves add " << finer << " at (" << points[i][0] << ", " << points[i][1] << ")";
        finest = std::max(finest, finer);
    }
    // The strongest finer octave alone reaches at most 0.25, and the other two together 0.1875, so
    // passing 0.3 takes the strongest one and at least one more.
    EXPECT_GT(finest, 0.3f) << "the finer octaves are there";
}

TEST_F(ShaderLibraryTest, ValueNoiseHasNoJumpsAcrossLatticeLines)
{
    // A straight walk and a diagonal one, each crossing several lattice lines in small steps. The
    // eased interpolation changes by at most 1.5 per unit along each axis.
    const float step = 1.0f / 512.0f;
    // Steps must not be negative, because the bound below adds dx and dy without taking their
    // magnitude. With 2048 points at 1/512 each walk covers about four units along the axes it
    // moves on.
    struct Walk {
        float x0, y0, dx, dy;
    } walks[] = {{-2.0f, 0.37f, step, 0.0f}, {-1.3f, -2.2f, step, step}};
    for (const Walk& walk : walks) {
        std::vector<Vec4> points;
        for (int i = 0; i < 2048; ++i)
            points.push_back({walk.x0 + walk.dx * float(i), walk.y0 + walk.dy * float(i), 0, 0});
        const std::vector<float> values = evaluateFloat("vnoise(a.xy)", points);
        // The slope of t²(3 - 2t) is 6t(1 - t), at most 1.5 at t = 0.5, and two hashes differ by
        // less than 1. The straight walk may therefore change by 1.5 / 512 = 0.0029 a step and the
        // diagonal one by twice that, plus a little for rounding.
        const float bound = 1.5f * (walk.dx + walk.dy) + 1e-5f;
        for (size_t i = 1; i < values.size(); ++i)
            ASSERT_LE(std::fabs(values[i] - values[i - 1]), bound)
                << "between (" << points[i - 1][0] << ", " << points[i - 1][1] << ") and (" << points[i][0] << ", "
                << points[i][1] << ")";
    }
}

TEST_F(ShaderLibraryTest, HsvToRgbGivesThePrimariesWrapsTheHueAndLeavesValuesUnclamped)
{
    // For hue 0.25 the scaled hue is 0.25 x 6 = 1.5, halfway from yellow at 1 to green at 2, so
    // red has fallen to 0.5 while green stays at 1.
    const std::vector<VectorCase> cases = {
        {"hue 0 is red", {0, 1, 1, 0}, {1, 0, 0, 0}},
        {"hue 1/3 is green", {1.0f / 3.0f, 1, 1, 0}, {0, 1, 0, 0}},
        {"hue 2/3 is blue", {2.0f / 3.0f, 1, 1, 0}, {0, 0, 1, 0}},
        {"hue 0.25", {0.25f, 1, 1, 0}, {0.5f, 1, 0, 0}},
        {"hue 1.25 as 0.25", {1.25f, 1, 1, 0}, {0.5f, 1, 0, 0}},
        {"saturation 0 is grey", {0.4f, 0, 0.7f, 0}, {0.7f, 0.7f, 0.7f, 0}},
        {"value 2 is not clamped", {0, 1, 2, 0}, {2, 0, 0, 0}},
    };
    expectVectors(cases, evaluate("hsv2rgb(a.xyz), 0.0", argumentsOf(cases)), 3, 1e-5f);
}

TEST_F(ShaderLibraryTest, RgbToHsvHandlesGreysAndBlackAndInvertsHsvToRgb)
{
    // Greys have no hue and black has no saturation either; the function must give 0 for these.
    // Dark yellow has a maximum of 0.4 and a minimum of 0, so its saturation is 0.4 / 0.4 = 1, and
    // its hue lies midway between red and green at 1/6.
    const std::vector<VectorCase> direct = {
        {"grey", {0.5f, 0.5f, 0.5f, 0}, {0, 0, 0.5f, 0}},
        {"black, no division by zero", {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"red", {1, 0, 0, 0}, {0, 1, 1, 0}},
        {"blue", {0, 0, 1, 0}, {2.0f / 3.0f, 1, 1, 0}},
        {"dark yellow", {0.4f, 0.4f, 0, 0}, {1.0f / 6.0f, 1, 0.4f, 0}},
    };
    expectVectors(direct, evaluate("rgb2hsv(a.xyz), 0.0", argumentsOf(direct)), 3, 1e-5f);

    // Expected equals input, which works only for hues in [0, 1) with saturation and value above
    // 0, since a grey or black would lose its hue on the way. The four hues fall in different
    // sixths of the circle: 0.6, 2.7, 4.8 and 5.82 after multiplying by 6.
    const std::vector<VectorCase> roundTrip = {
        {"orange", {0.1f, 0.8f, 0.9f, 0}, {0.1f, 0.8f, 0.9f, 0}},
        {"teal", {0.45f, 0.5f, 0.6f, 0}, {0.45f, 0.5f, 0.6f, 0}},
        {"violet", {0.8f, 1.0f, 0.3f, 0}, {0.8f, 1.0f, 0.3f, 0}},
        {"near-red magenta", {0.97f, 0.6f, 1.0f, 0}, {0.97f, 0.6f, 1.0f, 0}},
    };
    // Rounding from both conversions adds up, hence a wider tolerance than for a single one.
    expectVectors(roundTrip, evaluate("rgb2hsv(hsv2rgb(a.xyz)), 0.0", argumentsOf(roundTrip)), 3, 1e-4f);
}

TEST_F(ShaderLibraryTest, Rot2TurnsCounterClockwise)
{
    // The point is in xy and the angle, in radians, in z. kPi is rounded, so a quarter turn leaves
    // a tiny remainder where 0 is expected, which the tolerance covers.
    const std::vector<VectorCase> cases = {
        {"x axis by a quarter turn", {1, 0, kPi / 2, 0}, {0, 1, 0, 0}},
        {"y axis by a quarter turn", {0, 1, kPi / 2, 0}, {-1, 0, 0, 0}},
        {"half turn", {1, 0, kPi, 0}, {-1, 0, 0, 0}},
        {"negative quarter turn keeps length", {2, 0, -kPi / 2, 0}, {0, -2, 0, 0}},
    };
    expectVectors(cases, evaluate("rot2(a.xy, a.z), 0.0, 0.0", argumentsOf(cases)), 2, 1e-5f);
}

// --- shapes -----------------------------------------------------------------------------------

// sdShape with the unit box (h = (1, 1)) and fit 0: a.xy is the point, a.z the shape id.
const char* const kUnitBoxShape = "sdShape(a.xy, vec2(1.0), int(a.z), 0)";

// The id of the shape of that "Shape Type" element name, from the option table.
int shape(const char* name)
{
    // The row index is the id given to sdShape, so the order of kShapeRows has to match the ids in
    // the shader. Names are compared by content and must match exactly, spaces included.
    for (int id = 0; id < veilrun::kShapeCount; ++id)
        if (std::string(veilrun::kShapeRows[id].name) == name)
            return id;
    // Records a failure without stopping the test. The -1 still goes to the shader as an unknown
    // id, so further mismatches may follow this message.
    ADD_FAILURE() << "no shape \"" << name << "\"";
    return -1;
}

// Leaves a.w at 0, which kUnitBoxShape does not read. The default tolerance suits figures given to
// three decimals.
ScalarCase shapeAt(const char* what, int id, float x, float y, float expected, float tolerance = 1e-3f)
{
    return {what, {x, y, float(id), 0}, expected, tolerance};
}

// Most figures follow from the outlines. Polygons with corners at radius 1 give the distance to a
// side: cos 36° = 0.809 for the Pentagon, cos 30° = 0.866 for the Hexagon. The Parallelogram's
// slanted side crosses y = 0 at x = 0.75, which makes 0.75 x 2 / sqrt(4.25) = 0.728. The Ring is
// positive because its centre lies in the hole, 0.56 from the band.
TEST_F(ShaderLibraryTest, EveryShapeHasItsDistanceAtTheCentre)
{
    // Exact figures are checked tightly; the rounded ones to their last digit. The stars, polygons
    // and triangle go through the fold at the origin, where the angle is not defined.
    const std::vector<ScalarCase> cases = {
        shapeAt("Rectangle", shape("Rectangle"), 0, 0, -1.0f, 1e-6f),      shapeAt("Square", shape("Square"), 0, 0, -1.0f, 1e-6f),
        shapeAt("Circle", shape("Circle"), 0, 0, -1.0f, 1e-6f),         shapeAt("Ellipse", shape("Ellipse"), 0, 0, -1.0f, 1e-6f),
        shapeAt("Triangle", shape("Triangle"), 0, 0, -0.42f, 1e-5f),      shapeAt("Diamond", shape("Diamond"), 0, 0, -0.70711f, 1e-5f),
        shapeAt("Pentagon", shape("Pentagon"), 0, 0, -0.809f),            shapeAt("Hexagon", shape("Hexagon"), 0, 0, -0.866f),
        shapeAt("Octagon", shape("Octagon"), 0, 0, -0.924f),             shapeAt("Star 4", shape("Star 4"), 0, 0, -0.38f, 1e-5f),
        shapeAt("Star 5", shape("Star 5"), 0, 0, -0.42f, 1e-5f),       shapeAt("Star 6", shape("Star 6"), 0, 0, -0.55f, 1e-5f),
        shapeAt("Star 8", shape("Star 8"), 0, 0, -0.58f, 1e-5f),       shapeAt("Heart", shape("Heart"), 0, 0, -0.625f),
        shapeAt("Cross", shape("Cross"), 0, 0, -0.3f, 1e-5f),         shapeAt("Ring", shape("Ring"), 0, 0, 0.56f, 1e-5f),
        shapeAt("Arrow", shape("Arrow"), 0, 0, -0.24f, 1e-6f),         shapeAt("Trapezoid", shape("Trapezoid"), 0, 0, -0.756f),
        shapeAt("Parallelogram", shape("Parallelogram"), 0, 0, -0.728f),      shapeAt("Rounded Rect", shape("Rounded Rect"), 0, 0, -1.0f, 1e-6f),
        shapeAt("Astroid", shape("Astroid"), 0, 0, -0.5f, 1e-6f),
    };
    expectScalars(cases, evaluateFloat(kUnitBoxShape, argumentsOf(cases)));
}

TEST_F(ShaderLibraryTest, ShapesFaceTheirWayAndMeasureOutside)
{
    // Examples of the arithmetic: the Pentagon's bottom is at -0.809, so (0, -1) is 0.191 outside;
    // the Ring's band runs from 0.56 to 1, so its middle at 0.78 is 0.22 deep; the Astroid's
    // diagonal point has both coordinates at 0.5^1.5 = 0.3536. The Arrow's shaft is 0.24 high on
    // each side, which leaves 0.14 above y = 0.1.
    const std::vector<ScalarCase> cases = {
        // On the outline.
        shapeAt("Pentagon corner up", shape("Pentagon"), 0, 1, 0),
        shapeAt("Hexagon corner up", shape("Hexagon"), 0, 1, 0),
        shapeAt("Star 4 tip up", shape("Star 4"), 0, 1, 0),
        shapeAt("Star 4 tip right", shape("Star 4"), 1, 0, 0),
        shapeAt("Star 5 tip up", shape("Star 5"), 0, 1, 0),
        shapeAt("Octagon flat top", shape("Octagon"), 0, 0.92388f, 0),
        shapeAt("Triangle apex", shape("Triangle"), 0, 0.84f, 0),
        shapeAt("Triangle base middle", shape("Triangle"), 0, -0.84f, 0),
        shapeAt("Arrow tip", shape("Arrow"), 1, 0, 0),
        shapeAt("Arrow shaft corner", shape("Arrow"), -1, 0.24f, 0),
        shapeAt("Arrow back edge of the head", shape("Arrow"), 0, 0.5f, 0),
        shapeAt("Heart lower point", shape("Heart"), 0, -0.8833f, 0),
        shapeAt("Heart cleft", shape("Heart"), 0, 0.7833f, 0),
        shapeAt("Trapezoid lower right", shape("Trapezoid"), 1, -1, 0),
        shapeAt("Trapezoid lower left", shape("Trapezoid"), -1, -1, 0),
        shapeAt("Trapezoid upper right", shape("Trapezoid"), 0.55f, 1, 0),
        shapeAt("Trapezoid upper left", shape("Trapezoid"), -0.55f, 1, 0),
        shapeAt("Parallelogram upper right", shape("Parallelogram"), 1, 1, 0),
        shapeAt("Parallelogram upper left", shape("Parallelogram"), -0.5f, 1, 0),
        shapeAt("Parallelogram lower left", shape("Parallelogram"), -1, -1, 0),
        shapeAt("Parallelogram lower right", shape("Parallelogram"), 0.5f, -1, 0),
        shapeAt("Astroid cusp", shape("Astroid"), 1, 0, 0),
        shapeAt("Astroid diagonal", shape("Astroid"), 0.3536f, 0.3536f, 0),
        // Outside, and the middle of the ring's band.
        shapeAt("Pentagon below its flat bottom", shape("Pentagon"), 0, -1, 0.191f),
        shapeAt("Hexagon beside its flat side", shape("Hexagon"), 1, 0, 0.134f),
        shapeAt("Parallelogram upper-left corner of the box", shape("Parallelogram"), -1, 1, 0.485f),
        shapeAt("Ring band middle", shape("Ring"), 0.78f, 0, -0.22f, 1e-5f),
        // Inside where the Arrow's shaft runs into its head: no outline between them.
        shapeAt("Arrow shaft inside the head", shape("Arrow"), 0, 0.1f, -0.14f, 1e-5f),
    };
    expectScalars(cases, evaluateFloat(kUnitBoxShape, argumentsOf(cases)));
}

TEST_F(ShaderLibraryTest, BoxTypesFillAWideBoxOthersAreInscribedUnlessFitted)
{
    // h = (2, 1), p = (1.9, 0); a.z the id, a.w the fit flag.
    const std::vector<ScalarCase> cases = {
        {"Rectangle, fit 0", {1.9f, 0, float(shape("Rectangle")), 0}, -0.1f, 1e-5f},
        {"Rectangle, fit 1", {1.9f, 0, float(shape("Rectangle")), 1}, -0.1f, 1e-5f},
        {"Ellipse, fit 0", {1.9f, 0, float(shape("Ellipse")), 0}, -0.05f, 1e-5f},
        {"Ellipse, fit 1", {1.9f, 0, float(shape("Ellipse")), 1}, -0.05f, 1e-5f},
        {"Square, fit 0", {1.9f, 0, float(shape("Square")), 0}, 0.9f, 1e-5f},
        {"Circle, fit 0", {1.9f, 0, float(shape("Circle")), 0}, 0.9f, 1e-5f},
        {"Square, fit 1", {1.9f, 0, float(shape("Square")), 1}, -0.05f, 1e-5f},
        {"Circle, fit 1", {1.9f, 0, float(shape("Circle")), 1}, -0.05f, 1e-5f},
    };
    expectScalars(cases, evaluateFloat("sdShape(a.xy, vec2(2.0, 1.0), int(a.z), int(a.w))", argumentsOf(cases)));
}

TEST_F(ShaderLibraryTest, AZeroBoxActsAsTheSmallestBoxAndStaysFinite)
{
    std::vector<Vec4> args;
    // Looping over kShapeCount takes in new table rows without a change here. The three points are
    // the centre, one inside the 1e-4 box and one far outside it.
    for (int id = 0; id < veilrun::kShapeCount; ++id)
        for (int fit = 0; fit <= 1; ++fit)
            for (const Vec4& p : {Vec4{0, 0, 0, 0}, Vec4{1e-5f, -2e-5f, 0, 0}, Vec4{0.5f, -0.3f, 0, 0}})
                args.push_back({p[0], p[1], float(id), float(fit)});
    // Column 0 uses the zero box and column 1 a box of 1e-4 at the same point, so equal columns
    // show that the size is raised to that minimum.
    const std::vector<Vec4> values = evaluate(
        "sdShape(a.xy, vec2(0.0), int(a.z), int(a.w)), sdShape(a.xy, vec2(1e-4), int(a.z), int(a.w)), 0.0, 0.0",
        args);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string where = "id " + std::to_string(int(args[i][2])) + ", fit " + std::to_string(int(args[i][3])) +
                                  ", p = (" + std::to_string(args[i][0]) + ", " + std::to_string(args[i][1]) + ")";
        // Needed beside the comparison below, which would accept two equal infinities.
        EXPECT_TRUE(std::isfinite(values[i][0])) << where;
        EXPECT_FLOAT_EQ(values[i][0], values[i][1]) << where;
    }
}

TEST_F(ShaderLibraryTest, AnUnknownIdTakesTheRectangleRuleAfterTheFitSqueeze)
{
    // Column 0: the id under test; column 1: Rectangle (id 0) at the same point, box and fit.
    const char* const expression = "sdShape(a.xy, vec2(2.0, 1.0), int(a.z), int(a.w)), "
                                   "sdShape(a.xy, vec2(2.0, 1.0), 0, int(a.w)), 0.0, 0.0";
    std::vector<Vec4> args;
    // Ids run from 0 to kShapeCount - 1, so this is the first one without a row, and it moves
    // along when shapes are added.
    const float pastTheLast = float(veilrun::kShapeCount);
    for (float id : {-1.0f, pastTheLast, 1000.0f})
        for (const Vec4& p : {Vec4{0, 0, 0, 0}, Vec4{1.9f, 0, 0, 0}, Vec4{-2.5f, 0.7f, 0, 0}, Vec4{0.3f, 1.6f, 0, 0}})
            args.push_back({p[0], p[1], id, 0.0f});
    // Marks where the fit 0 arguments end; the single fit 1 argument added next gets exactly this
    // index.
    const size_t fitZeroCount = args.size();
    // The point is squeezed to 1.9 / 2 = 0.95, but the Rectangle rule then still measures against
    // the (2, 1) box: the larger of 0.95 - 2 and 0 - 1 is -1.
    args.push_back({1.9f, 0, pastTheLast, 1.0f});
    const std::vector<Vec4> values = evaluate(expression, args);

    // Exact equality, since both columns should go through the same rule with the same inputs.
    for (size_t i = 0; i < fitZeroCount; ++i)
        EXPECT_EQ(values[i][0], values[i][1]) << "id " << args[i][2] << " at (" << args[i][0] << ", " << args[i][1] << ")";
    // With fit 1 the point is squeezed from the 2 × 1 box onto the unit square first.
    EXPECT_NEAR(values[fitZeroCount][0], -1.0f, 1e-5);
    // Rectangle itself skips the squeeze, so its point stays at 1.9 and the distance is 1.9 - 2 =
    // -0.1.
    EXPECT_NEAR(values[fitZeroCount][1], -0.1f, 1e-5);
}

}  // namespace
