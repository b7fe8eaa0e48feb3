// The wipe shader as one general program (reference/*.glsl), taking as uniforms the frame's values
// the frame table gives it, drawn over the quad with the very values of a frame: what the frame
// render's programs are compared with.
#pragma once

#include "render/reference/ReferenceShaders.h"

#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "ffgl/ffglex/FFGLShader.h"
#include "fx/Program.h"
#include "veilrun/FrameTable.h"
#include "veilrun/OptionTable.h"
#include "veilrun/Uniforms.h"
#include "veilrun/Veilrun.h"

#include <string>

namespace rendertest {

class Reference {
public:
    bool build()
    {
        const std::string fragment =
            std::string(fx::kVersionLine) + veilrun::glslNames() + veilrun::referenceDeclarations() +
            reference::kCommon + reference::kWipe;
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
        program_.set("uTex", int32_t(0));
        for (const veilrun::FrameValueRow& row : veilrun::kFrameValueRows)
            if (row.reference)
                veilrun::uploadValue(row, program_.findUniform(row.name), u);
        // The general program's own view of a mixer's frame: its one pass, always running.
        program_.set("uAny", mixing ? 1 : u.any);
        program_.set("uMixer", mixing ? 1 : 0);
        program_.set("uMixPass", u.pass[0][0], u.pass[0][1], u.pass[0][2], u.pass[0][3]);
        program_.set("uTex1", int32_t(veilrun::kInput1Unit));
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
