// The wipes: up to 20 passes, bands sweeping UP, DOWN, RIGHT or LEFT and a shape growing from a
// centre point, merged in slot order into one premultiplied colour layer and composited over the
// input picture (or used to reveal it). Follows the common header: PI, TAU and its helpers.
// As the mixer (uMixer 1) it draws one pass carrying input 0 into input 1 (uTex1) behind its head.

in vec2 uv;          // frame coordinates: (0, 0) bottom left, (1, 1) top right
out vec4 fragColor;  // the finished picture, premultiplied, input included

uniform sampler2D uTex;    // the input picture (or a 1x1 transparent-black texel), texture unit 0
// The frame's values are uniforms declared before the common header, from the frame table; the
// general program's own view of the mixer's frame:
uniform int uMixer;        // 1: the mixer's transition, its one pass in uMixPass; 0: the passes of uStart
uniform vec4 uMixPass;     // the mixer's pass: phase 0..1, kind 0..4, travel, head (progress units)
uniform sampler2D uTex1;   // the mixer's input 1, texture unit 3

// The head's soft edge at a point `behind` the head, 0..1 (the mixer's seam).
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

// The band with its echoes: echo e lies e x (trail + gap) further back, 0.6 as long and 0.62^e as
// strong; they combine by their maximum. unit scales the gap (1 straight, the diagonal for shapes).
float profileE(float behind, float trail, float soft, float unit)
{
    float I = profile(behind, trail, soft);
    for (int e = 1; e <= 8; ++e) {
        if (e > uEchoes)
            break;
        float off = float(e) * (trail + uEchoGap * unit);
        float k = pow(0.62, float(e));
        I = max(I, profile(behind - off, trail * 0.6, soft) * k);
    }
    return I;
}

