#include "veilrun/SpreadReach.h"

#include "veilrun/OptionTable.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace veilrun {
namespace {

// The shader's spread time wraps here; over its last kWrapBlend units the noise fades into its
// value one wrap earlier.
constexpr double kWrap = 1000.0;
constexpr double kWrapBlend = 5.0;
constexpr float kNoiseMax = 0.9375f;

// The most the fractal noise changes per unit of either of its coordinates: each octave's value
// noise at most 1.5 (the smoothstep's steepest slope, corners 0..1 apart), times its frequency
// 2.03^i and weight 0.5^(i + 1).
constexpr double kSlope = 1.5 * (0.5 + 0.25 * 2.03 + 0.125 * 2.03 * 2.03 + 0.0625 * 2.03 * 2.03 * 2.03);
// Over the wrap blend the fade adds its own slope: smoothstep's 1.5 over 5 units of spread time
// (3 noise units at 0.6 a unit), times the noise's range.
constexpr double kBlendSlope = 1.5 / (kWrapBlend * 0.6) * kNoiseMax;
// What a GPU's own rounding may add to a value worked out here.
constexpr double kRounding = 1e-3;

// How far a single-precision spread time (up to 1000) x 6 may lie from the double one.
constexpr double kTickRounding = 1e-3;

// Grid spacing in noise units, and the most points worked out for one bound.
constexpr double kFinest = 0.02;
constexpr size_t kBudget = 2000;
// Boxes looked at again, and how much finer: beyond that many the bound stays the coarse one.
constexpr int kRefine = 4;
constexpr size_t kMostRefined = 200;

// floor for the noise's coordinates and hashes, all far below 2^23: through an integer, which
// the compiler keeps inline where std::floor may be a call.
float floorFast(float x)
{
    const float t = float(int32_t(x));
    return t > x ? t - 1.0f : t;
}

float fract(float x) { return x - floorFast(x); }
float mixf(float a, float b, float t) { return a * (1.0f - t) + b * t; }

float hash11(float p)
{
    p = fract(p * 0.1031f);
    p *= p + 33.33f;
    p *= p + p;
    return fract(p);
}

float hash21(float px, float py)
{
    float tx = fract(px * 0.1031f);
    float ty = fract(py * 0.1031f);
    float tz = fract(px * 0.1031f);
    const float d = tx * (ty + 33.33f) + ty * (tz + 33.33f) + tz * (tx + 33.33f);
    tx += d;
    ty += d;
    tz += d;
    return fract((tx + ty) * tz);
}

float vnoise(float x, float y)
{
    const float ix = floorFast(x);
    const float iy = floorFast(y);
    float fx = x - ix;
    float fy = y - iy;
    fx = fx * fx * (3.0f - 2.0f * fx);
    fy = fy * fy * (3.0f - 2.0f * fy);
    const float a = hash21(ix, iy);
    const float b = hash21(ix + 1.0f, iy);
    const float c = hash21(ix, iy + 1.0f);
    const float d = hash21(ix + 1.0f, iy + 1.0f);
    return mixf(mixf(a, b, fx), mixf(c, d, fx), fy);
}

float fbm(float x, float y)
{
    float s = 0.0f;
    float w = 0.5f;
    for (int i = 0; i < 4; ++i) {
        s += w * vnoise(x, y);
        x = x * 2.03f + 1.7f;
        y = y * 2.03f + 9.2f;
        w *= 0.5f;
    }
    return s;
}

float smoothstepf(float e0, float e1, float x)
{
    const float t = std::min(std::max((x - e0) / (e1 - e0), 0.0f), 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

double wrapped(double st) { return st - std::floor(st / kWrap) * kWrap; }

int points(double span, double step) { return span <= 0.0 ? 1 : int(std::ceil(span / step)) + 1; }

// A grid over the cross coordinates y0..y1 and the spread times from..to, nx by nt points.
struct NoiseGrid {
    float scale;
    double y0, y1;
    double from, to;
    int nx, nt;

    double y(int j) const { return nx == 1 ? y0 : y0 + (y1 - y0) * double(j) / double(nx - 1); }
    double st(int i) const { return nt == 1 ? from : from + (to - from) * double(i) / double(nt - 1); }
    float at(int i, int j) const { return lineNoiseAt(float(y(j)), scale, float(wrapped(st(i)))); }
    // Half a step each way, in noise units.
    double halfX() const { return nx == 1 ? 0.0 : 0.5 * (y1 - y0) * double(mixf(1.0f, 24.0f, scale)) * 0.6 / (nx - 1); }
    double halfT() const { return nt == 1 ? 0.0 : 0.5 * (to - from) * 0.6 / double(nt - 1); }
    // The most the noise rises from a grid point to any point within half a step of it.
    double rise() const
    {
        const bool blends = wrapped(from) > kWrap - kWrapBlend - 1.0 || wrapped(to) > kWrap - kWrapBlend - 1.0 ||
                            std::floor(from / kWrap) != std::floor(to / kWrap);
        return kSlope * halfX() + (kSlope + (blends ? kBlendSlope : 0.0)) * halfT() + kRounding;
    }
    // The box of half a step around point (i, j), as a grid kRefine times finer.
    NoiseGrid box(int i, int j) const
    {
        const double dy = nx == 1 ? 0.0 : 0.5 * (y1 - y0) / double(nx - 1);
        const double dt = nt == 1 ? 0.0 : 0.5 * (to - from) / double(nt - 1);
        return {scale,
                std::max(y(j) - dy, y0),
                std::min(y(j) + dy, y1),
                std::max(st(i) - dt, from),
                std::min(st(i) + dt, to),
                nx == 1 ? 1 : kRefine + 1,
                nt == 1 ? 1 : kRefine + 1};
    }
    float most() const
    {
        float m = 0.0f;
        for (int i = 0; i < nt; ++i)
            for (int j = 0; j < nx; ++j)
                m = std::max(m, at(i, j));
        return m;
    }
};

// The noise's upper bound over y in 0..1 and the spread times from..to: the largest value on a
// grid plus the most it rises between grid points. Where a grid point comes within that rise of
// the largest value, the box around it is looked at again on a grid kRefine times finer, whose
// rise is that much less.
float noiseBound(float scale, double from, double to)
{
    const double spanX = double(mixf(1.0f, 24.0f, scale)) * 0.6;
    const double spanT = (to - from) * 0.6;
    double step = kFinest;
    while (size_t(points(spanX, step)) * size_t(points(spanT, step)) > kBudget)
        step *= 1.25;
    const NoiseGrid grid{scale, 0.0, 1.0, from, to, points(spanX, step), points(spanT, step)};

    // On the stack: a frame's CPU half allocates nothing.
    std::array<float, kBudget> values;
    const size_t count = size_t(grid.nx) * size_t(grid.nt);  // at most kBudget
    float most = 0.0f;
    for (int i = 0; i < grid.nt; ++i) {
        for (int j = 0; j < grid.nx; ++j) {
            values[size_t(i * grid.nx + j)] = grid.at(i, j);
            most = std::max(most, values[size_t(i * grid.nx + j)]);
        }
    }
    // The boxes that may hold more than the largest value, the highest first: once the bound has
    // risen above what a box may hold, the box needs no second look.
    const double rise = grid.rise();
    std::array<std::pair<float, int>, kMostRefined> candidates;
    size_t found = 0;
    for (size_t k = 0; k < count; ++k) {
        if (double(values[k]) + rise <= double(most))
            continue;
        if (found == candidates.size())  // too many to look at: the coarse bound
            return float(std::min(double(most) + rise, double(kNoiseMax)));
        candidates[found++] = {values[k], int(k)};
    }
    std::sort(candidates.begin(), candidates.begin() + long(found),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    double bound = double(most);
    for (size_t c = 0; c < found; ++c) {
        const auto [value, k] = candidates[c];
        if (double(value) + rise <= bound)
            break;
        const NoiseGrid box = grid.box(k / grid.nx, k % grid.nx);
        bound = std::max(bound, double(box.most()) + box.rise());
    }
    return float(std::min(bound, double(kNoiseMax)));
}

// The largest displacement of Glitch's strips over the patterns from..to.
float glitchLagOver(float scale, double from, double to)
{
    // As the shader: n strips; strip r displaced by (hash - 0.5) x 2 when its second hash passes
    // 0.45, in the pattern tk = floor(uST x 6).
    const float n = std::floor(mixf(4.0f, 80.0f, scale));
    // The patterns of the window, and of either side where the GPU's single-precision uST x 6
    // may round across a step.
    const double first = std::floor(from * 6.0 - kTickRounding);
    const double last = std::min(std::floor(to * 6.0 + kTickRounding), first + 6.0 * kWrap);
    float most = 0.0f;  // undisplaced strips
    for (double t = first; t <= last; t += 1.0) {
        const float tk = float(t - std::floor(t / (6.0 * kWrap)) * (6.0 * kWrap));
        for (float r = 0.0f; r < n; r += 1.0f) {
            if (hash11(r * 1.3f + tk) >= 0.45f - float(kRounding))
                most = std::max(most, (hash11(r * 7.1f + tk * 3.3f) - 0.5f) * 2.0f);
        }
    }
    return std::min(most + 2.0f * float(kRounding), 1.0f);
}

}  // namespace

LastPartLags lastPartLags(const ReachWindow& window)
{
    const SpreadTypeRow& row = spreadTypeRow(window.spread);
    if (!row.straightLagsOver) {
        LastPartLags lags{};
        lags.fill(row.straightLag);
        return lags;
    }
    PieceTimes times{};
    for (int i = 0; i <= kLastPartPieces; ++i)
        times[size_t(i)] = window.spreadTimeAt(pieceStart(i));
    return row.straightLagsOver(window.scale, times);
}

float lineNoiseAt(float y, float scale, float st)
{
    const float qx = y * mixf(1.0f, 24.0f, scale) * 0.6f;
    const float late = smoothstepf(float(kWrap - kWrapBlend), float(kWrap), st);
    const float now = fbm(qx, 0.0f + st * 0.6f);
    if (late == 0.0f)  // the shader's mix gives `now` exactly: its other side counts for nothing
        return now;
    const float before = fbm(qx, 0.0f + (st - float(kWrap)) * 0.6f);
    return mixf(now, before, late);
}

LastPartLags noiseLagsOver(float scale, const PieceTimes& times)
{
    LastPartLags lags{};
    if ((times.back() - times.front()) * 0.6 <= kFinest) {  // within one step of the grid: one bound
        lags.fill((noiseBound(scale, times.front(), times.back()) - 0.5f) * 2.0f);
        return lags;
    }
    for (size_t i = 0; i < lags.size(); ++i)
        lags[i] = (noiseBound(scale, times[i], times[i + 1]) - 0.5f) * 2.0f;
    return lags;
}

LastPartLags glitchLagsOver(float scale, const PieceTimes& times)
{
    LastPartLags lags{};
    for (size_t i = 0; i < lags.size(); ++i)
        lags[i] = glitchLagOver(scale, times[i], times[i + 1]);
    return lags;
}

std::array<float, 4> mosaicFarthest(const CellGrid& grid)
{
    const float n = std::floor(mixf(4.0f, 60.0f, grid.scale));
    const float rows = std::max(1.0f, std::floor(n * grid.height / grid.width));
    const bool foldY = grid.mirror == kMirrorUD || grid.mirror == kMirrorAll;
    const bool foldX = grid.mirror == kMirrorLR || grid.mirror == kMirrorAll;
    std::array<float, 4> most{-1.0f, -1.0f, -1.0f, -1.0f};
    for (float cy = 0.0f; cy < rows; cy += 1.0f) {
        for (float cx = 0.0f; cx < n; cx += 1.0f) {
            float mx = (cx + 0.5f) / n;
            float my = (cy + 0.5f) / rows;
            mx = foldX ? std::fabs(2.0f * mx - 1.0f) : mx;
            my = foldY ? std::fabs(2.0f * my - 1.0f) : my;
            const float jitter = (hash21(cx * 1.37f + 11.3f, cy * 1.37f + 11.3f) - 0.5f) * grid.amt;
            const float progress[4] = {my, 1.0f - my, mx, 1.0f - mx};
            for (size_t w = 0; w < 4; ++w)
                most[w] = std::max(most[w], progress[w] + jitter);
        }
    }
    for (float& m : most)
        m += float(kRounding);
    return most;
}

std::array<float, 4> dissolveFarthest(const CellGrid& grid)
{
    const float cs = mixf(6.0f, 120.0f, grid.scale) * grid.px;  // the cell's side, pixels
    const bool foldY = grid.mirror == kMirrorUD || grid.mirror == kMirrorAll;
    const bool foldX = grid.mirror == kMirrorLR || grid.mirror == kMirrorAll;
    // The least and most of a coordinate's mirrored value over the pixel centres a to b (pixels)
    // of a side `size` long: folding makes the middle 0 and both edges 1.
    auto span = [](float a, float b, float size, bool fold, float* least, float* most) {
        const float ua = a / size, ub = b / size;
        if (!fold) {
            *least = ua;
            *most = ub;
            return;
        }
        const float fa = std::fabs(2.0f * ua - 1.0f), fb = std::fabs(2.0f * ub - 1.0f);
        *least = ua <= 0.5f && ub >= 0.5f ? 0.0f : std::min(fa, fb);
        *most = std::max(fa, fb);
    };
    const float columns = std::ceil(grid.width / cs), rows = std::ceil(grid.height / cs);
    std::array<float, 4> most{-1.0f, -1.0f, -1.0f, -1.0f};
    for (float cy = 0.0f; cy < rows; cy += 1.0f) {
        const float y0 = std::max(0.5f, cy * cs - 1.0f), y1 = std::min(grid.height - 0.5f, (cy + 1.0f) * cs + 1.0f);
        if (y0 > y1)
            continue;
        float leastY = 0.0f, mostY = 0.0f;
        span(y0, y1, grid.height, foldY, &leastY, &mostY);
        for (float cx = 0.0f; cx < columns; cx += 1.0f) {
            const float x0 = std::max(0.5f, cx * cs - 1.0f), x1 = std::min(grid.width - 0.5f, (cx + 1.0f) * cs + 1.0f);
            if (x0 > x1)
                continue;
            float leastX = 0.0f, mostX = 0.0f;
            span(x0, x1, grid.width, foldX, &leastX, &mostX);
            const float lag = (hash21(cx * 1.37f + 11.3f, cy * 1.37f + 11.3f) - 0.5f) * 2.0f * grid.amt;
            const float progress[4] = {mostY, 1.0f - leastY, mostX, 1.0f - leastX};
            for (size_t w = 0; w < 4; ++w)
                most[w] = std::max(most[w], progress[w] + lag);
        }
    }
    for (float& m : most)
        m += float(kRounding);
    return most;
}

const std::array<float, 4>& SpreadReachCache::cellsFor(const CellGrid& grid)
{
    if (!gridValid_ || !(grid_ == grid)) {
        farthest_ = grid.spread == kSpreadMosaic ? mosaicFarthest(grid) : dissolveFarthest(grid);
        grid_ = grid;
        gridValid_ = true;
    }
    return farthest_;
}

const LastPartLags& SpreadReachCache::lagsFor(int slot, const ReachWindow& window)
{
    const size_t k = size_t(slot);
    if (!valid_[k] || !(windows_[k] == window)) {
        lags_[k] = lastPartLags(window);
        windows_[k] = window;
        valid_[k] = true;
    }
    return lags_[k];
}

}  // namespace veilrun
