// The CPU half of a frame: the pass scheduler's step on the plug-in's clock, then the uniform
// values. No GL, no allocation.
#include "veilrun/Veilrun.h"

namespace veilrun {

Uniforms Veilrun::prepareFrame(float maxU, float maxV)
{
    // Presses are taken (and cleared) whether or not they start anything, so a held button or
    // several presses between frames start one pass.
    auto pressed = [this](Param p) { return takePresses(uint32_t(hostIndex(p))) > 0; };

    SchedulerInput input;
    input.now = advancePassClock();
    input.stop = pressed(Param::Stop);
    input.all = pressed(Param::All);
    input.random = pressed(Param::Random);
    for (int k = 0; k < kKinds; ++k) {
        input.kindPressed[size_t(k)] = pressed(buttonOf(k));
        input.speed[size_t(k)] = value(speedOf(k));
    }
    input.spreadMotion = value(Param::SpreadMotion);

    schedule.lastFrameTime = lastFrameTime;
    const FrameTiming timing = scheduleStep(schedule, input);
    lastFrameTime = schedule.lastFrameTime;

    const ParamValues params{values.data(), paramIndex.data()};
    const FFGLViewportStruct& view = viewport();
    return computeUniforms(params, timing, view.width, view.height, maxU, maxV, &uniformsCache);
}

}  // namespace veilrun
