// The programs of the wipe shader: one text compiled under defines into an idle program and one
// program for each spread type, the kinds a frame draws (straight passes, the shape pass, or both)
// and whether ripple echoes are on, so that each holds only the code its frames run. Which
// program draws a frame follows from its uniform values alone.
#pragma once

#include "veilrun/Uniforms.h"

#include <string>

namespace veilrun {

constexpr int kSpreadTypes = 13;
// What a frame draws besides the input.
enum Passes : int { NoPass = 0, StraightPasses = 1, ShapePasses = 2, BothPasses = 3 };
// The idle program, then for each spread type six: straight, shape, both; without echoes, then
// with.
constexpr int kVariants = 1 + kSpreadTypes * 6;
constexpr int kIdleVariant = 0;

// The program that draws a frame with these passes, spread type and echoes; a spread type outside
// 0..12 acts as Linear, as in the shader.
int variantFor(Passes passes, int32_t spread, bool echoes);
// The program that draws the frame of these uniforms.
int variantOf(const Uniforms& u);

// The "#define" lines that select the variant in the wipe shader's text.
std::string variantDefines(int variant);

}  // namespace veilrun
