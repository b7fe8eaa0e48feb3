// The full-screen quad: two triangles over the clip-space square, with texture coordinates that
// put (0, 0) at the bottom-left corner of the frame.
#pragma once

#include <GL/glew.h>

namespace ffglex {

class FFGLScreenQuad {
public:
    // Six vertices of u, v, x, y, z: 20 bytes each, 120 in all.
    static constexpr int kVertexCount = 6;
    static constexpr int kFloatsPerVertex = 5;
    static const float kVertices[kVertexCount * kFloatsPerVertex];

    FFGLScreenQuad() = default;
    FFGLScreenQuad(const FFGLScreenQuad&) = delete;
    FFGLScreenQuad& operator=(const FFGLScreenQuad&) = delete;

    // Makes the vertex array and buffer: attribute 0 = position (x, y, z), attribute 1 =
    // texture coordinate (u, v). False, with nothing allocated, when GL gives no names. Needs
    // the context current; an earlier quad is released first.
    bool initialise();
    // Draws the six vertices as triangles; does nothing before initialise or after release.
    void draw();
    // Deletes what exists and sets the names back to 0; harmless when empty.
    void release();

    bool isReady() const { return vao_ != 0 && vbo_ != 0; }

private:
    GLuint vao_ = 0;
    GLuint vbo_ = 0;
};

}  // namespace ffglex
