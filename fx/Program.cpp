// fx::Base's program builder.
#include "fx/Base.h"
#include "fx/Program.h"

#include "ffgl/Log.h"

namespace fx {

const char* const kVersionLine = "#version 410 core\n";

const char* const kDefaultVertexSource =
    "#version 410 core\n"
    "layout( location = 0 ) in vec4 vPosition;\n"
    "layout( location = 1 ) in vec2 vUV;\n"
    "out vec2 uv;\n"
    "void main(){ gl_Position = vPosition; uv = vUV; }\n";

std::string fragmentSource(const char* header, const char* body, const char* defines)
{
    std::string text(kVersionLine);
    text += defines ? defines : "";
    text += header ? header : "";
    text += body ? body : "";
    return text;
}

bool Base::buildProgram(ffglex::FFGLShader& program, const char* fragmentBody, const char* vertexSource,
                        const char* defines)
{
    const std::string fragment = fragmentSource(shaderHeader, fragmentBody, defines);
    // The shader object writes the compiler's or linker's message to the developer output and is
    // left empty; the host hears one line.
    const bool built = program.compile(vertexSource ? vertexSource : kDefaultVertexSource, fragment.c_str());
    if (!built)
        ffgl::logToHost(compileFailedLine.c_str());
    return built;
}

}  // namespace fx
