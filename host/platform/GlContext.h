// A headless OpenGL 4.1 core context, made current on the calling thread. Which window-system
// API makes it is the platform's business: EGL (Mesa surfaceless) on Linux, WGL on Windows.
#pragma once

#include <memory>
#include <string>

namespace platform {

class GlContext {
public:
    virtual ~GlContext() = default;
    // Makes the context current on this thread again.
    virtual bool makeCurrent() = 0;
    // The GL_RENDERER string, for messages.
    virtual std::string renderer() const = 0;

    // A new context, current on return, with GLEW initialised for the caller; null with a
    // one-line reason in *error when none can be had.
    static std::unique_ptr<GlContext> create(std::string* error);
};

}  // namespace platform
