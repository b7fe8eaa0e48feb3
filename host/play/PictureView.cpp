/*
 * Draws a texture by covering the area with one triangle and letting the fragment shader decide,
 * pixel by pixel, between picture, checkerboard and black bar. The constructor makes the GL
 * objects once. Each draw asks fitRect for the picture's place, shifts it into window pixels and
 * passes it as a uniform, so a change of size or fit needs no new geometry.
 */
#include "host/play/PictureView.h"

#include "host/core/Error.h"
#include "host/core/GlTarget.h"

#include <GL/glew.h>

namespace host {
namespace {

// One triangle over the viewport; the fragment finds its place in the picture from its position.
const char* const kVertex = R"(#version 410 core
void main()
{
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* const kFragment = R"(#version 410 core
uniform sampler2D picture;
uniform vec4 rect;      // the picture's x, y, width, height in window pixels
uniform float checker;  // the checkerboard's square in pixels; 0 for none
out vec4 colour;
void main()
{
    vec2 at = gl_FragCoord.xy - rect.xy;
    vec2 uv = at / rect.zw;
    if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0)))) {
        colour = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    vec4 c = texture(picture, uv);
    if (checker > 0.0) {
        ivec2 square = ivec2(floor(at / checker));
        vec3 back = ((square.x + square.y) & 1) == 0 ? vec3(0.42) : vec3(0.58);
        c.rgb = mix(back, c.rgb, c.a);
    }
    colour = vec4(c.rgb, 1.0);
}
)";

}  // namespace

PictureView::PictureView()
{
    program_ = linkProgram(kVertex, kFragment, "the picture view's shader");
    rectLocation_ = glGetUniformLocation(program_, "rect");
    checkerLocation_ = glGetUniformLocation(program_, "checker");
    // It holds no attributes, since the vertex shader works from gl_VertexID alone, but a core
    // context draws nothing without a vertex array bound.
    glGenVertexArrays(1, &vertexArray_);
    // Smooth when scaled, whatever filter the texture itself has.
    glGenSamplers(1, &sampler_);
    glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Without clamping, linear filtering at the picture's border could mix in texels from the
    // opposite edge.
    glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

PictureView::~PictureView()
{
    glDeleteSamplers(1, &sampler_);
    glDeleteVertexArrays(1, &vertexArray_);
    glDeleteProgram(program_);
}

void PictureView::draw(uint32_t texture, int width, int height, const Rect& area, Fit fit, bool checkerboard)
{
    if (area.width <= 0 || area.height <= 0)
        return;
    // A 1920x1080 picture in an 800x600 area gives 800x450 at y 75 with Bars, so the shader paints
    // rows 0 to 74 black. With Fill it gives 1067x600 at x -133, and the viewport cuts the
    // overhang.
    const Rect r = fitRect(width, height, area.width, area.height, fit);
    glViewport(area.x, area.y, area.width, area.height);
    // Blending and scissoring stay off after the call, and the viewport stays on the area; a
    // caller that needs them otherwise sets them again.
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glUseProgram(program_);
    glUniform4f(rectLocation_, float(area.x + r.x), float(area.y + r.y), float(r.width), float(r.height));
    glUniform1f(checkerLocation_, checkerboard ? 12.0f : 0.0f);
    glActiveTexture(GL_TEXTURE0);
    // The shader's picture uniform is never set, so it keeps its initial value 0, which is why the
    // texture and the sampler both go to unit 0.
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindSampler(0, sampler_);
    glBindVertexArray(vertexArray_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glBindSampler(0, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
}

}  // namespace host
