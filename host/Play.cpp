// veilrun-host play: the plug-in live in a window, as a VJ host shows it. Every display frame the
// plug-in draws into the host's framebuffer at the window's size through its own plugMain, with
// the same context check after every call as render; the frame is shown with the control panel
// over it. Keys 1..9 press the plug-in's buttons in host order, S saves the preset, F1 hides the
// panel, F toggles full screen, Esc quits. A clip as --input plays in a loop at its own rate. OSC,
// MIDI and the preset come in through LiveControl, applied once a frame.
#include "host/Clip.h"
#include "host/Commands.h"
#include "host/Error.h"
#include "host/GlTarget.h"
#include "host/Image.h"
#include "host/LiveControl.h"
#include "host/Options.h"
#include "host/Panel.h"
#include "host/Parameters.h"
#include "host/Plugin.h"
#include "host/ProcessInputs.h"
#include "host/Session.h"
#include "host/Setup.h"
#include "platform/Window.h"

#include <GL/glew.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>
#include <thread>

using Clock = std::chrono::steady_clock;

namespace host {
namespace {

constexpr int kDefaultWidth = 960, kDefaultHeight = 540;

struct Options {
    SetupOptions setup;  // --set takes NAME=VALUE
    bool printPanel = false;
    LiveOptions live;  // --osc, --midi, --preset
};

Options parseOptions(const std::vector<std::string>& args)
{
    Options o;
    std::set<std::string> withValue = kSetupOptions;
    withValue.insert({"--osc", "--midi", "--preset"});
    for (const Option& option : splitOptions(args, withValue, {"--print-panel"})) {
        if (option.name == "--print-panel")
            o.printPanel = true;
        else if (option.name == "--osc")
            o.live.oscPort = parseOscPort(option.value);
        else if (option.name == "--midi")
            o.live.midiPorts.push_back(option.value);
        else if (option.name == "--preset")
            o.live.preset = option.value;
        else
            takeSetupOption(option, &o.setup);
    }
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
    explicit PanelContext(platform::Window& window) : window_(window)
    {
        ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::StyleColorsDark();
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
    const std::unique_ptr<Clip>& clip = in.clip;
    Image& input = in.picture;
    const int width = in.width, height = in.height;

    std::string reason;
    const std::unique_ptr<platform::Window> window =
        platform::Window::create("veilrun-host play: " + record.name, width, height, &reason);
    if (!window)
        throw Error(reason);
    PanelContext panelContext(*window);
    int frameWidth = 0, frameHeight = 0;
    window->framebufferSize(&frameWidth, &frameHeight);
    auto target = std::make_unique<RenderTarget>(std::max(frameWidth, 1), std::max(frameHeight, 1));
    ProcessInputs inputs(record, input);

    drainGlErrors();
    target->prepareFrame();
    Session session(*plugin, target->framebuffer());
    session.instantiate(target->width(), target->height());
    Panel panel(*plugin, session);
    LiveControl live(*plugin, o.live, panel);  // the preset's values first, --set over them
    panel.attachControls(&live.map(), [&] { live.save(); }, live.presetPath());
    for (const Assignment& a : settings) {
        session.set(a);
        panel.assume(a);
    }
    const std::vector<uint32_t> keyed = keyedButtons(plugin->parameters());
    ProcessTimer timer;

    const Clock::time_point start = Clock::now();
    auto since = [&](Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); };
    const auto framePeriod = std::chrono::duration<double>(1.0 / window->refreshRate());
    Clock::time_point clipStart = start, lastFrame = start, nextDue = start;
    double fps = 0, frameSeconds = 0;
    bool showPanel = true, listed = !o.printPanel;
    for (int frame = 0;; ++frame) {
        bool quit = false, save = false;
        std::vector<platform::Key> presses;
        for (platform::Key key : window->pollKeys()) {
            if (key == platform::Key::Escape)
                quit = true;
            else if (key == platform::Key::F1)
                showPanel = !showPanel;
            else if (key == platform::Key::F)
                window->toggleFullScreen();
            else if (key == platform::Key::S && !ImGui::GetIO().WantTextInput)
                save = true;
            else if (!ImGui::GetIO().WantTextInput)
                presses.push_back(key);
        }
        if (quit || window->closeRequested())
            break;

        // The clip at its own rate: the frame due now, skipping what the display could not show; a
        // clip far behind (a stall) goes on from where it is.
        if (clip) {
            const long due = long(since(clipStart) * clip->fps());
            for (int skipped = 0; clip->taken() <= due && skipped < 8; ++skipped)
                input = clip->next();
            if (clip->taken() <= due)
                clipStart = Clock::now() - std::chrono::duration_cast<Clock::duration>(
                                               std::chrono::duration<double>((clip->taken() - 1) / clip->fps()));
            inputs.update(input);
        }

        panelContext.newFrame();
        drainGlErrors();
        // The window's size is the plug-in's: a new framebuffer and the resize call, as hosts do.
        window->framebufferSize(&frameWidth, &frameHeight);
        const bool resized =
            frameWidth > 0 && frameHeight > 0 && (frameWidth != target->width() || frameHeight != target->height());
        if (resized)
            target = std::make_unique<RenderTarget>(frameWidth, frameHeight);
        target->prepareFrame();
        if (resized)
            session.resize(target->framebuffer(), frameWidth, frameHeight);
        panel.releaseHeld();
        live.poll();
        if (save)
            live.save();
        for (platform::Key key : presses) {
            const size_t k = size_t(key) - size_t(platform::Key::Digit1);
            if (k < keyed.size())
                panel.press(keyed[k]);
        }
        std::vector<std::string> rows;
        if (showPanel)
            panel.draw(fps, timer.milliseconds(), listed ? nullptr : &rows);

        timer.begin();
        session.process(inputs.record(target->framebuffer()), since(start), frame);
        timer.end();

        // The plug-in's frame onto the window, the panel over it.
        ImGui::Render();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, target->framebuffer());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, target->width(), target->height(), 0, 0, frameWidth, frameHeight, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, frameWidth, frameHeight);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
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
    glBindFramebuffer(GL_FRAMEBUFFER, target->framebuffer());
    session.deinstantiate();
    return 0;
}

}  // namespace host
