// The shape wipe's sizes worked out on the CPU: hand-worked values on a full-HD frame, and on small
// frames of every shape a check against every pixel corner of the frame: at the size found every
// one of them lies behind the band, and a little below it one does not.
#include "veilrun/OptionTable.h"
#include "veilrun/ShapeDistance.h"
#include "veilrun/ShapeSize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using veilrun::ShapeSizeInput;
using veilrun::Vec2d;

constexpr double kTau = 6.28318530718;

// The shader's hash11 in single precision, for Bars' sector lags.
float barsHash(float p)
{
    p = p * 0.1031f;
    p -= std::floor(p);
    p *= p + 33.33f;
    p *= p + p;
    return p - std::floor(p);
}

ShapeSizeInput fullHd(int32_t shape)
{
    ShapeSizeInput in;
    in.width = 1920.0f;
    in.height = 1080.0f;
    in.shape = shape;
    in.trail = 0.6f;
    in.soft = 0.05f;
    in.amt = 0.3f;
    return in;
}

TEST(ShapeSizes, HandWorkedSizesOnAFullHdFrame)
{
    const double diagonal = std::sqrt(1920.0 * 1920.0 + 1080.0 * 1080.0);
    const double halfDiagonal = 0.5 * diagonal;
    // Box-type shapes take the frame's aspect: a Rectangle covers at half the height, a Diamond
    // when its edge reaches the corner (960 / (16/9 r) + 540 / r = 1), an Ellipse at sqrt(2) x 540.
    const struct {
        const char* what;
        int32_t shape;
        double cover;
    } covers[] = {
        {"Rectangle", 0, 540.0},        {"Square", 1, 960.0},          {"Circle", 2, halfDiagonal},
        {"Ellipse", 3, 540.0 * std::sqrt(2.0)}, {"Diamond", 5, 1080.0}, {"Ring: its outer circle", 15, halfDiagonal},
    };
    for (const auto& c : covers) {
        const veilrun::ShapeSizes s = veilrun::shapeSizes(fullHd(c.shape));
        EXPECT_GE(s.cover, c.cover * (1.0 - 1e-6)) << c.what;
        EXPECT_NEAR(s.cover, c.cover, c.cover * 2e-4) << c.what;
    }

    // A Circle's band (0.6 of the diagonal) has passed the farthest corner at phase 0.97.
    const double circleEnd = (halfDiagonal + 0.6 * diagonal) / 0.97;
    EXPECT_NEAR(veilrun::shapeSizes(fullHd(2)).end, circleEnd, circleEnd * 2e-4);

    // Two echoes, trail 0.1, gap 0.05: the last ends 2 x 0.15 + 0.06 diagonals behind the outline.
    ShapeSizeInput echoes = fullHd(2);
    echoes.trail = 0.1f;
    echoes.echoes = 2;
    echoes.echoGap = 0.05f;
    const double echoEnd = (halfDiagonal + 0.36 * diagonal) / 0.97;
    EXPECT_NEAR(veilrun::shapeSizes(echoes).end, echoEnd, echoEnd * 2e-4);

    // Bars: sector i of n (3 at scale 0, a third of a turn each from the left, anticlockwise) lags
    // hash11(3.7 i) x 1.5 A, A = 0.35 x amount x the covering size. Each point must lie behind the
    // band and its own sector's lag, so the pass aims to end by 0.97 as a Linear one: the corners
    // (sectors 0, 1, 1, 2) lie farthest out, and the left edge's middle where sectors 0 and 2
    // meet, and sector 3 on the line where the angle is pi.
    ShapeSizeInput bars = fullHd(2);
    bars.spread = 6;
    bars.amt = 1.0f;
    const double A = 0.35 * halfDiagonal;
    auto lag = [&](int i) { return 1.5 * A * double(barsHash(3.7f * float(i))); };
    const double barsNeed = std::max(halfDiagonal + std::max({lag(0), lag(1), lag(2)}),
                                     960.0 + std::max({lag(0), lag(2), lag(3)}));
    const double barsEnd = (barsNeed + 0.6 * diagonal) / 0.97;
    EXPECT_GE(veilrun::shapeSizes(bars).end, barsEnd * (1.0 - 2e-4));
    EXPECT_LE(veilrun::shapeSizes(bars).end, barsEnd * 1.004);

    // The Ring's hole (0.56 of its size) passes the farthest corner and its soft edge.
    const double ringEnd = (halfDiagonal + 0.05 * diagonal * 0.25) / 0.56 / 0.97;
    EXPECT_NEAR(veilrun::shapeSizes(fullHd(15)).end, ringEnd, ringEnd * 2e-4);

    // The centre at (0.2, 0.8): the farthest corner 0.8 of the frame away on both axes.
    ShapeSizeInput offCentre = fullHd(2);
    offCentre.centerX = 0.2f;
    offCentre.centerY = 0.8f;
    EXPECT_NEAR(veilrun::shapeSizes(offCentre).cover, 0.8 * diagonal, 0.8 * diagonal * 2e-4);
}

