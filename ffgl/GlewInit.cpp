#include "ffgl/GlewInit.h"

#include <GL/glew.h>

#include <atomic>
#include <mutex>

namespace ffgl {
namespace {

std::mutex g_mutex;              // one set-up at a time
std::atomic<bool> g_ready{false};  // set once the entry points are loaded; never cleared

// The entry points this plug-in calls beyond OpenGL 1.1.
bool entryPointsLoaded()
{
    return glCreateShader && glShaderSource && glCompileShader && glCreateProgram && glLinkProgram &&
           glUseProgram && glGetUniformLocation && glUniform1i && glUniform1fv && glUniform4fv &&
           glGenVertexArrays && glBindVertexArray && glGenBuffers && glBindBuffer && glBufferData &&
           glVertexAttribPointer && glEnableVertexAttribArray && glActiveTexture;
}

}  // namespace

bool initGlew()
{
    if (g_ready.load(std::memory_order_acquire))
        return true;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_ready.load(std::memory_order_relaxed)) {
        glewExperimental = GL_TRUE;  // core profiles need it for the full entry-point set
        const GLenum result = glewInit();
        bool ok = result == GLEW_OK;
#if !defined(_WIN32) && defined(GLEW_ERROR_NO_GLX_DISPLAY)
        // A GLX-built GLEW answers "no GLX display" on an EGL context after it has loaded the
        // core entry points; what counts is that they are there.
        ok = ok || result == GLEW_ERROR_NO_GLX_DISPLAY;
#endif
        const bool loaded = ok && entryPointsLoaded();
        // glewInit may leave GL_INVALID_ENUM behind on core profiles; the host's error state is not
        // ours. Without a context there is no error state to clear (nor a glGetError to call).
        if (loaded)
            for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
            }
        g_ready.store(loaded, std::memory_order_release);
    }
    return g_ready.load(std::memory_order_relaxed);
}

}  // namespace ffgl
