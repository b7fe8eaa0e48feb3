// The specialisation key: which settings give which programs, and what each program fixes.
#include "veilrun/OptionTable.h"
#include "veilrun/Variants.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using veilrun::ProgramKey;
using veilrun::Uniforms;

// A frame's uniforms at the defaults the keys read, with `straight` straight passes and `shape`
// shape passes drawn.
Uniforms frame(int straight, int shape)
{
    // Everything not set below is zero: the first spread type, no dot screen, no echoes and no
    // spin.
    Uniforms u{};
    u.maxUV[0] = u.maxUV[1] = 1.0f;
    u.colorMode = 1;  // Individual
    u.shape = 2;      // Circle
    u.straightDrawn = straight;
    // The total includes the straight passes, so the shape passes are the difference: frame(2, 0)
    // gives 2 and 2, frame(0, 1) gives 0 and 1.
    u.drawnCount = straight + shape;
    return u;
}

int spread(const char* glsl)
{
    // Looks the row up by its GLSL name, so reordering the table does not break the tests.
    for (int i = 0; i < veilrun::kSpreadTypeCount; ++i)
        if (std::string(veilrun::kSpreadTypeRows[i].glsl) == glsl)
            return i;
    // Records the failure and carries on. That matters because programKey treats the returned -1
    // as the first row and would hide the mistake.
    ADD_FAILURE() << glsl;
    return -1;
}

TEST(ProgramKey, IdleFramesShareOneProgramButMaskAndAPartialTextureHaveTheirOwn)
{
    Uniforms u = frame(0, 0);
    const ProgramKey idle = veilrun::programKey(u);
    EXPECT_EQ(idle.passes, veilrun::NoPass);
    EXPECT_TRUE(idle.wholeTexture);
    u.spread = spread("SPREAD_MOSAIC");
    u.colorMode = veilrun::kColorAll;
    u.dot = 1;
    u.echoes = 4;
    EXPECT_EQ(veilrun::programKey(u), idle) << "what only passes read does not matter when idle";

    // One shortened axis is enough to stop the texture from counting as whole.
    u.maxUV[0] = 0.5f;
    EXPECT_EQ(veilrun::programKey(u), veilrun::kIdleProgram) << "a partial texture: the general idle program";
    u.colorMode = veilrun::kColorMask;
    const ProgramKey mask = veilrun::programKey(u);
    EXPECT_NE(mask, veilrun::kIdleProgram);
    EXPECT_EQ(mask.colorMode, veilrun::kColorMask);
}

TEST(ProgramKey, PassProgramsFixTheirLookAndShareOverWhatVaries)
{
    const Uniforms base = frame(2, 0);
    const ProgramKey key = veilrun::programKey(base);
    EXPECT_EQ(key.passes, veilrun::StraightPasses);
    EXPECT_EQ(key.shape, -1) << "straight Linear passes draw no shape";

    // Values that vary per frame within one program.
    Uniforms u = base;
    // All of these change together and the key must still equal the base's. The shape is ignored
    // because no pass here draws one, and the texture extent because only the idle keys tell it
    // apart.
    u.amt = 0.9f;
    u.trail = 0.1f;
    u.mirror = 3;
    u.shape = 7;
    u.echoes = 0;
    u.spin = 1.0f;
    u.maxUV[0] = 0.25f;
    EXPECT_EQ(veilrun::programKey(u), key);
    // Echoes on are one program however many.
    u.echoes = 2;
    // The key keeps only whether echoes are on, so 2 and 8 must give the same program.
    const ProgramKey echoes = veilrun::programKey(u);
    EXPECT_TRUE(echoes.echoes);
    u.echoes = 8;
    EXPECT_EQ(veilrun::programKey(u), echoes);

    // Settings a program fixes.
    const struct {
        const char* what;
        void (*change)(Uniforms&);
    } fixed[] = {
        {"spread type", [](Uniforms& v) { v.spread = 2; }},
        {"colour mode", [](Uniforms& v) { v.colorMode = 3; }},
        {"dot screen", [](Uniforms& v) { v.dot = 1; }},
        {"shape passes too", [](Uniforms& v) { v.drawnCount = v.straightDrawn + 1; }},
    };
    for (const auto& c : fixed) {
        // A fresh copy per row, so each key differs from the base by one setting alone.
        Uniforms v = base;
        c.change(v);
        EXPECT_NE(veilrun::programKey(v), key) << c.what;
    }
}

TEST(ProgramKey, TheShapeIsFixedWhereItIsDrawnAndOutOfTableValuesActAsTheFirstRow)
{
    Uniforms u = frame(0, 1);
    ProgramKey key = veilrun::programKey(u);
    EXPECT_EQ(key.passes, veilrun::ShapePasses);
    EXPECT_EQ(key.shape, 2);
    EXPECT_TRUE(key.stillShape);
    // Any spin takes the shape out of the still variant.
    u.spin = 0.5f;
    EXPECT_FALSE(veilrun::programKey(u).stillShape);

    // Straight Mosaic cells draw the shape too.
    u = frame(1, 0);
    u.spread = spread("SPREAD_MOSAIC");
    EXPECT_EQ(veilrun::programKey(u).shape, 2);

    u = frame(1, 0);
    const ProgramKey linear = veilrun::programKey(u);
    // Below the table, one past its end and far beyond: each must match the key of row 0, which
    // frame() leaves selected.
    for (int outside : {-1, veilrun::kSpreadTypeCount, 1000}) {
        u.spread = outside;
        EXPECT_EQ(veilrun::programKey(u), linear) << "spread " << outside;
    }
    u = frame(1, 0);
    u.colorMode = veilrun::kColorAll;
    const ProgramKey all = veilrun::programKey(u);
    // The count is one past the last mode, so it has to fall back to the same key as kColorAll.
    u.colorMode = veilrun::kColorModeCount;
    EXPECT_EQ(veilrun::programKey(u), all);
}

TEST(ProgramKey, TheStraightNoiseReadsItsLinesUnlessTheDotScreenIsOn)
{
    Uniforms u = frame(1, 0);
    u.spread = spread("SPREAD_NOISE");
    const ProgramKey lines = veilrun::programKey(u);
    EXPECT_TRUE(lines.noiseFromLines);
    // Clears the flag on a finished key, giving a different program for the same look that does
    // not read the lines.
    const ProgramKey without = veilrun::withoutNoiseLines(lines);
    EXPECT_FALSE(without.noiseFromLines);
    EXPECT_NE(without, lines);
    u.dot = 1;
    EXPECT_FALSE(veilrun::programKey(u).noiseFromLines);
    u = frame(0, 1);
    u.spread = spread("SPREAD_NOISE");
    EXPECT_FALSE(veilrun::programKey(u).noiseFromLines) << "the shape pass works its noise out itself";
}

}  // namespace
