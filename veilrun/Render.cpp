// The GPU side of the wipe effect: build the program, the quad and the fallback texture; every
// frame run the scheduler, upload the uniforms and draw one full-screen pass into the host's
// framebuffer with the host's viewport; release it all.
#include "veilrun/Veilrun.h"

#include "ffgl/ffglex/ScopedBindings.h"
#include "shaders/Shaders.h"

namespace {

// Every uniform of the wipe shader, in the order of its declaration list. Locations come from the
// program's cache and each array goes up in one call, so a frame allocates nothing.
void uploadUniforms(ffglex::FFGLShader& shader, const veilrun::Uniforms& u)
{
    shader.set("uTex", int32_t(0));  // texture unit 0
    shader.set("uMaxUV", u.maxUV[0], u.maxUV[1]);
    shader.set("uRes", u.res[0], u.res[1]);
    shader.set("uNow", u.now);
    shader.setArray("uStart", u.start, veilrun::kSlots);
    shader.setArray("uDur", u.dur, veilrun::kKinds);
    shader.setVec4Array("uCol", &u.col[0][0], veilrun::kKinds);
    shader.set("uMain", u.main[0], u.main[1], u.main[2], u.main[3]);
    shader.set("uColorMode", u.colorMode);
    shader.set("uMirror", u.mirror);
    shader.set("uSpread", u.spread);
    shader.set("uAmt", u.amt);
    shader.set("uScale", u.scale);
    shader.set("uST", u.st);
    shader.set("uEchoes", u.echoes);
    shader.set("uEchoGap", u.echoGap);
    shader.set("uTrail", u.trail);
    shader.set("uSoft", u.soft);
    shader.set("uGlow", u.glow);
    shader.set("uDot", u.dot);
    shader.set("uDotScale", u.dotScale);
    shader.set("uShape", u.shape);
    shader.set("uFit", u.fit);
    shader.set("uSpin", u.spin);
    shader.set("uCenter", u.center[0], u.center[1]);
    shader.set("uShapeRmax", u.shapeRmax);
    shader.set("uArea", u.area);
    shader.set("uOpacity", u.opacity);
    shader.set("uPx", u.px);
    shader.set("uAny", u.any);
}

}  // namespace

FFResult Veilrun::initGL(const FFGLViewportStruct* viewport)
{
    if (!viewport)
        return FF_FAIL;
    if (!buildProgram(wipeProgram, shaders::kWipe) || !quad.initialise()) {
        deInitGL();  // the builder has logged why
        return FF_FAIL;
    }

    // The source's input, and the effect's when the host passes none: one transparent-black texel.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    fallbackTexture = texture;
    if (fallbackTexture == 0) {
        deInitGL();
        return FF_FAIL;
    }
    {
        // Bound on unit 0 only for the upload; the host gets unit 0 with texture 0 back.
        ffglex::ScopedActiveTexture unit(GL_TEXTURE0);
        ffglex::ScopedTextureBinding binding(GL_TEXTURE_2D, fallbackTexture);
        const unsigned char transparentBlack[4] = {0, 0, 0, 0};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, transparentBlack);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }

    setViewport(*viewport);
    return FF_SUCCESS;
}

FFResult Veilrun::processOpenGL(const ProcessOpenGLStruct* process)
{
    if (!process || !wipeProgram.isReady())
        return FF_FAIL;

    // The host's first input when it has a name; else the fallback texel; else nothing to draw,
    // and the scheduler does not run, so presses wait for the next drawn frame.
    const FFGLTextureStruct* input =
        process->numInputTextures >= 1 && process->inputTextures ? process->inputTextures[0] : nullptr;
    GLuint texture = 0;
    float maxU = 1.0f;
    float maxV = 1.0f;
    if (input && input->Handle != 0) {
        texture = input->Handle;
        maxU = veilrun::maxUVComponent(input->Width, input->HardwareWidth);
        maxV = veilrun::maxUVComponent(input->Height, input->HardwareHeight);
    } else if (fallbackTexture != 0) {
        texture = fallbackTexture;
    } else {
        return FF_FAIL;
    }

    const veilrun::Uniforms uniforms = prepareFrame(maxU, maxV);

    // Scoped: program 0, unit 0 active and texture 0 bound again when the frame ends.
    ffglex::ScopedShaderBinding program(wipeProgram.programId());
    ffglex::ScopedActiveTexture unit(GL_TEXTURE0);
    ffglex::ScopedTextureBinding binding(GL_TEXTURE_2D, texture);
    uploadUniforms(wipeProgram, uniforms);
    // No framebuffer, viewport or blend change: the host's own, and the shader writes the whole
    // picture, input included. Drawn also when idle: the shader then passes the input through.
    quad.draw();
    return FF_SUCCESS;
}

FFResult Veilrun::deInitGL()
{
    wipeProgram.freeGLResources();
    quad.release();
    if (fallbackTexture != 0) {
        const GLuint texture = fallbackTexture;
        glDeleteTextures(1, &texture);
        fallbackTexture = 0;
    }
    return FF_SUCCESS;
}
