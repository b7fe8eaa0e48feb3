// The per-frame values of the wipe shader's uniforms, computed on the CPU by pure functions from
// the parameter values, the scheduler's output and the output size. The frame render uploads the
// struct in the order of its fields; the shader reads them under the names in the comments.
#pragma once

#include "veilrun/Params.h"
#include "veilrun/Scheduler.h"
#include "veilrun/ShapeSize.h"
#include "veilrun/SpreadReach.h"

#include <array>
#include <cstdint>

namespace veilrun {

// Uniforms uploaded from the struct below (the sampler uTex aside).
constexpr int kUploadedUniforms = 32;

struct Uniforms {
    float maxUV[2];          // uMaxUV: part of the texture holding the picture, texture coordinates
    float res[2];            // uRes: output size W, H in pixels (0 counted as 1)
    float now;               // uNow: pass clock, seconds
    float start[kSlots];     // slot start times on the uNow clock, negative = idle (not uploaded)
    float dur[kKinds];       // pass duration of each kind, seconds (not uploaded)
    float col[kKinds][4];    // uCol: colour of each kind, red, green, blue, alpha (straight)
    float main[4];           // uMain: "Main Color", same layout
    int32_t colorMode;       // uColorMode: colour mode, a row of kColorModeRows (fixed in every program)
    int32_t mirror;          // uMirror: mirror mode, a row of kMirrorModeRows
    int32_t spread;          // uSpread: spread type, a row of kSpreadTypeRows (fixed in every program)
    float amt;               // uAmt: spread amount 0..1
    float scale;             // uScale: spread scale 0..1
    float st;                // uST: spread animation time
    int32_t echoes;          // uEchoes: ripple echoes 0..8
    float echoGap;           // uEchoGap: gap between echoes 0..1
    float trail;             // uTrail: band length behind the front 0..1
    float soft;              // uSoft: softness of the front 0..0.5
    float glow;              // uGlow: glow 0..1
    int32_t dot;             // uDot: dot screen on (1) or off (0) (fixed in every program)
    float dotScale;          // uDotScale: dot cell size control 0..1
    int32_t shape;           // uShape: shape, a row of kShapeRows
    int32_t fit;             // uFit: 0 Keep Ratio, 1 Stretch
    float spin;              // uSpin: turns over one pass, -2..2
    float center[2];         // uCenter: shape centre, fraction of the frame from the bottom left
    float shapeRmax;         // uShapeRmax: the size in pixels at which the shape covers the frame
    float shapeEnd;          // uShapeEnd: the shape's size at phase 1 of its steady growth, pixels
    float shapeSurgeFrom;    // uShapeSurgeFrom: a turning shape grows faster from this phase on (1: never)
    float shapeSurgeRate;    // uShapeSurgeRate: by this much more, pixels a unit of phase
    float travel;            // a straight pass's head travel over the pass, progress units (not uploaded)
    float slotTravel[kSlots];  // the same for each straight slot's own pass: travel, but by the
                               // pass's own lag where the spread type draws it at random (Noise,
                               // Glitch); 0 for the shape slots (not uploaded)
    int32_t area;            // uArea: 0 Full Frame, 1 Input Only
    float opacity;           // uOpacity: wipe opacity 0..1
    float px;                // uPx: one reference pixel in output pixels (1 at full HD)
    int32_t any;             // 1 while some pass holds a slot (not uploaded: the idle program draws then)
    int32_t phaseGiven;      // 1 while the passes are timed in beats: each slot's phase is in
                             // slotPhase, and start only marks it running (not uploaded)
    float slotPhase[kSlots];  // the phase of each running slot, timed in beats (not uploaded)
    float pass[kSlots][4];   // uPass: the passes drawn, in slot order: the phase at now (now - start)
                             // / duration, the kind, the slot's travel, and a straight pass's head
                             // (phase x travel; 0 for the shape); the rest 0
    int32_t straightDrawn;   // uStraightDrawn: entries of pass in slots 0..15 (straight kinds)
    int32_t straightKinds;   // uStraightKinds: the kind of each of those entries, two bits an entry
                             // from the lowest, so that the band loops read it without a fetch
    int32_t drawnCount;      // uDrawnCount: entries of pass in use
    // The mixer's (VeilrunMix.h); 0 in the effect's and the source's frames.
    float maxUV1[2];         // uMaxUV1: part of input 1's texture holding its picture, texture coordinates
    float mixLead;           // uMixLead: how far inside its outline the shape pass starts at phase 0,
                             // pixels, down to 0 at phase 1
    int32_t mixer;           // 1 in the mixer's frames: the programs draw the transition (not uploaded)
    int32_t mixShows;        // the input a mixer's frame shows whole, 0 or 1; -1 while its pass is
                             // drawn (not uploaded)
};

// Lists the passes drawn at uNow into u.pass, u.straightDrawn and u.drawnCount: the started slots
// (start >= 0) whose phase ((uNow - start) / duration, or the one given) lies in 0..1, with their
// travel from u.slotTravel.
void listDrawnSlots(Uniforms& u);

// Read access to the parameter store through the parameter index table: never a literal index.
struct ParamValues {
    const float* store;    // the store, by host index
    const int32_t* index;  // host index of each logical parameter (kParamCount entries)

