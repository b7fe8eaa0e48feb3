// The lags a straight pass travels by when its spread type draws them at random: each bound
// against a brute-force search of the same CPU copy of the shader's pattern (every cross
// coordinate on a fine grid, every spread time of the piece), and close to it; Mosaic's farthest
// cell against the progress of every pixel's cell.
#include "veilrun/OptionTable.h"
#include "veilrun/SpreadReach.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using veilrun::LastPartLags;
using veilrun::PieceTimes;

PieceTimes piecesFrom(double from, double to)
{
    PieceTimes times{};
    for (size_t i = 0; i < times.size(); ++i)
        times[i] = from + (to - from) * double(i) / double(veilrun::kLastPartPieces);
    return times;
}

double wrapped(double st) { return st - std::floor(st / 1000.0) * 1000.0; }

// The largest Noise lag over a piece: 4001 cross coordinates at 21 spread times.
float bruteNoiseLag(float scale, double from, double to)
{
    float most = 0.0f;
    for (int i = 0; i <= 20; ++i) {
        const float st = float(wrapped(from + (to - from) * i / 20.0));
        for (int j = 0; j <= 4000; ++j)
            most = std::max(most, veilrun::lineNoiseAt(float(j) / 4000.0f, scale, st));
    }
    return (most - 0.5f) * 2.0f;
}

// Glitch as the shader draws it, at cross coordinate y and spread time st.
float glitchLag(float scale, float y, float st)
{
    auto fract = [](float x) { return x - std::floor(x); };
    auto hash11 = [&](float p) {
        p = fract(p * 0.1031f);
        p *= p + 33.33f;
        p *= p + p;
        return fract(p);
    };
    const float n = std::floor(1.0f * (4.0f * (1.0f - scale)) + 80.0f * scale);
    const float r = std::floor(y * n);
    const float tk = std::floor(st * 6.0f);
    return (hash11(r * 7.1f + tk * 3.3f) - 0.5f) * 2.0f * (hash11(r * 1.3f + tk) >= 0.45f ? 1.0f : 0.0f);
}

struct Window {
    const char* what;
    float scale;
    double from, to;  // the whole last part
};

const Window kWindows[] = {
    {"default pass", 0.4f, 10.3, 10.35},
    {"coarse pattern", 0.0f, 123.4, 123.45},
    {"fine pattern", 1.0f, 512.0, 512.05},
    {"long, fast pass", 0.4f, 40.0, 40.63},
    {"into the wrap's blend", 0.4f, 996.9, 997.5},
    {"across the wrap", 0.7f, 999.8, 1000.2},
};

}  // namespace

TEST(SpreadReach, NoiseBoundsHoldTheLargestLagOfEachPieceAndComeCloseToIt)
{
    for (const Window& w : kWindows) {
        const PieceTimes times = piecesFrom(w.from, w.to);
        const LastPartLags lags = veilrun::noiseLagsOver(w.scale, times);
        for (size_t i = 0; i < lags.size(); ++i) {
            SCOPED_TRACE(std::string(w.what) + ", piece " + std::to_string(i));
            const float brute = bruteNoiseLag(w.scale, times[i], times[i + 1]);
            EXPECT_GE(lags[i], brute);
            EXPECT_LE(lags[i], brute + 0.08f);  // the long pass's grid is the coarsest
        }
    }
}

TEST(SpreadReach, GlitchBoundsAreItsLargestDisplacementInEachPiece)
{
    for (const Window& w : kWindows) {
        const PieceTimes times = piecesFrom(w.from, w.to);
        const LastPartLags lags = veilrun::glitchLagsOver(w.scale, times);
        for (size_t i = 0; i < lags.size(); ++i) {
            SCOPED_TRACE(std::string(w.what) + ", piece " + std::to_string(i));
            float brute = 0.0f;
            for (int t = 0; t <= 200; ++t) {
                const float st = float(wrapped(times[i] + (times[i + 1] - times[i]) * t / 200.0));
                for (int j = 0; j < 2000; ++j)
                    brute = std::max(brute, glitchLag(w.scale, (float(j) + 0.5f) / 2000.0f, st));
            }
            EXPECT_GE(lags[i], brute);
            EXPECT_LE(lags[i], brute + 0.01f);
        }
    }
}

TEST(SpreadReach, TypesWithoutAnOwnLagKeepTheirBound)
{
    const veilrun::ReachWindow ripple{veilrun::table::indexOf(veilrun::kSpreadTypeRows, "SPREAD_RIPPLE"), 0.4f, 0.0,
                                      1.0f, 1.0f};
    for (float lag : veilrun::lastPartLags(ripple))
        EXPECT_EQ(lag, 0.5f);
}

// Each pixel's Mosaic cell, mirrored and jittered as the shader does it, on frames of both shapes
// and every mirror: none lies beyond the farthest cell, and the farthest is one of them.
namespace {

// The shader's cell hash, as it writes it.
float cellHash(float cx, float cy)
{
    auto fract = [](float x) { return x - std::floor(x); };
    const float px = cx * 1.37f + 11.3f, py = cy * 1.37f + 11.3f;
    float tx = fract(px * 0.1031f), ty = fract(py * 0.1031f), tz = fract(px * 0.1031f);
    const float d = tx * (ty + 33.33f) + ty * (tz + 33.33f) + tz * (tx + 33.33f);
    tx += d;
    ty += d;
    tz += d;
    return fract((tx + ty) * tz);
}

}  // namespace

