// The mixer's frame as a pure function: one pass of the chosen kind at phase "Mix", carrying input 0
// (ahead of the pass's head) into input 1 (behind it), with the band drawn over input 1.
//
// The seam between the pictures is the head's own soft edge: a point shows input 1 by
// smoothstep(-soft, 0, behind) of the head (a hard step without softness), the same factor the band
// rises by, so that the band's brightest part lies on the seam. The head moves forward with "Mix"
// at every point, so a point once showing input 1 keeps showing it as "Mix" rises (with the spread
// time held, and a shape that does not turn). At Mix 1 it stands where the effect's pass ends, past
// every point by the band, its echoes and the spread's lag: only input 1 is left. At Mix 0 it
// stands that far before the entry edge (or inside the centre point) that no point is reached yet:
// a straight pass's head starts the spread's largest backward move (straightLead x amount) and
// its soft edge before the entry edge, and the shape pass's outline (and Clock's sweep, Blinds'
// slats) starts drawn inward by the spread's largest outward push (shapeLead) and its soft edge.
// Between the two the head goes evenly: head = Mix x (travel + lead) - lead.
#pragma once

#include "veilrun/Uniforms.h"

#include <cstdint>

namespace veilrun {

struct MixInput {
    float mix = 0.0f;         // "Mix", 0..1 (held there)
    int32_t kind = Right;     // "Wipe", a kind
    FrameTiming timing;       // the clock and the spread time (no slot runs)
    uint32_t width = 0;       // the viewport, pixels
    uint32_t height = 0;
    float maxUV0[2] = {1.0f, 1.0f};  // input 0's uMaxUV
    float maxUV1[2] = {1.0f, 1.0f};  // input 1's
    bool bothInputs = true;   // false: an input is missing, and input 0 (or transparent black) shows
};

// The head of a straight pass at mix: it starts lead (progress units) before the entry edge and
// reaches travel at 1.
float mixHead(float mix, float travel, float lead);

// How far a straight pass's head starts before the entry edge: the spread's largest backward move
// of a point and the soft edge, with a margin for rounding. Progress units.
float straightMixLead(int32_t spread, float amt, float soft);

// How far the shape pass's outline starts drawn inward: the spread's largest outward push, the soft
// edge (the shader's: a quarter of the softness times the diagonal, at least a pixel) and a margin.
// Pixels.
float shapeMixLead(int32_t spread, float amt, float shapeRmax, float soft, float width, float height);

// Every uniform of the mixer's frame. Mix <= 0 (or a missing input) shows input 0 whole, Mix >= 1
// input 1 (mixShows);
// in between the pass is listed in uPass as the effect lists one of its kind.
Uniforms mixUniforms(const ParamValues& params, const MixInput& in, UniformsCache* cache = nullptr);

}  // namespace veilrun
