// The CPU half of a frame: the beat position from the host's tempo, the pass scheduler's step on
// the plug-in's clock, then the uniform values. No GL, no allocation (but for the rare log line).
#include "veilrun/Veilrun.h"

#include <algorithm>
#include <cstdio>

namespace veilrun {

Uniforms Veilrun::prepareFrame(float maxU, float maxV)
{
    // Presses are taken (and cleared) whether or not they start anything, so a held button or
    // several presses between frames start one pass.
    auto pressed = [this](Param p) { return takePresses(uint32_t(hostIndex(p))) > 0; };

    SchedulerInput input;
    input.now = advancePassClock();
    input.tempo = tempo.frame(input.now, latestBeat());
    logTempoChange(input.tempo);
    input.sync = value(Param::TempoSync) > 0.5f;
    input.startOn = StartOn(std::min(std::max(nearest(value(Param::StartOn)), 0), 2));
    input.autoEvery = nearest(value(Param::AutoEvery));
    input.autoWipe = nearest(value(Param::AutoWipe));
    input.stop = pressed(Param::Stop);
    input.all = pressed(Param::All);
    input.random = pressed(Param::Random);
    for (int k = 0; k < kKinds; ++k) {
        input.kindPressed[size_t(k)] = pressed(buttonOf(k));
        input.speed[size_t(k)] = value(speedOf(k));
        input.beats[size_t(k)] = beatLength(value(beatsOf(k)));
    }
    input.spreadMotion = value(Param::SpreadMotion);

    schedule.lastFrameTime = lastFrameTime;
    const FrameTiming timing = scheduleStep(schedule, input);
    lastFrameTime = schedule.lastFrameTime;

    const ParamValues params{values.data(), paramIndex.data()};
    const FFGLViewportStruct& view = viewport();
    return computeUniforms(params, timing, view.width, view.height, maxU, maxV, &uniformsCache);
}

void Veilrun::logTempoChange(const TempoFrame& frame)
{
    // One line when the tempo comes (or comes back) and one when it is lost, never one a frame.
    if (tempo.change() == TempoChange::Found) {
        char line[96];
        std::snprintf(line, sizeof line, "following the host's tempo, %.1f BPM", double(frame.bpm));
        logLine(line);
    } else if (tempo.change() == TempoChange::Lost) {
        logLine("host tempo lost, passes timed in seconds");
    }
}

}  // namespace veilrun
