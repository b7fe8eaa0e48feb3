// veilrun-host play: the plug-in live, as a VJ host shows it. Every display frame the plug-in draws
// into the host's framebuffer at the show's size (--size, else the input's, else 960x540) through
// its own plugMain, with the same context check after every call as render; the frame is shown in
// the control window, its aspect kept, with the control panel beside it, and on the clean output
// (--output, key O) when it is open; --record writes it to an MP4. Keys 1..9 press the plug-in's
// buttons in host order, S saves the preset, F1 hides the panel, F toggles full screen, Esc
// cancels a MIDI learn or an edit, else quits (saving what changed since the last save); Ctrl+C,
// SIGTERM, SIGHUP and the window closed quit as Esc does. A clip as --input plays in a loop at its
// own rate, fitted into the show's shape. OSC, MIDI and the preset come in through LiveControl,
// applied once a frame. With a tempo the plug-in gets its beat info before every frame, its bar
// phase at the frame's time; R marks the downbeat now. The tempo comes from --bpm, T tapped, OSC,
// a MIDI clock on the --midi inputs, a Link session (--link) or the beats of the clip's sound
// (--beats, analysed while the show runs): the last source that spoke is followed.
#include "host/control/ClipTempoSource.h"
#include "host/control/LinkSource.h"
#include "host/control/LiveControl.h"
#include "host/control/MidiClock.h"
#include "host/control/TempoClock.h"
#include "host/core/Error.h"
#include "host/core/GlTarget.h"
#include "host/core/Image.h"
#include "host/core/Options.h"
#include "host/core/Parameters.h"
#include "host/core/Plugin.h"
#include "host/core/ProcessInputs.h"
#include "host/core/Session.h"
#include "host/media/Clip.h"
#include "host/media/ClipBeats.h"
#include "host/media/Setup.h"
#include "host/play/OutputScreen.h"
#include "host/play/Panel.h"
#include "host/play/PictureFit.h"
#include "host/play/PictureView.h"
#include "host/play/PlayCommand.h"
#include "host/media/VideoCodec.h"
#include "host/play/Recorder.h"
#include "host/play/RecordingLamp.h"
#include "platform/StopSignals.h"
#include "platform/Window.h"

#include <GL/glew.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <thread>

using Clock = std::chrono::steady_clock;

