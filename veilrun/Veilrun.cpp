#include "veilrun/Veilrun.h"

#include "plugin/Build.h"

Veilrun::Veilrun() : fx::Base(plugin::kInputCount)
{
    declareParameters();
}

Veilrun::~Veilrun() = default;

FFResult Veilrun::initGL(const FFGLViewportStruct* viewport)
{
    if (!viewport)
        return FF_FAIL;
    setViewport(*viewport);
    return FF_SUCCESS;
}

FFResult Veilrun::deInitGL() { return FF_SUCCESS; }

FFResult Veilrun::processOpenGL(const ProcessOpenGLStruct* process)
{
    if (!process)
        return FF_FAIL;
    return FF_FAIL;
}
