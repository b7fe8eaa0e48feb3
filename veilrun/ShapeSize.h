// The shape wipe's two sizes, worked out on the CPU from what the frame needs: the size at which
// the shape covers the frame, and how fast it grows so that by a little before the end of the pass
// every point of the frame lies behind its whole band. Both follow from settings that change
// rarely, so a cache works them out again only when one of them changes.
#pragma once

#include <cstdint>

namespace veilrun {

// The shape pass has left the frame by this phase: the rest of the pass is margin, so that rounding
// never leaves a pixel on its last frame.
constexpr double kShapeEndPhase = 0.97;
// The same for a spinning shape: the turns over the last part of the pass change how far it must
// grow, and a pass sized for the worst of them ends early at the others, so that part is shorter.
constexpr double kSpinningShapeEndPhase = 0.99;

// Everything the sizes depend on, as the shader reads it.
struct ShapeSizeInput {
    float width = 1, height = 1;  // output size, pixels
    float centerX = 0.5f, centerY = 0.5f;  // centre point, fractions of the frame from the bottom left
    int32_t shape = 2;
    int32_t fit = 0;
    float spin = 0;
    int32_t spread = 0;
    float amt = 0, trail = 0, soft = 0;
    int32_t echoes = 0;
    float echoGap = 0;
    int32_t dot = 0;  // dot screen: the layer is read at cell centres, a little past the frame's edge
    float dotScale = 0, px = 1;

    bool operator==(const ShapeSizeInput& o) const;
    bool operator!=(const ShapeSizeInput& o) const { return !(*this == o); }
};

struct ShapeSizes {
    float cover;   // the smallest size at which the shape covers the frame, pixels
    float end;     // the size at phase 1, pixels (it grows with the phase): from phase
                   // kShapeEndPhase (spinning: kSpinningShapeEndPhase) on, every point lies behind
                   // the band and the spread's largest lag
};

// The sizes, by bisection over the frame's edge (its corners for the shapes that are convex), the
// shape boxed and turned exactly as the shader does it; with spin, at the worst turn of the last
// part of the pass. The Ring's hole must pass every point, and with echoes its outer circle must
// leave them all behind too.
ShapeSizes shapeSizes(const ShapeSizeInput& in);

// The last sizes worked out, kept until their input changes.
class ShapeSizeCache {
public:
    const ShapeSizes& sizesFor(const ShapeSizeInput& in);

private:
    ShapeSizeInput key_{};
    ShapeSizes sizes_{};
    bool valid_ = false;
};

}  // namespace veilrun
