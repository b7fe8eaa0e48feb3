// How far a straight pass's spread type holds its band back at the end of the pass, for the types
// whose lag is drawn at random along the frame: Noise (a point's lag is (N - 0.5) x 2 x amount, N
// the noise of its column or row, drifting with the spread time), Glitch (strips displaced at
// random, a new pattern each sixth of a unit of spread time) and Mosaic (cells jittered once and
// for all). Such a lag seldom comes near its bound where and when the pass ends, so a head that
// travelled far enough for the bound would leave the frame empty for the last tenth of the pass.
// Each pass instead travels just far enough to pass its own lag: worked out on the CPU, Noise's and
// Glitch's once at the pass's start, Mosaic's when the grid changes.
#pragma once

#include "veilrun/Params.h"

#include <array>

namespace veilrun {

// The last part of a straight pass, from kLastPart to 1, in kLastPartPieces pieces of phase: the
// head passes the lag of each piece by the piece's start, so the pass ends in its last part.
inline constexpr double kLastPart = 0.975;
inline constexpr int kLastPartPieces = 5;
using LastPartLags = std::array<float, kLastPartPieces>;
// The spread times at which the pieces start, and at which the last ends.
using PieceTimes = std::array<double, kLastPartPieces + 1>;

// The phase at which piece i (0..kLastPartPieces) of the last part starts.
constexpr double pieceStart(int i) { return kLastPart + (1.0 - kLastPart) * double(i) / kLastPartPieces; }

// A straight pass, as far as its lag depends on it: the spread type and scale, and the spread
// time over its last part (it started at spreadStart, the spread time advancing `rate` a second
// over its `duration` seconds).
struct ReachWindow {
    int32_t spread = 0;
    float scale = 0.0f;
    double spreadStart = 0.0;
    float rate = 0.0f;
    float duration = 0.0f;
    double spreadTimeAt(double ph) const { return spreadStart + double(rate) * double(duration) * ph; }
    bool operator==(const ReachWindow& o) const
    {
        return spread == o.spread && scale == o.scale && spreadStart == o.spreadStart && rate == o.rate &&
               duration == o.duration;
    }
};

// The most the pass's spread type holds a point back over each piece of its last part, as a
// multiple of the amount (its row's straightLagsOver; its straightLag for a type without one).
LastPartLags lastPartLags(const ReachWindow& window);

// The straight Noise's noise at cross coordinate y (0..1) and spread time st, as the shader works
// it out (its lineNoise): single precision, in the shader's order. 0..0.9375.
float lineNoiseAt(float y, float scale, float st);

// The most each type holds a point back over each piece of spread time, as a multiple of the
// amount: an upper bound, for the row's straightLagsOver. Noise: its noise's largest value on a
// grid (a few thousand points, coarser as the time grows) plus the most it can rise between grid
// points, one bound for all pieces while they lie within one step of the grid; Glitch: the largest
// displacement of its strips in each pattern.
LastPartLags noiseLagsOver(float scale, const PieceTimes& times);
LastPartLags glitchLagsOver(float scale, const PieceTimes& times);

// The cells of Mosaic or Pixel Dissolve as the shader cuts the frame.
struct CellGrid {
    int32_t spread = 0;   // the spread type: Mosaic or Pixel Dissolve
    float width = 1.0f;   // the frame, pixels
    float height = 1.0f;
    float scale = 0.0f;   // "Spread Scale"
    float amt = 0.0f;     // "Spread Amount"
    int32_t mirror = 0;   // a row of kMirrorModeRows
    float px = 1.0f;      // the reference pixel (uPx): Pixel Dissolve's cells are measured in it
    bool operator==(const CellGrid& o) const
    {
        return spread == o.spread && width == o.width && height == o.height && scale == o.scale && amt == o.amt &&
               mirror == o.mirror && px == o.px;
    }
};

// The progress of the farthest jittered cell centre for each straight kind (Up .. Left), mirrored
// as the shader does it; an upper bound by a GPU's rounding.
std::array<float, 4> mosaicFarthest(const CellGrid& grid);

// The most progress any pixel reaches with its Pixel Dissolve cell's lag, for each straight kind
// (Up .. Left), mirrored as the shader does it: the pixel centres of each cell (one pixel more on
// either side, for a GPU's rounding of the cell's division) at the cell's far end, plus the
// cell's lag; an upper bound by a GPU's rounding.
std::array<float, 4> dissolveFarthest(const CellGrid& grid);

// The lags of the passes in the straight slots, worked out again only when a slot's pass changes
// (a new pass, or its kind's speed, the spread type or scale changed), and the farthest cells of
// Mosaic or Pixel Dissolve, again only when the grid changes.
class SpreadReachCache {
public:
    const LastPartLags& lagsFor(int slot, const ReachWindow& window);
    const std::array<float, 4>& cellsFor(const CellGrid& grid);

private:
    static constexpr int kStraightSlots = Shape * kSlotsPerKind;
    std::array<ReachWindow, kStraightSlots> windows_{};
    std::array<LastPartLags, kStraightSlots> lags_{};
    std::array<bool, kStraightSlots> valid_{};
    CellGrid grid_{};
    std::array<float, 4> farthest_{};
    bool gridValid_ = false;
};

}  // namespace veilrun
