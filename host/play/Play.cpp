// veilrun-host play: the plug-in live, as a VJ host shows it. The show (Show) draws the plug-in
// into the host's framebuffer every display frame at the show's clock; this file is its screen:
// the control window with the picture, its aspect kept, beside the control panel; the clean output
// (--output, key O) when it is open; the recording (--record); the keys; and the frame loop.
// Keys 1..9 press the plug-in's buttons in host order, S saves the preset, F1 hides the panel, F
// toggles full screen, T taps the tempo, R marks the downbeat, Esc cancels a MIDI learn or an edit,
// else quits (saving what changed since the last save); Ctrl+C, SIGTERM, SIGHUP, the window closed
// and the display lost quit as Esc does.
#include "host/core/Error.h"
#include "host/play/OutputScreen.h"
#include "host/play/PictureView.h"
#include "host/play/PlayCommand.h"
#include "host/play/PlayOptions.h"
#include "host/play/Recorder.h"
#include "host/play/RecordingLamp.h"
#include "host/play/Show.h"
#include "platform/StopSignals.h"
#include "platform/Window.h"

#include <GL/glew.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <utility>

using Clock = std::chrono::steady_clock;

namespace host {
namespace {

// The panel's width at a content scale of 1, in screen units.
constexpr int kPanelWidth = 340;
// The recording's frames per second.
constexpr int kRecordRate = 30;

double secondsSince(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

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

// The primary monitor's content scale, which the panel follows (1 when none is known).
float monitorScale(std::vector<platform::Monitor>& monitors)
{
    std::string reason;
    monitors = platform::monitors(&reason);
    return monitors.empty() ? 1.0f : std::clamp(monitors[0].scale, 1.0f, 4.0f);
}

// The show's screen: the control window with the picture and the panel, the clean output, the
// recording, and the keys of both windows.
class PlayScreen {
public:
    // The control window: the show, scaled down to fit the primary monitor's work area beside the
    // panel, the panel scaled with the monitor's content scale. Its context is current from here.
    PlayScreen(const PlayOptions& o, const Show& show)
        : options_(o), scale_(monitorScale(monitors_)), panelWidth_(int(std::lround(kPanelWidth * scale_))),
          window_(openWindow(show)), panelContext_(*window_, scale_), listed_(!o.printPanel)
    {
    }

    // The output and the recording, once the show has begun: a bad monitor or path is told, and
    // the show goes on.
    void open(const Show& show);
    // The keys of both windows since the last frame: what they ask of the show into asked; false
    // when the show is to end.
    bool takeKeys(Show& show, FrameRequests* asked);
    // The panel's frame begins: an edit or a learn that Esc cancelled is cancelled in it.
    void beginFrame(Panel& panel);
    // The performer's turn: the panel beside the picture, or the frame rate alone over it.
    void drawControls(Show& show);
    // The show's frame into the picture's part of the window, the panel beside it; the output and
    // the recording take it too.
    void present(const Show& show);
    // Waits for the display's next frame; a display that does not wait for its refresh (no vsync,
    // a virtual screen) still gets no more frames than its refresh rate.
    void waitForNextFrame();
    // The output closed, the control window's context current.
    void close();
    // The recording finished, and said so.
    void finishRecording();

private:
    std::unique_ptr<platform::Window> openWindow(const Show& show);
    void openOutput(const Show& show);
    void startRecording(const Show& show);

    const PlayOptions& options_;
    std::vector<platform::Monitor> monitors_;
    float scale_;
    int panelWidth_;
    std::unique_ptr<platform::Window> window_;
    PanelContext panelContext_;
    PictureView view_;
    std::unique_ptr<OutputScreen> output_;
    std::unique_ptr<Recorder> recorder_;
    bool showPanel_ = true, listed_, cancelEdit_ = false;
    float panelUnits_ = 0;
    std::vector<std::string> rows_;  // the panel's rows for --print-panel, until listed
    Clock::time_point lastFrame_ = Clock::now(), nextDue_ = Clock::now();
    double fps_ = 0, frameSeconds_ = 0;
};

std::unique_ptr<platform::Window> PlayScreen::openWindow(const Show& show)
{
    const int width = show.width(), height = show.height();
    Rect picture{0, 0, width, height};
    if (!monitors_.empty())
        picture = fitRect(width, height, std::min(width, std::max(monitors_[0].workWidth - panelWidth_, 64)),
                          std::min(height, monitors_[0].workHeight), Fit::Bars);
    std::string reason;
    std::unique_ptr<platform::Window> window = platform::Window::create(
        "veilrun-host play: " + show.record().name, picture.width + panelWidth_, picture.height, &reason);
    if (!window)
        throw Error(reason);
    return window;
}

void PlayScreen::open(const Show& show)
{
    if (options_.output)
        openOutput(show);
    // Recordings an earlier play did not finish (killed, crashed) are named, never touched.
    std::error_code ec;
    const std::filesystem::path folder = options_.record.empty() ? std::filesystem::current_path(ec)
                                                                 : std::filesystem::absolute(options_.record).parent_path();
    for (const std::filesystem::path& left : unfinishedRecordings(folder))
        warnDuringShow("a recording that was not finished is in " + left.string() + " (playable up to its last second)");
    if (!options_.record.empty())
        startRecording(show);
    // The display gone under the show (the X server ended, the window killed by it) ends play where
    // it stands: the recording is finished first.
    platform::onDisplayLost([this] {
        if (recorder_)
            std::printf("%s\n", recorder_->finish().c_str());
    });
}

void PlayScreen::openOutput(const Show& show)
{
    std::string warning;
    try {
        output_ = std::make_unique<OutputScreen>(*window_, panelWidth_, options_.outputMonitor, show.width(),
                                                 show.height(), &warning);
    } catch (const Error& e) {
        warning = e.what();
    }
    if (!warning.empty())
        warnDuringShow(warning);
}

void PlayScreen::startRecording(const Show& show)
{
    const std::string& path = options_.record;
    try {
        recorder_ = std::make_unique<Recorder>(path, options_.codec, show.record().maxInputs == 0, show.width(),
                                               show.height(), kRecordRate, show.clipPath(), show.clipSeconds());
        if (recorder_->name() != path)
            std::printf("%s is there already: recording to %s\n", path.c_str(), recorder_->name().c_str());
        std::fflush(stdout);
    } catch (const Error& e) {
        warnDuringShow(std::string(e.what()) + "; the show goes on unrecorded");
    }
}

bool PlayScreen::takeKeys(Show& show, FrameRequests* asked)
{
    std::vector<platform::Key> keys = window_->pollKeys();
    const size_t fromControl = keys.size();
    if (output_)
        for (platform::Key key : output_->keys())
            keys.push_back(key);
    const bool typing = ImGui::GetIO().WantTextInput;
    bool quit = false;
    for (size_t k = 0; k < keys.size(); ++k) {
        const platform::Key key = keys[k];
        const bool inOutput = k >= fromControl;
        if (key == platform::Key::Escape && show.panel().busy())
            cancelEdit_ = true;  // a learn or an edit is cancelled, the show goes on
        else if (key == platform::Key::Escape)
            quit = true;
        else if (key == platform::Key::F1)
            showPanel_ = !showPanel_;
        else if (key == platform::Key::F && inOutput) {
            if (output_)  // not closed by an O earlier in the same frame
                output_->toggleFullScreen();
        } else if (key == platform::Key::F)
            window_->toggleFullScreen();
        else if (typing)
            continue;
        else if (key == platform::Key::S)
            asked->save = true;
        else if (key == platform::Key::O)
            output_ ? output_.reset() : openOutput(show);
        else if (key == platform::Key::T)
            ++asked->taps;
        else if (key == platform::Key::R)
            asked->downbeat = true;
        else if (key == platform::Key::G)
            asked->go = true;
        else if (key >= platform::Key::Digit1 && key <= platform::Key::Digit9)
            asked->buttonKeys.push_back(int(key) - int(platform::Key::Digit1) + 1);
    }
    if (output_ && output_->closeRequested())
        output_.reset();
    return !quit && !window_->closeRequested() && !platform::StopSignals::stopRequested();
}

void PlayScreen::beginFrame(Panel& panel)
{
    window_->makeCurrent();
    panelContext_.newFrame();
    // Even when the key went down and up between two frames, unseen by the panel.
    if (std::exchange(cancelEdit_, false))
        panel.cancel();
}

void PlayScreen::drawControls(Show& show)
{
    // The panel beside the picture, in ImGui's units; the frame rate over the picture without it.
    const ImGuiIO& io = ImGui::GetIO();
    rows_.clear();
    panelUnits_ = showPanel_ ? std::min(float(panelWidth_), io.DisplaySize.x) : 0.0f;
    if (showPanel_)
        show.panel().draw(io.DisplaySize.x - panelUnits_, panelUnits_, fps_, show.processMilliseconds(),
                          listed_ ? nullptr : &rows_);
    else
        drawFrameRate(fps_);
    if (recorder_ && showPanel_)
        drawRecordingLamp(recorder_->status(), io.DisplaySize.x - panelUnits_, panelUnits_);
}

void PlayScreen::present(const Show& show)
{
    ImGui::Render();
    int frameWidth = 0, frameHeight = 0;
    window_->framebufferSize(&frameWidth, &frameHeight);
    const int panelPixels = int(std::lround(panelUnits_ * ImGui::GetIO().DisplayFramebufferScale.x));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, frameWidth, frameHeight);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const uint32_t texture = show.target().texture();
    view_.draw(texture, show.width(), show.height(), {0, 0, std::max(frameWidth - panelPixels, 0), frameHeight},
               show.fit(), true);
    glViewport(0, 0, frameWidth, frameHeight);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (recorder_) {
        const std::string stopped = recorder_->frame(show.target().framebuffer());
        if (!stopped.empty())
            warnDuringShow(stopped + "; the show goes on unrecorded");
    }
    if (output_)
        output_->show(texture, show.width(), show.height(), show.fit());
    window_->swapBuffers();
    if (!listed_ && showPanel_) {
        for (const std::string& row : rows_)
            std::printf("%s\n", row.c_str());
        std::fflush(stdout);
        listed_ = true;
    }
}

void PlayScreen::waitForNextFrame()
{
    // The frame rate from the frame time, smoothed over about ten frames.
    const double seconds = std::max(secondsSince(lastFrame_), 1e-6);
    lastFrame_ = Clock::now();
    frameSeconds_ = frameSeconds_ > 0 ? frameSeconds_ * 0.9 + seconds * 0.1 : seconds;
    fps_ = 1.0 / frameSeconds_;
    nextDue_ += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / window_->refreshRate()));
    if (nextDue_ < Clock::now())
        nextDue_ = Clock::now();
    std::this_thread::sleep_until(nextDue_);
}

