// The values of a frame that the wipe shader reads, computed on the CPU by pure functions from
// the parameter values, the scheduler's output and the output size, and the bookkeeping they are
// worked out from. Each value the programs or the reference read is one row of the frame table
// (veilrun/FrameTable.h), which names it, gives its GLSL type and says how the programs take it.
#pragma once

#include "veilrun/Params.h"
#include "veilrun/Scheduler.h"
#include "veilrun/ShapeSize.h"
#include "veilrun/SpreadReach.h"

#include <array>
#include <cstdint>

namespace veilrun {

// What the programs read (each field a row of the frame table; the sampler uTex aside). Four-byte
// fields only, so that the table's rows cover the struct exactly.
struct FrameValues {
    float maxUV[2];          // part of the texture holding the picture
    float res[2];            // output size W, H in pixels (0 counted as 1)
    float now;               // pass clock, seconds
    float col[kKinds][4];    // colour of each kind, red, green, blue, alpha (straight)
    float main[4];           // "Main Color", same layout
    int32_t colorMode;       // colour mode, a row of kColorModeRows
    int32_t mirror;          // mirror mode, a row of kMirrorModeRows
    int32_t spread;          // spread type, a row of kSpreadTypeRows
    float amt;               // spread amount 0..1
    float scale;             // spread scale 0..1
    float st;                // spread animation time
    int32_t echoes;          // ripple echoes 0..8
    float echoGap;           // gap between echoes 0..1
    float trail;             // band length behind the front 0..1
    float soft;              // softness of the front 0..0.5
    float glow;              // glow 0..1
    int32_t dot;             // dot screen on (1) or off (0)
    float dotScale;          // dot cell size control 0..1
    int32_t shape;           // shape, a row of kShapeRows
    int32_t fit;             // 0 Keep Ratio, 1 Stretch
    float spin;              // turns over one pass, -2..2
    float center[2];         // shape centre, fraction of the frame from the bottom left
    float shapeRmax;         // the size in pixels at which the shape covers the frame
    float shapeEnd;          // the shape's size at phase 1 of its steady growth, pixels
    float shapeSurgeFrom;    // a turning shape grows faster from this phase on (1: never)
    float shapeSurgeRate;    // by this much more, pixels a unit of phase
    int32_t area;            // 0 Full Frame, 1 Input Only
    float opacity;           // wipe opacity 0..1
    float px;                // one reference pixel in output pixels (1 at full HD)
    float pass[kSlots][4];   // the passes drawn, in slot order: the phase at now (now - start)
                             // / duration, the kind, the slot's travel, and a straight pass's head
                             // (phase x travel; 0 for the shape); the rest 0
    int32_t straightDrawn;   // entries of pass in slots 0..15 (straight kinds)
    int32_t straightKinds;   // the kind of each of those entries, two bits an entry from the lowest,
                             // so that the band loops read it without a fetch
    int32_t drawnCount;      // entries of pass in use
    // The mixer's (VeilrunMix.h); 0 in the effect's and the source's frames.
    float maxUV1[2];         // part of input 1's texture holding its picture, texture coordinates
    float mixLead;           // how far inside its outline the shape pass starts at phase 0, pixels,
                             // down to 0 at phase 1
};

// What the CPU keeps beside them to work them out; the programs read none of it (the reference
// reads start, dur, slotTravel and any).
struct FrameBookkeeping {
    float start[kSlots];     // slot start times on the now clock, negative = idle
    float dur[kKinds];       // pass duration of each kind, seconds
    float travel;            // a straight pass's head travel over the pass, progress units
    float slotTravel[kSlots];  // the same for each straight slot's own pass: travel, but by the
                               // pass's own lag where the spread type draws it at random (Noise,
                               // Glitch); 0 for the shape slots
    int32_t any;             // 1 while some pass holds a slot (the idle program draws otherwise)
    int32_t phaseGiven;      // 1 while the passes are timed in beats: each slot's phase is in
                             // slotPhase, and start only marks it running
    float slotPhase[kSlots];  // the phase of each running slot, timed in beats
    int32_t mixer;           // 1 in the mixer's frames: the programs draw the transition
    int32_t mixShows;        // the input a mixer's frame shows whole, 0 or 1; -1 while its pass is drawn
};

// One frame: its values and their bookkeeping, each field reached by its own name.
struct Uniforms : FrameValues, FrameBookkeeping {};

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
