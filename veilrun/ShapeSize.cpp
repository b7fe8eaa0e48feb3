#include "veilrun/ShapeSize.h"

#include "veilrun/ShapeDistance.h"
#include "veilrun/OptionTable.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace veilrun {
namespace {

constexpr double kTau = 6.28318530718;
constexpr int32_t kCircle = table::indexOf(kShapeRows, "SHAPE_CIRCLE");
constexpr int32_t kRing = table::indexOf(kShapeRows, "SHAPE_RING");
constexpr int32_t kAstroid = table::indexOf(kShapeRows, "SHAPE_ASTROID");
constexpr int32_t kMosaic = table::indexOf(kSpreadTypeRows, "SPREAD_MOSAIC");
constexpr int32_t kClock = table::indexOf(kSpreadTypeRows, "SPREAD_CLOCK");
constexpr int32_t kBars = table::indexOf(kSpreadTypeRows, "SPREAD_BARS");
// Bars: at most this many sectors, and one more index on the line where the angle is exactly pi.
constexpr int kMostSectors = 64;
// What a GPU's arc tangent may be off by, radians, beside the samples' own spacing.
constexpr double kAngleRounding = 1e-3;

// Points of the frame's edge per side for the shapes that are not convex. Every shape is
// star-shaped about its centre point, so the frame lies behind a depth once its edge does; between
// two samples the distance changes by at most half their spacing, which is added to the depth asked.
constexpr int kEdgeSamples = 256;
// The same for the Astroid, whose measure is no distance (its least depth along an edge lies where
// the measure is smooth, so samples find it closely); upright it needs only the corners.
constexpr int kAstroidEdgeSamples = 64;
// A turning shape: its need is found at phases kSpinStep apart from kEarliestEnd to 1, each with
// its own turn; between two the frame's farthest point turns by at most half their angle times its
// distance, which is added to the depth asked. When the steady growth would leave the frame before
// kEarliestEnd, the size at a phase up to kLatestSurge falls short of the need there by kShortfall
// of the band's depth (enough for the end of the band to show) and surges from that phase to cover
// the end.
constexpr double kEarliestEnd = 0.94;
constexpr double kLatestSurge = 0.95;
constexpr double kSpinStep = 0.001;
constexpr int kSpinSamples = 61;  // (1 - kEarliestEnd) / kSpinStep + 1
constexpr double kShortfall = 0.08;
// The bisection stops within this share of the size.
constexpr double kPrecision = 1e-4;

// Whether the frame's corners are its least deep points: the convex shapes; the Ring, whose edges
// are circles about the centre; the upright Astroid, whose measure grows along each axis.
bool cornersSuffice(int32_t shape, float spin)
{
    const bool convex = (shape >= 0 && shape <= 8) || (shape >= 17 && shape <= 19) || shape < 0 || shape > 20;
    return convex || shape == kRing || (shape == kAstroid && spin == 0.0f);
}

// Whether the shape's distance changes by at most the distance between two points, so that a point
// well behind the outline vouches for its neighbours (the Astroid's measure is not a distance).
bool isDistance(int32_t shape) { return shape != kAstroid; }

// The frame around the centre point: its corners or its edge, turned as the shape is turned at the
// phase tried, and the depth that every one of them must reach.
struct Probe {
    static constexpr int kPoints = 4 * kEdgeSamples;
    std::array<Vec2d, kPoints> points{};  // along the edge
    std::array<double, kPoints> along{};  // each point's distance along the edge from the first
    int count = 0;
    double cosine = 1.0, sine = 0.0;  // the turn
    double margin = 0.0;  // pixels added to every depth asked
    bool skip = false;    // the distance is a true distance: points vouch for their neighbours
    double aspectX = 1.0, aspectY = 1.0;  // the box's half size per pixel of size
    int32_t shape = 0, fit = 0;
    int hot = 0;  // the point that failed last: tried first
    // Bars: each sector's lag, pixels, added to the depth asked of the points it may hold (sectors
    // 0: none); the spacing between points, pixels, that an angle's sector must allow for.
    int sectors = 0;
    std::array<double, kMostSectors + 1> sectorLag{};
    double spacing = 0.0;
    double angleSlack = 0.0;  // radians a turning shape turns between two of the phases tried, halved
    double shortfall = 1.0;   // the share of each depth asked
};

float mixf(float a, float b, float t) { return a * (1.0f - t) + b * t; }

// The shader's hash11, single precision as it writes it.
float hash11(float p)
{
    p = p * 0.1031f;
    p -= std::floor(p);
    p *= p + 33.33f;
    p *= p + p;
    return p - std::floor(p);
}

// The largest lag of the sectors that the point q (turned) or its neighbours on the edge, up to
// half the spacing away, may lie in: sector floor((angle / tau + 0.5) x n), n itself on the line
// where the angle is pi.
double sectorLagNear(const Probe& probe, Vec2d q)
{
    const double r = std::sqrt(q.x * q.x + q.y * q.y);
    const double ang = r == 0.0 ? 0.0 : std::atan2(q.y, q.x);
    const double spread =
        (r > probe.spacing ? std::asin(0.5 * probe.spacing / r) : kTau) + probe.angleSlack + kAngleRounding;
    const int n = probe.sectors;
    const int lo = int(std::floor(((ang - spread) / kTau + 0.5) * n));
    const int hi = int(std::floor(((ang + spread) / kTau + 0.5) * n));
    double most = 0.0;
    if (hi - lo >= n) {
        for (int i = 0; i <= n; ++i)
            most = std::max(most, probe.sectorLag[size_t(i)]);
        return most;
    }
    for (int i = lo; i <= hi; ++i)
        most = std::max(most, probe.sectorLag[size_t(((i % n) + n) % n)]);
    if (lo < 0 || hi >= n)
        most = std::max(most, probe.sectorLag[size_t(n)]);
    return most;
}

Vec2d boxOf(const Probe& probe, double r, int32_t shape)
{
    const bool aspect = isBoxShape(shape) || probe.fit == 1;
    return aspect ? Vec2d{r * probe.aspectX, r * probe.aspectY} : Vec2d{r, r};
}

// How deep inside the outline the point q (already turned) lies at size r, pixels: of the shape,
// or of the Ring's outer circle, or (hole) how far inside the Ring's hole.
enum class Depth { Shape, OuterCircle, RingHole };

double depthAt(const Probe& probe, Vec2d q, double r, Depth kind)
{
    if (kind == Depth::Shape)
        return -shapeDistance(q, boxOf(probe, r, probe.shape), probe.shape, probe.fit);
    const double outer = -shapeDistance(q, boxOf(probe, r, kCircle), kCircle, probe.fit);
    return kind == Depth::OuterCircle ? outer : outer - 0.44 * r;  // the hole's edge lies at 0.56 r
}

bool allBehind(Probe& probe, double r, Depth kind, double need)
{
    need = need * probe.shortfall + probe.margin;
    const double c = probe.cosine, s = probe.sine;
    const bool lags = probe.sectors > 0 && kind != Depth::RingHole;
    auto at = [&](int i) {
        const Vec2d p = probe.points[size_t(i)];
        const Vec2d q{c * p.x - s * p.y, s * p.x + c * p.y};
        const double depth = depthAt(probe, q, r, kind);
        return lags ? depth - sectorLagNear(probe, q) * probe.shortfall : depth;
    };
    if (!(at(probe.hot) >= need))
        return false;
    for (int i = 0; i < probe.count;) {
        const double slack = at(i) - need;
        if (!(slack >= 0.0)) {
            probe.hot = i;
            return false;
        }
        // The points closer along the edge than the slack lie behind the depth too.
        const int from = i++;
        if (probe.skip)
            while (i < probe.count && probe.along[size_t(i)] - probe.along[size_t(from)] < slack)
                ++i;
    }
    return true;
}

// The smallest size at which every point lies at least need deep.
double smallestSize(Probe& probe, double start, Depth kind, double need)
{
    double lo = 0.0;
    double hi = std::max(start, 1.0);
    int doublings = 0;
    while (!allBehind(probe, hi, kind, need)) {
        lo = hi;
        hi *= 2.0;
        if (++doublings > 60)
            return hi;  // unreachable with finite settings
    }
    while (hi - lo > kPrecision * hi) {
        const double mid = 0.5 * (lo + hi);
        if (allBehind(probe, mid, kind, need))
            hi = mid;
        else
            lo = mid;
    }
    return hi;
}

// The single-precision value nearest above v: the sizes err on the side of covering.
float upward(double v)
{
    const float f = float(v);
    return double(f) < v ? std::nextafter(f, HUGE_VALF) : f;
}

// A turning shape's growth (see ShapeSizes): the probe's points already set, its margin holding the
// edge samples' allowance.
ShapeSizes turningSizes(Probe& probe, double cover, double need, double endPhase, double spin, double farthest)
{
    probe.margin += 0.5 * std::fabs(spin) * kTau * kSpinStep * farthest;
    probe.angleSlack = 0.5 * std::fabs(spin) * kTau * kSpinStep;
    const int endIndex = int(std::ceil((endPhase - kEarliestEnd) / kSpinStep - 1e-3));  // endPhase is a float
    // Each phase's size at which every point lies behind the band (needAt), and before the end
    // phase also the size at which one still lies kShortfall of the band short of that (showsBelow).
    std::array<double, kSpinSamples> phase{}, needAt{}, showsBelow{};
    double start = cover;
    for (int i = 0; i < kSpinSamples; ++i) {
        const double ph = kEarliestEnd + kSpinStep * i;
        // Turning the point anticlockwise turns the shape clockwise, as the shader does.
        probe.cosine = std::cos(spin * kTau * ph);
        probe.sine = std::sin(spin * kTau * ph);
        phase[size_t(i)] = ph;
        needAt[size_t(i)] = smallestSize(probe, start, Depth::Shape, need);
        if (i < endIndex) {
            probe.shortfall = 1.0 - kShortfall;
            showsBelow[size_t(i)] = smallestSize(probe, start, Depth::Shape, need);
            probe.shortfall = 1.0;
        }
        start = needAt[size_t(i)];
    }
    double steady = 0.0;  // the steady growth that covers every turn from the end phase on
    for (int i = endIndex; i < kSpinSamples; ++i)
        steady = std::max(steady, needAt[size_t(i)] / phase[size_t(i)]);
    int anchor = 0;
    for (int i = 0; i < endIndex; ++i) {
        if (steady * phase[size_t(i)] < showsBelow[size_t(i)])
            return {upward(cover), upward(steady)};  // it shows at that phase: late enough
        if (phase[size_t(i)] <= kLatestSurge + 1e-9 &&
            showsBelow[size_t(i)] / phase[size_t(i)] > showsBelow[size_t(anchor)] / phase[size_t(anchor)])
            anchor = i;
    }
    const double from = phase[size_t(anchor)];
    const double rate = showsBelow[size_t(anchor)] / from;
    double surge = 0.0;
    for (int i = endIndex; i < kSpinSamples; ++i)
        surge = std::max(surge, (needAt[size_t(i)] - rate * phase[size_t(i)]) / (phase[size_t(i)] - from));
    return {upward(cover), upward(rate), float(from), upward(surge)};
}

}  // namespace

