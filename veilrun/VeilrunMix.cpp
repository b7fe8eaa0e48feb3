#include "veilrun/VeilrunMix.h"

#include "veilrun/OptionTable.h"

#include <algorithm>
#include <cmath>

namespace veilrun {
namespace {

// What the start leaves of rounding: the head's soft edge ends this far short of the first point.
constexpr float kStraightMargin = 1e-3f;
constexpr float kShapeMarginPx = 1.0f;

}  // namespace

float mixHead(float mix, float travel, float lead) { return mix * (travel + lead) - lead; }

float straightMixLead(int32_t spread, float amt, float soft)
{
    return spreadTypeRow(spread).straightLead * amt + soft + kStraightMargin;
}

float shapeMixLead(int32_t spread, float amt, float shapeRmax, float soft, float width, float height)
{
    // As the shader: the push A = 0.35 x amount x the covering size; the soft edge a quarter of the
    // softness times the diagonal, at least a pixel.
    const float push = spreadTypeRow(spread).shapeLead * amt * shapeRmax * 0.35f;
    const float softPx = std::max(soft * std::sqrt(width * width + height * height) * 0.25f, 1.0f);
    return push + softPx + kShapeMarginPx;
}

Uniforms mixUniforms(const ParamValues& params, const MixInput& in, UniformsCache* cache)
{
    FrameTiming timing = in.timing;
    timing.slotStart = idleSlots();
    timing.anyRunning = false;
    timing.inBeats = false;
    Uniforms u = computeUniforms(params, timing, in.width, in.height, in.maxUV0[0], in.maxUV0[1], cache);
    u.mixer = 1;
    u.maxUV1[0] = in.maxUV1[0];
    u.maxUV1[1] = in.maxUV1[1];

    const float mix = in.mix;
    u.mixShows = !(mix > 0.0f) || !in.bothInputs ? 0 : (mix >= 1.0f ? 1 : -1);
    if (u.mixShows >= 0)
        return u;

    // One pass of the kind, listed as the effect lists it (Uniforms.h), its head where Mix puts it.
    const int32_t kind = std::min(std::max(in.kind, int32_t(Up)), int32_t(Shape));
    float* entry = u.pass[0];
    entry[0] = mix;
    entry[1] = float(kind);
    u.drawnCount = 1;
    if (kind == Shape) {
        u.mixLead = shapeMixLead(u.spread, u.amt, u.shapeRmax, u.soft, u.res[0], u.res[1]);
        return u;
    }
    const float travel = u.slotTravel[kind * kSlotsPerKind];
    entry[2] = travel;
    entry[3] = mixHead(mix, travel, straightMixLead(u.spread, u.amt, u.soft));
    u.straightDrawn = 1;
    u.straightKinds = kind;
    return u;
}

}  // namespace veilrun
