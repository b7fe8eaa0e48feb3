/*
 * Turns the parameter values and the scheduler's slot times into the values of one frame. The
 * parameters are copied or rounded first, because the shape sizes and the travels are worked out
 * from the copied fields. Each straight slot then gets a travel, either its kind's or one fitted
 * to its own lag, and last of all the slots whose phase lies in 0..1 are packed into the list of
 * passes. With a cache, the shape sizes and lags are asked of it; the rest is worked out anew each
 * frame.
 */
#include "veilrun/Uniforms.h"

#include "veilrun/OptionTable.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace veilrun {
namespace {

// Height times this is the width a 16:9 frame would have; the reference frame is 1920 wide.
constexpr float kWideFactor = 1.7778f;
constexpr float kReferenceWidth = 1920.0f;
float clamp01(float x) { return std::min(std::max(x, 0.0f), 1.0f); }

void copyColor(float (&dst)[4], const float* hsva)
{
    const std::array<float, 4> rgba = hsvToRgb(hsva[0], hsva[1], hsva[2], hsva[3]);
    std::copy(rgba.begin(), rgba.end(), dst);
}

}  // namespace

int32_t nearest(float x)
{
    const float r = std::round(x);  // halves away from zero
    // Both bounds are tested before the cast, since converting a float outside the range of
    // int32_t is undefined. The negated test also sends NaN to INT32_MIN.
    if (!(r > -2147483648.0f))
        return INT32_MIN;
    if (r >= 2147483648.0f)
        return INT32_MAX;
    return int32_t(r);
}

std::array<float, 4> hsvToRgb(float h, float s, float v, float a)
{
    const float f = h - std::floor(h);
    const float sat = clamp01(s);
    const float val = clamp01(v);
    // Each channel is the same trapezoid over the hue circle, shifted by its offset. At hue 0, t
    // is 0, 4 and 2, so q is 1, 0 and 0: pure red.
    const float offsets[3] = {0.0f, 4.0f, 2.0f};
    std::array<float, 4> rgba{};
    for (int c = 0; c < 3; ++c) {
        const float t = std::fmod(6.0f * f + offsets[c], 6.0f);
        const float q = clamp01(std::fabs(t - 3.0f) - 1.0f);
        rgba[size_t(c)] = ((1.0f - sat) + sat * q) * val;
    }
    rgba[3] = clamp01(a);
    return rgba;
}

float maxUVComponent(uint32_t pictureSize, uint32_t hardwareSize)
{
    return hardwareSize == 0 ? 1.0f : float(pictureSize) / float(hardwareSize);
}

float straightTravel(int32_t spread, float amt, float trail, float soft, int32_t echoes, float echoGap)
{
    return travelPast(spread, spreadTypeRow(spread).straightLag * amt, trail, soft, echoes, echoGap);
}

float travelPast(int32_t spread, float lag, float trail, float soft, int32_t echoes, float echoGap)
{
    const float band = std::max(trail, 1e-3f);
    if (spread == kSpreadMosaic)
        return 1.0f + band + soft + lag + 0.3f;
    // Echo e lies e x (trail + gap) behind the head and is 0.6 of the trail long: the last one
    // ends furthest back.
    const float lastEcho = echoes > 0 ? float(echoes) * (trail + echoGap) + 0.6f * band : 0.0f;
    // With a trail of 0.2, a gap of 0.1 and 3 echoes, the last echo ends 3 x 0.3 + 0.12 = 1.02
    // behind the head, so the travel is 2.02 plus softness and lag.
    return 1.0f + std::max(band, lastEcho) + soft + lag;
}

float travelPastOwnLag(const LastPartLags& lags, float amt, float trail, int32_t echoes, float echoGap)
{
    // The band's end, as far back as the last echo, with no lag.
    const float band = travelPast(kSpreadLinear, 0.0f, trail, 0.0f, echoes, echoGap);
    // The head stands at phase x travel, so dividing a piece's target by its starting phase gives
    // the travel that reaches it in time: a target of 1.3 at phase 0.975 needs 1.333. The largest
    // over the pieces satisfies them all.
    float travel = 0.0f;
    for (int i = 0; i < kLastPartPieces; ++i)
        travel = std::max(travel, (band + lags[size_t(i)] * amt + kPastMargin) / float(pieceStart(i)));
    return travel;
}

