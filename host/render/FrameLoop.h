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

#include <functional>
#include <string>
#include <vector>

namespace host {

// A --set or --press on the frame it lands on.
struct TimedEvent {
    int frame = 0;
    std::vector<Assignment> sets;  // a --set: the values it sends
    int button = -1;               // a --press: the button's index
};

// Frame i is at i / fps; an event lands on the first frame at or after its time.
struct Timeline {
    int frames = 0;
    double fps = 0;
    std::vector<TimedEvent> events;  // in frame order; equal frames in command-line order

    double timeOf(int frame) const { return frame / fps; }

    // The frame of the time written in `text`; throws host::Error naming `what` when it is no
    // time of a frame.
    int frameFrom(const std::string& text, const std::string& what) const;
    // The frame of a time in seconds (`said` as the user wrote it).
    int frameAt(double seconds, const std::string& said, const std::string& what) const;
    // "give seconds from 0 to ..., the last frame", for the errors above.
    std::string range() const;
};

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
// processed, read back and handed to take with its time. Answers false when SIGINT or SIGTERM
// came (under an InterruptFlag) before all were made.
bool renderFrames(const Timeline& timeline, Stage stage, const std::function<void(double seconds, Image)>& take);

// SIGINT and SIGTERM, for as long as it lives, are noted instead of ending the program.
class InterruptFlag {
public:
    InterruptFlag();
    ~InterruptFlag();
    InterruptFlag(const InterruptFlag&) = delete;
    InterruptFlag& operator=(const InterruptFlag&) = delete;

private:
    void (*previousInt_)(int) = nullptr;
    void (*previousTerm_)(int) = nullptr;
};

// Whether SIGINT or SIGTERM came since the last InterruptFlag began.
bool interrupted();

}  // namespace host
