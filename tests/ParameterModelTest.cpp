// The framework's parameter store: how host values are clamped, stored and counted.
#include "fx/Base.h"
#include "veilrun/Veilrun.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace {

// A framework instance with a small table of every kind, reachable from the test.
class Model : public fx::Base {
public:
    Model() : fx::Base(1, nullptr, "Model")
    {
        // Indices follow declaration order: event 0, toggle 1, integer 2, standard 3, wide 4,
        // option 5, color 6 to 9, plain 10. The tests below depend on this order, so a new
        // parameter belongs at the end.
        event = addEvent("Go");
        toggle = addToggle("On");
        integer = addInteger("Count", 0, 0, 8);
        standard = addFloat("Amount", 0.05f, 0, 0.5f);
        wide = addFloat("Spin", 1.5f, -2, 2);
        option = addOption("Pick", {"a", "b", "c"}, 1);
        // The group set here applies to later declarations until it is changed, so the empty name
        // after the colour keeps "Plain" out of "Colors".
        setGroup("Colors");
        color = addColor("Tint", 0.35f, 0.75f, 1.0f, 0.5f);
        setGroup("");
        plain = addFloat("Plain", 0, 0, 1);
    }
    using fx::Base::pressCounts;
    using fx::Base::takePresses;
    using fx::Base::types;
    using fx::Base::values;

    // The host indices returned by the add calls. A colour takes four indices in a row, and color
    // holds the first of them.
    int32_t event, toggle, integer, standard, wide, option, color, plain;
};

TEST(ParameterModel, DeclarationsFillStoreAndRecordsInOrder)
{
    Model m;
    // Eight declarations give eleven parameters: seven take one index and the colour takes four.
    EXPECT_EQ(m.parameterCount(), 11u);
    EXPECT_EQ(m.paramCount(), 11u);
    EXPECT_EQ(m.color, 6);
    // One type number per index, so the colour contributes 200 to 203 for hue, saturation,
    // brightness and alpha, and the float declared after it is back to 10.
    const int32_t expectedTypes[] = {1, 0, 13, 10, 10, 11, 200, 201, 202, 203, 10};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(m.types[i], expectedTypes[i]) << i;

    // A standard default outside 0..1 stays as declared in the record.
    EXPECT_EQ(m.findParamInfo(m.wide)->defaultValue, 1.5f);
    EXPECT_EQ(m.findParamInfo(m.integer)->max, 8.0f);
    EXPECT_EQ(m.findParamInfo(m.option)->elements.size(), 3u);
    EXPECT_EQ(m.findParamInfo(m.option)->elements[2].name, "c");

    // A colour: four parameters with suffixed names, the group on each, HSV defaults.
    const char* names[] = {"Tint", "Tint Sat", "Tint Bri", "Tint Alpha"};
    // The tint (0.35, 0.75, 1.0) has its largest part in blue and a spread of 0.65. Hue is
    // therefore (4 + (0.35 - 0.75) / 0.65) / 6, about 0.564, and saturation is 0.65 / 1.0. Alpha
    // passes through as declared.
    const float defaults[] = {(4.0f - 0.4f / 0.65f) / 6.0f, 0.65f, 1.0f, 0.5f};
    for (int i = 0; i < 4; ++i) {
        const ParamRecord* r = m.findParamInfo(uint32_t(m.color + i));
        EXPECT_EQ(r->name, names[i]);
        EXPECT_EQ(r->group, "Colors");
        EXPECT_NEAR(m.values[size_t(m.color + i)], defaults[i], 1e-6);
    }
    EXPECT_EQ(m.findParamInfo(m.plain)->group, "");
}

