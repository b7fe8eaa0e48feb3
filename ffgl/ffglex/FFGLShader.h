// A GL program made of one vertex and one fragment shader, with its uniform locations cached by
// name so that setting uniforms every frame costs no allocation.
#pragma once

#include <GL/glew.h>

#include <cstdint>

namespace ffglex {

class FFGLShader {
public:
    // Names the cache keeps, and their longest length; a longer name or a name beyond a full
    // table is looked up in GL each time, still without allocating.
    static constexpr int kCachedUniforms = 64;
    static constexpr int kMaxCachedNameLength = 47;

    FFGLShader() = default;
    FFGLShader(const FFGLShader&) = delete;
    FFGLShader& operator=(const FFGLShader&) = delete;

    // Compiles both stages (vertex first) and links them, replacing any earlier program. On
    // failure the compiler's or linker's message goes to the developer output (never the host's
    // log) and no GL object is left. An empty or null text fails before any GL call.
    bool compile(const char* vertexSource, const char* fragmentSource);
    // Deletes what exists, sets the names back to 0 and empties the uniform cache; harmless
    // when empty (no GL call then).
    void freeGLResources();

    bool isReady() const { return program_ != 0; }
    GLuint programId() const { return program_; }

    // The uniform's location, cached per name; -1 for a name the program does not use, or when
    // nothing is built.
    GLint findUniform(const char* name);

    // Uniform uploads by name, to this program, which must be the current one (see
    // ScopedShaderBinding). A name the program does not use is skipped without a GL call.
    void set(const char* name, float x);
    void set(const char* name, float x, float y);
    void set(const char* name, float x, float y, float z);
    void set(const char* name, float x, float y, float z, float w);
    void set(const char* name, int32_t value);
    // A whole float[] uniform: count floats.
    void setArray(const char* name, const float* values, int count);
    // A whole vec4[] uniform: count vec4s, that is 4 × count floats.
    void setVec4Array(const char* name, const float* values, int count);

private:
    struct CachedUniform {
        char name[kMaxCachedNameLength + 1];
        GLint location;
    };

    GLuint vertexShader_ = 0;
    GLuint fragmentShader_ = 0;
    GLuint program_ = 0;
    CachedUniform cache_[kCachedUniforms] = {};
    int cachedCount_ = 0;
};

}  // namespace ffglex
