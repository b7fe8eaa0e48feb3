/*
 * Gives the signed distance from a point to the edge of a shape picked by number: negative inside,
 * positive outside, 0 on the edge. shapeDistance floors the half size h, may squeeze the point to
 * stretch the shape, then hands it to one helper or a union of two. The helpers keep no state and
 * work around the origin, so callers shift, turn or scale the point, not the shape. Ellipse,
 * astroid and stretched shapes keep the sign, but their size is only approximate.
 */
#include "veilrun/ShapeDistance.h"

#include "veilrun/OptionTable.h"

#include <algorithm>
#include <cmath>

namespace veilrun {
namespace {

constexpr double kPi = 3.14159265359;

Vec2d operator+(Vec2d a, Vec2d b) { return {a.x + b.x, a.y + b.y}; }
Vec2d operator-(Vec2d a, Vec2d b) { return {a.x - b.x, a.y - b.y}; }
Vec2d operator*(Vec2d a, double k) { return {a.x * k, a.y * k}; }
double dot(Vec2d a, Vec2d b) { return a.x * b.x + a.y * b.y; }
double length(Vec2d a) { return std::sqrt(dot(a, a)); }
Vec2d absv(Vec2d a) { return {std::fabs(a.x), std::fabs(a.y)}; }
double clamp(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }
double sign(double v) { return v > 0.0 ? 1.0 : (v < 0.0 ? -1.0 : 0.0); }
// GLSL's mod: the remainder taking the divisor's sign.
double glslMod(double a, double b) { return a - b * std::floor(a / b); }

double sdBox(Vec2d p, Vec2d b)
{
    const Vec2d d = absv(p) - b;
    // Outside, the first term is the distance and the second 0; inside, the first is 0 and the
    // second the negative depth.
    return length({std::max(d.x, 0.0), std::max(d.y, 0.0)}) + std::min(std::max(d.x, d.y), 0.0);
}

// Folds the plane into one half sector between an outer tip at radius r and an inner corner at ri,
// then measures to that single edge. A tip points along +y. With ri = r * cos(pi / n) the edges
// join straight into a regular polygon: 0.809017 is cos 36 degrees, for n = 5.
double sdStarN(Vec2d p, double r, double ri, double n)
{
    const double an = kPi / n;
    const double angle = (p.x == 0.0 && p.y == 0.0) ? 0.0 : std::atan2(p.x, p.y);
    const double bn = glslMod(angle, 2.0 * an) - an;
    const Vec2d q = Vec2d{std::cos(bn), std::fabs(std::sin(bn))} * length(p);
    const Vec2d a{ri, 0.0};
    const Vec2d b = Vec2d{std::cos(an), std::sin(an)} * r;
    const Vec2d pa = q - a;
    const Vec2d ba = b - a;
    const double h = clamp(dot(pa, ba) / dot(ba, ba), 0.0, 1.0);
    const double d = length(pa - ba * h);
    return (ba.x * pa.y - ba.y * pa.x > 0.0) ? -d : d;
}

double sdHeartU(Vec2d p)
{
    p.x = std::fabs(p.x);
    // Beyond this diagonal the nearest edge is the round lobe; below it, the notch at (0, 1) or
    // the straight side x = y.
    if (p.y + p.x > 1.0)
        return length(p - Vec2d{0.25, 0.75}) - 0.35355339;
    const double t = 0.5 * std::max(p.x + p.y, 0.0);
    const Vec2d a = p - Vec2d{0.0, 1.0};
    const Vec2d b = p - Vec2d{t, t};
    return std::sqrt(std::min(dot(a, a), dot(b, b))) * sign(p.x - p.y);
}

double sdTri(Vec2d p, Vec2d p0, Vec2d p1, Vec2d p2)
{
    const Vec2d e0 = p1 - p0, e1 = p2 - p1, e2 = p0 - p2;
    const Vec2d o0 = p - p0, o1 = p - p1, o2 = p - p2;
    const Vec2d g0 = o0 - e0 * clamp(dot(o0, e0) / dot(e0, e0), 0.0, 1.0);
    const Vec2d g1 = o1 - e1 * clamp(dot(o1, e1) / dot(e1, e1), 0.0, 1.0);
    const Vec2d g2 = o2 - e2 * clamp(dot(o2, e2) / dot(e2, e2), 0.0, 1.0);
    // The winding sign lets the corners come in either order.
    const double s = sign(e0.x * e2.y - e0.y * e2.x);
    const double dd = std::min({dot(g0, g0), dot(g1, g1), dot(g2, g2)});
    const double ds = std::min({s * (o0.x * e0.y - o0.y * e0.x), s * (o1.x * e1.y - o1.y * e1.x),
                                s * (o2.x * e2.y - o2.y * e2.x)});
    return -std::sqrt(dd) * sign(ds);
}

double sdRhombus(Vec2d p, Vec2d b)
{
    p = absv(p);
    const Vec2d q = b - p * 2.0;
    const double h = clamp((q.x * b.x - q.y * b.y) / dot(b, b), -1.0, 1.0);
    const double d = length(p - Vec2d{b.x * (1.0 - h), b.y * (1.0 + h)} * 0.5);
    return d * sign(p.x * b.y + p.y * b.x - b.x * b.y);
}

double sdTrapezoid(Vec2d p, double r1, double r2, double he)
{
    const Vec2d k1{r2, he};
    const Vec2d k2{r2 - r1, 2.0 * he};
    p.x = std::fabs(p.x);
    // r1 is the half width at y = -he, r2 at y = +he.
    const Vec2d ca{p.x - std::min(p.x, p.y < 0.0 ? r1 : r2), std::fabs(p.y) - he};
    const Vec2d cb = p - k1 + k2 * clamp(dot(k1 - p, k2) / dot(k2, k2), 0.0, 1.0);
    const double s = (cb.x < 0.0 && ca.y < 0.0) ? -1.0 : 1.0;
    return s * std::sqrt(std::min(dot(ca, ca), dot(cb, cb)));
}

double sdParallelogram(Vec2d p, double wi, double he, double sk)
{
    const Vec2d e{sk, he};
    // Half a turn maps the shape onto itself, so only the upper half needs measuring.
    p = p.y < 0.0 ? p * -1.0 : p;
    Vec2d w = p - e;
    w.x -= clamp(w.x, -wi, wi);
    double dx = dot(w, w), dy = -w.y;
    const double s = p.x * e.y - p.y * e.x;
    p = s < 0.0 ? p * -1.0 : p;
    Vec2d v = p - Vec2d{wi, 0.0};
    v = v - e * clamp(dot(v, e) / dot(e, e), -1.0, 1.0);
    dx = std::min(dx, dot(v, v));
    dy = std::min(dy, wi * he - std::fabs(s));
    return std::sqrt(dx) * sign(-dy);
}

}  // namespace

// The range test comes first, keeping the lookup inside the table.
bool isBoxShape(int32_t s) { return s >= 0 && s < kShapeCount && kShapeRows[s].fillsBox; }

Vec2d turned(Vec2d p, double a)
{
    const double c = std::cos(a), s = std::sin(a);
    return {c * p.x - s * p.y, s * p.x + c * p.y};
}

double shapeDistance(Vec2d p, Vec2d h, int32_t s, int32_t fit)
{
    // Keeps the divisions by h, m and squared edge lengths below off zero.
    h = {std::max(h.x, 1e-4), std::max(h.y, 1e-4)};  // no size reaches zero
    const double m = std::min(h.x, h.y);
    // With h = (2, 1), m is 1 and the point (2, 0) becomes (1, 0), on the circle's edge. Shapes
    // marked as filling the box skip this, or h would count twice.
    if (fit == 1 && !isBoxShape(s))
        p = Vec2d{p.x / h.x, p.y / h.y} * m;

    switch (s) {
    case 1: return sdBox(p, {m, m});  // Square
    case 2: return length(p) - m;     // Circle
    case 3: return (length({p.x / h.x, p.y / h.y}) - 1.0) * m;  // Ellipse
    case 4: {                                                   // Triangle
        const double r = 1.12 * m;
        // The shift centres it in y: the tip lands at 0.75 r, the base at -0.75 r.
        return sdStarN(p + Vec2d{0.0, 0.25 * r}, r, 0.5 * r, 3.0);
    }
    case 5: return sdRhombus(p, h);                                   // Diamond
    case 6: return sdStarN(p, m, 0.809017 * m, 5.0);                  // Pentagon
    case 7: return sdStarN(p, m, 0.866025 * m, 6.0);                  // Hexagon
    // An eighth of pi turns flat sides, not tips, to the axes.
    case 8: return sdStarN(turned(p, kPi / 8.0), m, 0.923880 * m, 8.0);  // Octagon
    case 9: return sdStarN(p, m, 0.38 * m, 4.0);                      // Star 4
    case 10: return sdStarN(p, m, 0.42 * m, 5.0);                     // Star 5
    case 11: return sdStarN(p, m, 0.55 * m, 6.0);                     // Star 6
    case 12: return sdStarN(p, m, 0.58 * m, 8.0);                     // Star 8
    // Dividing by the same 0.6 / m brings the distance back to the caller's units.
    case 13: return sdHeartU(p * (0.6 / m) + Vec2d{0.0, 0.53}) * m / 0.6;  // Heart
    case 14: return std::min(sdBox(p, {m, 0.3 * m}), sdBox(p, {0.3 * m, m}));  // Cross
    case 15: return std::fabs(length(p) - 0.78 * m) - 0.22 * m;                 // Ring
    case 16:                                                                     // Arrow
        // The shaft runs from -m to 0.5 m, overlapping the head that starts at 0, so no seam
        // shows.
        return std::min(sdBox(p - Vec2d{-0.25 * m, 0.0}, {0.75 * m, 0.24 * m}),
                        sdTri(p, {0.0, 0.72 * m}, {0.0, -0.72 * m}, {m, 0.0}));
    case 17: return sdTrapezoid(p, h.x, 0.55 * h.x, h.y);             // Trapezoid
    case 18: return sdParallelogram(p, 0.75 * h.x, h.y, 0.25 * h.x);  // Parallelogram
    case 19: {                                                        // Rounded Rect
        const double r = 0.3 * m;
        // Shrinking by r and then growing by r rounds the corners within h.
        return sdBox(p, {h.x - r, h.y - r}) - r;
    }
    case 20: {  // Astroid
        const Vec2d q = absv(p) * (1.0 / m);
        return (std::pow(q.x, 0.6667) + std::pow(q.y, 0.6667) - 1.0) * m * 0.5;
    }
    default: return sdBox(p, h);  // Rectangle, and an unknown id
    }
}

}  // namespace veilrun