TEST(ParameterModel, SetFloatClampsByKind)
{
    const struct {
        const char* what;
        // A pointer to member names the parameter, because its index exists only once a Model has
        // been constructed; the loop resolves it on a fresh instance for each row.
        int32_t Model::*param;
        float set, stored;
    } cases[] = {
        {"option above the last element", &Model::option, 20.0f, 2.0f},
        {"option below 0", &Model::option, -3.0f, 0.0f},
        {"option keeps fractions", &Model::option, 1.6f, 1.6f},
        {"standard above its maximum", &Model::standard, 0.8f, 0.5f},
        {"standard below its minimum", &Model::wide, -5.0f, -2.0f},
        {"integer above its maximum, not rounded", &Model::integer, 8.7f, 8.0f},
        {"integer keeps fractions", &Model::integer, 2.6f, 2.6f},
        {"hue unclamped", &Model::color, 1.5f, 1.5f},
        {"boolean unclamped", &Model::toggle, 0.3f, 0.3f},
        {"event unclamped", &Model::event, 7.0f, 7.0f},
    };
    for (const auto& c : cases) {
        Model m;
        const uint32_t index = uint32_t(m.*c.param);
        // Clamping is not an error: the call reports success even when the stored value differs
        // from the one handed in.
        EXPECT_EQ(m.setFloatParameter(index, c.set), FF_SUCCESS) << c.what;
        EXPECT_EQ(m.getFloatParameter(index), c.stored) << c.what;
    }
}

TEST(ParameterModel, NonFiniteValuesAreDroppedWithSuccess)
{
    Model m;
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()}) {
        // Runs over all the kinds, including hue, toggle and event, which have no clamp that could
        // otherwise stop an infinity from being stored.
        for (uint32_t i = 0; i < m.parameterCount(); ++i) {
            const float before = m.getFloatParameter(i);
            EXPECT_EQ(m.setFloatParameter(i, bad), FF_SUCCESS);
            EXPECT_EQ(m.getFloatParameter(i), before) << i;
        }
    }
}

TEST(ParameterModel, PressesCountRisingEdgesAcrossThreshold)
{
    // A press is a step from released to held. After a 1, falling to 0.0001 counts as released, so
    // the next 1 is a second press; falling to 0.0002 still counts as held, so it is not. In 1, 1,
    // 0, 1 the repeated 1 adds nothing, which gives 2.
    const struct {
        std::vector<float> sequence;
        int32_t presses;
    } cases[] = {
        {{1, 1, 0, 1}, 2},   {{0.00005f}, 0}, {{0.5f}, 1}, {{0.5f, 1}, 1},
        {{1, 0.0001f, 1}, 2}, {{1, 0.0002f, 1}, 1}, {{}, 0},
    };
    for (const auto& c : cases) {
        Model m;
        for (float v : c.sequence)
            m.setFloatParameter(uint32_t(m.event), v);
        // pressCount reads without consuming, so takePresses still returns the full number; taking
        // is what resets the counter to 0.
        EXPECT_EQ(m.pressCount(uint32_t(m.event)), c.presses);
        EXPECT_EQ(m.takePresses(uint32_t(m.event)), c.presses);
        EXPECT_EQ(m.pressCount(uint32_t(m.event)), 0);
    }
}

TEST(ParameterModel, PressCounterSaturates)
{
    Model m;
    // The counter is written directly, since reaching the limit by presses would take over two
    // billion calls. One more press must leave it at the maximum, because adding 1 would overflow
    // a signed integer.
    m.pressCounts[size_t(m.event)] = INT32_MAX;
    m.setFloatParameter(uint32_t(m.event), 1.0f);
    EXPECT_EQ(m.pressCount(uint32_t(m.event)), INT32_MAX);
}

