// The wipes: up to 20 passes, bands sweeping UP, DOWN, RIGHT or LEFT and a shape growing from a
// centre point, merged in slot order into one premultiplied colour layer and composited over the
// input picture (or used to reveal it). Follows the common header: PI, TAU and its helpers.
//
// One text, several programs: the frame render compiles it under defines so that each program
// holds only what its frames draw (a GL that runs both sides of every branch pays for all code).
//   IDLE                           no pass drawn: the input (Mask: nothing) with one read
//   STRAIGHT_PASSES, SHAPE_PASSES  the kinds drawn (a program draws one or both)
//   STILL_SHAPE                    the shape does not turn (uSpin 0): what its passes read at a
//                                  point is worked out once for them all
//   NOISE_FROM_LINES               the straight passes read the Noise spread's noise at the pixel's
//                                  column and row from lines drawn before the frame (uNoiseCols,
//                                  uNoiseRows) instead of working it out
//   NOISE_LINES                    the program that draws those lines: the noise along the columns
//                                  (uNoiseAxis 0) or the rows (1), one value a pixel
//   MIX                            the mixer's transition: input 0 ahead of its one pass (uPass's
//                                  first entry), input 1 (uTex1) behind the head, the band over it
// Before this text the program builder writes the frame's values from the frame table
// (veilrun/FrameTable.h: one row each, with its unit and range, which the program text repeats as
// comments): a constant where the program's key fixes the value, a uniform for an array read at
// an index, and otherwise a flat input of the block Frame, packed into vec4 and ivec4 members that
// the vertex stage fills from its uniforms; each value's name stands for its place there.

in vec2 uv;          // frame coordinates: (0, 0) bottom left, (1, 1) top right
out vec4 fragColor;  // the finished picture, premultiplied, input included

uniform sampler2D uTex;    // the input picture (or a 1x1 transparent-black texel), texture unit 0
#ifdef NOISE_FROM_LINES
uniform sampler2D uNoiseCols;  // the straight Noise's noise of each column in its top row, unit 1
uniform sampler2D uNoiseRows;  // the same of each row at the viewport's left and right end (for
                               // the quad's first and second triangle), in its last two columns,
                               // unit 2
#endif
#ifdef NOISE_LINES
uniform int uNoiseAxis;        // the line drawn: 0 the columns' noise, 1 the rows'
#endif
#ifdef MIX
uniform sampler2D uTex1;       // the mixer's input 1, texture unit 3, read at uv x uMaxUV1
#endif

// An idle program reads the input and nothing more: it is made without the pass code below, which
// the compiler would parse in full only to drop it.
#ifndef IDLE

// The head's soft edge at a point `behind` the head: 0 ahead of it, rising over soft to 1 at the
// head (a hard step when soft is 0). The band rises by it, and the mixer's seam is it. 0..1.
float headEdge(float behind, float soft)
{
    return soft > 0.0 ? smoothstep(-soft, 0.0, behind) : step(0.0, behind);
}

// The band at a point `behind` the head: a soft edge ahead (soft wide; a hard step when soft is
// 0), full at the head, fading out over trail behind it. 0..1.
float profile(float behind, float trail, float soft)
{
    float head = headEdge(behind, soft);
    float tail = 1.0 - smoothstep(0.0, max(trail, 1e-3), behind);
    return head * pow(tail, 0.8);
}

// The echoes of a band whose head lies `behind` ahead: echo e lies e x (trail + gap) further back,
// 0.6 as long and 0.62^e as strong; they combine by their maximum. unit scales the gap (1
// straight, the diagonal for shapes). 0..1.
float echoBands(float behind, float trail, float soft, float unit)
{
    float I = 0.0;
    // With uEchoes a constant 0 the loop is compiled away.
    for (int e = 1; e <= min(uEchoes, 8); ++e) {
        float off = float(e) * (trail + uEchoGap * unit);
        float k = pow(0.62, float(e));
        I = max(I, profile(behind - off, trail * 0.6, soft) * k);
    }
    return I;
}

// The band with its echoes.
float profileE(float behind, float trail, float soft, float unit)
{
    return max(profile(behind, trail, soft), echoBands(behind, trail, soft, unit));
}

// A fixed random value 0..1 for an integer cell index.
float cellHash(vec2 c)
{
    return hash21(c * 1.37 + 11.3);
}

// Spread time runs 0..1000 and wraps; the rates below make whole turns per wrap, so that the
// patterns run on across it.
const float kSpreadWrap = 1000.0;
const float kRippleRate = 1.99805;  // radians per unit of uST: 318 turns per wrap
const float kWaveRate = 3.99611;    // 636 turns per wrap

