// The host's side of the GL context: the framebuffer the plug-in draws into (an RGBA8 texture),
// the input texture, the default state a plug-in gets the context in, and the check that it
// hands the context back that way.
#pragma once

#include "host/core/FfglAbi.h"
#include "host/core/Image.h"

#include <cstdint>
#include <string>

namespace host {

class RenderTarget {
public:
    // Needs a current context; throws host::Error when the framebuffer cannot be made.
    RenderTarget(int width, int height);
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    uint32_t framebuffer() const { return framebuffer_; }
    uint32_t texture() const { return texture_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Binds the framebuffer and the viewport, clears to transparent black and puts every other
    // binding in its default state: the context as a plug-in expects to get it.
    void prepareFrame() const;
    // The framebuffer's pixels, rows from the top.
    Image read() const;

private:
    int width_, height_;
    uint32_t texture_ = 0;
    uint32_t framebuffer_ = 0;
};

// A picture uploaded as a GL texture of its own size, with its FFGL texture record.
class InputTexture {
public:
    explicit InputTexture(const Image& image);
    ~InputTexture();
    InputTexture(const InputTexture&) = delete;
    InputTexture& operator=(const InputTexture&) = delete;

    abi::Texture* record() { return &record_; }
    // Replaces the picture with another of the same size (the next frame of a clip).
    void update(const Image& image);

private:
    uint32_t texture_ = 0;
    int sourceWidth_, sourceHeight_;  // the pictures' own size
    int factor_ = 1;                  // how many times smaller they go in, to fit GL textures
    Image bottomUp_;                  // GL textures start at the bottom row
    abi::Texture record_{};
};

// What differs from the default state a plug-in must hand back (program 0, vertex array 0, array
// buffer 0, texture unit 0 active with texture 0 bound on units 0 and 1, the host's framebuffer
// still bound, no GL error); empty when nothing does. Puts the default state back either way.
std::string restoreDefaultState(uint32_t framebuffer);

// The largest framebuffer side this context allows.
int maxRenderSize();

// A program of the host's own from its two stages' text; what names it in the errors. Needs a
// current context; throws host::Error with the compiler's log when a stage does not compile, or
// when the program does not link.
uint32_t linkProgram(const char* vertex, const char* fragment, const std::string& what);

}  // namespace host
