// The host's GL state around a plug-in call that draws. A host may hand its context over in any
// state (scissor on with a small box, depth test on, colour writes partly off, a sampler object on
// a unit, sRGB writes on, another unit active, blending or face culling on): on construction this guard notes all
// of that and sets what a full-screen draw of the plug-in needs (each of those off, all colour
// channels written, no sampler objects on the units it draws with); on destruction it hands every
// piece back as the host had it: framebuffers, viewport, scissor, blend, depth, stencil, face
// culling, colour mask, sRGB writes, program, vertex array, array buffer, active unit, and the 2-D
// texture and sampler of each unit the plug-in draws with. It makes no glGetError call: an error
// the host left pending stays the host's.
#pragma once

#include <GL/glew.h>

#include <array>

namespace ffglex {

class ScopedHostState {
public:
    // Units 0 .. kUnits - 1 are the ones the plug-in may bind.
    static constexpr int kUnits = 4;

    ScopedHostState();
    ~ScopedHostState();
    ScopedHostState(const ScopedHostState&) = delete;
    ScopedHostState& operator=(const ScopedHostState&) = delete;

private:
    static constexpr int kCapabilities = 6;
    static const GLenum kCapability[kCapabilities];

    GLint drawFramebuffer_ = 0, readFramebuffer_ = 0;
    std::array<GLint, 4> viewport_{}, scissorBox_{};
    std::array<GLboolean, 4> colorMask_{};
    std::array<GLboolean, kCapabilities> enabled_{};
    GLint program_ = 0, vertexArray_ = 0, arrayBuffer_ = 0, activeUnit_ = 0;
    std::array<GLint, kUnits> texture_{}, sampler_{};
};

}  // namespace ffglex