// Noise for the spread types, 0..0.9375, at q with the spread time moving it along y. Over the
// last few units before the wrap it fades into its value one wrap earlier, so it runs on without a
// jump when uST starts again from 0.
float spreadNoise(vec2 q)
{
    float late = smoothstep(kSpreadWrap - 5.0, kSpreadWrap, uST);
    float now = fbm(q + vec2(0.0, uST * 0.6));
    float before = fbm(q + vec2(0.0, (uST - kSpreadWrap) * 0.6));
    return mix(now, before, late);
}

// The straight Noise's noise at the cross coordinate y of a straight pass on axis 0 (UP, DOWN: y
// runs along the columns) or 1 (RIGHT, LEFT: along the rows). It depends on the pixel's column or
// row alone, so a program made with NOISE_FROM_LINES reads it from the lines drawn before the frame
// by the NOISE_LINES program, which works it out here once for each column and row.
float lineNoise(float y, int axis)
{
#ifdef NOISE_FROM_LINES
    ivec2 c = ivec2(gl_FragCoord.xy);
    if (axis == 0)
        return texelFetch(uNoiseCols, ivec2(c.x, textureSize(uNoiseCols, 0).y - 1), 0).r;
    int right = textureSize(uNoiseRows, 0).x - 1;
    return texelFetch(uNoiseRows, ivec2(gl_PrimitiveID == 0 ? right - 1 : right, c.y), 0).r;
#else
    float f = mix(1.0, 24.0, uScale);  // pattern frequency, 1..24
    return spreadNoise(vec2(y * f * 0.6, 0.0));
#endif
}

// The progress coordinate x of a straight pass on axis (see lineNoise), displaced by the spread
// type; y is the cross coordinate, pxl the unfolded point in pixels.
float spreadLinear(float x, float y, vec2 pxl, int axis)
{
    float A = uAmt;
    float f = mix(1.0, 24.0, uScale);  // pattern frequency, 1..24
    if (uSpread == SPREAD_LINEAR)
        return x;
    if (uSpread == SPREAD_NOISE) {  // Noise: a smooth random curve drifting with uST
        float N = lineNoise(y, axis);
        return x + (N - 0.5) * 2.0 * A;
    }
    if (uSpread == SPREAD_RIPPLE)  // Ripple: f / 2 sine periods
        return x + sin(y * f * TAU * 0.5 + uST * kRippleRate) * 0.5 * A;
    if (uSpread == SPREAD_ZIGZAG)  // Zigzag: f / 2 teeth
        return x + (abs(fract(y * f * 0.5 + uST * 0.2) - 0.5) * 2.0 - 0.5) * A;
    if (uSpread == SPREAD_PIXEL_DISSOLVE) {  // Pixel Dissolve: square cells of 6..120 reference pixels
        float cs = mix(6.0, 120.0, uScale) * uPx;
        vec2 c = floor(pxl / cs);
        precise float jitter = cellHash(c);  // as the shape's, which it may share (see wipeShape)
        return x + (jitter - 0.5) * 2.0 * A;
    }
    if (uSpread == SPREAD_BLINDS) {  // Blinds: n slats filling at once; the amount is a blend weight
        float n = floor(mix(2.0, 40.0, uScale));
        return mix(x, fract(x * n), clamp(A * 2.0, 0.0, 1.0));
    }
    if (uSpread == SPREAD_BARS) {  // Bars: n strips, each lagging 0..A
        float n = floor(mix(3.0, 64.0, uScale));
        return x + hash11(floor(y * n) * 3.7 + 1.0) * A;
    }
    if (uSpread == SPREAD_MOSAIC)  // Mosaic: handled by mosaicProgress and mosaicCover
        return x;
    if (uSpread == SPREAD_GLITCH) {  // Glitch: n strips, some displaced, new pattern each sixth of uST
        float n = floor(mix(4.0, 80.0, uScale));
        float r = floor(y * n);
        float tk = floor(uST * 6.0);
        return x + (hash11(r * 7.1 + tk * 3.3) - 0.5) * 2.0 * A * step(0.45, hash11(r * 1.3 + tk));
    }
    if (uSpread == SPREAD_BURST)  // Burst: static chevrons, f / 4 teeth
        return x + abs(fract(y * f * 0.25) - 0.5) * 2.0 * A;
    if (uSpread == SPREAD_SPIRAL)  // Spiral: sliding sawtooth, f / 4 teeth
        return x + fract(y * f * 0.25 + uST * 0.1) * A;
    if (uSpread == SPREAD_CLOCK)  // Clock: replaced by the sweep angle (clockProgress)
        return x;
    if (uSpread == SPREAD_WAVE)  // Wave: f / 4 sine periods travelling along the band too
        return x + sin(y * f * TAU * 0.25 + uST * kWaveRate + x * 9.0) * 0.35 * A;
    return x;
}

