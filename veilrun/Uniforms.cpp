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
    const float band = std::max(trail, 1e-3f);
    const float lag = spreadTypeRow(spread).straightLag * amt;
    if (spread == kSpreadMosaic)
        return 1.0f + band + soft + lag + 0.3f;
    // Echo e lies e x (trail + gap) behind the head and is 0.6 of the trail long: the last one
    // ends furthest back.
    const float lastEcho = echoes > 0 ? float(echoes) * (trail + echoGap) + 0.6f * band : 0.0f;
    return 1.0f + std::max(band, lastEcho) + soft + lag;
}

float referencePixel(float width, float height)
{
    return std::max(1.0f, std::min(height * kWideFactor, width) / kReferenceWidth);
}

Uniforms computeUniforms(const ParamValues& p, const FrameTiming& timing, uint32_t width, uint32_t height, float maxU,
                         float maxV, ShapeSizeCache* shapeSizeCache)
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
    in.trail = u.trail;
    in.soft = u.soft;
    in.echoes = u.echoes;
    in.echoGap = u.echoGap;
    in.dot = u.dot;
    in.dotScale = u.dotScale;
    in.px = u.px;
    const ShapeSizes sizes = shapeSizeCache ? shapeSizeCache->sizesFor(in) : shapeSizes(in);
    u.shapeRmax = sizes.cover;
    u.shapeEnd = sizes.end;
    u.shapeSurgeFrom = sizes.surgeFrom;
    u.shapeSurgeRate = sizes.surgeRate;
    u.any = timing.anyRunning ? 1 : 0;
    listDrawnSlots(u);
    return u;
}

void listDrawnSlots(Uniforms& u)
{
    std::fill(&u.pass[0][0], &u.pass[0][0] + kSlots * 4, 0.0f);
    u.straightDrawn = 0;
    u.drawnCount = 0;
    for (int k = 0; k < kSlots; ++k) {
        const float start = u.start[k];
        if (!(start >= 0.0f))
            continue;
        const float ph = (u.now - start) / u.dur[k / kSlotsPerKind];
        if (ph >= 0.0f && ph <= 1.0f) {
            const int kind = k / kSlotsPerKind;
            float* entry = u.pass[u.drawnCount++];
            entry[0] = ph;
            entry[1] = float(kind);
            if (kind != Shape)
                ++u.straightDrawn;
        }
    }
}

}  // namespace veilrun
