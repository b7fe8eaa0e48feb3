// The programs of the wipe shader: one text, each program holding only the code its frames run
// and fixing what its frames hold still. A program is named by its key: what a frame draws (no
// pass: the idle program; straight passes, the shape pass, or both) and the values fixed in it. The
// key of a frame follows from its uniform values alone; the program builder writes the key's text.
#pragma once

#include "veilrun/Uniforms.h"

#include <cstdint>
#include <string>

namespace veilrun {

// What a frame draws besides the input.
enum Passes : uint32_t { NoPass = 0, StraightPasses = 1, ShapePasses = 2, BothPasses = 3 };

// The specialisation key: which program draws a frame.
struct ProgramKey {
    Passes passes = NoPass;
    int32_t colorMode = 0;        // fixed: the colour mode (All for one outside the table)
    // Fixed in the programs that draw passes:
    int32_t spread = 0;           // the spread type (Linear for one outside the table)
    bool dot = false;             // dot screen on
    bool echoes = false;          // ripple echoes may be on: uEchoes a uniform, else fixed at 0
    int32_t shape = -1;           // the shape, fixed when the shape pass or Mosaic cells draw it; -1: a uniform
    bool stillShape = false;      // the shape pass's shape does not turn (spin 0)
    bool noiseFromLines = false;  // the straight Noise reads its noise from the noise lines
    bool mix = false;             // the mixer's transition: input 0 ahead of the pass, input 1 behind
    // Fixed in the idle program:
    bool wholeTexture = false;    // uMaxUV is (1, 1): the input read at uv itself

    bool operator==(const ProgramKey& other) const;
    bool operator!=(const ProgramKey& other) const { return !(*this == other); }
};

// The key of the idle program that initGL builds (the general one: it reads the input at uv × uMaxUV).
inline const ProgramKey kIdleProgram{};

// The key of the program that draws the frame of these uniforms. Spread types and colour modes
// outside the option table act as Linear and All, as in the shader.
ProgramKey programKey(const Uniforms& u);
// The same with the passes given: the program that the current settings draw them with.
ProgramKey programKey(const Uniforms& u, Passes passes);

// The text that goes before the option names and the common header for the key's program: the
// defines that pick its code, then the frame's values as the frame table declares them for the
// key (FrameTable.h): constants where the key fixes them, the arrays, and the packed block Frame.
std::string programText(const ProgramKey& key);

// The vertex stage of the key's program: the quad as the default vertex stage draws it, and the
// frame's values, uniforms there, packed into the block Frame (FrameTable.h).
std::string programVertexText(const ProgramKey& key);

// The key of the program that draws the same frame without the noise lines (the same key when it
// reads none): for a frame whose lines could not be drawn.
ProgramKey withoutNoiseLines(ProgramKey key);

// The texts of the program that draws those lines: its fragment and vertex stages.
const char* noiseLinesText();
const char* noiseLinesVertexText();

}  // namespace veilrun