// The signed distance d (pixels, negative inside) to a shape's outline, displaced by the spread
// type; p is the turned offset from the centre point, r = length(p), pxl the point in pixels.
float spreadShape(float d, vec2 p, float r, vec2 pxl)
{
    float A = uAmt * uShapeRmax * 0.35;       // displacement, pixels
    float f = floor(mix(3.0, 32.0, uScale));  // lobes or teeth per turn, 3..32
    // Angle anticlockwise from the right, -PI..PI; 0 at the centre point itself.
    float ang = (p.x == 0.0 && p.y == 0.0) ? 0.0 : atan(p.y, p.x);
    if (uSpread == SPREAD_LINEAR)
        return d;
    if (uSpread == SPREAD_NOISE) {  // Noise: random wobble around the turn, drifting with uST
        // Read along a circle in the noise plane: as many wobbles per radian as before, no seam.
        float R = 1.6 * mix(0.6, 4.0, uScale);
        float N = spreadNoise(vec2(7.0, 0.0) + R * vec2(cos(ang), sin(ang)));
        return d + (N - 0.5) * 2.0 * A;
    }
    if (uSpread == SPREAD_RIPPLE)  // Ripple: f lobes turning with uST
        return d + sin(ang * f + uST * kRippleRate) * 0.5 * A;
    if (uSpread == SPREAD_ZIGZAG)  // Zigzag: f teeth standing still
        return d + (abs(fract(ang / TAU * f) - 0.5) * 2.0 - 0.5) * A;
    if (uSpread == SPREAD_PIXEL_DISSOLVE) {  // Pixel Dissolve: square frame cells, neither turned nor centred
        float cs = mix(6.0, 120.0, uScale) * uPx;
        vec2 c = floor(pxl / cs);
        return d + (cellHash(c) - 0.5) * 2.0 * A;
    }
    if (uSpread == SPREAD_BLINDS)  // Blinds: blended with the band by wipeShape
        return d;
    if (uSpread == SPREAD_BARS) {  // Bars: n sectors, each lagging 0..1.5 A
        float n = floor(mix(3.0, 64.0, uScale));
        return d + hash11(floor((ang / TAU + 0.5) * n) * 3.7) * A * 1.5;
    }
    if (uSpread == SPREAD_MOSAIC)  // Mosaic: handled by mosaicShape
        return d;
    if (uSpread == SPREAD_GLITCH) {  // Glitch: n frame rows, some displaced, new pattern each sixth of uST
        float n = floor(mix(4.0, 80.0, uScale));
        float rr = floor(pxl.y / uRes.y * n);
        float tk = floor(uST * 6.0);
        return d + (hash11(rr * 7.1 + tk * 3.3) - 0.5) * 2.0 * A * step(0.45, hash11(rr * 1.3 + tk));
    }
    if (uSpread == SPREAD_BURST)  // Burst: f static spikes
        return d + abs(fract(ang / TAU * f) - 0.5) * 2.0 * A * 1.5;
    if (uSpread == SPREAD_SPIRAL)  // Spiral: one sawtooth turn pushing the outline out, turning with uST
        return d - fract(ang / TAU + uST * 0.05) * A * 2.0;
    if (uSpread == SPREAD_CLOCK)  // Clock: handled by wipeShape
        return d;
    if (uSpread == SPREAD_WAVE) {  // Wave: f / 2 waves (whole, so they close) moving with uST and the distance
        float waves = floor(f * 0.5 + 0.5);
        return d + sin(ang * waves + uST * kWaveRate + r * 0.02 / uPx) * 0.4 * A;
    }
    return d;
}

// Span of the echoes behind the head, progress units.
float echoSpan()
{
    return uEchoes > 0 ? float(uEchoes) * (uTrail + uEchoGap) : 0.0;
}

// Clock's sweep at q from the centre, for the straight passes and the shape wipe alike: the angle
// clockwise from 6 o'clock in turns, 0..1 (1 on the 6 o'clock line itself, which fract takes to 0;
// 0.5 at q = 0).
float clockwiseTurn(vec2 q)
{
    float ang = (q.x == 0.0 && q.y == 0.0) ? 0.0 : atan(q.x, q.y);
    return ang / TAU + 0.5;
}

// u folded by the mirror: centre line 0, both edges 1.
vec2 mirrored(vec2 u)
{
    vec2 m = u;
    if (uMirror == MIRROR_UD || uMirror == MIRROR_ALL)
        m.y = abs(2.0 * u.y - 1.0);
    if (uMirror == MIRROR_LR || uMirror == MIRROR_ALL)
        m.x = abs(2.0 * u.x - 1.0);
    return m;
}