float travelPastFarthest(float farthest, float trail, int32_t echoes, float echoGap)
{
    // The band's end, as far back as the last echo, behind the farthest point; its soft edge lies
    // ahead of the head.
    const float band = travelPast(kSpreadLinear, 0.0f, trail, 0.0f, echoes, echoGap) - 1.0f;
    return (band + farthest + kPastMargin) / float(kLastPart);
}

float referencePixel(float width, float height)
{
    // Taking the smaller of the two widths keeps a very wide or a tall frame from inflating the
    // pixel: 3840 x 2160 gives 2, while 3840 x 1080 stays at about 1.
    return std::max(1.0f, std::min(height * kWideFactor, width) / kReferenceWidth);
}

Uniforms computeUniforms(const ParamValues& p, const FrameTiming& timing, uint32_t width, uint32_t height, float maxU,
                         float maxV, UniformsCache* cache)
{
    const float w = float(width == 0 ? 1u : width);
    const float h = float(height == 0 ? 1u : height);

    Uniforms u{};
    u.maxUV[0] = maxU;
    u.maxUV[1] = maxV;
    u.res[0] = w;
    u.res[1] = h;
    u.now = timing.now;
    std::copy(timing.slotStart.begin(), timing.slotStart.end(), u.start);
    std::copy(timing.duration.begin(), timing.duration.end(), u.dur);
    for (int k = 0; k < kKinds; ++k)
        copyColor(u.col[k], p.color(colorOf(k)));
    copyColor(u.main, p.color(Param::MainColor));

    u.colorMode = nearest(p[Param::ColorMode]);
    u.mirror = nearest(p[Param::MirrorMode]);
    u.spread = nearest(p[Param::SpreadType]);
    u.amt = p[Param::SpreadAmount];
    u.scale = p[Param::SpreadScale];
    u.st = float(timing.spreadTime);
    u.echoes = nearest(p[Param::RippleEchoes]);
    u.echoGap = p[Param::EchoGap];
    u.trail = p[Param::Trail];
    u.soft = p[Param::Softness];
    u.glow = p[Param::Glow];
    u.dot = p[Param::DotScreen] > 0.5f ? 1 : 0;
    u.dotScale = p[Param::DotScale];
    u.shape = std::min(std::max(nearest(p[Param::ShapeType]), 0), kShapeCount - 1);
    u.fit = nearest(p[Param::ShapeFit]);
    u.spin = p[Param::ShapeSpin];
    const float cx = p[Param::CenterX];
    const float cy = p[Param::CenterY];
    u.center[0] = cx;
    u.center[1] = 1.0f - cy;  // "Center Y" counts from the top
    u.travel = straightTravel(u.spread, u.amt, u.trail, u.soft, u.echoes, u.echoGap);
    u.area = nearest(p[Param::Area]);
    u.opacity = p[Param::WipeOpacity];
    u.px = referencePixel(w, h);
    // Filled from the fields of u rather than the parameters, so the sizes are worked out from the
    // same rounded, clamped and flipped values that the frame carries. Those fields must be set
    // before this point.
    ShapeSizeInput in;
    in.width = w;
    in.height = h;
    in.centerX = u.center[0];
    in.centerY = u.center[1];
    in.shape = u.shape;
    in.fit = u.fit;
    in.spin = u.spin;
    in.spread = u.spread;
    in.amt = u.amt;
    in.scale = u.scale;
    in.trail = u.trail;
    in.soft = u.soft;
    in.echoes = u.echoes;
    in.echoGap = u.echoGap;
    in.dot = u.dot;
    in.dotScale = u.dotScale;
    in.px = u.px;
    const ShapeSizes sizes = cache ? cache->shapeSizes.sizesFor(in) : shapeSizes(in);
    u.shapeRmax = sizes.cover;
    u.shapeEnd = sizes.end;
    u.shapeSurgeFrom = sizes.surgeFrom;
    u.shapeSurgeRate = sizes.surgeRate;
    u.any = timing.anyRunning ? 1 : 0;
    u.phaseGiven = timing.inBeats ? 1 : 0;
    std::copy(timing.slotPhase.begin(), timing.slotPhase.end(), u.slotPhase);
    // The lags drawn at random along the frame: Mosaic's and Pixel Dissolve's cells for each kind;
    // Noise's and Glitch's for each pass over its last part.
    const SpreadTypeRow& row = spreadTypeRow(u.spread);
    // Starts from the travel by the type's fixed lag; only the two cell types replace it, kind by
    // kind.
    std::array<float, 4> kindTravel{u.travel, u.travel, u.travel, u.travel};
    if (u.spread == kSpreadMosaic || u.spread == kSpreadPixelDissolve) {
        const CellGrid grid{u.spread, w, h, u.scale, u.amt, u.mirror, u.px};
        const std::array<float, 4> farthest =
            cache ? cache->spreadReach.cellsFor(grid)
                  : (u.spread == kSpreadMosaic ? mosaicFarthest(grid) : dissolveFarthest(grid));
        // The farthest progress is measured from the frame's near edge, while travelPast adds the
        // frame's length of 1 itself, hence the 1 taken off for Mosaic. travelPastFarthest takes
        // the progress whole.
        for (size_t k = 0; k < 4; ++k)
            kindTravel[k] = u.spread == kSpreadMosaic
                                ? travelPast(u.spread, farthest[k] - 1.0f, u.trail, u.soft, u.echoes, u.echoGap)
                                : travelPastFarthest(farthest[k], u.trail, u.echoes, u.echoGap);
    }
    for (int k = 0; k < Shape * kSlotsPerKind; ++k) {  // the straight slots
        u.slotTravel[k] = kindTravel[size_t(k / kSlotsPerKind)];
        // Idle slots, and types without a lag function of their own, keep the travel of their
        // kind. The shape slots lie beyond this loop and stay at the 0 they were initialised with.
        if (!row.straightLagsOver || !(u.start[k] >= 0.0f))
            continue;
        const ReachWindow window{u.spread, u.scale, timing.slotSpreadStart[size_t(k)], timing.slotSpreadRate[size_t(k)],
                                 u.dur[k / kSlotsPerKind]};
        u.slotTravel[k] = travelPastOwnLag(cache ? cache->spreadReach.lagsFor(k, window) : lastPartLags(window), u.amt,
                                           u.trail, u.echoes, u.echoGap);
    }
    // Has to come last: it reads the start times, durations, given phases and slot travels filled
    // in above.
    listDrawnSlots(u);
    return u;
}