// The echoes alone, without the band itself.
float echoBands(float behind, float trail, float soft, float unit)
{
    float I = 0.0;
    for (int e = 1; e <= 8; ++e) {
        if (e > uEchoes)
            break;
        float off = float(e) * (trail + uEchoGap * unit);
        float k = pow(0.62, float(e));
        I = max(I, profile(behind - off, trail * 0.6, soft) * k);
    }
    return I;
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

// The progress coordinate x of a straight pass, displaced by the spread type; y is the cross
// coordinate, pxl the unfolded point in pixels.
float spreadLinear(float x, float y, vec2 pxl)
{
    float A = uAmt;
    float f = mix(1.0, 24.0, uScale);  // pattern frequency, 1..24
    if (uSpread == SPREAD_LINEAR)
        return x;
    if (uSpread == SPREAD_NOISE) {  // Noise: a smooth random curve drifting with uST
        float N = spreadNoise(vec2(y * f * 0.6, 0.0));
        return x + (N - 0.5) * 2.0 * A;
    }
    if (uSpread == SPREAD_RIPPLE)  // Ripple: f / 2 sine periods
        return x + sin(y * f * TAU * 0.5 + uST * kRippleRate) * 0.5 * A;
    if (uSpread == SPREAD_ZIGZAG)  // Zigzag: f / 2 teeth
        return x + (abs(fract(y * f * 0.5 + uST * 0.2) - 0.5) * 2.0 - 0.5) * A;
    if (uSpread == SPREAD_PIXEL_DISSOLVE) {  // Pixel Dissolve: square cells of 6..120 reference pixels
        float cs = mix(6.0, 120.0, uScale) * uPx;
        vec2 c = floor(pxl / cs);
        precise float jitter = cellHash(c);  // rounded as the shape's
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
    if (uSpread == SPREAD_MOSAIC)  // Mosaic: handled by wipeI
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
    if (uSpread == SPREAD_CLOCK)  // Clock: replaced by the sweep angle in wipeI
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
    if (uSpread == SPREAD_BLINDS)  // Blinds: blended with the band by wipeI
        return d;
    if (uSpread == SPREAD_BARS) {  // Bars: n sectors, each lagging 0..1.5 A
        float n = floor(mix(3.0, 64.0, uScale));
        return d + hash11(floor((ang / TAU + 0.5) * n) * 3.7) * A * 1.5;
    }
    if (uSpread == SPREAD_MOSAIC)  // Mosaic: handled by wipeI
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
    if (uSpread == SPREAD_CLOCK)  // Clock: handled by wipeI
        return d;
    if (uSpread == SPREAD_WAVE) {  // Wave: f / 2 waves (whole, so they close) moving with uST and the distance
        float waves = floor(f * 0.5 + 0.5);
        return d + sin(ang * waves + uST * kWaveRate + r * 0.02 / uPx) * 0.4 * A;
    }
    return d;
}

// The mixer's seam in a Mosaic cell (half its side halfSide, the point at cpx from its centre) whose
// centre the front passed by b: the cell's shape grows over pop and stays (a Ring as a circle),
// the rest of the cell fills over the next pop.
float mosaicSeam(vec2 cpx, float halfSide, float b, float pop)
{
    float grow = clamp(b / pop, 0.0, 1.0);
    float dd = sdShape(cpx, vec2(halfSide * grow), uShape == SHAPE_RING ? SHAPE_CIRCLE : uShape, 0);
    return max((1.0 - smoothstep(-0.75, 0.75, dd)) * step(0.01, grow), smoothstep(pop, 2.0 * pop, b));
}

// How strongly a pass of kind w (0..3 straight, 4 shape) at phase ph covers the point u in frame
// coordinates; headPos is a straight pass's head. 0..1. seam: how much the mixer shows input 1
// there; the mixer's shape pass starts drawn inward by uMixLead, its sweeps by their soft edge.
float wipeI(vec2 u, int w, float ph, float headPos, out float seam)
{
    float back = uMixer == 1 ? (1.0 - ph) * uMixLead : 0.0;
    float sweepBack = uMixer == 1 ? (1.0 - ph) * (uSoft + 1e-3) : 0.0;
    vec2 m = u;  // u folded by the mirror: centre line 0, both edges 1
    if (uMirror == MIRROR_UD || uMirror == MIRROR_ALL)
        m.y = abs(2.0 * u.y - 1.0);
    if (uMirror == MIRROR_LR || uMirror == MIRROR_ALL)
        m.x = abs(2.0 * u.x - 1.0);
    vec2 pxl = u * uRes;
    // Span of the echoes behind the head, progress units.
    float extra = uEchoes > 0 ? float(uEchoes) * (uTrail + uEchoGap) : 0.0;

    if (w < 4) {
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

        if (uSpread == SPREAD_MOSAIC) {  // Mosaic: each grid cell pops in as the shape as the front passes it
            float n = floor(mix(4.0, 60.0, uScale));
            vec2 cg = vec2(n, max(1.0, floor(n * uRes.y / uRes.x)));  // columns, rows
            vec2 cu = u * cg;
            vec2 ci = floor(cu);
            vec2 cf = fract(cu) - 0.5;
            vec2 cc = (ci + 0.5) / cg;
            vec2 mc = cc;
            if (uMirror == MIRROR_UD || uMirror == MIRROR_ALL)
                mc.y = abs(2.0 * cc.y - 1.0);
            if (uMirror == MIRROR_LR || uMirror == MIRROR_ALL)
                mc.x = abs(2.0 * cc.x - 1.0);
            precise float xc = w == 0 ? mc.y : (w == 1 ? 1.0 - mc.y : (w == 2 ? mc.x : 1.0 - mc.x));
            xc = xc + (cellHash(ci) - 0.5) * uAmt;
            float b = headPos - xc;  // how far the head has passed the cell
            float grow = clamp(b / 0.15, 0.0, 1.0) * (1.0 - smoothstep(0.0, max(uTrail, 1e-3) + 0.15, b - 0.15));
            vec2 cpx = cf * uRes / cg;
            seam = mosaicSeam(cpx, 0.5 * min(uRes.x / cg.x, uRes.y / cg.y), b, 0.15);
            float hs = 0.5 * min(uRes.x / cg.x, uRes.y / cg.y) * grow;
            float dd = sdShape(cpx, vec2(hs, hs), uShape, 0);
            return (1.0 - smoothstep(-0.75, 0.75, dd)) * step(0.01, grow);
        }

        x = spreadLinear(x, y, pxl);
        if (uSpread == SPREAD_CLOCK) {  // Clock: x becomes the clockwise angle in turns from the start line
            vec2 q = u - 0.5;
            q.x = q.x * uRes.x / uRes.y;
            float a0 = w == 0 ? 0.5 : (w == 1 ? 0.0 : (w == 2 ? 0.75 : 0.25));
            float ang = (q.x == 0.0 && q.y == 0.0) ? 0.0 : atan(q.x, q.y);
            x = fract(ang / TAU + 0.5 + a0);
        }
        seam = headEdge(headPos - x, uSoft);
        return profileE(headPos - x, uTrail, uSoft, 1.0);
    }

    // The shape wipe: the outline is the head, the band lies inside it. Lengths in pixels.
    float unit = length(uRes);  // frame diagonal
    vec2 p = pxl - uCenter * uRes;
    float soft = max(uSoft * unit * 0.25, 1.0);  // soft edge outside the outline
    // size: steady growth, and a turning shape's surge at the end
    float r = ph * uShapeEnd + max(ph - uShapeSurgeFrom, 0.0) * uShapeSurgeRate;
    p = rot2(p, uSpin * ph * TAU);  // turning the point anticlockwise turns the shape clockwise

    if (uSpread == SPREAD_CLOCK) {  // Clock: sweep from 6 o'clock of the centre point, clockwise, in turns
        float ang = (p.x == 0.0 && p.y == 0.0) ? 0.0 : atan(p.x, p.y);
        float a = fract(ang / TAU + 0.5);
        float behind = ph * (1.0 + uTrail + uSoft + extra) - a - sweepBack;
        seam = headEdge(behind, uSoft);
        return profileE(behind, uTrail, uSoft, 1.0);
    }

    // Box-type shapes take the frame's aspect ratio, r across its shorter side; so do the others
    // when stretched, a square box otherwise.
    bool fillsBox = shapeFillsBox(uShape);
    vec2 h = (fillsBox || uFit == 1) ? r * uRes / min(uRes.x, uRes.y) : vec2(r, r);
    precise float d = sdShape(p, h, uShape, uFit);  // no fused multiply-adds: a rounding of its own

    if (uSpread == SPREAD_MOSAIC) {  // Mosaic of shapes: cells pop in as the big outline passes their centres
        float n = floor(mix(4.0, 60.0, uScale));
        vec2 cg = vec2(n, max(1.0, floor(n * uRes.y / uRes.x)));
        vec2 cu = u * cg;
        vec2 ci = floor(cu);
        vec2 cf = fract(cu) - 0.5;
        precise vec2 cc = (ci + 0.5) / cg * uRes - uCenter * uRes;  // cell centre from the centre point, pixels
        precise float dc = sdShape(rot2(cc, uSpin * ph * TAU), h, uShape, uFit) + (cellHash(ci) - 0.5) * uAmt * uShapeRmax * 0.5;
        if (uMixer == 1)
            dc = dc + back;
        float L = uTrail * unit;
        seam = mosaicSeam(cf * uRes / cg, 0.5 * min(uRes.x / cg.x, uRes.y / cg.y), -dc, 0.15 * uShapeRmax) *
               step(0.5, r);
        float grow = clamp(-dc / (0.15 * uShapeRmax), 0.0, 1.0) *
                     (1.0 - smoothstep(0.0, L + 0.15 * uShapeRmax, -dc - 0.15 * uShapeRmax));
        float hs = 0.5 * min(uRes.x / cg.x, uRes.y / cg.y) * grow;
        float dd = sdShape(cf * uRes / cg, vec2(hs, hs), uShape, 0);
        return (1.0 - smoothstep(-0.75, 0.75, dd)) * step(0.01, grow) * step(0.5, r);
    }

    d = spreadShape(d, p, length(p), pxl);
    if (uMixer == 1)
        d = d + back;
    seam = headEdge(-d, soft);
    float I = profileE(-d, uTrail * unit, soft, unit);
    if (uShape == SHAPE_RING) {  // the echoes lie behind its outer circle and follow it into the hole
        float outer = sdShape(p, h, SHAPE_CIRCLE, uFit) + spreadShape(0.0, p, length(p), pxl);
        if (uMixer == 1)
            outer = outer + back;
        I = max(profile(-d, uTrail * unit, soft), echoBands(-outer, uTrail * unit, soft, unit));
    }
    if (uSpread == SPREAD_BLINDS) {  // Blinds: concentric slats w apart, drifting out by one slat over the pass
        // Copies of the outline at the covering size and a little more; each fills from its outer
        // side and empties over the pass, in slat units, as the straight Blinds slats do; the
        // amount blends them with the band.
        float n = floor(mix(2.0, 40.0, uScale));
        float w = uShapeRmax / n;
        float rb = uShapeRmax + ph * w;
        vec2 hb = (fillsBox || uFit == 1) ? rb * uRes / min(uRes.x, uRes.y) : vec2(rb, rb);
        float db = sdShape(p, hb, uShape, uFit);
        float behind = ph * (1.0 + uTrail + uSoft + extra) - fract(-db / w) - sweepBack;
        float slats = profileE(behind, uTrail, uSoft, 1.0);
        I = mix(I, slats, clamp(uAmt * 2.0, 0.0, 1.0));
        seam = mix(seam, headEdge(behind, uSoft), clamp(uAmt * 2.0, 0.0, 1.0));
    }
    seam = seam * step(0.0, r - 0.5);
    return I * step(0.0, r - 0.5);
}

// All running passes at u merged in slot order (premultiplied rgb, coverage a); maskI answers the
// largest single-pass intensity there.
// The first slot from k on whose pass is drawn this frame (started, phase 0..1), or 20. The
// answer is the same for every pixel, so the loop in layerAt visits only the drawn passes: on GPUs
// that run both sides of a branch this keeps idle slots from costing a whole pass each.
int nextDrawnSlot(int k)
{
    for (; k < 20; ++k) {
        float st = uStart[k];
        if (st < 0.0)
            continue;  // idle slot
        float ph = (uNow - st) / uDur[k / 4];
        if (ph >= 0.0 && ph <= 1.0)
            return k;
    }
    return 20;
}

vec4 layerAt(vec2 u, out float maskI)
{
    vec4 acc = vec4(0.0);
    maskI = 0.0;
    // The mixer's one pass, or the running passes.
    for (int k = uMixer == 1 ? 0 : nextDrawnSlot(0); k < 20; k = uMixer == 1 ? 20 : nextDrawnSlot(k + 1)) {
        int w = uMixer == 1 ? int(uMixPass.y) : k / 4;
        float ph = uMixer == 1 ? uMixPass.x : (uNow - uStart[k]) / uDur[w];
        vec4 cc = uColorMode == COLOR_INDIVIDUAL ? uCol[w] : uMain;
        float seam;
        float head = uMixer == 1 ? uMixPass.w : ph * uTravel[k];
        float I = clamp(wipeI(u, w, ph, head, seam), 0.0, 1.0) * cc.a;  // the colour's alpha is the strength
        if (I <= 0.0)
            continue;
        vec3 c = cc.rgb;
        if (uColorMode == COLOR_RAINBOW)  // Rainbow: hue across the frame, drifting in time, offset per kind
            c = hsv2rgb(vec3(fract(u.x * 0.6 + u.y * 0.25 + uNow * 0.1 + float(w) * 0.2), 0.9, 1.0));
        c = c * (1.0 + uGlow * I * I);
        acc.rgb = c * I + acc.rgb * (1.0 - I);
        acc.a = I + acc.a * (1.0 - I);
        maskI = max(maskI, I);
    }
    return acc;
}

void main()
{
    vec4 src = texture(uTex, uv * uMaxUV);
    if (uAny == 0) {  // nothing running: the input (Mask: nothing revealed) with one read
        fragColor = uColorMode == COLOR_MASK ? vec4(0.0) : src;
        return;
    }

    vec4 fx;
    float mI;
    if (uDot == 1) {  // dot screen: one disc per square cell, its area following the coverage
        float cell = mix(4.0, 64.0, uDotScale) * uPx;  // cell side, pixels
        vec2 px = uv * uRes;
        vec2 cc = (floor(px / cell) + 0.5) * cell;  // the cell's centre, pixels
        float cellMask;
        vec4 cl = layerAt(cc / uRes, cellMask);
        // the radius, 0.95 of half the cell at full coverage, as the root of one product
        precise float largest = cell * 0.475;
        precise float largestSq = largest * largest;
        float rad = sqrt(largestSq * clamp(cl.a, 0.0, 1.0));
        float dI = rad > 0.0 ? 1.0 - smoothstep(rad - 0.8, rad + 0.8, length(px - cc)) : 0.0;
        vec3 dotColor = cl.a > 0.0 ? cl.rgb / cl.a : vec3(0.0);
        fx = vec4(dotColor * dI, dI);
        mI = dI;
    } else {
        fx = layerAt(uv, mI);
    }

    fx = fx * uOpacity;
    mI = mI * uOpacity;
    if (uMixer == 1) {  // the mixer: input 0 ahead of the head, input 1 behind it, the band over them
        float seam;
        wipeI(uv, int(uMixPass.y), uMixPass.x, uMixPass.w, seam);
        vec4 under = mix(src, texture(uTex1, uv * uMaxUV1), seam);
        if (uColorMode == COLOR_MASK) {  // Mask: a clean wipe
            fragColor = under;
            return;
        }
        if (uArea == 1)
            fx = fx * under.a;
        fragColor = fx + under * (1.0 - fx.a);
        return;
    }
    if (uColorMode == COLOR_MASK) {  // Mask: the passes reveal the input
        fragColor = src * mI;
        return;
    }
    if (uArea == 1)  // Input Only: the layer only where the input is
        fx = fx * src.a;
    fragColor = fx + src * (1.0 - fx.a);
}