// What the passes at a point share, worked out once before the loops over the passes: the
// compiler leaves work that stays the same inside a loop.
struct Shared {
    float sweep;          // the same for the shape pass's Clock and Blinds, turns or slats
    vec2 cellPx;          // the point from its Mosaic cell's centre, pixels
    float cellHalf;       // half the side of the largest square in the cell, pixels
    vec2 cellFromCenter;  // the cell's centre from the shape's centre point, pixels
    float cellJitter;     // how much sooner or later the shape wipe reaches the cell, pixels
    vec2 p;               // the point from the shape's centre point, pixels
    float unit;           // the frame diagonal, pixels
    float soft;           // the shape's soft edge outside its outline, pixels
    float rEnd;           // the shape's size at phase 1, pixels
    float clockTurn;      // Clock: the point's angle clockwise from 6 o'clock, turns, 0.5 added
#ifdef STILL_SHAPE
    float shapePush;      // the spread type's push of the shape's outline at the point, pixels
    float shapeTurn;      // the shape's Clock: the point's angle clockwise from 6 o'clock, turns
#endif
};

// --- Mosaic ------------------------------------------------------------------------------------
// The frame cut into a grid of cells; each cell pops in as the wipe's shape when the front (a
// straight pass's head, the shape pass's outline) passes its centre, jittered per cell, holds over
// the trail and pops out again. A cell grows over kMosaicPop behind the front and shrinks over as
// much after the trail, so it lives kMosaicLife longer than a band: progress units for the
// straight passes, times uShapeRmax for the shape pass. The head's travel and the shape's final
// size (uPass's travel, uShapeEnd: worked out on the CPU) and the straight passes' reach (layerAt)
// add that much for Mosaic.
const float kMosaicPop = 0.15;
const float kMosaicLife = 2.0 * kMosaicPop;

// The grid of the Mosaic spread type at u: columns and rows, the cell's index, and u's offset
// from the cell's centre in cells (-0.5..0.5).
void mosaicCell(vec2 u, out vec2 cg, out vec2 ci, out vec2 cf)
{
    float n = floor(mix(4.0, 60.0, uScale));
    cg = vec2(n, max(1.0, floor(n * uRes.y / uRes.x)));  // columns, rows
    vec2 cu = u * cg;
    ci = floor(cu);
    cf = fract(cu) - 0.5;
}

// The point's cell, for the passes at the point (Shared's cell entries).
void mosaicAt(vec2 u, inout Shared sh)
{
    vec2 cg, ci, cf;
    mosaicCell(u, cg, ci, cf);
    sh.cellPx = cf * uRes / cg;
    sh.cellHalf = 0.5 * min(uRes.x / cg.x, uRes.y / cg.y);
    // precise, as the shape's distance (wipeShape): a Mosaic cell shows from a threshold on.
    precise vec2 cellFromCenter = (ci + 0.5) / cg * uRes - uCenter * uRes;
    precise float cellJitter = (cellHash(ci) - 0.5) * uAmt * uShapeRmax * 0.5;
    sh.cellFromCenter = cellFromCenter;
    sh.cellJitter = cellJitter;
}

// A straight pass of kind w: the progress of the point's cell centre (mirrored as the point is),
// jittered per cell.
float mosaicProgress(vec2 u, int w)
{
    vec2 cg, ci, cf;
    mosaicCell(u, cg, ci, cf);
    vec2 mc = mirrored((ci + 0.5) / cg);
    // precise, as the shape's Mosaic jitter it shares its product with (Shared.cellJitter)
    precise float xc = w == 0 ? mc.y : (w == 1 ? 1.0 - mc.y : (w == 2 ? mc.x : 1.0 - mc.x));
    xc = xc + (cellHash(ci) - 0.5) * uAmt;
    return xc;
}

// How strongly the point's cell covers it when the front has passed the cell's centre by
// `passed`: the cell grows over pop, holds over trail and shrinks over pop again. 0..1.
float mosaicCover(Shared sh, float passed, float pop, float trail)
{
    float grow = clamp(passed / pop, 0.0, 1.0) * (1.0 - smoothstep(0.0, trail + pop, passed - pop));
    float hs = sh.cellHalf * grow;
    float dd = sdShape(sh.cellPx, vec2(hs, hs), uShape, 0);
    return (1.0 - smoothstep(-0.75, 0.75, dd)) * step(0.01, grow);
}

