/*
 * Holds the GL objects a frame passes through on the host's side and resets the context around the
 * plug-in's drawing. prepareFrame and restoreDefaultState share bindDefaults, so the bindings
 * handed out and those put back are the same set. Pictures have their top row first in memory and
 * their bottom row first in GL, so InputTexture flips on the way in and RenderTarget::read flips
 * on the way out. All of it needs the context to be current, the destructors included.
 */
#include "host/core/GlTarget.h"

#include "host/core/Error.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>

namespace host {
namespace {

// Every binding a plug-in may rely on, at its default; the framebuffer is the host's own.
void bindDefaults(uint32_t framebuffer)
{
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glUseProgram(0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Unit 0 is made active before the unbinding because glBindTexture acts on the active unit;
    // textures on other units stay bound.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

GLint integer(GLenum what)
{
    GLint value = 0;
    glGetIntegerv(what, &value);
    return value;
}

std::string hex(unsigned value)
{
    // The longest result, 0x and eight digits with the terminator, takes 11 bytes. Short codes are
    // padded: 1282 becomes 0x0502.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%04X", value);
    return buffer;
}

}  // namespace

int maxRenderSize()
{
    return std::min(integer(GL_MAX_TEXTURE_SIZE), integer(GL_MAX_RENDERBUFFER_SIZE));
}

RenderTarget::RenderTarget(int width, int height) : width_(width), height_(height)
{
    // Checked before any GL object is made, so this throw has nothing to give back.
    const int limit = maxRenderSize();
    if (width > limit || height > limit)
        throw Error("--size " + std::to_string(width) + "x" + std::to_string(height) +
                    " is larger than this GL allows (" + std::to_string(limit) + " pixels a side)");
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // The null pointer reserves storage without filling it; the pixels are undefined until
    // prepareFrame clears them.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // GL's default minifying filter expects mipmaps, and without them the texture would be
    // incomplete for sampling.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE || glGetError() != GL_NO_ERROR)
        throw Error("cannot make a " + std::to_string(width) + "x" + std::to_string(height) +
                    " RGBA8 framebuffer (status " + hex(status) + ")");
}

RenderTarget::~RenderTarget()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteTextures(1, &texture_);
}

void RenderTarget::prepareFrame() const
{
    bindDefaults(framebuffer_);
    glViewport(0, 0, width_, height_);
    // glClear obeys the scissor box, so the test has to be off for the clear to reach the whole
    // target. The framebuffer is bound before that because the clear acts on whichever one is
    // bound.
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
}

Image RenderTarget::read() const
{
    Image image(width_, height_);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
    // 4 is GL's default alignment, put back so that later transfers find it.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    image.flipRows();
    return image;
}

InputTexture::InputTexture(const Image& picture) : sourceWidth_(picture.width), sourceHeight_(picture.height)
{
    // A picture larger than GL textures may be goes in scaled down, whole: the plug-in samples its
    // input by frame coordinates, so only the detail changes.
    const int limit = integer(GL_MAX_TEXTURE_SIZE);
    const int side = std::max(picture.width, picture.height);
    // Rounded up so that the longer side fits: 20000 pixels at a limit of 16384 give (20000 +
    // 16383) / 16384 = 2, and the picture goes in 10000 long.
    factor_ = side > limit ? (side + limit - 1) / limit : 1;
    // With a factor of 1 this is a plain copy, which gives the object a buffer of its own for
    // update to overwrite.
    bottomUp_ = shrink(picture, factor_);  // and GL textures start at the bottom row
    if (factor_ > 1)
        std::fprintf(stderr, "veilrun-host: the input picture is %dx%d, larger than this GL's textures (%d pixels "
                             "a side); it goes in scaled down to %dx%d\n",
                     picture.width, picture.height, limit, bottomUp_.width, bottomUp_.height);
    const Image& image = bottomUp_;
    // image is another name for bottomUp_, so it is flipped along with it; its width and height do
    // not change.
    bottomUp_.flipRows();
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 bottomUp_.pixels.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Checked here, so that a failed upload is never taken for the plug-in's error.
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        // GL may hold several error flags and returns one per call. The first is kept for the
        // message and the rest are drained, or restoreDefaultState would report them later.
        while (glGetError() != GL_NO_ERROR) {
        }
        // A constructor that throws does not get its destructor run, so the texture is freed by
        // hand.
        glDeleteTextures(1, &texture_);
        throw Error("cannot upload the " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                    " input picture as a GL texture (GL error " + hex(error) + ")");
    }
    // The record gives the size after scaling. Both pairs are equal because the texture has no
    // padding around the picture.
    record_.width = record_.hardwareWidth = uint32_t(image.width);
    record_.height = record_.hardwareHeight = uint32_t(image.height);
    record_.handle = texture_;
}

InputTexture::~InputTexture() { glDeleteTextures(1, &texture_); }

void InputTexture::update(const Image& frame)
{
    // Compared with the size before scaling. The texture's storage was fixed by the constructor,
    // and the upload below replaces pixels within it without resizing.
    if (frame.width != sourceWidth_ || frame.height != sourceHeight_)
        throw Error("an input frame of " + std::to_string(frame.width) + "x" + std::to_string(frame.height) +
                    " pixels in place of " + std::to_string(sourceWidth_) + "x" + std::to_string(sourceHeight_));
    const Image shrunk = factor_ > 1 ? shrink(frame, factor_) : Image();
    // Binds to one of two existing pictures, so a frame that needs no scaling is not copied here.
    const Image& image = factor_ > 1 ? shrunk : frame;
    const size_t row = size_t(image.width) * 4;
    // Copies and flips in one pass, leaving the caller's frame as it is: with three rows, texture
    // row 0 comes from frame row 2.
    for (int y = 0; y < image.height; ++y)
        std::copy_n(image.pixels.data() + size_t(image.height - 1 - y) * row, row,
                    bottomUp_.pixels.data() + size_t(y) * row);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE,
                    bottomUp_.pixels.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
}

std::string restoreDefaultState(uint32_t framebuffer)
{
    std::string differences;
    auto differ = [&](const std::string& what) { differences += (differences.empty() ? "" : ", ") + what; };

    // Errors are read before the queries below, so that what is reported was raised before this
    // call.
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        differ("GL error " + hex(error));
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    if (const GLint program = integer(GL_CURRENT_PROGRAM))
        differ("program " + std::to_string(program) + " in use");
    if (const GLint vao = integer(GL_VERTEX_ARRAY_BINDING))
        differ("vertex array " + std::to_string(vao) + " bound");
    if (const GLint buffer = integer(GL_ARRAY_BUFFER_BINDING))
        differ("array buffer " + std::to_string(buffer) + " bound");
    const GLint unit = integer(GL_ACTIVE_TEXTURE);
    if (unit != GL_TEXTURE0) {
        differ("texture unit " + std::to_string(unit - GL_TEXTURE0) + " active");
        glActiveTexture(GL_TEXTURE0);
    }
    // Unit 1 too: a mixer reads its second input there.
    glActiveTexture(GL_TEXTURE1);
    // Unbound here because bindDefaults clears unit 0 and no other.
    if (const GLint texture = integer(GL_TEXTURE_BINDING_2D)) {
        differ("texture " + std::to_string(texture) + " bound on unit 1");
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    if (const GLint texture = integer(GL_TEXTURE_BINDING_2D))
        differ("texture " + std::to_string(texture) + " bound on unit 0");
    // Binding GL_FRAMEBUFFER sets the draw and read bindings together, but a plug-in can move
    // either one alone, so both are compared.
    const GLint draw = integer(GL_DRAW_FRAMEBUFFER_BINDING), read = integer(GL_READ_FRAMEBUFFER_BINDING);
    if (draw != GLint(framebuffer) || read != GLint(framebuffer))
        differ("framebuffer " + std::to_string(draw) + " bound instead of the host's " + std::to_string(framebuffer));
    // Has to follow the queries: any earlier, it would wipe out the differences they look for.
    bindDefaults(framebuffer);
    return differences;
}

uint32_t linkProgram(const char* vertex, const char* fragment, const std::string& what)
{
    auto compile = [&](GLenum kind, const char* text) {
        const GLuint shader = glCreateShader(kind);
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        GLint ok = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            // Zeroed, so it reads as empty text if GL writes no log; a longer log is cut to 511
            // characters.
            char log[512] = {};
            glGetShaderInfoLog(shader, sizeof log, nullptr, log);
            glDeleteShader(shader);
            throw Error(what + " does not compile: " + log);
        }
        return shader;
    };
    const GLuint vs = compile(GL_VERTEX_SHADER, vertex);
    GLuint fs = 0;
    // If the fragment stage throws, the vertex shader is already made and nobody else would delete
    // it.
    try {
        fs = compile(GL_FRAGMENT_SHADER, fragment);
    } catch (...) {
        glDeleteShader(vs);
        throw;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // Deleting an attached shader just marks it: GL frees it when the program goes, so deleting
    // the program, here or by the caller, is enough.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        glDeleteProgram(program);
        throw Error(what + " does not link");
    }
    return program;
}

}  // namespace host