namespace host {
namespace {

constexpr int kDefaultWidth = 960, kDefaultHeight = 540;
// The panel's width at a content scale of 1, in screen units.
constexpr int kPanelWidth = 340;
// The recording's frames per second.
constexpr int kRecordRate = 30;

struct Options {
    SetupOptions setup;  // --set takes NAME=VALUE
    bool printPanel = false;
    LiveOptions live;  // --osc, --midi, --preset
    bool printFps = false;
    bool fill = false;
    bool output = false;
    std::string outputMonitor;  // empty: the first monitor the control window is not on
    std::string record;
    std::string codec;  // of the recording; empty: the default for its container and the plug-in
    double bpm = 0;  // 0: no tempo until one is tapped
    bool link = false;     // join a Link session
    bool beats = false;    // the tempo of the clip's sound
    double downbeat = -1;  // with --beats: clip seconds of beat 0; -1: the first beat
};

Options parseOptions(const std::vector<std::string>& args)
{
    Options o;
    // --output takes its monitor when one follows (--output 2, --output=HDMI-1), else stands alone.
    std::vector<std::string> merged;
    for (size_t i = 0; i < args.size(); ++i)
        if (args[i] == "--output" && i + 1 < args.size() && args[i + 1].compare(0, 2, "--") != 0)
            merged.push_back("--output=" + args[++i]);
        else
            merged.push_back(args[i]);
    std::set<std::string> withValue = kSetupOptions;
    withValue.insert({"--osc", "--midi", "--preset", "--output", "--record", "--codec", "--bpm", "--downbeat"});
    bool downbeatGiven = false;
    for (const Option& option : splitOptions(merged, withValue,
                                             {"--print-panel", "--print-fps", "--fill", "--output", "--link", "--beats"})) {
        if (option.name == "--print-panel")
            o.printPanel = true;
        else if (option.name == "--print-fps")
            o.printFps = true;
        else if (option.name == "--link")
            o.link = true;
        else if (option.name == "--beats")
            o.beats = true;
        else if (option.name == "--downbeat") {
            if (!parseNumber(option.value, &o.downbeat) || o.downbeat < 0 || o.downbeat > 36000)
                throw Error("bad --downbeat " + quote(option.value) + ": give the clip's seconds of a first beat, from 0");
            downbeatGiven = true;
        }
        else if (option.name == "--fill")
            o.fill = true;
        else if (option.name == "--output")
            o.output = true, o.outputMonitor = option.value;
        else if (option.name == "--record")
            o.record = option.value;
        else if (option.name == "--codec")
            o.codec = option.value;
        else if (option.name == "--osc")
            o.live.oscPort = parseOscPort(option.value);
        else if (option.name == "--midi")
            o.live.midiPorts.push_back(option.value);
        else if (option.name == "--preset")
            o.live.preset = option.value;
        else if (option.name == "--bpm") {
            if (!parseNumber(option.value, &o.bpm) || o.bpm < 20 || o.bpm > 999)
                throw Error("bad --bpm " + quote(option.value) + ": give beats per minute from 20 to 999");
        }
        else
            takeSetupOption(option, &o.setup);
    }
    if (!o.codec.empty() && o.record.empty())
        throw Error("--codec " + quote(o.codec) + " goes with --record FILE, the recording it writes");
    if (downbeatGiven && !o.beats)
        throw Error("--downbeat goes with --beats (R marks the downbeat while playing)");
    if (!o.codec.empty())
        findVideoCodec(o.codec);  // a name it does not know ends play before the window opens
    return o;
}

// The plug-in's process time: its call and the GL work it queued, finished. The GL is idle when
// the call starts, so nothing of the host's own drawing is counted; a software GL (llvmpipe) does
// its work at that finish, which a GL timer query would miss.
class ProcessTimer {
public:
    void begin()
    {
        glFinish();
        start_ = Clock::now();
    }
    void end()
    {
        glFinish();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
        milliseconds_ = milliseconds_ > 0 ? milliseconds_ * 0.9 + ms * 0.1 : ms;
    }
    double milliseconds() const { return milliseconds_; }

private:
    Clock::time_point start_;
    double milliseconds_ = 0;
};

// Dear ImGui for the window's lifetime: its platform half through the window seam, its OpenGL 3
// renderer on the 4.1 core context; no settings file is written.
class PanelContext {
public:
    // scale: the monitor's content scale, which the panel's text and spacing follow.
    PanelContext(platform::Window& window, float scale) : window_(window)
    {
        ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::StyleColorsDark();
        ImGui::GetStyle().ScaleAllSizes(scale);
        ImGui::GetIO().FontGlobalScale = scale;
        window_.initPanelBackend();
        ImGui_ImplOpenGL3_Init("#version 410 core");
    }
    ~PanelContext()
    {
        ImGui_ImplOpenGL3_Shutdown();
        window_.shutdownPanelBackend();
        ImGui::DestroyContext();
    }
    void newFrame()
    {
        ImGui_ImplOpenGL3_NewFrame();
        window_.newPanelFrame();
        ImGui::NewFrame();
    }

private:
    platform::Window& window_;
};

// A bad input met during the show: one line, and the show goes on.
void warn(const std::string& what) { std::fprintf(stderr, "veilrun-host: warning: %s\n", what.c_str()); }

// The frame rate alone in the picture's corner, while the panel is hidden.
void drawFrameRate(double fps)
{
    ImGui::SetNextWindowPos(ImVec2(8, 8), ImGuiCond_Always);
    ImGui::SetNextWindowBgAlpha(0.6f);
    ImGui::Begin("###fps", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_AlwaysAutoResize |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav);
    ImGui::Text("%.1f fps", fps);
    ImGui::End();
}

void drainGlErrors()
{
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

}  // namespace

int runPlay(const std::vector<std::string>& args)
{
    const Options o = parseOptions(args);
    const std::unique_ptr<Plugin> plugin = loadPlugin(o.setup);
    const PluginRecord& record = plugin->record();
    std::vector<Assignment> settings;
    for (const Setting& set : splitSettings(o.setup))
        for (const Assignment& a : parseSetting(plugin->parameters(), set.name, set.value))
            settings.push_back(a);
    HostInput in = openInput(record, o.setup, kDefaultWidth, kDefaultHeight, true);
    std::unique_ptr<Clip>& clip = in.clip;
    if (o.beats && !clip)
        throw Error("--beats finds the beats of a clip's sound: give --input CLIP");
    Image& input = in.picture;
    // The show's size; the input is brought to its shape, never stretched.
    const Fit fit = o.fill ? Fit::Fill : Fit::Bars;
    const int width = in.width, height = in.height;

    // The control window: the show, scaled down to fit the primary monitor's work area beside the
    // panel, the panel scaled with the monitor's content scale.
    std::string reason;
    const std::vector<platform::Monitor> monitors = platform::monitors(&reason);
    const float scale = monitors.empty() ? 1.0f : std::clamp(monitors[0].scale, 1.0f, 4.0f);
    const int panelWidth = int(std::lround(kPanelWidth * scale));
    Rect picture{0, 0, width, height};
    if (!monitors.empty())
        picture = fitRect(width, height, std::min(width, std::max(monitors[0].workWidth - panelWidth, 64)),
                          std::min(height, monitors[0].workHeight), Fit::Bars);
    const std::unique_ptr<platform::Window> window = platform::Window::create(
        "veilrun-host play: " + record.name, picture.width + panelWidth, picture.height, &reason);
    if (!window)
        throw Error(reason);
    PanelContext panelContext(*window, scale);
    PictureView view;
    RenderTarget target(width, height);
    ProcessInputs inputs(record, fitPicture(input, width, height, fit));

    drainGlErrors();
    target.prepareFrame();
    Session session(*plugin, target.framebuffer());
    session.instantiate(target.width(), target.height());
    Panel panel(*plugin, session);
    // Tap and downbeat as host actions: MIDI and OSC bind to them as to a button ("host Tap").
    panel.setTempoActions(panel.addAction("Tap", [&panel] { panel.tempo({TempoCommand::Tap, 0}); }),
                          panel.addAction("Downbeat", [&panel] { panel.tempo({TempoCommand::Downbeat, 0}); }));
    // A MIDI clock on the --midi inputs, stamped on MIDI's thread as each message arrives.
    MidiClockSource midiClock;
    LiveOptions liveOptions = o.live;
    liveOptions.midiClock = [&midiClock](const unsigned char* bytes, size_t size, double seconds) {
        midiClock.receive(bytes, size, seconds);
    };
    LiveControl live(*plugin, liveOptions, panel);  // the preset's values first, --set over them
    panel.attachControls(&live.map(), [&] { live.save(); }, live.presetPath());
    for (const Assignment& a : settings) {
        session.set(a);
        panel.assume(a);
    }
    live.begin();  // what changes from here on is saved when the show ends
    const std::vector<uint32_t> keyed = keyedButtons(plugin->parameters());
    ProcessTimer timer;
    // The tempo: --bpm from the show's start, taps, OSC, the MIDI clock, Link, the clip's beats;
    // the last that spoke is followed.
    FixedTempo fixedTempo(o.bpm, 0.0);
    TapTempo taps;
    SetTempo oscTempo("OSC");
    std::unique_ptr<LinkSource> link;
    if (o.link) {
        link = std::make_unique<LinkSource>(o.bpm > 0 ? o.bpm : 120.0);
        std::printf("veilrun-host: joined Link: the session's tempo while peers are there\n");
        std::fflush(stdout);
    }
    // The clip's beats, found on their own thread while the show starts without them; the clip's
    // time is the show's from its start, run after run.
    std::unique_ptr<ClipTempoSource> clipBeatsSource;
    if (o.beats) {
        const std::string path = o.setup.input;
        const double downbeat = o.downbeat;
        clipBeatsSource = std::make_unique<ClipTempoSource>(
            [path, downbeat](const std::atomic<bool>& cancel) {
                std::vector<TempoStretch> stretches;
                for (const BeatGrid::Stretch& s : fitBeatGrid(clipBeats(path, &cancel), downbeat).stretches)
                    stretches.push_back({s.from, {s.bpm, s.downbeat}});
                return stretches;
            },
            clip->seconds());
    }
    TempoClock tempo;
    tempo.addSource(&fixedTempo);
    if (clipBeatsSource)
        tempo.addSource(clipBeatsSource.get());
    if (link)
        tempo.addSource(link.get());
    tempo.addSource(&midiClock);
    tempo.addSource(&oscTempo);
    tempo.addSource(&taps);
    bool beatsTold = false;
    std::string toldSource;
    double toldBpm = 0;
    double linkTold = 0;  // the tempo last proposed to Link, or heard from it

    // The clean output and the recording: a bad monitor or path is told, and the show goes on.
    std::unique_ptr<OutputScreen> output;
    auto openOutput = [&] {
        std::string warning;
        try {
            output = std::make_unique<OutputScreen>(*window, panelWidth, o.outputMonitor, width, height, &warning);
        } catch (const Error& e) {
            warning = e.what();
        }
        if (!warning.empty())
            warn(warning);
    };
    if (o.output)
        openOutput();
    const platform::StopSignals stopSignals;
    // Recordings an earlier play did not finish (killed, crashed) are named, never touched.
    {
        std::error_code ec;
        const std::filesystem::path folder =
            o.record.empty() ? std::filesystem::current_path(ec) : std::filesystem::absolute(o.record).parent_path();
        for (const std::filesystem::path& left : unfinishedRecordings(folder))
            warn("a recording that was not finished is in " + left.string() + " (playable up to its last second)");
    }
    std::unique_ptr<Recorder> recorder;
    if (!o.record.empty()) {
        try {
            recorder = std::make_unique<Recorder>(o.record, o.codec, record.maxInputs == 0, width, height, kRecordRate,
                                                  clip ? o.setup.input : "", clip ? clip->seconds() : 0);
            if (recorder->name() != o.record)
                std::printf("%s is there already: recording to %s\n", o.record.c_str(), recorder->name().c_str());
            std::fflush(stdout);
        } catch (const Error& e) {
            warn(std::string(e.what()) + "; the show goes on unrecorded");
        }
    }
    // The display gone under the show (the X server ended, the window killed by it) ends play where
    // it stands: the recording is finished first.
    platform::onDisplayLost([&] {
        if (recorder)
            std::printf("%s\n", recorder->finish().c_str());
    });

    const Clock::time_point start = Clock::now();
    auto since = [&](Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); };
    const auto framePeriod = std::chrono::duration<double>(1.0 / window->refreshRate());
    Clock::time_point clipStart = start, lastFrame = start, nextDue = start;
    double fps = 0, frameSeconds = 0;
    bool showPanel = true, listed = !o.printPanel;
    int frame = 0;
    for (;; ++frame) {
        bool quit = false, save = false, cancelEdit = false, downbeat = false;
        int tapped = 0;
        std::vector<platform::Key> presses;
        std::vector<platform::Key> keys = window->pollKeys();
        const size_t fromControl = keys.size();
        if (output)
            for (platform::Key key : output->keys())
                keys.push_back(key);
        for (size_t k = 0; k < keys.size(); ++k) {
            const platform::Key key = keys[k];
            const bool inOutput = k >= fromControl;
            if (key == platform::Key::Escape && panel.busy()) {
                cancelEdit = true;  // a learn or an edit is cancelled, the show goes on
                continue;
            }
            if (key == platform::Key::Escape)
                quit = true;
            else if (key == platform::Key::F1)
                showPanel = !showPanel;
            else if (key == platform::Key::F && inOutput) {
                if (output)  // not closed by an O earlier in the same frame
                    output->toggleFullScreen();
            }
            else if (key == platform::Key::F)
                window->toggleFullScreen();
            else if (key == platform::Key::S && !ImGui::GetIO().WantTextInput)
                save = true;
            else if (key == platform::Key::O && !ImGui::GetIO().WantTextInput)
                output ? output.reset() : openOutput();
            else if (key == platform::Key::T && !ImGui::GetIO().WantTextInput)
                ++tapped;
            else if (key == platform::Key::R && !ImGui::GetIO().WantTextInput)
                downbeat = true;
            else if (!ImGui::GetIO().WantTextInput)
                presses.push_back(key);
        }
        if (quit || window->closeRequested() || platform::StopSignals::stopRequested())
            break;
        if (output && output->closeRequested())
            output.reset();

        // The clip at its own rate: the frame due now, skipping what the display could not show; a
        // clip far behind (a stall) goes on from where it is. A clip that breaks leaves its last
        // frame showing.
        if (clip) {
            try {
                const long due = long(since(clipStart) * clip->fps());
                bool moved = false;
                for (int skipped = 0; clip->taken() <= due && skipped < 8; ++skipped, moved = true)
                    input = clip->next();
                if (clip->taken() <= due)
                    clipStart = Clock::now() - std::chrono::duration_cast<Clock::duration>(
                                                   std::chrono::duration<double>((clip->taken() - 1) / clip->fps()));
                if (moved)
                    inputs.update(fitPicture(input, width, height, fit));
            } catch (const Error& e) {
                warn(std::string(e.what()) + "; the show goes on with its last frame");
                clip.reset();
            }
        }

        window->makeCurrent();
        panelContext.newFrame();
        // Even when the key went down and up between two frames, unseen by the panel.
        if (cancelEdit)
            panel.cancel();
        drainGlErrors();
        target.prepareFrame();
        panel.releaseHeld();
        live.poll();
        if (save)
            live.save();
        for (platform::Key key : presses) {
            const size_t k = size_t(key) - size_t(platform::Key::Digit1);
            if (key <= platform::Key::Digit9 && k < keyed.size())
                panel.press(keyed[k]);
        }
        // The frame's time on the show's clock: taps and the downbeat at it, the beat info from it.
        const double showTime = since(start);
        for (const TempoCommand& command : panel.takeTempoCommands()) {
            if (command.kind == TempoCommand::Bpm)
                oscTempo.set(tempo.withBpm(command.bpm, showTime));
            else if (command.kind == TempoCommand::Tap)
                ++tapped;
            else if (command.kind == TempoCommand::Downbeat)
                downbeat = true;
        }
        for (int i = 0; i < tapped; ++i)
            taps.tap(showTime);
        tempo.poll(showTime);
        if (downbeat)
            tempo.markDownbeat(showTime);
        // Each tempo followed is told once: a new source, or the same one half a BPM away.
        if (tempo.hasTempo() && (tempo.sourceName() != toldSource || std::fabs(tempo.tempo().bpm - toldBpm) >= 0.5)) {
            toldSource = tempo.sourceName();
            toldBpm = tempo.tempo().bpm;
            std::printf("veilrun-host: tempo %.1f BPM from %s\n", toldBpm, toldSource.c_str());
            std::fflush(stdout);
        }
        if (tempo.takeLostNews()) {
            std::printf("veilrun-host: %s is gone; the tempo goes on at %.1f BPM\n", tempo.sourceName().c_str(),
                        tempo.tempo().bpm);
            std::fflush(stdout);
        }
        if (clipBeatsSource && !beatsTold && clipBeatsSource->ready()) {
            beatsTold = true;  // polled above, so its analysis is taken
            if (!clipBeatsSource->error().empty())
                warn("--beats: " + clipBeatsSource->error() + "; the show goes on without the clip's beats");
            else
            {
                std::printf("veilrun-host: the clip's beats are found: the show follows them\n");
                std::fflush(stdout);
            }
        }
        // A tempo of the show's own (tapped, set, a clock) is proposed to the Link session.
        if (link && tempo.hasTempo() && tempo.tempo().bpm != linkTold) {
            linkTold = tempo.tempo().bpm;
            if (tempo.sourceName() != link->name())
                link->propose(linkTold);
        }
        panel.showTempo(tempo, showTime, link ? int(link->peers()) : -1);
        // The panel beside the picture, in ImGui's units; the frame rate over the picture without it.
        const ImGuiIO& io = ImGui::GetIO();
        const float panelUnits = showPanel ? std::min(float(panelWidth), io.DisplaySize.x) : 0.0f;
        std::vector<std::string> rows;
        if (showPanel)
            panel.draw(io.DisplaySize.x - panelUnits, panelUnits, fps, timer.milliseconds(), listed ? nullptr : &rows);
        else
            drawFrameRate(fps);
        if (recorder && showPanel)
            drawRecordingLamp(recorder->status(), io.DisplaySize.x - panelUnits, panelUnits);

        timer.begin();
        if (tempo.hasTempo()) {
            const BeatInfo beat = tempo.beatInfoAt(showTime);
            session.beatInfo(beat.bpm, beat.barPhase);
        }
        session.process(inputs.record(target.framebuffer()), showTime, frame);
        timer.end();

        // The plug-in's frame into the picture's part of the window, the panel beside it.
        ImGui::Render();
        int frameWidth = 0, frameHeight = 0;
        window->framebufferSize(&frameWidth, &frameHeight);
        const int panelPixels = int(std::lround(panelUnits * io.DisplayFramebufferScale.x));
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, frameWidth, frameHeight);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        view.draw(target.texture(), width, height, {0, 0, std::max(frameWidth - panelPixels, 0), frameHeight}, fit,
                  true);
        glViewport(0, 0, frameWidth, frameHeight);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        if (recorder) {
            const std::string stopped = recorder->frame(target.framebuffer());
            if (!stopped.empty())
                warn(stopped + "; the show goes on unrecorded");
        }
        if (output)
            output->show(target.texture(), width, height, fit);
        window->swapBuffers();
        if (!listed && showPanel) {
            for (const std::string& row : rows)
                std::printf("%s\n", row.c_str());
            std::fflush(stdout);
            listed = true;
        }