// Against every pixel corner: the depth of the point (x, y) of the frame inside the shape at size
// r and phase ph, the shape boxed and turned as the shader does it.
double depthAt(const ShapeSizeInput& in, double x, double y, double r, double ph)
{
    const Vec2d p{x - double(in.centerX) * in.width, y - double(in.centerY) * in.height};
    const Vec2d q = veilrun::turned(p, double(in.spin) * kTau * ph);
    const double m = std::min(in.width, in.height);
    const bool aspect = veilrun::isBoxShape(in.shape) || in.fit == 1;
    const Vec2d h = aspect ? Vec2d{r * in.width / m, r * in.height / m} : Vec2d{r, r};
    return -veilrun::shapeDistance(q, h, in.shape, in.fit);
}

// Whether every pixel corner lies at least need deep in the shape of size r turned as at phase ph.
bool everyCornerBehind(const ShapeSizeInput& in, double r, double ph, double need)
{
    for (int y = 0; y <= int(in.height); ++y)
        for (int x = 0; x <= int(in.width); ++x)
            if (depthAt(in, x, y, r, ph) < need)
                return false;
    return true;
}

struct Frame {
    const char* name;
    float width, height, centerX, centerY;
};
const Frame kFrames[] = {
    {"landscape 64x36", 64, 36, 0.5f, 0.5f},    {"portrait 36x64", 36, 64, 0.5f, 0.5f},
    {"very wide 128x36", 128, 36, 0.5f, 0.5f},  {"off-centre 64x36", 64, 36, 0.15f, 0.2f},
    {"centre in a corner 48x48", 48, 48, 0.0f, 1.0f},
};

struct Setting {
    const char* name;
    float trail, spin;
    int32_t fit, echoes;
};
const Setting kSettings[] = {
    {"Trail 0.6", 0.6f, 0.0f, 0, 0},
    {"Trail 0.05, echoes 3", 0.05f, 0.0f, 0, 3},
    {"Stretch", 0.3f, 0.0f, 1, 0},
    {"Spin -2", 0.6f, -2.0f, 0, 0},
};

TEST(ShapeSizes, EveryPixelCornerIsCoveredAndLeftBehindAtTheSizesFoundAndNotMuchBelow)
{
    for (const Frame& frame : kFrames) {
        for (const Setting& setting : kSettings) {
            for (int32_t shape = 0; shape < veilrun::kShapeCount; ++shape) {
                if (shape == veilrun::table::indexOf(veilrun::kShapeRows, "SHAPE_RING"))
                    continue;  // the Ring: its hole, worked by hand above
                SCOPED_TRACE(std::string(frame.name) + ", " + setting.name + ", shape " + std::to_string(shape));
                ShapeSizeInput in;
                in.width = frame.width;
                in.height = frame.height;
                in.centerX = frame.centerX;
                in.centerY = frame.centerY;
                in.shape = shape;
                in.fit = setting.fit;
                in.spin = setting.spin;
                in.trail = setting.trail;
                in.echoes = setting.echoes;
                in.echoGap = 0.1f;
                in.soft = 0.05f;
                const veilrun::ShapeSizes s = veilrun::shapeSizes(in);
                const double diagonal = std::sqrt(double(in.width) * in.width + double(in.height) * in.height);
                const double trail = double(in.trail) * diagonal;
                const double band =
                    in.echoes > 0 ? std::max(trail, in.echoes * (trail + 0.1 * diagonal) + 0.6 * trail) : trail;
                // Below the size found by the edge samples' allowance and the turns' spacing at most.
                const bool convex = (shape <= 8) || (shape >= 17 && shape <= 19) || (shape == 20 && in.spin == 0.0f);
                const double slack = (convex ? 0.002 : 0.02) + (in.spin != 0.0f ? 0.02 : 0.0);

                // The cover, upright.
                const double coverSlack = convex ? 0.002 : 0.02;
                EXPECT_TRUE(everyCornerBehind(in, s.cover, 0.0, -1e-9)) << "cover " << s.cover;
                EXPECT_FALSE(everyCornerBehind(in, s.cover * (1.0 - coverSlack), 0.0, 1e-6)) << "cover " << s.cover;

                // The end: behind the band from phase 0.97 on, at the size and turn of the phase
                // (a turning shape's size surging at the end).
                std::vector<double> phases;
                for (int i = 0; i <= 6; ++i)
                    phases.push_back(0.97 + 0.03 * i / 6.0);
                for (double ph : phases)
                    EXPECT_TRUE(everyCornerBehind(in, s.sizeAt(ph), ph, band - 1e-6)) << "end " << s.end << " at " << ph;
                bool below = true;
                for (double ph : phases)
                    below = below && everyCornerBehind(in, s.sizeAt(ph) * (1.0 - slack), ph, band);
                EXPECT_FALSE(below) << "end " << s.end;
            }
        }
    }
}

