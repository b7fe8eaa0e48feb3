// The shape wipe's signed distance on the CPU: the shader's sdShape (the common header) line for
// line in double precision, for working out sizes that the shader then draws with.
#pragma once

#include <cstdint>

namespace veilrun {

struct Vec2d {
    double x, y;
};

// Distance in pixels from p to shape s (0..20, the "Shape Type" list) fitted into the box of
// half-size h at the origin, negative inside. Box-type shapes fill the box; the others are drawn at
// min(h.x, h.y), or stretched to the box when fit == 1. An unknown id is a Rectangle.
double shapeDistance(Vec2d p, Vec2d h, int32_t shape, int32_t fit);

// Whether the shape fills its whole box (Rectangle, Ellipse, Diamond, Trapezoid, Parallelogram,
// Rounded Rect): its box takes the frame's aspect ratio.
bool isBoxShape(int32_t shape);

// p turned anticlockwise by a radians.
Vec2d turned(Vec2d p, double a);

}  // namespace veilrun
