// Scoped GL bindings. Each binds on construction and binds 0 (not the previous binding) when the
// scope ends: the host gets its context back in its default state after every plug-in call.
#pragma once

#include <GL/glew.h>

namespace ffglex {

// The current program; program 0 after the scope.
class ScopedShaderBinding {
public:
    explicit ScopedShaderBinding(GLuint program) { glUseProgram(program); }
    ~ScopedShaderBinding() { glUseProgram(0); }
    ScopedShaderBinding(const ScopedShaderBinding&) = delete;
    ScopedShaderBinding& operator=(const ScopedShaderBinding&) = delete;
};

// A texture on the active unit; texture 0 on that target after the scope. Nest it inside any
// ScopedActiveTexture that selects its unit, so that it unbinds on the same unit.
class ScopedTextureBinding {
public:
    ScopedTextureBinding(GLenum target, GLuint texture) : target_(target) { glBindTexture(target, texture); }
    ~ScopedTextureBinding() { glBindTexture(target_, 0); }
    ScopedTextureBinding(const ScopedTextureBinding&) = delete;
    ScopedTextureBinding& operator=(const ScopedTextureBinding&) = delete;

private:
    GLenum target_;
};

// A vertex array object; vertex array 0 after the scope.
class ScopedVAOBinding {
public:
    explicit ScopedVAOBinding(GLuint vao) { glBindVertexArray(vao); }
    ~ScopedVAOBinding() { glBindVertexArray(0); }
    ScopedVAOBinding(const ScopedVAOBinding&) = delete;
    ScopedVAOBinding& operator=(const ScopedVAOBinding&) = delete;
};

// A buffer as GL_ARRAY_BUFFER; array buffer 0 after the scope.
class ScopedVBOBinding {
public:
    explicit ScopedVBOBinding(GLuint vbo) { glBindBuffer(GL_ARRAY_BUFFER, vbo); }
    ~ScopedVBOBinding() { glBindBuffer(GL_ARRAY_BUFFER, 0); }
    ScopedVBOBinding(const ScopedVBOBinding&) = delete;
    ScopedVBOBinding& operator=(const ScopedVBOBinding&) = delete;
};

// The active texture unit (GL_TEXTURE0 + n); GL_TEXTURE0 after the scope.
class ScopedActiveTexture {
public:
    explicit ScopedActiveTexture(GLenum unit) { glActiveTexture(unit); }
    ~ScopedActiveTexture() { glActiveTexture(GL_TEXTURE0); }
    ScopedActiveTexture(const ScopedActiveTexture&) = delete;
    ScopedActiveTexture& operator=(const ScopedActiveTexture&) = delete;
};

// A 2-D texture bound on a unit other than the active one: unit 0 is active again after both the
// binding and its end, which binds 0 on that unit.
class ScopedUnitTexture {
public:
    ScopedUnitTexture(GLenum unit, GLuint texture) : unit_(unit) { bind(texture); }
    ~ScopedUnitTexture() { bind(0); }
    ScopedUnitTexture(const ScopedUnitTexture&) = delete;
    ScopedUnitTexture& operator=(const ScopedUnitTexture&) = delete;

private:
    void bind(GLuint texture)
    {
        glActiveTexture(unit_);
        glBindTexture(GL_TEXTURE_2D, texture);
        glActiveTexture(GL_TEXTURE0);
    }
    GLenum unit_;
};

}  // namespace ffglex
