// The straight Noise spread's noise depends on a pixel's column or row alone, so it is worked out
// once for each before the frame: a small program draws it into float lines, the columns' along
// one row of a texture and the rows' down two columns of another, and the frame's program reads
// them back (NOISE_FROM_LINES in the wipe shader).
//
// The lines are drawn with the frame's quad and the host's own viewport, into textures that reach
// from the window's origin, so that each line pixel lies where frame pixels of its column (or row)
// lie and gets the very same frame coordinate: the noise read back is the value the frame's
// program would have worked out itself. A column's pixels get one coordinate from both of the
// quad's triangles; a row's may differ in the last bit between them, so each row is drawn at the
// viewport's left end (the first triangle's) and at its right end (the second's, drawn with the
// viewport moved left by whole pixels, which leaves the coordinates as they are), and a pixel
// reads the one of its own triangle.
#pragma once

#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "ffgl/ffglex/FFGLShader.h"
#include "veilrun/FrameTable.h"
#include "veilrun/Uniforms.h"

#include <GL/glew.h>

#include <array>
#include <optional>

namespace veilrun {

class NoiseLines {
public:
    // The texture units the frame's program reads the lines from.
    static constexpr int kColumnsUnit = 1;
    static constexpr int kRowsUnit = 2;

    NoiseLines() = default;
    NoiseLines(const NoiseLines&) = delete;
    NoiseLines& operator=(const NoiseLines&) = delete;
    ~NoiseLines() = default;  // releasing needs the context: release() does it

    // The program that draws the lines; built by the effect (NOISE_LINES).
    ffglex::FFGLShader& program() { return program_; }

    // The GL state the lines change, pushed on construction and popped when the scope ends, so
    // that the host gets its context back as it gave it: the draw framebuffer, the viewport, the
    // scissor box and test, blending, the active texture unit and the 2-D textures of the lines'
    // units.
    class ScopedState {
    public:
        ScopedState();
        ~ScopedState();
        ScopedState(const ScopedState&) = delete;
        ScopedState& operator=(const ScopedState&) = delete;

    private:
        GLint framebuffer_ = 0;
        std::array<GLint, 4> viewport_{};
        std::array<GLint, 4> scissorBox_{};
        bool scissor_ = false;
        bool blend_ = false;
        GLint activeUnit_ = GL_TEXTURE0;
        std::array<GLint, 2> unitTexture_{};  // on kColumnsUnit, kRowsUnit
    };

    // Draws the lines for the frame of these uniforms at the current viewport, inside a
    // ScopedState. False, drawing nothing, when the program is not built or the viewport cannot be
    // covered (an origin below 0, a size beyond the texture limit).
    bool draw(const Uniforms& u, ffglex::FFGLScreenQuad& quad);

    // Deletes the textures, framebuffers and program; harmless when empty.
    void release();

    // Binds the lines on their units while the frame's program draws (when on), inside a
    // ScopedState: the units and the active unit are as before when it ends.
    class Bound {
    public:
        Bound(const NoiseLines& lines, bool on);
        Bound(const Bound&) = delete;
        Bound& operator=(const Bound&) = delete;

    private:
        std::optional<ScopedState> state_;
    };

private:
    // Textures and framebuffers sized for the viewport (x, y, width, height); false when it
    // cannot be covered (then not tried again until the viewport changes).
    bool fit(const std::array<GLint, 4>& viewport);
    void releaseLines();  // the textures and framebuffers

    ffglex::FFGLShader program_;
    ProgramValues values_;  // the frame's values in program_
    std::array<GLuint, 2> texture_{};      // the columns' line, the rows'
    std::array<GLuint, 2> framebuffer_{};
    std::array<GLint, 4> fitted_{};         // the viewport the textures are sized for, or refused
};

}  // namespace veilrun
