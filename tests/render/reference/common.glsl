
// Common header: the constants and pure helpers every effect body may call. Lattice hashes and
// noise, HSV colour, 2-D rotation and signed distances to the shapes of the shape wipe (named by
// the SHAPE_ constants written before this header); no function here reads a uniform, a texture
// or a stage input.

#define PI 3.14159265359
#define TAU 6.28318530718

// Hash of a float, in [0, 1); hash11(0.0) = 0.
float hash11(float p)
{
    p = fract(p * 0.1031);
    p *= p + 33.33;
    p *= p + p;
    return fract(p);
}

// Hash of a lattice point, in [0, 1); hash21(vec2(0.0)) = 0.
float hash21(vec2 p)
{
    vec3 t = fract(vec3(p.xyx) * 0.1031);
    t += dot(t, t.yzx + 33.33);
    return fract((t.x + t.y) * t.z);
}

// Value noise on the unit lattice, in [0, 1): equals hash21 at lattice points, continuous between.
float vnoise(vec2 p)
{
    vec2 i = floor(p);
    vec2 f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    float a = hash21(i);
    float b = hash21(i + vec2(1.0, 0.0));
    float c = hash21(i + vec2(0.0, 1.0));
    float d = hash21(i + vec2(1.0, 1.0));
    return mix(mix(a, b, f.x), mix(c, d, f.x), f.y);
}

// Fractal noise: four octaves of vnoise, lacunarity 2.03, gain 0.5; in [0, 0.9375).
float fbm(vec2 p)
{
    float s = 0.0;
    float w = 0.5;
    for (int i = 0; i < 4; ++i) {
        s += w * vnoise(p);
        p = p * 2.03 + vec2(1.7, 9.2);  // each octave's lattice moved off the previous one
        w *= 0.5;
    }
    return s;
}

