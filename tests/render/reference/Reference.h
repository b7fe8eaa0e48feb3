// The wipe shader as one general program (reference/*.glsl) with the uniform interface it was
// written for, drawn over the quad with the very uniform values of a frame: what the frame
// render's programs are compared with.
#pragma once

#include "render/reference/ReferenceShaders.h"

#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "ffgl/ffglex/FFGLShader.h"
#include "fx/Program.h"
#include "veilrun/OptionTable.h"
#include "veilrun/Uniforms.h"
#include "veilrun/Veilrun.h"

#include <string>

namespace rendertest {

// The reference program with the uniform interface it was written for, drawn over the quad.
class Reference {
public:
    bool build()
    {
        const std::string fragment =
            std::string(fx::kVersionLine) + veilrun::glslNames() + reference::kCommon + reference::kWipe;
        return program_.compile(fx::kDefaultVertexSource, fragment.c_str()) && quad_.initialise();
    }
    ~Reference()
    {
        program_.freeGLResources();
        quad_.release();
    }

    // texture1: the mixer's input 1, read while its pass is drawn (u.mixShows -1).
    void draw(const veilrun::Uniforms& u, GLuint texture, GLuint texture1 = 0)
    {
        const bool mixing = u.mixer == 1 && u.mixShows < 0;
        glUseProgram(program_.programId());
        glActiveTexture(GL_TEXTURE0 + veilrun::kInput1Unit);
        glBindTexture(GL_TEXTURE_2D, mixing ? texture1 : 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        ffglex::FFGLShader& s = program_;
        s.set("uTex", int32_t(0));
        s.set("uMaxUV", u.maxUV[0], u.maxUV[1]);
        s.set("uRes", u.res[0], u.res[1]);
        s.set("uNow", u.now);
        s.setArray("uStart", u.start, veilrun::kSlots);
        s.setArray("uDur", u.dur, veilrun::kKinds);
        s.setVec4Array("uCol", &u.col[0][0], veilrun::kKinds);
        s.set("uMain", u.main[0], u.main[1], u.main[2], u.main[3]);
        s.set("uColorMode", u.colorMode);
        s.set("uMirror", u.mirror);
        s.set("uSpread", u.spread);
        s.set("uAmt", u.amt);
        s.set("uScale", u.scale);
        s.set("uST", u.st);
        s.set("uEchoes", u.echoes);
        s.set("uEchoGap", u.echoGap);
        s.set("uTrail", u.trail);
        s.set("uSoft", u.soft);
        s.set("uGlow", u.glow);
        s.set("uDot", u.dot);
        s.set("uDotScale", u.dotScale);
        s.set("uShape", u.shape);
        s.set("uFit", u.fit);
        s.set("uSpin", u.spin);
        s.set("uCenter", u.center[0], u.center[1]);
        s.set("uShapeRmax", u.shapeRmax);
        s.set("uShapeEnd", u.shapeEnd);
        s.set("uShapeSurgeFrom", u.shapeSurgeFrom);
        s.set("uShapeSurgeRate", u.shapeSurgeRate);
        s.setArray("uTravel", u.slotTravel, veilrun::kSlots);
        s.set("uArea", u.area);
        s.set("uOpacity", u.opacity);
        s.set("uPx", u.px);
        s.set("uAny", mixing ? 1 : u.any);
        s.set("uMixer", mixing ? 1 : 0);
        s.set("uMixPass", u.pass[0][0], u.pass[0][1], u.pass[0][2], u.pass[0][3]);
        s.set("uMixLead", u.mixLead);
        s.set("uTex1", int32_t(veilrun::kInput1Unit));
        s.set("uMaxUV1", u.maxUV1[0], u.maxUV1[1]);
        quad_.draw();
        glActiveTexture(GL_TEXTURE0 + veilrun::kInput1Unit);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, 0);
        glUseProgram(0);
    }

private:
    ffglex::FFGLShader program_;
    ffglex::FFGLScreenQuad quad_;
};

}  // namespace rendertest
