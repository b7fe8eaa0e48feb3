// The elements of the option parameters that choose what is drawn: spread types, shapes, colour
// modes and mirror modes. One row per element, in the host's element order (the row's index is the
// element's value): its name in the host's list, the GLSL constant the program text calls it by
// (written into every program with the row's index as its value, so the shaders compare against
// names, never numbers), and the data the CPU side needs of it. A new element is one row here and
// the shader function that draws it; a new column is one more field of the row.
#pragma once

#include "veilrun/SpreadReach.h"

#include <array>
#include <cstddef>
#include <string>

namespace veilrun {

// How far a spread type moves the front of a pass, as a multiple of its displacement A (the spread
// amount in progress units for the straight kinds, 0.35 x amount x the covering size in pixels for
// the shape wipe): the most it holds a point back behind the front (lag), and for the shape wipe
// also the most it pushes the outline out ahead of it (lead). A pass lasts until its front has
// passed every point by the band's length plus the lag.
struct SpreadTypeRow {
    const char* name;   // element of "Spread Type"
    const char* glsl;   // constant in the program text
    float straightLag;  // straight kinds: the progress coordinate moved forward, at most
    // Straight kinds, a lag drawn at random along the frame and in time: the most it reaches over
    // each piece of a pass's last part, which the pass's head travels by in place of straightLag
    // (SpreadReach.h); null where the lag meets its bound along every line at every time.
    LastPartLags (*straightLagsOver)(float scale, const PieceTimes& times);
    float shapeLag;     // shape wipe: the outline drawn inward, at most
    float shapeLead;    // shape wipe: the outline pushed outward, at most
    // Shape wipe: the phase by which even the largest lag has left the frame. A lag that changes
    // along the outline and in time (drawn at random per sector or cell, or a curve drifting with
    // the spread time) seldom meets its bound at the point of the frame that ends last, so those
    // types aim later (kLateEndPhase) and still end a little before phase 1.
    float shapeEndPhase;
    // Straight kinds: the progress coordinate moved back, at most (a point reached before the
    // head). The mixer starts its pass that much (with the soft edge) before the entry edge, so that
    // no point shows the next picture at the first touch of "Mix".
    float straightLead;
};

// The end of a shape pass: the rest of its time is margin, so that rounding never leaves a pixel
// on its last frame.
inline constexpr float kShapeEndPhase = 0.97f;
inline constexpr float kLateEndPhase = 0.995f;

struct ShapeRow {
    const char* name;  // element of "Shape Type"
    const char* glsl;  // constant in the program text
    // Drawn into a box of the frame's aspect ratio whatever the fit (the box-type shapes); the
    // others are drawn square unless stretched. Written into the program text as shapeFillsBox().
    bool fillsBox;
};

struct ModeRow {
    const char* name;  // element of "Color Mode" or "Mirror Mode"
    const char* glsl;  // constant in the program text
};

inline constexpr SpreadTypeRow kSpreadTypeRows[] = {
    {"Linear", "SPREAD_LINEAR", 0.0f, nullptr, 0.0f, 0.0f, kShapeEndPhase, 0.0f},
    {"Noise", "SPREAD_NOISE", 0.875f, noiseLagsOver, 0.875f, 1.0f, kLateEndPhase, 1.0f},  // its noise lies in 0..0.9375
    {"Ripple", "SPREAD_RIPPLE", 0.5f, nullptr, 0.5f, 0.5f, kLateEndPhase, 0.5f},
    {"Zigzag", "SPREAD_ZIGZAG", 0.5f, nullptr, 0.5f, 0.5f, kLateEndPhase, 0.5f},
    {"Pixel Dissolve", "SPREAD_PIXEL_DISSOLVE", 1.0f, nullptr, 1.0f, 1.0f, kLateEndPhase, 1.0f},
    {"Blinds", "SPREAD_BLINDS", 0.0f, nullptr, 0.0f, 0.0f, kShapeEndPhase, 0.0f},  // the amount is a blend weight
    {"Bars", "SPREAD_BARS", 1.0f, nullptr, 1.5f, 0.0f, kLateEndPhase, 0.0f},
    // The cells' jitter: straight +-0.5 A, shape +-0.25 x amount x the covering size; their life
    // after the front has passed is counted by the travel itself.
    {"Mosaic", "SPREAD_MOSAIC", 0.5f, nullptr, 0.714286f, 0.714286f, kLateEndPhase, 0.5f},
    {"Glitch", "SPREAD_GLITCH", 1.0f, glitchLagsOver, 1.0f, 1.0f, kLateEndPhase, 1.0f},
    {"Burst", "SPREAD_BURST", 1.0f, nullptr, 1.5f, 0.0f, kLateEndPhase, 0.0f},
    {"Spiral", "SPREAD_SPIRAL", 1.0f, nullptr, 0.0f, 2.0f, kLateEndPhase, 0.0f},  // the shape's outline is only ever pushed out
    {"Clock", "SPREAD_CLOCK", 0.0f, nullptr, 0.0f, 0.0f, kShapeEndPhase, 0.0f},    // a sweep, no displacement
    {"Wave", "SPREAD_WAVE", 0.35f, nullptr, 0.4f, 0.4f, kLateEndPhase, 0.35f},
};

inline constexpr ShapeRow kShapeRows[] = {
    {"Rectangle", "SHAPE_RECTANGLE", true},
    {"Square", "SHAPE_SQUARE", false},
    {"Circle", "SHAPE_CIRCLE", false},
    {"Ellipse", "SHAPE_ELLIPSE", true},
    {"Triangle", "SHAPE_TRIANGLE", false},
    {"Diamond", "SHAPE_DIAMOND", true},
    {"Pentagon", "SHAPE_PENTAGON", false},
    {"Hexagon", "SHAPE_HEXAGON", false},
    {"Octagon", "SHAPE_OCTAGON", false},
    {"Star 4", "SHAPE_STAR4", false},
    {"Star 5", "SHAPE_STAR5", false},
    {"Star 6", "SHAPE_STAR6", false},
    {"Star 8", "SHAPE_STAR8", false},
    {"Heart", "SHAPE_HEART", false},
    {"Cross", "SHAPE_CROSS", false},
    {"Ring", "SHAPE_RING", false},
    {"Arrow", "SHAPE_ARROW", false},
    {"Trapezoid", "SHAPE_TRAPEZOID", true},
    {"Parallelogram", "SHAPE_PARALLELOGRAM", true},
    {"Rounded Rect", "SHAPE_ROUNDED_RECT", true},
    {"Astroid", "SHAPE_ASTROID", false},
};

inline constexpr ModeRow kColorModeRows[] = {
    {"All", "COLOR_ALL"},          // every kind in the main colour
    {"Individual", "COLOR_INDIVIDUAL"},  // each kind in its own colour
    {"Mask", "COLOR_MASK"},        // the passes reveal the input
    {"Rainbow", "COLOR_RAINBOW"},  // a hue across the frame, drifting in time
};

inline constexpr ModeRow kMirrorModeRows[] = {
    {"OFF", "MIRROR_OFF"},
    {"U/D", "MIRROR_UD"},  // folded about the horizontal centre line
    {"L/R", "MIRROR_LR"},  // about the vertical one
    {"ALL", "MIRROR_ALL"},  // about both
};

inline constexpr int kSpreadTypeCount = int(std::size(kSpreadTypeRows));
inline constexpr int kShapeCount = int(std::size(kShapeRows));
inline constexpr int kColorModeCount = int(std::size(kColorModeRows));
inline constexpr int kMirrorModeCount = int(std::size(kMirrorModeRows));

namespace table {

constexpr bool same(const char* a, const char* b)
{
    while (*a != '\0' && *a == *b)
        ++a, ++b;
    return *a == *b;
}

// The index of the row whose GLSL constant is `glsl`; a name no row has does not compile.
template <typename Row, size_t N>
constexpr int indexOf(const Row (&rows)[N], const char* glsl)
{
    for (size_t i = 0; i < N; ++i)
        if (same(rows[i].glsl, glsl))
            return int(i);
    throw "no row of that name";  // not a constant expression: the caller does not compile
}

// Every row has its names, and no two rows of a list share a GLSL constant.
template <typename Row, size_t N>
constexpr bool complete(const Row (&rows)[N])
{
    for (size_t i = 0; i < N; ++i) {
        if (!rows[i].name || !rows[i].glsl || rows[i].name[0] == '\0' || rows[i].glsl[0] == '\0')
            return false;
        for (size_t j = 0; j < i; ++j)
            if (same(rows[i].glsl, rows[j].glsl))
                return false;
    }
    return true;
}

}  // namespace table

static_assert(table::complete(kSpreadTypeRows) && table::complete(kShapeRows) && table::complete(kColorModeRows) &&
                  table::complete(kMirrorModeRows),
              "every row names its element and its own GLSL constant");

// The row of a spread type; a value outside the table acts as Linear, as in the shader.
inline constexpr const SpreadTypeRow& spreadTypeRow(int spread)
{
    return spread >= 0 && spread < kSpreadTypeCount ? kSpreadTypeRows[spread] : kSpreadTypeRows[0];
}

// The elements the CPU side tells apart, found by their GLSL constants.
inline constexpr int kSpreadLinear = table::indexOf(kSpreadTypeRows, "SPREAD_LINEAR");
inline constexpr int kSpreadNoise = table::indexOf(kSpreadTypeRows, "SPREAD_NOISE");
inline constexpr int kSpreadMosaic = table::indexOf(kSpreadTypeRows, "SPREAD_MOSAIC");
inline constexpr int kSpreadPixelDissolve = table::indexOf(kSpreadTypeRows, "SPREAD_PIXEL_DISSOLVE");
inline constexpr int kColorAll = table::indexOf(kColorModeRows, "COLOR_ALL");
inline constexpr int kColorMask = table::indexOf(kColorModeRows, "COLOR_MASK");
inline constexpr int kMirrorUD = table::indexOf(kMirrorModeRows, "MIRROR_UD");
inline constexpr int kMirrorLR = table::indexOf(kMirrorModeRows, "MIRROR_LR");
inline constexpr int kMirrorAll = table::indexOf(kMirrorModeRows, "MIRROR_ALL");

// The elements' names in element order, as the host's option lists take them.
template <typename Row, size_t N>
constexpr std::array<const char*, N> elementNames(const Row (&rows)[N])
{
    std::array<const char*, N> names{};
    for (size_t i = 0; i < N; ++i)
        names[i] = rows[i].name;
    return names;
}

// The program text's names: one "const int NAME = index;" line per row of every list, then
// shapeFillsBox(s), true for the box-type shapes. Made once; it goes before the common header.
const std::string& glslNames();

}  // namespace veilrun
