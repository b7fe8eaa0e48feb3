/*
 * Records the host's GL state in the constructor, switches it to what a full-screen draw needs,
 * and writes the recorded values back in the destructor. Capabilities are handled by position,
 * with enabled_[i] belonging to kCapability[i], and textures and samplers by unit number. The
 * object must therefore live around all of the plug-in's drawing, with the same context current at
 * both ends.
 */
#include "ffgl/ffglex/ScopedHostState.h"

namespace ffglex {

// Off while the plug-in draws: each would clip, test, blend or convert its full-screen pass.
const GLenum ScopedHostState::kCapability[kCapabilities] = {GL_SCISSOR_TEST, GL_BLEND,     GL_DEPTH_TEST,
                                                            GL_STENCIL_TEST, GL_CULL_FACE, GL_FRAMEBUFFER_SRGB};

ScopedHostState::ScopedHostState()
{
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer_);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer_);
    glGetIntegerv(GL_VIEWPORT, viewport_.data());
    glGetIntegerv(GL_SCISSOR_BOX, scissorBox_.data());
    glGetBooleanv(GL_COLOR_WRITEMASK, colorMask_.data());
    for (int i = 0; i < kCapabilities; ++i) {
        enabled_[size_t(i)] = glIsEnabled(kCapability[i]);
        if (enabled_[size_t(i)])
            glDisable(kCapability[i]);
    }
    glGetIntegerv(GL_CURRENT_PROGRAM, &program_);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray_);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer_);
    // Has to be read before the loop below, which changes the active unit.
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit_);
    for (int unit = 0; unit < kUnits; ++unit) {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        // Both binding queries answer for the active unit, hence the switch before them.
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture_[size_t(unit)]);
        glGetIntegerv(GL_SAMPLER_BINDING, &sampler_[size_t(unit)]);
        // A bound sampler object overrides the texture's own filter and wrap settings.
        if (sampler_[size_t(unit)] != 0)
            glBindSampler(GLuint(unit), 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

ScopedHostState::~ScopedHostState()
{
    for (int unit = 0; unit < kUnits; ++unit) {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_2D, GLuint(texture_[size_t(unit)]));
        glBindSampler(GLuint(unit), GLuint(sampler_[size_t(unit)]));
    }
    // Comes after the loop, which leaves the last unit active.
    glActiveTexture(GLenum(activeUnit_));
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(arrayBuffer_));
    glBindVertexArray(GLuint(vertexArray_));
    glUseProgram(GLuint(program_));
    glColorMask(colorMask_[0], colorMask_[1], colorMask_[2], colorMask_[3]);
    // Only capabilities that were on get a call, so drawing code that enables one of the others
    // must disable it again itself.
    for (int i = 0; i < kCapabilities; ++i)
        if (enabled_[size_t(i)])
            glEnable(kCapability[i]);
    glScissor(scissorBox_[0], scissorBox_[1], scissorBox_[2], scissorBox_[3]);
    glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFramebuffer_));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFramebuffer_));
}

}  // namespace ffglex
