/*
 * Builds a program in compile and then serves uniform uploads by name. compile passes each source
 * through compileStage, links the two shaders and, on failure at any step, releases whatever was
 * made. The set functions all resolve their name with findUniform, which asks GL once and then
 * answers from a fixed table. That table belongs to the current program, so freeGLResources
 * empties it together with the GL objects.
 */
#include "ffgl/ffglex/FFGLShader.h"

#include "ffgl/Log.h"

#include <cstring>
#include <string>
#include <vector>

namespace ffglex {
namespace {

// The info log of a shader or program, for the developer output.
std::string infoLog(GLuint object, bool isProgram)
{
    GLint length = 0;
    if (isProgram)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // GL counts the terminating zero in the length, so 1 already means an empty log.
    if (length <= 1)
        return "(no message)";
    // The spare zero byte keeps the text terminated whatever the driver writes within length.
    std::vector<char> text(size_t(length) + 1, '\0');
    if (isProgram)
        glGetProgramInfoLog(object, length, nullptr, text.data());
    else
        glGetShaderInfoLog(object, length, nullptr, text.data());
    return text.data();
}

// A compiled shader of one stage, or 0 with the compiler's message written out.
GLuint compileStage(GLenum stage, const char* source, const char* stageName)
{
    GLuint shader = glCreateShader(stage);
    if (shader == 0) {
        ffgl::debugOutput((std::string("shader: could not create the ") + stageName + " shader").c_str());
        return 0;
    }
    // With null for the lengths, GL reads the source up to its terminating zero.
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        // The log belongs to the shader object, so it has to be read before the shader is deleted.
        ffgl::debugOutput((std::string("shader: ") + stageName + " stage did not compile:\n" +
                           infoLog(shader, false)).c_str());
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

bool FFGLShader::compile(const char* vertexSource, const char* fragmentSource)
{
    // The earlier program goes first, so after a failed compile isReady is false rather than still
    // reporting the old one.
    freeGLResources();
    if (!vertexSource || !*vertexSource || !fragmentSource || !*fragmentSource) {
        ffgl::debugOutput("shader: empty vertex or fragment source");
        return false;
    }
    // GLEW keeps entry points as function pointers that are null until it has loaded them; calling
    // one then would crash.
    if (!glCreateShader || !glCreateProgram) {
        ffgl::debugOutput("shader: the GL entry points are not loaded");
        return false;
    }

    vertexShader_ = compileStage(GL_VERTEX_SHADER, vertexSource, "vertex");
    // A failed vertex stage skips the fragment stage, so only the first message is written.
    if (vertexShader_ != 0)
        fragmentShader_ = compileStage(GL_FRAGMENT_SHADER, fragmentSource, "fragment");
    if (vertexShader_ != 0 && fragmentShader_ != 0)
        program_ = glCreateProgram();
    // One test covers three failures, because program_ stays 0 when either stage failed or when GL
    // gave no program name. A vertex shader that did compile is deleted here.
    if (program_ == 0) {
        freeGLResources();
        return false;
    }

    glAttachShader(program_, vertexShader_);
    glAttachShader(program_, fragmentShader_);
    glLinkProgram(program_);
    GLint linked = GL_FALSE;
    glGetProgramiv(program_, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        ffgl::debugOutput(("shader: program did not link:\n" + infoLog(program_, true)).c_str());
        freeGLResources();
        return false;
    }
    return true;
}

void FFGLShader::freeGLResources()
{
    // Deleting the program first detaches its shaders, so deleting them frees them at once.
    if (program_ != 0)
        glDeleteProgram(program_);
    if (vertexShader_ != 0)
        glDeleteShader(vertexShader_);
    if (fragmentShader_ != 0)
        glDeleteShader(fragmentShader_);
    program_ = vertexShader_ = fragmentShader_ = 0;
    // Locations are only meaningful for the program they were asked from; kept entries would send
    // values to the wrong uniforms of the next one.
    cachedCount_ = 0;
}

GLint FFGLShader::findUniform(const char* name)
{
    if (program_ == 0 || !name)
        return -1;
    for (int i = 0; i < cachedCount_; ++i) {
        if (std::strcmp(cache_[i].name, name) == 0)
            return cache_[i].location;
    }
    const GLint location = glGetUniformLocation(program_, name);
    const size_t length = std::strlen(name);
    // A name of 47 characters still fits, as its terminator takes the 48th byte. A location of -1
    // is stored too, so a name the program does not use costs one GL query, not one per frame.
    if (cachedCount_ < kCachedUniforms && length <= size_t(kMaxCachedNameLength)) {
        CachedUniform& entry = cache_[cachedCount_++];
        std::memcpy(entry.name, name, length + 1);
        entry.location = location;
    }
    return location;
}

void FFGLShader::set(const char* name, float x)
{
    // The lookup asks program_, but glUniform writes to whichever program is current, so the two
    // must be the same.
    const GLint location = findUniform(name);
    if (location >= 0)
        glUniform1f(location, x);
}

void FFGLShader::set(const char* name, float x, float y)
{
    const GLint location = findUniform(name);
    if (location >= 0)
        glUniform2f(location, x, y);
}

void FFGLShader::set(const char* name, float x, float y, float z)
{
    const GLint location = findUniform(name);
    if (location >= 0)
        glUniform3f(location, x, y, z);
}

void FFGLShader::set(const char* name, float x, float y, float z, float w)
{
    const GLint location = findUniform(name);
    if (location >= 0)
        glUniform4f(location, x, y, z, w);
}

// Sampler uniforms are set through this overload as well, with the texture unit number as the
// value.
void FFGLShader::set(const char* name, int32_t value)
{
    const GLint location = findUniform(name);
    if (location >= 0)
        glUniform1i(location, value);
}

void FFGLShader::setArray(const char* name, const float* values, int count)
{
    if (!values || count <= 0)
        return;
    const GLint location = findUniform(name);
    if (location >= 0)
        glUniform1fv(location, count, values);
}

void FFGLShader::setVec4Array(const char* name, const float* values, int count)
{
    // GL counts whole vectors here: a count of 3 reads 12 floats from values.
    if (!values || count <= 0)
        return;
    const GLint location = findUniform(name);
    if (location >= 0)
        glUniform4fv(location, count, values);
}

}  // namespace ffglex