// The mixer's seam in a Mosaic cell whose centre the front has passed by `passed`: the cell's
// shape grows over pop and stays (a Ring as its filled circle), and the rest of the cell fills
// over the next pop. Never falls as passed grows; 1 from 2 x pop on. 0..1.
float mosaicSeam(Shared sh, float passed, float pop)
{
    float grow = clamp(passed / pop, 0.0, 1.0);
    float dd = sdShape(sh.cellPx, vec2(sh.cellHalf * grow), uShape == SHAPE_RING ? SHAPE_CIRCLE : uShape, 0);
    float cell = (1.0 - smoothstep(-0.75, 0.75, dd)) * step(0.01, grow);
    return max(cell, smoothstep(pop, 2.0 * pop, passed));
}

// The shape pass of size r (box h): the cells pop in as the big outline passes their centres
// (cellFromCenter: the cell's centre from the shape's, turned with the shape). back: how far the
// mixer's outline is drawn inward (0 in the effect); seam: the mixer's seam there.
float mosaicShape(Shared sh, vec2 cellFromCenter, vec2 h, float r, float back, out float seam)
{
    precise float dc = sdShape(cellFromCenter, h, uShape, uFit) + sh.cellJitter;
#ifdef MIX
    dc = dc + back;
#endif
    seam = mosaicSeam(sh, -dc, kMosaicPop * uShapeRmax) * step(0.5, r);
    return mosaicCover(sh, -dc, kMosaicPop * uShapeRmax, uTrail * sh.unit) * step(0.5, r);
}

Shared sharedAt(vec2 u)
{
    Shared sh;
    float extra = echoSpan();
    sh.sweep = 1.0 + uTrail + uSoft + extra;
    vec2 q = u - 0.5;
    q.x = q.x * uRes.x / uRes.y;
    sh.clockTurn = clockwiseTurn(q);
    mosaicAt(u, sh);

    // The shape wipe: the outline is the head, the band lies inside it. Lengths in pixels.
    sh.unit = length(uRes);
    sh.p = u * uRes - uCenter * uRes;
    sh.soft = max(uSoft * sh.unit * 0.25, 1.0);
    sh.rEnd = uShapeEnd;
#ifdef STILL_SHAPE
    sh.shapePush = spreadShape(0.0, sh.p, length(sh.p), u * uRes);
    sh.shapeTurn = fract(clockwiseTurn(sh.p));
#endif
    return sh;
}


// Where the point u lies along a straight pass of kind w (0..3): the progress coordinate from the
// entry edge, displaced by the spread type (Mosaic: its cell's; Clock takes clockProgress
// instead). The same for every pass of the kind, so worked out once for them all.
float progressAt(vec2 u, int w)
{
    vec2 m = mirrored(u);
    vec2 pxl = u * uRes;

    // Progress x from the entry edge, cross coordinate y.
    float x;
    float y;
    if (w == 0) {
        x = m.y;
        y = m.x;
    } else if (w == 1) {
        x = 1.0 - m.y;
        y = m.x;
    } else if (w == 2) {
        x = m.x;
        y = m.y;
    } else {
        x = 1.0 - m.x;
        y = m.y;
    }

    if (uSpread == SPREAD_MOSAIC)
        return mosaicProgress(u, w);

    return spreadLinear(x, y, pxl, w < 2 ? 0 : 1);
}

// Clock's progress for a straight pass of kind w: the clockwise angle in turns from the kind's
// start line, turn being the point's own (Shared.clockTurn). The kind must not be a constant here:
// the compiler would fold its start line into the sum in an order of its own.
float clockProgress(float turn, int w)
{
    float a0 = w == 0 ? 0.5 : (w == 1 ? 0.0 : (w == 2 ? 0.75 : 0.25));
    return fract(turn + a0);
}

// The progress of a straight pass of kind w at the point: Clock's sweep, else the kind's entry of
// progress (progressAt for each kind).
float straightProgress(Shared sh, vec4 progress, int w)
{
    if (uSpread == SPREAD_CLOCK)
        return clockProgress(sh.clockTurn, w);
    return w == 0 ? progress.x : (w == 1 ? progress.y : (w == 2 ? progress.z : progress.w));
}

// How strongly a straight pass whose head lies at headPos covers a point, sh being what the
// passes share there and x its progress (progressAt). 0..1.
float bandAt(Shared sh, float x, float headPos)
{
    if (uSpread == SPREAD_MOSAIC)
        return mosaicCover(sh, headPos - x, kMosaicPop, max(uTrail, 1e-3));
    return profileE(headPos - x, uTrail, uSoft, 1.0);
}

// The mixer's start of a sweep (Clock's, Blinds' slats) behind its head, progress units: its soft
// edge and a margin.
const float kMixSweepMargin = 1e-3;

