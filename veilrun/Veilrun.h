// The wipe effect: its parameter table, the pass scheduler's state and the GL frame.
#pragma once

#include "fx/Base.h"
#include "veilrun/Params.h"

#include <array>

class Veilrun : public fx::Base {
public:
    Veilrun();
    ~Veilrun() override;

    FFResult initGL(const FFGLViewportStruct* viewport) override;
    FFResult deInitGL() override;
    FFResult processOpenGL(const ProcessOpenGLStruct* process) override;

    // Host index of a logical parameter (for a colour, the index of its hue).
    int32_t hostIndex(veilrun::Param p) const { return paramIndex[size_t(p)]; }

private:
    float value(veilrun::Param p) const { return values[size_t(hostIndex(p))]; }
    void declareParameters();

    // Parameter index table: host index of each logical parameter, recorded while declaring.
    std::array<int32_t, veilrun::kParamCount> paramIndex{};
};
