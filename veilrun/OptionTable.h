// The elements of the option parameters that choose what is drawn: spread types, shapes, colour
// modes and mirror modes. One row per element, in the host's element order (the row's index is the
// element's value): its name in the host's list, the GLSL constant the program text calls it by
// (written into every program with the row's index as its value, so the shaders compare against
// names, never numbers), and the data the CPU side needs of it. A new element is one row here and
// the shader function that draws it; a new column is one more field of the row.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace veilrun {

struct SpreadTypeRow {
    const char* name;  // element of "Spread Type"
    const char* glsl;  // constant in the program text
};

struct ShapeRow {
    const char* name;  // element of "Shape Type"
    const char* glsl;  // constant in the program text
    // How far the shape reaches for its size: 1 for the shapes that reach their box's edge all
    // round (rectangle, square, circle, ellipse), less for shapes that fill less of their size. The
    // size a shape pass grows to is the distance to the farthest corner divided by it.
    float reach;
    // Drawn into a box of the frame's aspect ratio whatever the fit (the box-type shapes); the
    // others are drawn square unless stretched. Written into the program text as shapeFillsBox().
    bool fillsBox;
};

struct ModeRow {
    const char* name;  // element of "Color Mode" or "Mirror Mode"
    const char* glsl;  // constant in the program text
};

inline constexpr SpreadTypeRow kSpreadTypeRows[] = {
    {"Linear", "SPREAD_LINEAR"},
    {"Noise", "SPREAD_NOISE"},
    {"Ripple", "SPREAD_RIPPLE"},
    {"Zigzag", "SPREAD_ZIGZAG"},
    {"Pixel Dissolve", "SPREAD_PIXEL_DISSOLVE"},
    {"Blinds", "SPREAD_BLINDS"},
    {"Bars", "SPREAD_BARS"},
    {"Mosaic", "SPREAD_MOSAIC"},
    {"Glitch", "SPREAD_GLITCH"},
    {"Burst", "SPREAD_BURST"},
    {"Spiral", "SPREAD_SPIRAL"},
    {"Clock", "SPREAD_CLOCK"},
    {"Wave", "SPREAD_WAVE"},
};

inline constexpr ShapeRow kShapeRows[] = {
    {"Rectangle", "SHAPE_RECTANGLE", 1.0f, true},
    {"Square", "SHAPE_SQUARE", 1.0f, false},
    {"Circle", "SHAPE_CIRCLE", 1.0f, false},
    {"Ellipse", "SHAPE_ELLIPSE", 1.0f, true},
    {"Triangle", "SHAPE_TRIANGLE", 0.42f, false},  // its sides are 0.42 of the size from the centre
    {"Diamond", "SHAPE_DIAMOND", 0.5f, true},
    {"Pentagon", "SHAPE_PENTAGON", 0.8f, false},
    {"Hexagon", "SHAPE_HEXAGON", 0.86f, false},
    {"Octagon", "SHAPE_OCTAGON", 0.92f, false},
    {"Star 4", "SHAPE_STAR4", 0.36f, false},
    {"Star 5", "SHAPE_STAR5", 0.40f, false},
    {"Star 6", "SHAPE_STAR6", 0.53f, false},
    {"Star 8", "SHAPE_STAR8", 0.56f, false},
    {"Heart", "SHAPE_HEART", 0.45f, false},
    {"Cross", "SHAPE_CROSS", 0.30f, false},
    {"Ring", "SHAPE_RING", 0.95f, false},
    {"Arrow", "SHAPE_ARROW", 0.24f, false},
    {"Trapezoid", "SHAPE_TRAPEZOID", 0.55f, true},
    {"Parallelogram", "SHAPE_PARALLELOGRAM", 0.45f, true},
    {"Rounded Rect", "SHAPE_ROUNDED_RECT", 0.95f, true},
    {"Astroid", "SHAPE_ASTROID", 0.22f, false},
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

constexpr bool reachesSet()
{
    for (const ShapeRow& row : kShapeRows)
        if (!(row.reach > 0.0f && row.reach <= 1.0f))
            return false;
    return true;
}

}  // namespace table

static_assert(table::complete(kSpreadTypeRows) && table::complete(kShapeRows) && table::complete(kColorModeRows) &&
                  table::complete(kMirrorModeRows),
              "every row names its element and its own GLSL constant");
// A reach of 0 would make the shape's size infinite.
static_assert(table::reachesSet(), "every shape has a reach in (0, 1]");

// The elements the CPU side tells apart, found by their GLSL constants.
inline constexpr int kSpreadLinear = table::indexOf(kSpreadTypeRows, "SPREAD_LINEAR");
inline constexpr int kSpreadNoise = table::indexOf(kSpreadTypeRows, "SPREAD_NOISE");
inline constexpr int kSpreadMosaic = table::indexOf(kSpreadTypeRows, "SPREAD_MOSAIC");
inline constexpr int kColorAll = table::indexOf(kColorModeRows, "COLOR_ALL");
inline constexpr int kColorMask = table::indexOf(kColorModeRows, "COLOR_MASK");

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