// How strongly the shape pass at phase ph covers the point u in frame coordinates, 0..1; seam: how
// much the mixer shows input 1 there, 0..1 (the outline's soft edge, Clock's sweep, Blinds' slats,
// Mosaic's cells). The mixer's pass starts drawn inward by uMixLead pixels (sweeps by their soft
// edge), less and less as ph rises, so that no point is reached at phase 0.
float wipeShape(vec2 u, Shared sh, float ph, out float seam)
{
    float unit = sh.unit;
    float soft = sh.soft;
    vec2 p = sh.p;
    float r = ph * sh.rEnd + max(ph - uShapeSurgeFrom, 0.0) * uShapeSurgeRate;  // size
    float back = 0.0;       // how far the mixer's outline is drawn inward, pixels
    float sweepBack = 0.0;  // and its sweeps held back, progress units
#ifdef MIX
    back = (1.0 - ph) * uMixLead;
    sweepBack = (1.0 - ph) * (uSoft + kMixSweepMargin);
#endif
#ifdef STILL_SHAPE
    vec2 cellFromCenter = sh.cellFromCenter;
#else
    p = rot2(p, uSpin * ph * TAU);  // turning the point anticlockwise turns the shape clockwise
    vec2 cellFromCenter = rot2(sh.cellFromCenter, uSpin * ph * TAU);
#endif

    if (uSpread == SPREAD_CLOCK) {  // Clock: sweep from 6 o'clock of the centre point, clockwise, in turns
#ifdef STILL_SHAPE
        float a = sh.shapeTurn;
#else
        float a = fract(clockwiseTurn(p));
#endif
        float behind = ph * sh.sweep - a;
#ifdef MIX
        behind = behind - sweepBack;
#endif
        seam = headEdge(behind, uSoft);
        return profileE(behind, uTrail, uSoft, 1.0);
    }

    // Box-type shapes take the frame's aspect ratio, r across its shorter side; so do the others
    // when stretched, a square box otherwise.
    bool fillsBox = shapeFillsBox(uShape);
    vec2 h = (fillsBox || uFit == 1) ? r * uRes / min(uRes.x, uRes.y) : vec2(r, r);
    // precise: no multiply-add fused along the distance's way, so it rounds as the general
    // shader's does; an echo's edge lies deep inside the outline, where a float's step is coarse
    // and one step more or less shows.
    precise float d = sdShape(p, h, uShape, uFit);

    if (uSpread == SPREAD_MOSAIC)
        return mosaicShape(sh, cellFromCenter, h, r, back, seam);

#ifdef STILL_SHAPE
    d = d + sh.shapePush;
#else
    d = spreadShape(d, p, length(p), u * uRes);
#endif
#ifdef MIX
    d = d + back;
#endif
    seam = headEdge(-d, soft);
    float echoesBehind = -d;  // where the echoes are laid out: behind the outline
    if (uShape == SHAPE_RING && uEchoes > 0) {  // behind its outer circle, so that they follow it into the hole
#ifdef STILL_SHAPE
        echoesBehind = -(sdShape(p, h, SHAPE_CIRCLE, uFit) + sh.shapePush);
#else
        echoesBehind = -(sdShape(p, h, SHAPE_CIRCLE, uFit) + spreadShape(0.0, p, length(p), u * uRes));
#endif
#ifdef MIX
        echoesBehind = echoesBehind - back;
#endif
    }
    float I = max(profile(-d, uTrail * unit, soft), echoBands(echoesBehind, uTrail * unit, soft, unit));
    if (uSpread == SPREAD_BLINDS) {  // Blinds: concentric slats w apart, drifting out by one slat over the pass
        // The slats are copies of the outline at the covering size and a little more, so they
        // move slowly; each fills from its outer side and empties over the pass, in slat units,
        // as the straight Blinds slats do; the amount blends them with the band.
        float n = floor(mix(2.0, 40.0, uScale));
        float w = uShapeRmax / n;
        float rb = uShapeRmax + ph * w;
        vec2 hb = (fillsBox || uFit == 1) ? rb * uRes / min(uRes.x, uRes.y) : vec2(rb, rb);
        float db = sdShape(p, hb, uShape, uFit);
        float slatBehind = ph * sh.sweep - fract(-db / w);
#ifdef MIX
        slatBehind = slatBehind - sweepBack;
#endif
        float slats = profileE(slatBehind, uTrail, uSoft, 1.0);
        I = mix(I, slats, clamp(uAmt * 2.0, 0.0, 1.0));
        seam = mix(seam, headEdge(slatBehind, uSoft), clamp(uAmt * 2.0, 0.0, 1.0));
    }
    seam = seam * step(0.0, r - 0.5);
    return I * step(0.0, r - 0.5);
}