TEST(ParameterModel, UndeclaredIndicesAndTextOperationsFail)
{
    Model m;
    const uint32_t n = m.parameterCount();
    // The first index past the end, its neighbour, the largest positive int32_t, and the value
    // that turns into -1 when converted to int32_t.
    for (uint32_t index : {n, n + 1, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        EXPECT_EQ(m.setFloatParameter(index, 0.5f), FF_FAIL);
        // A float getter has no room for an error code, so an undeclared index reads as 0, and the
        // text getter answers an empty string instead of null.
        EXPECT_EQ(m.getFloatParameter(index), 0.0f);
        EXPECT_EQ(m.setTextParameter(index, "x"), FF_FAIL);
        EXPECT_STREQ(m.getTextParameter(index), "");
        EXPECT_EQ(m.pressCount(index), 0);
    }
    // No text parameter is declared: text operations fail on every index.
    for (uint32_t index = 0; index < n; ++index) {
        EXPECT_EQ(m.setTextParameter(index, "x"), FF_FAIL);
        EXPECT_EQ(m.setTextParameter(index, nullptr), FF_FAIL);
        EXPECT_STREQ(m.getTextParameter(index), "");
    }
}

TEST(ParameterModel, ColourConversionWorkedExamples)
{
    // In the first row red is largest and green minus blue is -0.55. The negative hue is wrapped
    // by adding 6, giving 5.45 / 6. Black and grey have no spread between their parts, so hue and
    // saturation are 0 and no division by zero may occur.
    const struct {
        float r, g, b, h, s, v;
    } cases[] = {
        {1, 0, 0.55f, 5.45f / 6.0f, 1, 1},
        {0.35f, 0.75f, 1, (4.0f - 0.4f / 0.65f) / 6.0f, 0.65f, 1},
        {1, 0, 0, 0, 1, 1},
        {0, 0, 0, 0, 0, 0},
        {0.5f, 0.5f, 0.5f, 0, 0, 0.5f},
        {1, 1, 0, 1.0f / 6.0f, 1, 1},  // red and green tie: the red formula
        {0, 1, 1, 0.5f, 1, 1},         // green and blue tie: the green formula
    };
    for (const auto& c : cases) {
        const fx::Hsv hsv = fx::rgbToHsv(c.r, c.g, c.b);
        EXPECT_NEAR(hsv.h, c.h, 1e-5) << c.r << "," << c.g << "," << c.b;
        EXPECT_NEAR(hsv.s, c.s, 1e-6);
        EXPECT_NEAR(hsv.v, c.v, 1e-6);
    }
}

TEST(ParameterModel, NewEffectShowsItsDefaults)
{
    veilrun::Veilrun v(1);  // one input, as the effect
    using veilrun::Param;
    EXPECT_EQ(v.parameterCount(), 66u);
    const struct {
        Param p;
        int32_t index;
        float value;
    } cases[] = {
        {Param::UpButton, 0, 0},       {Param::Stop, 7, 0},          {Param::SpreadType, 8, 0},
        {Param::ShapeSpeed, 18, 0.5f}, {Param::ShapeType, 19, 2},    {Param::ColorMode, 24, 1},
        {Param::Softness, 27, 0.05f},  {Param::WipeOpacity, 32, 1},  {Param::MainColor, 33, 0},
        {Param::UpColor, 37, 5.45f / 6.0f}, {Param::DownColor, 41, 0.5641026f}, {Param::RightColor, 45, 0.65f},
        {Param::LeftColor, 49, 1.0f / 3.0f}, {Param::ShapeColor, 53, 1.0f / 6.0f},
        // "Tempo", after the 57: sync off, start on the beat, passes of two beats.
        {Param::TempoSync, 57, 0},     {Param::StartOn, 58, 1},      {Param::UpBeats, 59, 3},
        {Param::ShapeBeats, 63, 3},
        // "Auto", after the tempo's: off, and "Cycle" when set.
        {Param::AutoEvery, 64, 0},     {Param::AutoWipe, 65, 7},
    };
    for (const auto& c : cases) {
        // Checks the mapping from Param to host index separately from the value, so a shifted
        // table shows up even where neighbouring defaults are equal.
        EXPECT_EQ(v.hostIndex(c.p), c.index);
        EXPECT_NEAR(v.getFloatParameter(uint32_t(c.index)), c.value, 1e-6) << c.index;
    }
    // Pure red main colour: saturation, brightness and alpha 1.
    for (uint32_t i = 34; i <= 36; ++i)
        EXPECT_EQ(v.getFloatParameter(i), 1.0f);
}

}  // namespace