void PlayScreen::close()
{
    platform::onDisplayLost(nullptr);
    output_.reset();
    window_->makeCurrent();
}

void PlayScreen::finishRecording()
{
    if (recorder_) {
        std::printf("%s\n", recorder_->finish().c_str());
        recorder_.reset();
    }
}

}  // namespace

int runPlay(const std::vector<std::string>& args)
{
    const PlayOptions o = parsePlayOptions(args);
    Show show(o);
    PlayScreen screen(o, show);
    show.begin();
    screen.open(show);
    const platform::StopSignals stopSignals;

    const Clock::time_point start = Clock::now();
    for (;;) {
        FrameRequests asked;
        if (!screen.takeKeys(show, &asked))
            break;
        screen.beginFrame(show.panel());
        show.step(secondsSince(start), asked, [&] { screen.drawControls(show); });
        screen.present(show);
        screen.waitForNextFrame();
    }
    const double seconds = secondsSince(start);
    screen.close();
    show.finish();
    screen.finishRecording();
    if (o.printFps) {
        const int frames = show.frames();
        std::printf("shown %d frames in %.2f s: %.1f fps\n", frames, seconds, frames / std::max(seconds, 1e-6));
        const TempoClock& tempo = show.tempo().clock();
        if (tempo.hasTempo())  // the source followed at the end, when there was one
            std::printf("tempo: %.1f BPM from %s%s\n", tempo.tempo().bpm, tempo.sourceName().c_str(),
                        tempo.sourceLost() ? " (gone, held)" : "");
    }
    std::fflush(stdout);
    return 0;
}

std::string playHelp() { return playOptions().help(); }

}  // namespace host