// The entry i of uPass: its pass's phase (0..1) in ph, its kind the answer. The CPU works the
// phase out once a frame, as (uNow - start) / duration in single precision, and lists only the
// passes whose phase lies in 0..1. The index goes through clamp: were it the loop counter itself,
// the compiler could bound a loop by the array's size and unroll it into guarded copies, each
// paid for in full by a GL that runs both sides of every branch; and a lane that is done (findLSB
// of no pass left, -1) still reads inside the array.
int passAt(int i, out float ph)
{
    vec4 e = uPass[clamp(i, 0, 19)];
    ph = e.x;
    return int(e.y);
}

// The same for a straight pass: where its head lies now (its phase times its travel, worked out
// on the CPU) from uPass, its kind from uStraightKinds, so that a loop whose pixels read different
// passes fetches one value a pass, not three.
int straightPassAt(int i, out float headPos)
{
    headPos = uPass[clamp(i, 0, 19)].w;
    return (uStraightKinds >> (2 * clamp(i, 0, 15))) & 3;
}

// The colour of kind w's passes at u: rgb (Rainbow: the hue across the frame, drifting in time,
// offset per kind), a = the strength.
vec4 kindColor(vec2 u, int w)
{
    vec4 cc = uColorMode == COLOR_INDIVIDUAL ? uCol[w] : uMain;
    if (uColorMode == COLOR_RAINBOW)
        cc.rgb = hsv2rgb(vec3(fract(u.x * 0.6 + u.y * 0.25 + uNow * 0.1 + float(w) * 0.2), 0.9, 1.0));
    return cc;
}

// Merges a pass of colour cc covering u with intensity I (before the colour's strength) over the
// layer acc (premultiplied rgb, coverage a); maskI keeps the largest single-pass intensity.
void mergePass(inout vec4 acc, inout float maskI, vec4 cc, float I)
{
    I = clamp(I, 0.0, 1.0) * cc.a;  // the colour's alpha is the strength
    if (I <= 0.0)
        return;
    vec3 c = cc.rgb * (1.0 + uGlow * I * I);
    acc.rgb = c * I + acc.rgb * (1.0 - I);
    acc.a = I + acc.a * (1.0 - I);
    maskI = max(maskI, I);
}

#ifdef MIX
// The mixer: how much a point of progress x shows input 1 while the straight pass's head lies at
// headPos: the head's soft edge (Mosaic: the point's cell, filled as the front passes its centre).
// 0..1.
float straightSeam(Shared sh, float x, float headPos)
{
    if (uSpread == SPREAD_MOSAIC)
        return mosaicSeam(sh, headPos - x, kMosaicPop);
    return headEdge(headPos - x, uSoft);
}

// The mixer's seam at the point layerAt last worked out, written by it: the pass's own geometry,
// worked out once for the band and the seam (the dot screen's layer lies at its cells' centres,
// and seamAt works the seam out at the pixel).
float layerSeam = 0.0;
#endif

// The passes drawn at u merged in slot order (premultiplied rgb, coverage a); maskI answers the
// largest single-pass intensity there. The CPU lists the passes drawn (uPass: those whose phase
// lies in 0..1), so the loops visit only those. The progress of the four
// straight kinds is worked out once, before the loop (one loop over the passes costs less than
// one over the kinds with one over their passes inside; most spread types share their work
// between the kinds of one axis).
vec4 layerAt(vec2 u, out float maskI)
{
    vec4 acc = vec4(0.0);
    maskI = 0.0;
    Shared sh = sharedAt(u);
#ifdef STRAIGHT_PASSES
    bool clock = uSpread == SPREAD_CLOCK;
    vec4 progress = clock ? vec4(0.0)
                          : vec4(progressAt(u, 0), progressAt(u, 1), progressAt(u, 2), progressAt(u, 3));
#ifdef MIX
    {
        float headPos;
        int w = straightPassAt(0, headPos);
        layerSeam = straightSeam(sh, straightProgress(sh, progress, w), headPos);
    }
#endif
    // A straight pass adds nothing where the point lies ahead of its soft edge or behind its trail
    // and echoes (a Mosaic cell lives on kMosaicLife longer); the margins of 1e-3 keep the test on
    // the safe side of rounding. The first loop only marks the passes whose band may reach the point,
    // and the second works out those alone: a GL that runs a loop until all of a block's pixels
    // are done then pays for as many bands as cover one pixel of the block, not for every pass.
    float firstBehind = -uSoft - 1e-3;
    float lastBehind = max(uTrail, 1e-3) + echoSpan() + (uSpread == SPREAD_MOSAIC ? kMosaicLife : 0.0) + 1e-3;
    uint todo = 0u;  // a bit for each straight pass to work out, by slot (16 at most)
    for (int i = 0; i < uStraightDrawn; ++i) {
        float headPos;
        int w = straightPassAt(i, headPos);
        float behind = headPos - straightProgress(sh, progress, w);
        if (behind > firstBehind && behind < lastBehind)
            todo |= 1u << uint(i);
    }
    while (todo != 0u) {
        int i = findLSB(todo);  // slot order, as the passes merge
        todo &= todo - 1u;
        float headPos;
        int w = straightPassAt(i, headPos);
        mergePass(acc, maskI, kindColor(u, w), bandAt(sh, straightProgress(sh, progress, w), headPos));
    }
#endif
#ifdef SHAPE_PASSES
    // Kind 4 read from the list rather than written as a constant, which the compiler would fold
    // into the Rainbow hue's sum in an order of its own.
    float ph0;
    vec4 shapeColor = kindColor(u, passAt(uStraightDrawn, ph0));
    for (int i = uStraightDrawn; i < uDrawnCount; ++i) {
        float ph;
        passAt(i, ph);
        float seam;
        mergePass(acc, maskI, shapeColor, wipeShape(u, sh, ph, seam));
#ifdef MIX
        layerSeam = seam;
#endif
    }
#endif
    return acc;
}

