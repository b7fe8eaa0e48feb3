// The show play runs, without its windows: the plug-in and its input, the instance drawing into the
// host's framebuffer at the show's size, the panel's state, the controls from outside (preset, OSC,
// MIDI) and the tempo. It is set up (the constructor, then begin() on a GL context), stepped once a
// frame at the show's time, and finished. Windows, keys, the output and the recorder are play's
// screen's (Play.cpp); a test steps the show on a headless context and reads its frames back.
#pragma once

#include "host/control/LiveControl.h"
#include "host/core/GlTarget.h"
#include "host/core/Parameters.h"
#include "host/core/Plugin.h"
#include "host/core/ProcessInputs.h"
#include "host/core/Session.h"
#include "host/media/Setup.h"
#include "host/play/Panel.h"
#include "host/play/PictureFit.h"
#include "host/play/PlayOptions.h"
#include "host/play/ShowTempo.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace host {

// What the performer asked for in one frame from the keys (the panel, MIDI and OSC act through the
// show's own controls).
struct FrameRequests {
    std::vector<int> buttonKeys;  // 1..9: the keys of the plug-in's buttons pressed, in host order
    int taps = 0;                 // T
    bool downbeat = false;        // R
    bool save = false;            // S
    bool go = false;              // G: a mixer's Mix run to the other end
};

// A bad input met during the show: one line on standard error, and the show goes on.
void warnDuringShow(const std::string& what);

class Show {
public:
    // The plug-in and its input as o says, and the --set values read against its parameters; no GL
    // yet. Throws host::Error.
    explicit Show(const PlayOptions& o);
    ~Show();
    Show(const Show&) = delete;
    Show& operator=(const Show&) = delete;

    // On the current GL context: the host's framebuffer, the instance at the show's size, the
    // panel, the controls from outside and the tempo; the preset's values, then --set's, applied.
    // When a part fails (a preset refused, a MIDI or OSC port that cannot be had), what was made is
    // released on that context, the instance ended, before the error goes on.
    void begin();
    // One frame at show time t (seconds from the show's start, never going back): the clip's frame
    // due at t, the buttons held since the last frame released, what came from outside and what
    // was asked applied, the tempo at t, then the performer's turn (the panel drawn, what was
    // moved applied; none without a window), then the plug-in's frame drawn into target().
    void step(double t, const FrameRequests& asked, const std::function<void()>& performer = {});
    // At the end, on the show's GL context: what changed saved to the preset, the instance ended.
    void finish();

    const PluginRecord& record() const { return plugin_->record(); }
    int width() const { return input_.width; }
    int height() const { return input_.height; }
    Fit fit() const { return fit_; }
    const RenderTarget& target() const { return *target_; }
    Panel& panel() { return *panel_; }
    const ShowTempo& tempo() const { return *tempo_; }
    // The clip's path and the length of one run of it; "" and 0 without a clip.
    std::string clipPath() const { return input_.clip ? options_.setup.input : ""; }
    double clipSeconds() const { return clipSeconds_; }
    // The plug-in's process time, smoothed over about ten frames, in milliseconds.
    double processMilliseconds() const { return processMilliseconds_; }
    int frames() const { return frame_; }

private:
    void beginParts();  // begin()'s work, each part in turn
    void advanceClip(double t);
    void runMix(double t, bool go);
    void process(double t);
    void syncToTheFirstTempo();

    const PlayOptions options_;
    std::unique_ptr<Plugin> plugin_;
    std::vector<Assignment> settings_;  // --set, in command-line order
    bool syncChecked_ = false;          // the first tempo has been seen
    HostInput input_;
    Fit fit_;
    double clipSeconds_ = 0;
    double clipStart_ = 0;  // show time of the clip's frame 0 in this run
    double secondClipStart_ = 0;  // the same for a mixer's input 1
    std::unique_ptr<RenderTarget> target_;
    std::unique_ptr<ProcessInputs> inputs_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<Panel> panel_;
    std::unique_ptr<ShowTempo> tempo_;
    std::unique_ptr<LiveControl> live_;
    std::vector<uint32_t> keyed_;  // the buttons keys 1..9 press
    std::unique_ptr<MixRun> mixRun_;  // a mixer's Go
    bool goAsked_ = false;            // by the panel's Go, MIDI or OSC
    double processMilliseconds_ = 0;
    int frame_ = 0;
};

}  // namespace host