// Bars on small frames: at the sizes found every pixel corner lies behind the band and its own
// sector's lag (the sector of its angle in the shape's turned frame, as the shader finds it) from
// phase 0.97 on, and a little below them one does not.
TEST(ShapeSizes, BarsLeaveEveryPixelCornerBehindItsOwnSectorsLag)
{
    const int32_t shapes[] = {veilrun::table::indexOf(veilrun::kShapeRows, "SHAPE_CIRCLE"),
                              veilrun::table::indexOf(veilrun::kShapeRows, "SHAPE_DIAMOND"),
                              veilrun::table::indexOf(veilrun::kShapeRows, "SHAPE_STAR5"),
                              veilrun::table::indexOf(veilrun::kShapeRows, "SHAPE_HEART")};
    for (const Frame& frame : kFrames) {
        for (float scale : {0.0f, 0.4f, 1.0f}) {
            for (float spin : {0.0f, -2.0f}) {
                for (int32_t shape : shapes) {
                    SCOPED_TRACE(std::string(frame.name) + ", scale " + std::to_string(scale) + ", spin " +
                                 std::to_string(spin) + ", shape " + std::to_string(shape));
                    ShapeSizeInput in;
                    in.width = frame.width;
                    in.height = frame.height;
                    in.centerX = frame.centerX;
                    in.centerY = frame.centerY;
                    in.shape = shape;
                    in.spin = spin;
                    in.spread = 6;
                    in.amt = 1.0f;
                    in.scale = scale;
                    in.trail = 0.2f;
                    in.soft = 0.05f;
                    const veilrun::ShapeSizes s = veilrun::shapeSizes(in);
                    const double diagonal = std::sqrt(double(in.width) * in.width + double(in.height) * in.height);
                    const double A = 0.35 * double(s.cover) * double(in.amt);
                    const float n = std::floor(3.0f * (1.0f - scale) + 64.0f * scale);
                    auto behind = [&](double r, double ph, double share) {
                        for (int y = 0; y <= int(in.height); ++y) {
                            for (int x = 0; x <= int(in.width); ++x) {
                                const Vec2d p{x - double(in.centerX) * in.width, y - double(in.centerY) * in.height};
                                const Vec2d q = veilrun::turned(p, double(in.spin) * kTau * ph);
                                const double ang = (q.x == 0.0 && q.y == 0.0) ? 0.0 : std::atan2(q.y, q.x);
                                const float sector = std::floor(float((ang / kTau + 0.5) * double(n)));
                                const double need = 0.2 * diagonal + double(barsHash(sector * 3.7f)) * 1.5 * A;
                                if (depthAt(in, x, y, r, ph) < share * need)
                                    return false;
                            }
                        }
                        return true;
                    };
                    bool below = true;
                    for (int i = 0; i <= 6; ++i) {
                        const double ph = 0.97 + 0.03 * i / 6.0;
                        EXPECT_TRUE(behind(s.sizeAt(ph), ph, 1.0 - 1e-9)) << "end " << s.end << " at " << ph;
                        below = below && behind(s.sizeAt(ph) * (1.0 - 0.03), ph, 1.0);
                    }
                    EXPECT_FALSE(below) << "end " << s.end;
                }
            }
        }
    }
}

}  // namespace
