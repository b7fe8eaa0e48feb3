// How far each spread type moves the front of a pass, as a multiple of its displacement A (the
// spread amount in progress units for the straight kinds, 0.35 x amount x the covering size in
// pixels for the shape wipe): the most it holds a point back behind the front (lag), and for the
// shape wipe also the most it pushes the outline out ahead of it (lead). A pass lasts until its
// front has passed every point by the band's length plus the lag.
#pragma once

#include <cstdint>

namespace veilrun {

struct SpreadReach {
    float straightLag;  // straight kinds: the progress coordinate moved forward, at most
    float shapeLag;     // shape wipe: the outline drawn inward, at most
    float shapeLead;    // shape wipe: the outline pushed outward, at most
};

// By spread type, in "Spread Type" order. Mosaic's cells are moved half a cell's jitter either way
// (straight: +-0.5 A; shape: +-0.25 x amount x the covering size); their life after the front
// passes is counted by the travel itself.
constexpr SpreadReach kSpreadReach[] = {
    {0.0f, 0.0f, 0.0f},              // Linear
    {0.875f, 0.875f, 1.0f},          // Noise: fbm lies in 0..0.9375
    {0.5f, 0.5f, 0.5f},              // Ripple
    {0.5f, 0.5f, 0.5f},              // Zigzag
    {1.0f, 1.0f, 1.0f},              // Pixel Dissolve
    {0.0f, 0.0f, 0.0f},              // Blinds: the amount is a blend weight
    {1.0f, 1.5f, 0.0f},              // Bars
    {0.5f, 0.714286f, 0.714286f},    // Mosaic
    {1.0f, 1.0f, 1.0f},              // Glitch
    {1.0f, 1.5f, 0.0f},              // Burst
    {1.0f, 0.0f, 2.0f},              // Spiral: the shape's outline only ever advances
    {0.0f, 0.0f, 0.0f},              // Clock: a sweep, no displacement
    {0.35f, 0.4f, 0.4f},             // Wave
};

// The row of a spread type; any other value acts as Linear.
inline SpreadReach spreadReach(int32_t spread)
{
    return spread >= 0 && spread < int32_t(sizeof(kSpreadReach) / sizeof(kSpreadReach[0])) ? kSpreadReach[spread]
                                                                                         : kSpreadReach[0];
}

}  // namespace veilrun