#ifdef MIX
// The mixer: how much the point u shows input 1 under its one pass (uPass's first entry), the
// head's soft edge, worked out on its own (for the dot screen); 0..1.
float seamAt(vec2 u)
{
    Shared sh = sharedAt(u);
    float ph;
    int w = passAt(0, ph);
#ifdef SHAPE_PASSES
    float seam;
    wipeShape(u, sh, ph, seam);
    return seam;
#else
    float headPos;
    straightPassAt(0, headPos);
    return straightSeam(sh, uSpread == SPREAD_CLOCK ? clockProgress(sh.clockTurn, w) : progressAt(u, w), headPos);
#endif
}
#endif

#endif  // not IDLE

#ifdef NOISE_LINES
void main()
{
    vec2 m = mirrored(uv);
    // The axis argument only picks a line to read from; here the noise is worked out for either.
    fragColor = vec4(lineNoise(uNoiseAxis == 0 ? m.x : m.y, 0), 0.0, 0.0, 0.0);
}
#else
void main()
{
    // A program that fixes uMaxUV at (1, 1) reads at uv itself: the compiler drops the product.
    vec4 src = texture(uTex, uv * uMaxUV);
#ifdef IDLE
    fragColor = uColorMode == COLOR_MASK ? vec4(0.0) : src;  // the input (Mask: nothing revealed)
#else
    // Dot screen: one disc per square cell, its area following the coverage at the cell's centre.
    // The layer is worked out once, at the cell's centre or at the pixel.
    float cell = mix(4.0, 64.0, uDotScale) * uPx;  // cell side, pixels
    vec2 px = uv * uRes;
    vec2 cc = (floor(px / cell) + 0.5) * cell;  // the cell's centre, pixels
    float mI;
    vec4 cl = layerAt(uDot == 1 ? cc / uRes : uv, mI);
    vec4 fx = cl;
    if (uDot == 1) {
        float rad = cell * 0.5 * 0.95 * sqrt(clamp(cl.a, 0.0, 1.0));
        float dI = rad > 0.0 ? 1.0 - smoothstep(rad - 0.8, rad + 0.8, length(px - cc)) : 0.0;
        vec3 dotColor = cl.a > 0.0 ? cl.rgb / cl.a : vec3(0.0);
        fx = vec4(dotColor * dI, dI);
        mI = dI;
    }

    fx = fx * uOpacity;
    mI = mI * uOpacity;
#ifdef MIX
    // Input 0 ahead of the head, input 1 behind it, the band over them (Mask: a clean wipe).
    vec4 src1 = texture(uTex1, uv * uMaxUV1);
    vec4 under = mix(src, src1, uDot == 1 ? seamAt(uv) : layerSeam);
    if (uColorMode == COLOR_MASK) {
        fragColor = under;
        return;
    }
    if (uArea == 1)  // Input Only: the band only where a picture is
        fx = fx * under.a;
    fragColor = fx + under * (1.0 - fx.a);
    return;
#endif
    if (uColorMode == COLOR_MASK) {  // Mask: the passes reveal the input
        fragColor = src * mI;
        return;
    }
    if (uArea == 1)  // Input Only: the layer only where the input is
        fx = fx * src.a;
    fragColor = fx + src * (1.0 - fx.a);
#endif
}
#endif  // not NOISE_LINES