        // The frame rate from the frame time, smoothed over about ten frames.
        const double seconds = std::max(since(lastFrame), 1e-6);
        lastFrame = Clock::now();
        frameSeconds = frameSeconds > 0 ? frameSeconds * 0.9 + seconds * 0.1 : seconds;
        fps = 1.0 / frameSeconds;
        // A display that does not wait for its refresh (no vsync, a virtual screen) still gets no
        // more frames than its refresh rate.
        nextDue += std::chrono::duration_cast<Clock::duration>(framePeriod);
        if (nextDue < Clock::now())
            nextDue = Clock::now();
        std::this_thread::sleep_until(nextDue);
    }
    const double showSeconds = since(start);
    platform::onDisplayLost(nullptr);
    output.reset();
    window->makeCurrent();
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
    live.saveOnQuit();
    session.deinstantiate();
    if (recorder) {
        std::printf("%s\n", recorder->finish().c_str());
        recorder.reset();
    }
    if (o.printFps) {
        std::printf("shown %d frames in %.2f s: %.1f fps\n", frame, showSeconds, frame / std::max(showSeconds, 1e-6));
        if (tempo.hasTempo())  // the source followed at the end, when there was one
            std::printf("tempo: %.1f BPM from %s%s\n", tempo.tempo().bpm, tempo.sourceName().c_str(),
                        tempo.sourceLost() ? " (gone, held)" : "");
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace host
