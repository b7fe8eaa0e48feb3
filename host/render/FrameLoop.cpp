#include "host/render/FrameLoop.h"

#include "host/core/Error.h"
#include "host/core/Text.h"
#include "platform/StopSignals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace host {
namespace {

constexpr int kLeadFrames = 2;

// The host's time of frame i (which may be below 0 for the lead frames), handed to the plug-in
// in milliseconds from an origin kLeadFrames frames before frame 0.
double hostSeconds(const Timeline& timeline, int frame) { return timeline.timeOf(frame + kLeadFrames); }

// The tempo's beat info at the frame's time on the timeline (before frame 0 for the lead frames).
void handTempo(const Timeline& timeline, const Stage& stage, int frame)
{
    if (!stage.tempo)
        return;
    stage.tempo->poll(timeline.timeOf(frame));
    if (!stage.tempo->hasTempo())
        return;
    const BeatInfo beat = stage.tempo->beatInfoAt(timeline.timeOf(frame));
    stage.session.beatInfo(beat.bpm, beat.barPhase);
}

}  // namespace

void startInstance(const Timeline& timeline, Stage stage, int width, int height)
{
    stage.target.prepareFrame();
    stage.session.instantiate(width, height);
    for (int lead = -kLeadFrames; lead < 0; ++lead) {
        stage.target.prepareFrame();
        handTempo(timeline, stage, lead);
        stage.session.process(stage.inputs.record(stage.target.framebuffer()), hostSeconds(timeline, lead), lead);
    }
}

bool renderFrames(const Timeline& timeline, Stage stage, const std::function<void(double seconds, Image)>& take)
{
    abi::Process* processRecord = stage.inputs.record(stage.target.framebuffer());
    size_t nextEvent = 0;
    std::vector<uint32_t> held;  // buttons pressed on the frame before
    for (int frame = 0; frame < timeline.frames; ++frame) {
        if (platform::StopSignals::stopRequested())
            return false;
        if (stage.clip && frame > 0)
            stage.inputs.update(stage.clip->next());
        if (stage.secondClip && frame > 0)
            stage.inputs.update(stage.secondClip->next(), 1);

        for (uint32_t button : held)
            stage.session.set({button, false, 0.0f, {}});
        held.clear();
        for (; nextEvent < timeline.events.size() && timeline.events[nextEvent].frame <= frame; ++nextEvent) {
            const TimedEvent& event = timeline.events[nextEvent];
            for (const Assignment& a : event.sets)
                stage.session.set(a);
            if (event.button >= 0) {
                stage.session.set({uint32_t(event.button), false, 1.0f, {}});
                if (std::find(held.begin(), held.end(), uint32_t(event.button)) == held.end())
                    held.push_back(uint32_t(event.button));
            }
        }
        stage.target.prepareFrame();
        handTempo(timeline, stage, frame);
        stage.session.process(processRecord, hostSeconds(timeline, frame), frame);
        take(timeline.timeOf(frame), stage.target.read());
    }
    return !platform::StopSignals::stopRequested();
}

}  // namespace host
