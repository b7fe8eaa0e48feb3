#include "ffgl/ffglex/FFGLScreenQuad.h"

#include "ffgl/ffglex/ScopedBindings.h"

#include <cstdint>

namespace ffglex {

// clang-format off
const float FFGLScreenQuad::kVertices[kVertexCount * kFloatsPerVertex] = {
    // u     v     x     y     z
    0.0f, 1.0f, -1.0f,  1.0f, 0.0f,
    1.0f, 1.0f,  1.0f,  1.0f, 0.0f,
    0.0f, 0.0f, -1.0f, -1.0f, 0.0f,
    0.0f, 0.0f, -1.0f, -1.0f, 0.0f,
    1.0f, 1.0f,  1.0f,  1.0f, 0.0f,
    1.0f, 0.0f,  1.0f, -1.0f, 0.0f,
};
// clang-format on

namespace {
constexpr GLsizei kStride = FFGLScreenQuad::kFloatsPerVertex * sizeof(float);
constexpr uintptr_t kUvOffset = 0;
constexpr uintptr_t kPositionOffset = 2 * sizeof(float);
}  // namespace

bool FFGLScreenQuad::initialise()
{
    release();
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    if (vao_ == 0 || vbo_ == 0) {
        release();
        return false;
    }
    // Scoped: the host's vertex array and array buffer are 0 again when we return.
    ScopedVAOBinding vaoBinding(vao_);
    ScopedVBOBinding vboBinding(vbo_);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kVertices), kVertices, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<const void*>(kPositionOffset));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<const void*>(kUvOffset));
    return true;
}

void FFGLScreenQuad::draw()
{
    if (!isReady())
        return;
    ScopedVAOBinding vaoBinding(vao_);
    glDrawArrays(GL_TRIANGLES, 0, kVertexCount);
}

void FFGLScreenQuad::release()
{
    // A name of 0 means nothing to delete: an empty quad makes no GL call at all.
    if (vbo_ != 0)
        glDeleteBuffers(1, &vbo_);
    if (vao_ != 0)
        glDeleteVertexArrays(1, &vao_);
    vbo_ = 0;
    vao_ = 0;
}

}  // namespace ffglex
