// WGL backend: a hidden window whose device context carries an OpenGL pixel format. A legacy
// context is made first only to ask for wglCreateContextAttribsARB, which then makes the 4.1 core
// context; callers draw into framebuffers of their own, never into the window.
#include "platform/GlContext.h"

#include <GL/glew.h>
#include <GL/wglew.h>
#include <windows.h>

namespace platform {
namespace {

const char* const kWindowClass = "VeilrunHiddenGlWindow";

bool fail(std::string* error, const char* what)
{
    if (error)
        *error = std::string("no OpenGL 4.1 context available: ") + what;
    return false;
}

// The window, its device context and the GL context, released in reverse order of creation.
class WglContext final : public GlContext {
public:
    ~WglContext() override
    {
        if (context) {
            wglMakeCurrent(nullptr, nullptr);
            wglDeleteContext(context);
        }
        if (dc)
            ReleaseDC(window, dc);
        if (window)
            DestroyWindow(window);
        UnregisterClassA(kWindowClass, GetModuleHandleA(nullptr));
    }
    bool makeCurrent() override { return wglMakeCurrent(dc, context) != FALSE; }
    std::string renderer() const override
    {
        const auto* text = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        return text ? text : "";
    }

    HWND window = nullptr;
    HDC dc = nullptr;
    HGLRC context = nullptr;
};

}  // namespace

std::unique_ptr<GlContext> GlContext::create(std::string* error)
{
    HINSTANCE module = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass = {};
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = module;
    windowClass.lpszClassName = kWindowClass;
    // A class left registered by an earlier context is fine to reuse.
    if (!RegisterClassA(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return fail(error, "RegisterClass failed"), nullptr;

    auto result = std::make_unique<WglContext>();
    result->window = CreateWindowExA(0, kWindowClass, "veilrun", WS_OVERLAPPEDWINDOW, 0, 0, 16, 16, nullptr,
                                     nullptr, module, nullptr);  // never shown
    if (!result->window || !(result->dc = GetDC(result->window)))
        return fail(error, "no hidden window for the context"), nullptr;

    PIXELFORMATDESCRIPTOR format = {};
    format.nSize = sizeof format;
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 32;
    format.cAlphaBits = 8;
    format.cDepthBits = 24;
    format.iLayerType = PFD_MAIN_PLANE;
    const int formatIndex = ChoosePixelFormat(result->dc, &format);
    if (formatIndex == 0 || !SetPixelFormat(result->dc, formatIndex, &format))
        return fail(error, "no OpenGL pixel format"), nullptr;

    // wglCreateContextAttribsARB is only reachable with some context current.
    HGLRC legacy = wglCreateContext(result->dc);
    if (!legacy || !wglMakeCurrent(result->dc, legacy)) {
        if (legacy)
            wglDeleteContext(legacy);
        return fail(error, "wglCreateContext failed"), nullptr;
    }
    auto createContextAttribs = reinterpret_cast<PFNWGLCREATECONTEXTATTRIBSARBPROC>(
        reinterpret_cast<void*>(wglGetProcAddress("wglCreateContextAttribsARB")));
    const int attribs[] = {WGL_CONTEXT_MAJOR_VERSION_ARB, 4, WGL_CONTEXT_MINOR_VERSION_ARB, 1,
                           WGL_CONTEXT_PROFILE_MASK_ARB, WGL_CONTEXT_CORE_PROFILE_BIT_ARB, 0};
    result->context = createContextAttribs ? createContextAttribs(result->dc, nullptr, attribs) : nullptr;
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(legacy);
    if (!createContextAttribs)
        return fail(error, "the driver has no wglCreateContextAttribsARB"), nullptr;
    if (!result->context)
        return fail(error, "wglCreateContextAttribsARB refused a 4.1 core context"), nullptr;
    if (!result->makeCurrent())
        return fail(error, "wglMakeCurrent failed"), nullptr;

    glewExperimental = GL_TRUE;
    if (glewInit() != GLEW_OK || !glGenFramebuffers)
        return fail(error, "GLEW could not load the GL entry points"), nullptr;
    // glewInit may leave GL_INVALID_ENUM behind on a core profile.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    return result;
}

}  // namespace platform
