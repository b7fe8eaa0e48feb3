// EGL backend: Mesa's surfaceless platform, no display server and no surface; callers draw into
// framebuffers of their own.
#include "platform/GlContext.h"

#include <GL/glew.h>
#include <EGL/egl.h>
#include <EGL/eglext.h>

namespace platform {
namespace {

class EglContext final : public GlContext {
public:
    EglContext(EGLDisplay display, EGLContext context) : display_(display), context_(context) {}
    // The display stays initialised: it is the process's one surfaceless display, which every
    // context of the process shares, and terminating it would end it under the others.
    ~EglContext() override
    {
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
    }
    bool makeCurrent() override { return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_); }
    std::string renderer() const override
    {
        const auto* text = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        return text ? text : "";
    }

private:
    EGLDisplay display_;
    EGLContext context_;
};

bool fail(std::string* error, const char* what)
{
    if (error)
        *error = std::string("no OpenGL 4.1 context available: ") + what;
    return false;
}

}  // namespace

std::unique_ptr<GlContext> GlContext::create(std::string* error)
{
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay)
        return fail(error, "EGL has no eglGetPlatformDisplayEXT"), nullptr;
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
        return fail(error, "the surfaceless EGL display did not initialise"), nullptr;

    const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, 0, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglBindAPI(EGL_OPENGL_API) || !eglChooseConfig(display, configAttribs, &config, 1, &count) || count < 1) {
        eglTerminate(display);
        return fail(error, "no EGL config for desktop OpenGL"), nullptr;
    }
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 1,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
    if (context == EGL_NO_CONTEXT) {
        eglTerminate(display);
        return fail(error, "eglCreateContext refused a 4.1 core context"), nullptr;
    }
    auto result = std::make_unique<EglContext>(display, context);
    if (!result->makeCurrent())
        return fail(error, "eglMakeCurrent failed"), nullptr;

    glewExperimental = GL_TRUE;
    const GLenum glew = glewInit();
    // GLEW built for GLX answers "no GLX display" here after loading the core entry points.
    if ((glew != GLEW_OK && glew != GLEW_ERROR_NO_GLX_DISPLAY) || !glGenFramebuffers)
        return fail(error, "GLEW could not load the GL entry points"), nullptr;
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    return result;
}

}  // namespace platform
