#include "veilrun/NoiseLines.h"

#include "ffgl/ffglex/ScopedBindings.h"

#include <algorithm>
#include <cstdint>

namespace veilrun {
namespace {

void setCapability(GLenum capability, bool on) { on ? glEnable(capability) : glDisable(capability); }

}  // namespace

NoiseLines::ScopedState::ScopedState()
{
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer_);
    glGetIntegerv(GL_VIEWPORT, viewport_.data());
    glGetIntegerv(GL_SCISSOR_BOX, scissorBox_.data());
    scissor_ = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    blend_ = glIsEnabled(GL_BLEND) == GL_TRUE;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit_);
    const int units[2] = {kColumnsUnit, kRowsUnit};
    for (size_t i = 0; i < 2; ++i) {
        glActiveTexture(GLenum(GL_TEXTURE0 + units[i]));
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &unitTexture_[i]);
    }
    glActiveTexture(GLenum(activeUnit_));
}

NoiseLines::ScopedState::~ScopedState()
{
    const int units[2] = {kColumnsUnit, kRowsUnit};
    for (size_t i = 0; i < 2; ++i) {
        glActiveTexture(GLenum(GL_TEXTURE0 + units[i]));
        glBindTexture(GL_TEXTURE_2D, GLuint(unitTexture_[i]));
    }
    glActiveTexture(GLenum(activeUnit_));
    setCapability(GL_BLEND, blend_);
    setCapability(GL_SCISSOR_TEST, scissor_);
    glScissor(scissorBox_[0], scissorBox_[1], scissorBox_[2], scissorBox_[3]);
    glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(framebuffer_));
}

bool NoiseLines::fit(const std::array<GLint, 4>& viewport)
{
    if (viewport == fitted_)
        return texture_[0] != 0;  // sized for it, or refused it, before
    fitted_ = viewport;
    const int64_t x = viewport[0], y = viewport[1], width = viewport[2], height = viewport[3];
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + std::max<int64_t>(width, 2) > limit || y + height > limit) {
        releaseLines();
        return false;
    }

    if (texture_[0] == 0) {
        glGenTextures(2, texture_.data());
        glGenFramebuffers(2, framebuffer_.data());
    }
    // The columns' line: window row y, from the window's left edge to the viewport's right one;
    // the rows' lines: window columns x and x + 1, from the bottom to the viewport's top.
    const GLsizei sizes[2][2] = {{GLsizei(x + width), GLsizei(y + 1)}, {GLsizei(x + 2), GLsizei(y + height)}};
    GLint drawn = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawn);
    bool complete = true;
    for (size_t i = 0; i < 2; ++i) {
        {
            ffglex::ScopedTextureBinding binding(GL_TEXTURE_2D, texture_[i]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, sizes[i][0], sizes[i][1], 0, GL_RED, GL_FLOAT, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_[i]);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_[i], 0);
        complete = complete && glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawn));
    if (!complete)
        releaseLines();
    return complete;
}

bool NoiseLines::draw(const Uniforms& u, ffglex::FFGLScreenQuad& quad)
{
    if (!program_.isReady())
        return false;
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    if (!fit(viewport))
        return false;

    {
        ScopedState state;
        glEnable(GL_SCISSOR_TEST);
        glDisable(GL_BLEND);  // every pixel of a line written as worked out
        ffglex::ScopedShaderBinding binding(program_.programId());
        if (!values_.located())
            values_.locate(program_);
        values_.upload(u);
        const GLint x = viewport[0], y = viewport[1], width = viewport[2], height = viewport[3];
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_[0]);
        program_.set("uNoiseAxis", int32_t(0));
        glScissor(x, y, width, 1);
        quad.draw();
        // The quad's two triangles give a row's pixels frame coordinates that may differ in the last
        // bit between them: the first (upper left) triangle's pixels of a row lie at its left end,
        // the second's at its right end, so each row is drawn at both: the left end in window
        // column x, the right end moved next to it (a whole-pixel move of the viewport moves the
        // coordinates unchanged).
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_[1]);
        program_.set("uNoiseAxis", int32_t(1));
        glScissor(x, y, 1, height);
        quad.draw();
        glViewport(x + 2 - width, y, width, height);
        glScissor(x + 1, y, 1, height);
        quad.draw();
    }
    return true;
}

void NoiseLines::releaseLines()
{
    if (framebuffer_[0] != 0)
        glDeleteFramebuffers(2, framebuffer_.data());
    if (texture_[0] != 0)
        glDeleteTextures(2, texture_.data());
    framebuffer_ = {};
    texture_ = {};
}

void NoiseLines::release()
{
    releaseLines();
    fitted_ = {};
    program_.freeGLResources();
    values_.forget();
}

NoiseLines::Bound::Bound(const NoiseLines& lines, bool on)
{
    if (!on)
        return;
    state_.emplace();
    glActiveTexture(GL_TEXTURE0 + kColumnsUnit);
    glBindTexture(GL_TEXTURE_2D, lines.texture_[0]);
    glActiveTexture(GL_TEXTURE0 + kRowsUnit);
    glBindTexture(GL_TEXTURE_2D, lines.texture_[1]);
    glActiveTexture(GL_TEXTURE0);
}

}  // namespace veilrun
