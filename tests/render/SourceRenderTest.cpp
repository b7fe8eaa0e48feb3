// The source deliverable drawn through plugMain on the headless context: no input, the wipes over
// its own transparent-black texel.
#include "render/RenderFixture.h"

#include "veilrun/Veilrun.h"

#include <string>

using rendertest::RenderTest;
using rendertest::Vec4;
using veilrun::Param;

namespace {

// 4 x 4 Mosaic cells of 16 pixels on 64 x 64; at this phase the UP cells of row 0 are full grown
// and cover their centres with intensity 1.
constexpr double kCellPhase = (0.125 + 0.15) / 1.5;

}  // namespace

class SourceRender : public RenderTest {};

TEST_F(SourceRender, IdleFramesAreTransparentInEveryColourMode)
{
    for (float mode : {0.0f, 1.0f, 2.0f, 3.0f}) {
        SCOPED_TRACE(mode);
        instantiate(8, 8);
        noInput();
        set(Param::ColorMode, mode);
        clearTarget(0.3f, 0.3f, 0.3f, 0.3f);
        frameAt(0.0);
        for (const Vec4& p : readPixels())
            EXPECT_EQ(p, (Vec4{0, 0, 0, 0}));
        deinstantiate();
    }
}

TEST_F(SourceRender, PassesDrawThePremultipliedLayerOverTransparentBlack)
{
    struct Case {
        const char* name;
        float colorMode, area;
        Vec4 cell;  // at a cell centre covered with intensity 1
    } cases[] = {
        {"All, Full Frame: the layer itself", 0, 0, {0.5f, 0.0f, 0.0f, 0.5f}},
        {"All, Input Only: nothing", 0, 1, {0, 0, 0, 0}},
        {"Mask: reveals only transparency", 2, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        instantiate(64, 64);
        noInput();
        set(Param::ColorMode, c.colorMode);
        set(Param::Area, c.area);
        setColor(Param::MainColor, 1.0f, 0.0f, 0.0f, 0.5f);
        set(Param::SpreadType, 7.0f);
        set(Param::SpreadScale, 0.0f);
        set(Param::SpreadAmount, 0.0f);
        set(Param::Trail, 0.2f);
        set(Param::Softness, 0.0f);
        passAt(veilrun::Up, kCellPhase);
        const Vec4 p = pixel(8, 8);
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_NEAR(p[ch], c.cell[ch], 1e-6f) << "channel " << ch;
        EXPECT_EQ(pixel(8, 40), (Vec4{0, 0, 0, 0})) << "a cell not yet reached";
        deinstantiate();
    }
}