    float operator[](Param p) const { return store[index[int(p)]]; }
    // The four values of a colour: hue, saturation, brightness, alpha.
    const float* color(Param p) const { return store + index[int(p)]; }
};

// The nearest integer, halves going away from zero.
int32_t nearest(float x);

// Hue, saturation, brightness (value) and alpha to red, green, blue and alpha, single precision.
// Hue wraps (1 is red again); the others are clamped to 0..1.
std::array<float, 4> hsvToRgb(float h, float s, float v, float a);

// One component of uMaxUV: the picture's share of its texture, 1 where the texture size is 0.
float maxUVComponent(uint32_t pictureSize, uint32_t hardwareSize);

// How far a straight pass's head travels over the pass, in progress units: across the frame, then
// its soft edge, the spread type's largest lag and its trail or, with echoes, as far back as the
// last echo ends, so that the band and its echoes leave the far edge just as the pass ends.
// Mosaic's cells draw no echoes and live 0.3 longer.
float straightTravel(int32_t spread, float amt, float trail, float soft, int32_t echoes, float echoGap);

// The same for a lag given in progress units (Mosaic's farthest cell, SpreadReach.h) in place of
// the row's.
float travelPast(int32_t spread, float lag, float trail, float soft, int32_t echoes, float echoGap);

// The travel of a pass whose lags are fixed along the frame (Pixel Dissolve's cells): the band, as
// far back as its last echo, passes the farthest progress any point reaches (dissolveFarthest) by
// the start of the pass's last part, kLastPart.
float travelPastFarthest(float farthest, float trail, int32_t echoes, float echoGap);

// How far past its own lag a pass's head has gone at the end of a piece of its last part: what
// a GPU's rounding may add to the lag, and more.
inline constexpr float kPastMargin = 0.005f;

// The travel of a pass whose lag is its own (SpreadReach.h), a multiple of the amount over each
// piece of its last part: the head passes the band's end (or its last echo's), held back by the
// piece's lag and kPastMargin more, by the piece's start. Its soft edge lies ahead of the head, so
// the pass ends in its last part.
float travelPastOwnLag(const LastPartLags& lags, float amt, float trail, int32_t echoes, float echoGap);

// One reference pixel in output pixels: 1 up to a full-HD-sized frame, more above.
float referencePixel(float width, float height);

// What the uniforms keep from frame to frame: the work that is done again only when its input
// changes.
struct UniformsCache {
    ShapeSizeCache shapeSizes;
    SpreadReachCache spreadReach;
};

// Every uniform of one frame. width and height are the viewport's (0 counted as 1); maxU and maxV
// the uMaxUV of the chosen input. The shape's sizes and the straight passes' own lags come from
// the cache when one is given.
Uniforms computeUniforms(const ParamValues& params, const FrameTiming& timing, uint32_t width, uint32_t height,
                         float maxU, float maxV, UniformsCache* cache = nullptr);

}  // namespace veilrun
