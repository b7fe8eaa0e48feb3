// The end of a shape pass: at phase 1 the outline, the band, the echoes and every spread pattern
// have left the frame, so the pass never vanishes in one frame with something still on screen; and
// early in the pass, every pass shows. All 21 shapes under a set of settings, on frames of every
// shape.
#include "render/RenderFixture.h"

#include "veilrun/Veilrun.h"
#include "veilrun/OptionTable.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using rendertest::RenderTest;
using veilrun::Param;

namespace {

// What is left on the last frame of a pass must stay below this.
constexpr float kLeftAtEnd = 0.01f;
// Early in the pass (phase 0.1 or 0.25) it must show at least this strongly somewhere. (Half way,
// shapes whose reach factor undervalues how soon they cover the frame, such as the Trapezoid in a
// wide frame or the Astroid with a short trail, have already passed it.)
constexpr float kShown = 0.05f;

struct Setting {
    const char* name;
    std::vector<std::pair<Param, float>> values;  // on top of the defaults
};

const Setting kSettings[] = {
    {"defaults", {}},
    {"Trail 0.05", {{Param::Trail, 0.05f}}},
    {"Trail 0.2", {{Param::Trail, 0.2f}}},
    {"Trail 1", {{Param::Trail, 1.0f}}},
    {"3 echoes", {{Param::RippleEchoes, 3.0f}}},
    {"8 echoes, Trail 0.2", {{Param::RippleEchoes, 8.0f}, {Param::Trail, 0.2f}}},
    {"Bars 1", {{Param::SpreadType, 6.0f}, {Param::SpreadAmount, 1.0f}}},
    {"Burst 1", {{Param::SpreadType, 9.0f}, {Param::SpreadAmount, 1.0f}}},
    // Cells of 6 pixels: at the default scale one cell would fill these small frames.
    {"Pixel Dissolve 1", {{Param::SpreadType, 4.0f}, {Param::SpreadAmount, 1.0f}, {Param::SpreadScale, 0.0f}}},
    {"Mosaic", {{Param::SpreadType, 7.0f}}},
    {"Blinds 0.25", {{Param::SpreadType, 5.0f}, {Param::SpreadAmount, 0.25f}}},
    {"Blinds 0.5", {{Param::SpreadType, 5.0f}, {Param::SpreadAmount, 0.5f}}},
    {"Blinds 1", {{Param::SpreadType, 5.0f}, {Param::SpreadAmount, 1.0f}}},
    {"Noise 1", {{Param::SpreadType, 1.0f}, {Param::SpreadAmount, 1.0f}}},
    {"Wave 1", {{Param::SpreadType, 12.0f}, {Param::SpreadAmount, 1.0f}}},
    {"Stretch", {{Param::ShapeFit, 1.0f}}},
};

struct Frame {
    const char* name;
    uint32_t width, height;
    float centerX, centerY;
};

// Small frames of the shapes that matter: the pictures scale with the frame.
const Frame kFrames[] = {
    {"landscape 64x36", 64, 36, 0.5f, 0.5f},
    {"portrait 36x64", 36, 64, 0.5f, 0.5f},
    {"square 36x36", 36, 36, 0.5f, 0.5f},
    {"very wide 128x36", 128, 36, 0.5f, 0.5f},
    {"off-centre 64x36", 64, 36, 0.15f, 0.8f},
};

}  // namespace

class PassEnd : public RenderTest {
protected:
    float largestIntensity() const
    {
        float most = 0.0f;
        for (const rendertest::Vec4& p : readPixels())
            most = std::max(most, p[3]);
        return most;
    }
};

TEST_F(PassEnd, EveryShapePassShowsMidPassAndHasLeftTheFrameAtPhaseOne)
{
    // Passes of 0.36 s, one every half second on one instance per frame; the last frame is read a
    // hair before phase 1, so that single-precision clock rounding never takes it past the end.
    constexpr double kEvery = 0.5;
    constexpr double kLastPhase = 1.0 - 1e-4;
    for (const Frame& frame : kFrames) {
        SCOPED_TRACE(frame.name);
        instantiate(frame.width, frame.height);
        maskOverWhite();
        set(Param::ShapeSpeed, 1.0f);
        const float dur = duration(veilrun::Shape);
        // The defaults of every parameter a setting changes, to go back to.
        std::vector<std::pair<Param, float>> defaults;
        for (const Setting& setting : kSettings)
            for (const auto& [param, value] : setting.values)
                defaults.emplace_back(param, effect().getFloatParameter(uint32_t(effect().hostIndex(param))));
        double t = 0.0;
        for (int shape = 0; shape < veilrun::kShapeCount; ++shape) {
            for (const Setting& setting : kSettings) {
                SCOPED_TRACE("shape " + std::to_string(shape) + ", " + setting.name);
                for (const auto& [param, value] : defaults)
                    set(param, value);
                set(Param::ShapeType, float(shape));
                set(Param::CenterX, frame.centerX);
                set(Param::CenterY, frame.centerY);
                for (const auto& [param, value] : setting.values)
                    set(param, value);
                press(Param::ShapeButton);
                frameAt(t);
                frameAt(t + 0.1 * dur);
                float shown = largestIntensity();
                if (shown < kShown) {
                    frameAt(t + 0.25 * dur);
                    shown = largestIntensity();
                }
                EXPECT_GE(shown, kShown) << "at phase 0.1 or 0.25";
                frameAt(t + kLastPhase * dur);
                EXPECT_LT(largestIntensity(), kLeftAtEnd) << "left on the last frame";
                t += kEvery;
            }
        }
        deinstantiate();
    }
}
