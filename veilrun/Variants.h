// The programs of the wipe shader: one text compiled under defines, each program holding only the
// code its frames run. A program is named by a key made of what a frame draws (no pass: the idle
// program; straight passes, the shape pass, or both) and of the settings fixed in it: spread
// type, echoes on or off, colour mode, dot screen, the shape when the frame draws the shape wipe
// or Mosaic cells, and whether the shape wipe's shape turns. The key of a frame follows from its
// uniform values alone.
#pragma once

#include "veilrun/Uniforms.h"

#include <cstdint>
#include <string>

namespace veilrun {

// What a frame draws besides the input.
enum Passes : uint32_t { NoPass = 0, StraightPasses = 1, ShapePasses = 2, BothPasses = 3 };

// The key of an idle program (the general one: it reads the input at uv × uMaxUV).
constexpr uint32_t kIdleProgram = 0;

// The key of the program that draws the frame of these uniforms. Spread types and colour modes
// outside the option table act as Linear and All, as in the shader.
uint32_t programKey(const Uniforms& u);
// The same with the passes given: the program that the current settings draw them with.
uint32_t programKey(const Uniforms& u, Passes passes);

// The "#define" lines that select the key's program in the wipe shader's text.
std::string programDefines(uint32_t key);

// Whether the key's program reads the straight Noise's noise from the lines that the noise-lines
// program draws before the frame: it draws straight passes with the Noise spread type and no dot
// screen (the dot screen reads the passes at its cells' centres, not at the pixel).
bool readsNoiseLines(uint32_t key);
// The key of the program that draws the same frame without those lines (the same key when it
// reads none): for a frame whose lines could not be drawn.
uint32_t withoutNoiseLines(uint32_t key);

// The "#define" lines of the program that draws those lines.
const char* noiseLinesDefines();

}  // namespace veilrun