void listDrawnSlots(Uniforms& u)
{
    std::fill(&u.pass[0][0], &u.pass[0][0] + kSlots * 4, 0.0f);
    u.straightDrawn = 0;
    u.straightKinds = 0;
    u.drawnCount = 0;
    for (int k = 0; k < kSlots; ++k) {
        const float start = u.start[k];
        if (!(start >= 0.0f))
            continue;
        // With a duration of 0 the quotient is NaN or infinite, unless the pass clock and start
        // differ by nothing but sign rules; either way it fails the range test below and the slot
        // is not listed.
        const float ph = u.phaseGiven ? u.slotPhase[k] : (u.now - start) / u.dur[k / kSlotsPerKind];
        if (ph >= 0.0f && ph <= 1.0f) {
            const int kind = k / kSlotsPerKind;
            float* entry = u.pass[u.drawnCount++];
            entry[0] = ph;
            entry[1] = float(kind);
            entry[2] = u.slotTravel[k];
            // The head's place, one product in single precision as the shader would make it, so
            // that the band loop fetches one value a pass less.
            entry[3] = kind != Shape ? ph * u.slotTravel[k] : 0.0f;
            if (kind != Shape) {
                // Straight slots come before the shape's, so their entries fill the front of the
                // list and straightDrawn is also this entry's index. Kinds 1 then 3 pack to 1 + 3
                // x 4 = 13. The shift is done unsigned because a sixteenth entry reaches the top
                // bit.
                u.straightKinds |= int32_t(uint32_t(kind) << (2 * u.straightDrawn));
                ++u.straightDrawn;
            }
        }
    }
}

}  // namespace veilrun
