// The frame loop that render and pack share: frame i at exactly i / fps, the events of each frame
// (values set, buttons pressed and released on the next frame) sent before it, the host's time
// handed over, the frame processed and read back. Same command, same frames.
#pragma once

#include "host/control/TempoClock.h"
#include "host/core/GlTarget.h"
#include "host/core/Image.h"
#include "host/core/Parameters.h"
#include "host/core/ProcessInputs.h"
#include "host/core/Session.h"
#include "host/media/Clip.h"
#include "host/render/Timeline.h"

#include <functional>
#include <string>
#include <vector>

namespace host {

// What the frame loop drives: the instance, drawing into target with inputs, over the clip if any.
struct Stage {
    Session& session;
    RenderTarget& target;
    ProcessInputs& inputs;
    Clip* clip;
    TempoClock* tempo = nullptr;  // polled at each frame's time; with a tempo, its beat info goes before the frame
    Clip* secondClip = nullptr;   // a mixer's input 1, when a clip
};

// Instantiates the plug-in at the target's size and draws the lead frames, at the times just
// before frame 0 and not kept: drivers compile shaders at the first draw, and the plug-in sees
// the host's clock (and the tempo's beat info) running before the first kept frame.
void startInstance(const Timeline& timeline, Stage stage, int width, int height);

// Frame by frame, as fast as the GL goes: each frame's events, its time (and beat info) handed over, the frame
// processed, read back and handed to take with its time. Answers false when a stop was asked for
// (platform::StopSignals: SIGINT, SIGTERM, SIGHUP) before all were made: the frame under way is
// finished and handed over first.
bool renderFrames(const Timeline& timeline, Stage stage, const std::function<void(double seconds, Image)>& take);

}  // namespace host