// Red, green, blue of (hue in turns, saturation, value); not clamped.
vec3 hsv2rgb(vec3 c)
{
    vec3 t = abs(fract(c.x + vec3(0.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0);
    return c.z * mix(vec3(1.0), clamp(t - 1.0, 0.0, 1.0), c.y);
}

// (hue in turns 0..1, saturation, value) of a red, green, blue colour; black gives (0, 0, 0).
vec3 rgb2hsv(vec3 c)
{
    vec4 K = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);
    vec4 P = mix(vec4(c.bg, K.wz), vec4(c.gb, K.xy), step(c.b, c.g));
    vec4 Q = mix(vec4(P.xyw, c.r), vec4(c.r, P.yzx), step(P.x, c.r));
    float d = Q.x - min(Q.w, Q.y);
    float e = 1.0e-10;  // keeps black and greys clear of a division by zero
    return vec3(abs(Q.z + (Q.w - Q.y) / (6.0 * d + e)), d / (Q.x + e), Q.x);
}

// p turned counter-clockwise by the angle a (radians).
vec2 rot2(vec2 p, float a)
{
    float c = cos(a);
    float s = sin(a);
    return vec2(c * p.x - s * p.y, s * p.x + c * p.y);
}

float ndot(vec2 a, vec2 b) { return a.x * b.x - a.y * b.y; }

float dot2(vec2 v) { return dot(v, v); }

// Distance to the rectangle of half-size b, negative inside.
float sdBox(vec2 p, vec2 b)
{
    vec2 d = abs(p) - b;
    return length(max(d, 0.0)) + min(max(d.x, d.y), 0.0);
}

// Distance to the star with n points, tips at radius r, inner corners at radius ri, a tip up.
// With ri = r * cos(PI / n) it is the regular n-gon of circumradius r, a corner up.
float sdStarN(vec2 p, float r, float ri, float n)
{
    float an = PI / n;
    // Angle from +y towards +x; atan(0, 0) is undefined, and any angle folds the origin alike.
    float angle = (p.x == 0.0 && p.y == 0.0) ? 0.0 : atan(p.x, p.y);
    float bn = mod(angle, 2.0 * an) - an;
    vec2 q = length(p) * vec2(cos(bn), abs(sin(bn)));  // p folded into one half-sector
    vec2 a = vec2(ri, 0.0);                            // inner corner
    vec2 b = r * vec2(cos(an), sin(an));               // tip
    vec2 pa = q - a;
    vec2 ba = b - a;
    float h = clamp(dot(pa, ba) / dot(ba, ba), 0.0, 1.0);
    float d = length(pa - ba * h);
    return (ba.x * pa.y - ba.y * pa.x > 0.0) ? -d : d;
}

// Distance to the unit heart: lower point at the origin, lobes of radius 0.35355339 at
// (+-0.25, 0.75).
float sdHeartU(vec2 p)
{
    p.x = abs(p.x);
    if (p.y + p.x > 1.0)
        return length(p - vec2(0.25, 0.75)) - 0.35355339;
    float t = 0.5 * max(p.x + p.y, 0.0);
    return sqrt(min(dot2(p - vec2(0.0, 1.0)), dot2(p - vec2(t, t)))) * sign(p.x - p.y);
}

// Distance to the triangle p0, p1, p2, in either winding.
float sdTri(vec2 p, vec2 p0, vec2 p1, vec2 p2)
{
    vec2 e0 = p1 - p0;
    vec2 e1 = p2 - p1;
    vec2 e2 = p0 - p2;
    vec2 o0 = p - p0;
    vec2 o1 = p - p1;
    vec2 o2 = p - p2;
    vec2 g0 = o0 - e0 * clamp(dot(o0, e0) / dot(e0, e0), 0.0, 1.0);
    vec2 g1 = o1 - e1 * clamp(dot(o1, e1) / dot(e1, e1), 0.0, 1.0);
    vec2 g2 = o2 - e2 * clamp(dot(o2, e2) / dot(e2, e2), 0.0, 1.0);
    float s = sign(e0.x * e2.y - e0.y * e2.x);
    vec2 d = min(min(vec2(dot(g0, g0), s * (o0.x * e0.y - o0.y * e0.x)),
                     vec2(dot(g1, g1), s * (o1.x * e1.y - o1.y * e1.x))),
                 vec2(dot(g2, g2), s * (o2.x * e2.y - o2.y * e2.x)));
    return -sqrt(d.x) * sign(d.y);
}

// Distance to the rhombus with corners (+-b.x, 0) and (0, +-b.y).
float sdRhombus(vec2 p, vec2 b)
{
    p = abs(p);
    float h = clamp(ndot(b - 2.0 * p, b) / dot(b, b), -1.0, 1.0);
    float d = length(p - 0.5 * vec2(b.x * (1.0 - h), b.y * (1.0 + h)));
    return d * sign(p.x * b.y + p.y * b.x - b.x * b.y);
}

// Distance to the isosceles trapezoid of half-height he, lower half-width r1, upper r2.
float sdTrapezoid(vec2 p, float r1, float r2, float he)
{
    vec2 k1 = vec2(r2, he);
    vec2 k2 = vec2(r2 - r1, 2.0 * he);
    p.x = abs(p.x);
    vec2 ca = vec2(p.x - min(p.x, (p.y < 0.0) ? r1 : r2), abs(p.y) - he);
    vec2 cb = p - k1 + k2 * clamp(dot(k1 - p, k2) / dot2(k2), 0.0, 1.0);
    float s = (cb.x < 0.0 && ca.y < 0.0) ? -1.0 : 1.0;
    return s * sqrt(min(dot2(ca), dot2(cb)));
}

// Distance to the parallelogram of half-height he with horizontal edges of half-width wi, the
// upper edge moved by +sk along x and the lower by -sk.
float sdParallelogram(vec2 p, float wi, float he, float sk)
{
    vec2 e = vec2(sk, he);
    p = (p.y < 0.0) ? -p : p;
    vec2 w = p - e;
    w.x -= clamp(w.x, -wi, wi);
    vec2 d = vec2(dot(w, w), -w.y);
    float s = p.x * e.y - p.y * e.x;
    p = (s < 0.0) ? -p : p;
    vec2 v = p - vec2(wi, 0.0);
    v -= e * clamp(dot(v, e) / dot(e, e), -1.0, 1.0);
    d = min(d, vec2(dot(v, v), wi * he - abs(s)));
    return sqrt(d.x) * sign(-d.y);
}

// Distance to shape s (a SHAPE_ constant) fitted into the box of half-size h at the origin,
// negative inside. Box-type shapes (shapeFillsBox) fill the box; the others are drawn at
// m = min(h.x, h.y), or stretched to the box when fit == 1. An unknown id is a Rectangle.
float sdShape(vec2 p, vec2 h, int s, int fit)
{
    h = max(h, vec2(1e-4));  // no size reaches zero
    float m = min(h.x, h.y);
    if (fit == 1 && !shapeFillsBox(s))
        p = p / h * m;

    if (s == SHAPE_RECTANGLE) return sdBox(p, h);
    if (s == SHAPE_SQUARE) return sdBox(p, vec2(m, m));
    if (s == SHAPE_CIRCLE) return length(p) - m;
    if (s == SHAPE_ELLIPSE) return (length(p / h) - 1.0) * m;
    if (s == SHAPE_TRIANGLE) {
        float r = 1.12 * m;
        return sdStarN(p + vec2(0.0, 0.25 * r), r, 0.5 * r, 3.0);
    }
    if (s == SHAPE_DIAMOND) return sdRhombus(p, h);
    if (s == SHAPE_PENTAGON) return sdStarN(p, m, 0.809017 * m, 5.0);
    if (s == SHAPE_HEXAGON) return sdStarN(p, m, 0.866025 * m, 6.0);
    if (s == SHAPE_OCTAGON) return sdStarN(rot2(p, PI / 8.0), m, 0.923880 * m, 8.0);  // flat top
    if (s == SHAPE_STAR4) return sdStarN(p, m, 0.38 * m, 4.0);
    if (s == SHAPE_STAR5) return sdStarN(p, m, 0.42 * m, 5.0);
    if (s == SHAPE_STAR6) return sdStarN(p, m, 0.55 * m, 6.0);
    if (s == SHAPE_STAR8) return sdStarN(p, m, 0.58 * m, 8.0);
    if (s == SHAPE_HEART) return sdHeartU(p / m * 0.6 + vec2(0.0, 0.53)) * m / 0.6;
    if (s == SHAPE_CROSS) return min(sdBox(p, vec2(m, 0.3 * m)), sdBox(p, vec2(0.3 * m, m)));
    if (s == SHAPE_RING) return abs(length(p) - 0.78 * m) - 0.22 * m;
    if (s == SHAPE_ARROW)  // to +x; the shaft runs on into the head, so they share no outline
        return min(sdBox(p - vec2(-0.25 * m, 0.0), vec2(0.75 * m, 0.24 * m)),
                   sdTri(p, vec2(0.0, 0.72 * m), vec2(0.0, -0.72 * m), vec2(m, 0.0)));
    if (s == SHAPE_TRAPEZOID) return sdTrapezoid(p, h.x, 0.55 * h.x, h.y);
    if (s == SHAPE_PARALLELOGRAM) return sdParallelogram(p, 0.75 * h.x, h.y, 0.25 * h.x);
    if (s == SHAPE_ROUNDED_RECT) {
        float r = 0.3 * m;
        return sdBox(p, h - r) - r;
    }
    if (s == SHAPE_ASTROID) {
        vec2 q = abs(p) / m;
        return (pow(q.x, 0.6667) + pow(q.y, 0.6667) - 1.0) * m * 0.5;
    }
    return sdBox(p, h);  // unknown id
}
