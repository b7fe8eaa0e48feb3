#include "ffgl/GlewInit.h"

#include <GL/glew.h>

namespace ffgl {
namespace {

enum class GlewState { Untried, Ready, Failed };
GlewState g_state = GlewState::Untried;

// The entry points this plug-in calls beyond OpenGL 1.1.
bool entryPointsLoaded()
{
    return glCreateShader && glShaderSource && glCompileShader && glCreateProgram && glLinkProgram &&
           glUseProgram && glGetUniformLocation && glUniform1i && glUniform1fv && glUniform4fv &&
           glGenVertexArrays && glBindVertexArray && glGenBuffers && glBindBuffer && glBufferData &&
           glVertexAttribPointer && glEnableVertexAttribArray && glActiveTexture;
}

}  // namespace

bool initGlewOnce()
{
    if (g_state == GlewState::Untried) {
        glewExperimental = GL_TRUE;  // core profiles need it for the full entry-point set
        const GLenum result = glewInit();
        bool ok = result == GLEW_OK;
#if !defined(_WIN32) && defined(GLEW_ERROR_NO_GLX_DISPLAY)
        // A GLX-built GLEW answers "no GLX display" on an EGL context after it has loaded the
        // core entry points; what counts is that they are there.
        ok = ok || result == GLEW_ERROR_NO_GLX_DISPLAY;
#endif
        g_state = ok && entryPointsLoaded() ? GlewState::Ready : GlewState::Failed;
        // glewInit may leave GL_INVALID_ENUM behind on core profiles; the host's error state is not ours.
        for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
        }
    }
    return g_state == GlewState::Ready;
}

}  // namespace ffgl