TEST(SpreadReach, MosaicsFarthestCellIsThatOfSomePixel)
{
    for (const auto& [width, height] : {std::pair{192.0f, 108.0f}, std::pair{108.0f, 192.0f}}) {
        for (int mirror = 0; mirror < veilrun::kMirrorModeCount; ++mirror) {
            for (float scale : {0.0f, 0.4f, 1.0f}) {
                const veilrun::CellGrid grid{veilrun::kSpreadMosaic, width, height, scale, 0.7f, mirror, 1.0f};
                const std::array<float, 4> farthest = veilrun::mosaicFarthest(grid);
                const float n = std::floor(4.0f * (1.0f - scale) + 60.0f * scale);
                const float rows = std::max(1.0f, std::floor(n * height / width));
                std::array<float, 4> most{-1.0f, -1.0f, -1.0f, -1.0f};
                for (float py = 0.5f; py < height; py += 1.0f) {
                    for (float px = 0.5f; px < width; px += 1.0f) {
                        const float cx = std::floor(px / width * n), cy = std::floor(py / height * rows);
                        float mx = (cx + 0.5f) / n, my = (cy + 0.5f) / rows;
                        if (mirror == veilrun::kMirrorLR || mirror == veilrun::kMirrorAll)
                            mx = std::fabs(2.0f * mx - 1.0f);
                        if (mirror == veilrun::kMirrorUD || mirror == veilrun::kMirrorAll)
                            my = std::fabs(2.0f * my - 1.0f);
                        const float jitter = (cellHash(cx, cy) - 0.5f) * 0.7f;
                        const float progress[4] = {my, 1.0f - my, mx, 1.0f - mx};
                        for (size_t k = 0; k < 4; ++k)
                            most[k] = std::max(most[k], progress[k] + jitter);
                    }
                }
                for (size_t k = 0; k < 4; ++k) {
                    SCOPED_TRACE(std::to_string(int(width)) + "x" + std::to_string(int(height)) + ", mirror " +
                                 std::to_string(mirror) + ", scale " + std::to_string(scale) + ", kind " +
                                 std::to_string(k));
                    EXPECT_GE(farthest[k], most[k]);
                    EXPECT_LE(farthest[k], most[k] + 2e-3f);
                }
            }
        }
    }
}

// The cache works a slot's lags out again when its pass changes, and only then.
TEST(SpreadReach, CacheFollowsEachSlotsPass)
{
    veilrun::SpreadReachCache cache;
    veilrun::ReachWindow pass{veilrun::kSpreadNoise, 0.4f, 10.0, 0.95f, 1.1f};
    const LastPartLags first = cache.lagsFor(3, pass);
    EXPECT_EQ(first, veilrun::lastPartLags(pass));
    veilrun::ReachWindow next = pass;
    next.spreadStart = 500.0;
    EXPECT_EQ(cache.lagsFor(3, next), veilrun::lastPartLags(next));
    EXPECT_NE(cache.lagsFor(3, next), first);
    EXPECT_EQ(cache.lagsFor(2, pass), first);
}

// Each pixel's Pixel Dissolve cell (squares of 6 to 120 reference pixels from the bottom-left
// corner), its progress mirrored and its cell's lag added as the shader does it, on small frames of
// both shapes, every mirror and both ends of the scale: none reaches beyond the farthest, and the
// farthest lies within a pixel and a half of one of them.
TEST(SpreadReach, PixelDissolvesFarthestPointIsNearThatOfSomePixel)
{
    for (const auto& [width, height] : {std::pair{256.0f, 144.0f}, std::pair{144.0f, 256.0f}, std::pair{1920.0f, 1080.0f}}) {
        const float px = std::max(1.0f, std::min(height * 1.7778f, width) / 1920.0f);
        for (int mirror = 0; mirror < veilrun::kMirrorModeCount; ++mirror) {
            for (float scale : {0.0f, 0.4f, 1.0f}) {
                const veilrun::CellGrid grid{veilrun::kSpreadPixelDissolve, width, height, scale, 1.0f, mirror, px};
                const std::array<float, 4> farthest = veilrun::dissolveFarthest(grid);
                const float cs = (6.0f * (1.0f - scale) + 120.0f * scale) * px;
                std::array<float, 4> most{-1.0f, -1.0f, -1.0f, -1.0f};
                for (float py = 0.5f; py < height; py += 1.0f) {
                    for (float pxl = 0.5f; pxl < width; pxl += 1.0f) {
                        float mx = pxl / width, my = py / height;
                        if (mirror == veilrun::kMirrorLR || mirror == veilrun::kMirrorAll)
                            mx = std::fabs(2.0f * mx - 1.0f);
                        if (mirror == veilrun::kMirrorUD || mirror == veilrun::kMirrorAll)
                            my = std::fabs(2.0f * my - 1.0f);
                        const float lag = (cellHash(std::floor(pxl / cs), std::floor(py / cs)) - 0.5f) * 2.0f;
                        const float progress[4] = {my, 1.0f - my, mx, 1.0f - mx};
                        for (size_t k = 0; k < 4; ++k)
                            most[k] = std::max(most[k], progress[k] + lag);
                    }
                }
                for (size_t k = 0; k < 4; ++k) {
                    SCOPED_TRACE(std::to_string(int(width)) + "x" + std::to_string(int(height)) + ", mirror " +
                                 std::to_string(mirror) + ", scale " + std::to_string(scale) + ", kind " +
                                 std::to_string(k));
                    EXPECT_GE(farthest[k], most[k]);
                    EXPECT_LE(farthest[k], most[k] + 2.5f / std::min(width, height) + 2e-3f);
                }
            }
        }
    }
}