bool ShapeSizeInput::operator==(const ShapeSizeInput& o) const
{
    return width == o.width && height == o.height && centerX == o.centerX && centerY == o.centerY &&
           shape == o.shape && fit == o.fit && spin == o.spin && spread == o.spread && amt == o.amt &&
           scale == o.scale && trail == o.trail && soft == o.soft && echoes == o.echoes && echoGap == o.echoGap && dot == o.dot &&
           dotScale == o.dotScale && px == o.px;
}

double ShapeSizes::sizeAt(double ph) const
{
    return double(end) * ph + std::max(ph - double(surgeFrom), 0.0) * double(surgeRate);
}

ShapeSizes shapeSizes(const ShapeSizeInput& in)
{
    const double w = in.width, h = in.height;
    const SpreadTypeRow& row = spreadTypeRow(in.spread);
    // Bars' lags are fixed around the shape and known here exactly: it aims as early as a Linear
    // pass.
    const bool bars = in.spread == kBars;
    const double endPhase = bars ? double(kShapeEndPhase) : double(row.shapeEndPhase);
    const double unit = std::sqrt(w * w + h * h);  // the frame diagonal

    // The frame as the shader reads it: with the dot screen, up to the last cell's centre.
    double right = w, top = h;
    if (in.dot == 1) {
        const double cell = (4.0 + 60.0 * double(in.dotScale)) * double(in.px);
        right = std::max(w, (std::floor((w - 0.5) / cell) + 0.5) * cell);
        top = std::max(h, (std::floor((h - 0.5) / cell) + 0.5) * cell);
    }
    const Vec2d c{double(in.centerX) * w, double(in.centerY) * h};
    const Vec2d corners[4] = {{-c.x, -c.y}, {right - c.x, -c.y}, {right - c.x, top - c.y}, {-c.x, top - c.y}};

    Probe probe;
    probe.shape = in.shape;
    probe.fit = in.fit;
    probe.aspectX = w / std::min(w, h);
    probe.aspectY = h / std::min(w, h);
    double farthest = 0.0;
    for (const Vec2d& p : corners)
        farthest = std::max(farthest, std::sqrt(p.x * p.x + p.y * p.y));
    // The points tried: the corners, or the edge.
    auto usePoints = [&](bool cornersOnly) {
        probe.count = 0;
        probe.hot = 0;
        if (cornersOnly) {
            std::copy(std::begin(corners), std::end(corners), probe.points.begin());
            probe.count = 4;
            probe.margin = 0.0;
            probe.skip = false;
            return;
        }
        const int samples = isDistance(in.shape) ? kEdgeSamples : kAstroidEdgeSamples;
        double along = 0.0;
        for (int side = 0; side < 4; ++side) {
            const Vec2d a = corners[side], b = corners[(side + 1) % 4];
            const double step = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y)) / samples;
            for (int k = 0; k < samples; ++k) {
                const double t = double(k) / samples;
                probe.along[size_t(probe.count)] = along;
                probe.points[size_t(probe.count++)] = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
                along += step;
            }
        }
        probe.margin = 0.5 * std::max(right, top) / samples;
        probe.spacing = std::max(right, top) / samples;
        probe.skip = isDistance(in.shape) && probe.sectors == 0;  // a neighbour may lag more
    };

    // Covering: every point inside the outline (the Ring: inside its outer circle), upright.
    usePoints(cornersSuffice(in.shape, 0.0f));
    const Depth shapeDepth = in.shape == kRing ? Depth::OuterCircle : Depth::Shape;
    const double cover = smallestSize(probe, farthest, shapeDepth, 0.0);

    // Behind the whole band: the trail, the echoes (each 0.6 of the trail, the last ending
    // echoes x (trail + gap) + 0.6 x trail behind the outline), and the spread's largest lag.
    const double A = double(in.amt) * cover * 0.35;
    const double trail = double(in.trail) * unit;
    double band = std::max(trail, 1e-3);
    if (in.echoes > 0)
        band = std::max(band, in.echoes * (trail + double(in.echoGap) * unit) + std::max(0.6 * trail, 1e-3));
    double need = band + double(row.shapeLag) * A;
    if (in.spread == kMosaic)  // a cell lives until its centre lies the trail and 0.3 of the cover deep
        need = trail + 0.3 * cover + double(row.shapeLag) * A;
    if (bars) {
        // Sector i lags hash11(i x 3.7) x 1.5 A; the edge stands in for the corners, since a sector
        // that lags more may meet the frame between them.
        const float n = std::floor(mixf(3.0f, 64.0f, in.scale));
        probe.sectors = std::min(std::max(int(n), 1), kMostSectors);
        for (int i = 0; i <= probe.sectors; ++i)
            probe.sectorLag[size_t(i)] = (double(hash11(float(i) * 3.7f)) + 1e-3) * 1.5 * A;
        need = band;
        usePoints(false);
    }

    double end = cover;
    if (in.spread == kClock) {
        end = cover;  // a sweep around the centre point: the size does not show
    } else if (in.shape == kRing) {
        // The hole passes every point, ahead of its soft edge and the spread's largest lead.
        const double soft = std::max(double(in.soft) * unit * 0.25, 1.0);
        end = smallestSize(probe, cover, Depth::RingHole, soft + double(row.shapeLead) * A);
        if (in.echoes > 0 && in.spread != kMosaic)  // the echoes follow the outer circle into the hole
            end = std::max(end, smallestSize(probe, cover, Depth::OuterCircle, need));
    } else if (in.spin != 0.0f) {
        usePoints(!bars && cornersSuffice(in.shape, in.spin));
        return turningSizes(probe, cover, need, endPhase, double(in.spin), farthest);
    } else {
        end = smallestSize(probe, cover, Depth::Shape, need);
    }
    return {upward(cover), upward(end / endPhase)};
}

const ShapeSizes& ShapeSizeCache::sizesFor(const ShapeSizeInput& in)
{
    if (!valid_ || key_ != in) {
        sizes_ = shapeSizes(in);
        key_ = in;
        valid_ = true;
    }
    return sizes_;
}

}  // namespace veilrun
