// Spread patterns run on without a jump: when the spread time wraps (every 5.5 minutes at full
// motion) no pattern changes more between two frames than between any two ordinary frames, and
// the shape outline closes where its angle wraps, on the left of the centre point.
#include "render/RenderFixture.h"

#include "veilrun/Veilrun.h"
#include "veilrun/OptionTable.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using rendertest::RenderTest;
using rendertest::Vec4;
using veilrun::Param;

namespace {

constexpr int kWidth = 96;
constexpr int kHeight = 54;
constexpr int kSpreadTypes = veilrun::kSpreadTypeCount;
constexpr double kWrap = 1000.0;
constexpr double kFrame = 1.0 / 60.0;

// How much a picture changed: the mean difference of the red channel. A moving edge changes a few
// pixels; a pattern that jumps changes many.
float change(const std::vector<Vec4>& a, const std::vector<Vec4>& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::fabs(double(a[i][0]) - double(b[i][0]));
    return float(sum / double(a.size()));
}

}  // namespace

class SpreadContinuity : public RenderTest {
protected:
    // One kind drawn in white over black: its pass at full strength, every other kind's at none.
    void showOnly(int kind)
    {
        for (int k = 0; k < veilrun::kKinds; ++k)
            setColor(veilrun::colorOf(k), 1.0f, 1.0f, 1.0f, k == kind ? 1.0f : 0.0f);
    }

    // Frames at `seconds` apart from the last one; the test keeps the spread time as the effect
    // does: 3.05 units a second at full motion, steps of at most 0.1 s, 1/60 s on the first frame.
    void advanceTo(double seconds)
    {
        spreadTime += kRate * (lastFrame < 0.0 ? kFrame : std::min(seconds - lastFrame, 0.1));
        if (spreadTime > kWrap)
            spreadTime -= kWrap;
        lastFrame = seconds;
        frameAt(seconds);
    }

    static constexpr double kRate = 3.05;
    double spreadTime = 0.0;
    double lastFrame = -1.0;
};

TEST_F(SpreadContinuity, NoSpreadTypeJumpsWhenTheSpreadTimeWraps)
{
    instantiate(kWidth, kHeight);
    set(Param::ColorMode, 1.0f);  // Individual: each kind in its own colour
    useColorInput({0, 0, 0, 1});
    set(Param::SpreadMotion, 1.0f);
    set(Param::SpreadAmount, 1.0f);
    set(Param::UpSpeed, 0.0f);
    set(Param::ShapeSpeed, 0.0f);

    // Up to a few frames before the wrap in frames of 0.1 s, drawing one pixel only.
    scissor(0, 0, 1, 1);
    double t = 0.0;
    advanceTo(t);
    while (spreadTime + 0.1 * kRate < kWrap - 0.3 * kRate) {
        t += 0.1;
        advanceTo(t);
    }
    noScissor();
    // An UP and a SHAPE pass, then steps that put the wrap half way between frames 6 and 7 of
    // nine frames 1/60 s apart.
    press(Param::UpButton);
    press(Param::ShapeButton);
    t += 0.1;
    advanceTo(t);
    constexpr int kFrames = 9;
    constexpr int kWrapAfter = 6;
    auto toFirst = [&] { return (kWrap - spreadTime) / kRate - (kWrapAfter + 0.5) * kFrame; };
    while (toFirst() > 0.1) {
        t += 0.1;
        advanceTo(t);
    }
    ASSERT_GT(toFirst(), 0.0);
    t += toFirst();

    // pictures[frame][kind][spread type]
    std::vector<std::vector<std::vector<std::vector<Vec4>>>> pictures(kFrames);
    for (int f = 0; f < kFrames; ++f) {
        advanceTo(t + f * kFrame);  // frames drawn again at the same time leave the spread time
        EXPECT_EQ(spreadTime < 500.0, f > kWrapAfter) << "frame " << f;
        for (int kind : {veilrun::Up, veilrun::Shape}) {
            showOnly(kind);
            pictures[size_t(f)].emplace_back();
            for (int spread = 0; spread < kSpreadTypes; ++spread) {
                set(Param::SpreadType, float(spread));
                frameAt(t + f * kFrame);
                pictures[size_t(f)].back().push_back(readPixels());
            }
        }
    }
    for (size_t k = 0; k < 2; ++k) {
        for (size_t spread = 0; spread < kSpreadTypes; ++spread) {
            SCOPED_TRACE((k == 0 ? "UP, spread type " : "SHAPE, spread type ") + std::to_string(spread));
            float ordinary = 0.0f;
            for (size_t f = 0; f + 1 < kFrames; ++f)
                if (f != kWrapAfter)
                    ordinary = std::max(ordinary, change(pictures[f][k][spread], pictures[f + 1][k][spread]));
            const float acrossWrap =
                change(pictures[kWrapAfter][k][spread], pictures[kWrapAfter + 1][k][spread]);
            EXPECT_LE(acrossWrap, ordinary * 2.0f + 0.002f) << "ordinary frames change by up to " << ordinary;
        }
    }
}

// The outline of a Circle read on the two rows either side of the centre point's row, on its left,
// where the angle wraps: both rows must find it within 2 pixels of each other.
TEST_F(SpreadContinuity, ShapeOutlineClosesWhereTheAngleWraps)
{
    struct Case {
        const char* name;
        float spread, scale;
    } cases[] = {
        {"Noise", 1, 0.4f},
        {"Wave, 3 lobes per turn", 12, 0.0f},
        {"Wave, 5 lobes per turn", 12, 0.08f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        instantiate(128, 128);
        maskOverWhite();
        set(Param::ShapeType, 2.0f);
        set(Param::SpreadType, c.spread);
        set(Param::SpreadScale, c.scale);
        set(Param::SpreadAmount, 0.5f);
        set(Param::Trail, 1.0f);
        set(Param::Softness, 0.0f);
        passAt(veilrun::Shape, 0.12);  // a size of about 37 pixels, moved by up to 17
        auto outline = [this](int row) {  // the leftmost covered pixel's left edge
            for (int x = 0; x < 64; ++x)
                if (intensity(x, row) > 0.5f)
                    return x;
            return 64;
        };
        const int above = outline(64);
        const int below = outline(63);
        EXPECT_GT(std::min(above, below), 0) << "the outline is on the frame";
        EXPECT_LE(std::abs(above - below), 2) << "above the centre row at " << above << ", below at " << below;
        deinstantiate();
    }
}
