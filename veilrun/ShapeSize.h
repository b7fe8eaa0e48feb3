// The shape wipe's two sizes, worked out on the CPU from what the frame needs: the size at which
// the shape covers the frame, and how fast it grows so that by a little before the end of the pass
// every point of the frame lies behind its whole band. Both follow from settings that change
// rarely, so a cache works them out again only when one of them changes.
#pragma once

#include <cstdint>

namespace veilrun {

// Everything the sizes depend on, as the shader reads it.
struct ShapeSizeInput {
    float width = 1, height = 1;  // output size, pixels
    float centerX = 0.5f, centerY = 0.5f;  // centre point, fractions of the frame from the bottom left
    int32_t shape = 2;
    int32_t fit = 0;
    float spin = 0;
    int32_t spread = 0;
    float amt = 0, scale = 0, trail = 0, soft = 0;  // scale: "Spread Scale", Bars' number of sectors
    int32_t echoes = 0;
    float echoGap = 0;
    int32_t dot = 0;  // dot screen: the layer is read at cell centres, a little past the frame's edge
    float dotScale = 0, px = 1;

    bool operator==(const ShapeSizeInput& o) const;
    bool operator!=(const ShapeSizeInput& o) const { return !(*this == o); }
};

struct ShapeSizes {
    float cover;  // the smallest size at which the shape covers the frame, pixels
    // The size grows with the phase ph as end x ph, and from surgeFrom on faster by surgeRate
    // pixels a unit of phase: from the spread type's end phase (kShapeEndPhase, or later for a
    // random lag) on, every point lies behind the band and the spread's largest lag. A still shape
    // grows steadily (surgeRate 0). A turning one needs more or less as it turns; when the steady
    // growth that covers its worst turn at the end would leave the frame before phase 0.94, the
    // size stays a little short of the frame's need at a phase from 0.94 to 0.95 (surgeFrom) and
    // makes up the rest from there.
    float end;
    float surgeFrom = 1.0f;
    float surgeRate = 0.0f;

    double sizeAt(double ph) const;
};

// The sizes, by bisection over the frame's edge (its corners for the shapes that are convex), the
// shape boxed and turned exactly as the shader does it; with spin, at the turns of the last part
// of the pass. Bars' sectors lag each by their own amount, fixed around the shape: each point of
// the edge must lie behind the band and its own sector's lag, not the largest one. The Ring's hole must pass every point, and with echoes its outer circle must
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
