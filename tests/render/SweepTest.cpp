// Long use at small sizes, in both deliverables (this file is built into both render programs):
// instance lives that leave no GL object behind, and every parameter at its extremes over every
// spread type, shape and mode, with passes of every kind at all phases, drawing only finite
// pixels (the target is float, so a NaN or an infinity would read back as it was drawn).
#include "render/RenderFixture.h"

#include "plugin/Build.h"
#include "support/PluginLibrary.h"
#include "veilrun/Veilrun.h"
#include "veilrun/OptionTable.h"

#include <cmath>
#include <limits>

using rendertest::RenderTest;
using testing_support::PluginLibrary;
using veilrun::Param;

namespace {

class Sweep : public RenderTest {
protected:
    void useTheDeliverablesInput()
    {
        if (plugin::kInputCount > 0)
            useColorInput({1, 1, 1, 1});
        else
            noInput();
    }
    // Sets host index i to value as a host would; the plug-in clamps or drops what it must.
    void setRaw(uint32_t index, float value)
    {
        SetParameterStruct record{index, PluginLibrary::number(PluginLibrary::bitsOf(value))};
        ASSERT_EQ(call(ffcode::SetParameter, &record).UIntValue, FF_SUCCESS) << "index " << index;
    }
};

TEST_F(Sweep, InstanceLivesLeaveNoGlObjects)
{
    useTheDeliverablesInput();
    instantiate(8, 8);
    deinstantiate();
    const int before = rendertest::liveGlObjects();
    for (int life = 0; life < 20; ++life) {
        instantiate(8, 8);
        press(Param::All);
        frameAt(0.0);
        frameAt(0.5);
        deinstantiate();
    }
    EXPECT_EQ(rendertest::liveGlObjects(), before);
}

TEST_F(Sweep, ExtremeSettingsDrawOnlyFinitePixels)
{
    const struct {
        const char* what;
        float (*value)(const ParamRecord& p);
    } extremes[] = {
        {"minimum", [](const ParamRecord& p) { return p.min; }},
        {"maximum", [](const ParamRecord& p) { return p.max; }},
        {"far beyond the range", [](const ParamRecord& p) { return p.max * 1e30f + 3e38f; }},
        {"far below the range", [](const ParamRecord& p) { return p.min * 1e30f - 3e38f; }},
        {"not a number", [](const ParamRecord&) { return std::numeric_limits<float>::quiet_NaN(); }},
        {"infinite", [](const ParamRecord&) { return std::numeric_limits<float>::infinity(); }},
        {"denormal", [](const ParamRecord&) { return 1e-42f; }},
    };
    const double times[] = {0.0, 0.02, 0.1, 0.3, 0.7, 1.3, 2.1, 3.0, 4.2};
    for (const auto& extreme : extremes) {
        SCOPED_TRACE(extreme.what);
        instantiate(8, 8);
        useTheDeliverablesInput();
        const uint32_t count = effect().paramCount();
        for (uint32_t i = uint32_t(effect().hostIndex(Param::SpreadType)); i < count; ++i)
            setRaw(i, extreme.value(*effect().findParamInfo(i)));
        double start = 0.0;
        for (int k = 0; k < veilrun::kShapeCount; ++k) {
            SCOPED_TRACE("shape " + std::to_string(k));
            set(Param::SpreadType, float(k % veilrun::kSpreadTypeCount));
            set(Param::ShapeType, float(k));
            set(Param::ColorMode, float(k % 4));
            set(Param::MirrorMode, float((k / 4) % 4));
            set(Param::ShapeFit, float(k % 2));
            set(Param::DotScreen, float((k / 2) % 2));
            set(Param::Area, float((k / 3) % 2));
            press(Param::Stop);
            press(Param::All);
            for (double t : times) {
                frameAt(start + t);
                int bad = 0;
                for (const auto& pixel : readPixels())
                    for (float c : pixel)
                        bad += std::isfinite(c) ? 0 : 1;
                ASSERT_EQ(bad, 0) << "at " << t << " s into the passes";
            }
            start += 10.0;
        }
        deinstantiate();
    }
}

}  // namespace
