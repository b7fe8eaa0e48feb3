// veilrun-host render: instantiates a plug-in on a headless context and drives it frame by frame
// in real time, since the plug-in runs on its own clock: presses and timed values land at their
// real times, and a GL too slow for the asked rate gives fewer frames, each labelled with its real
// time. Every frame is read back and written, with a contact sheet and an animation, into --out.
#include "host/Commands.h"
#include "host/Error.h"
#include "host/GlTarget.h"
#include "host/Options.h"
#include "host/Output.h"
#include "host/Parameters.h"
#include "host/Preset.h"
#include "host/ProcessInputs.h"
#include "host/RenderWriters.h"
#include "host/Session.h"
#include "host/Setup.h"
#include "host/VideoFile.h"
#include "platform/GlContext.h"
#include "platform/System.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <thread>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace host {
namespace {

constexpr int kDefaultWidth = 640, kDefaultHeight = 360;
constexpr int kMaxFrames = 100000;

volatile std::sig_atomic_t g_interrupted = 0;
void onInterrupt(int) { g_interrupted = 1; }

struct Options {
    SetupOptions setup;                // --set takes NAME=VALUE[@SECONDS]
    std::vector<std::string> presses;  // NAME@SECONDS
    std::string preset;                // NAME=VALUE lines set at the start, before --set
    double fps = 0;       // 0: the clip's rate, else 30
    double duration = 0;  // 0: one run of the clip, else 5
    std::string out = "out/render";
    std::string video;    // an MP4 to write as well
};

Options parseOptions(const std::vector<std::string>& args)
{
    Options o;
    std::set<std::string> withValue = kSetupOptions;
    withValue.insert({"--press", "--fps", "--duration", "--out", "--video", "--preset"});
    for (const Option& option : splitOptions(args, withValue)) {
        const std::string& value = option.value;
        if (takeSetupOption(option, &o.setup))
            continue;
        if (option.name == "--out")
            o.out = value;
        else if (option.name == "--video")
            o.video = value;
        else if (option.name == "--preset")
            o.preset = value;
        else if (option.name == "--press")
            o.presses.push_back(value);
        else if (option.name == "--fps")
            o.fps = positiveNumber(option.name, value, 240);
        else if (option.name == "--duration")
            o.duration = positiveNumber(option.name, value, 3600);
    }
    if (o.out.empty())
        throw Error("--out needs a directory");
    return o;
}

// A --set or --press at its time on the real-time timeline.
struct TimedEvent {
    double seconds = 0;
    std::vector<Assignment> sets;  // a --set: the values it sends
    int button = -1;               // a --press: the button's index
};

// Frames are due at frame / fps seconds after the start, real time, the last one before
// --duration; events land on the first frame that starts at or after their time.
struct Timeline {
    int maxFrames = 0;
    double fps = 0;
    double duration = 0;
    std::vector<TimedEvent> events;  // in time order; equal times in command-line order

    double timeOf(int frame) const { return frame / fps; }

    // The time written in `text`; throws host::Error naming `what` when it is no time of a frame.
    double timeFrom(const std::string& text, const std::string& what) const
    {
        double seconds = 0;
        const double last = timeOf(maxFrames - 1);
        char range[64];
        std::snprintf(range, sizeof range, "give seconds from 0 to %.3f, the last frame", last);
        if (!parseNumber(text, &seconds) || seconds < 0)
            throw Error("bad time in " + what + ": " + range);
        if (seconds > last + 1e-9)
            throw Error("bad time in " + what + ": " + text + " s is after the last frame; " + range);
        return seconds;
    }
};

Timeline buildTimeline(const Options& o, const std::vector<ParameterInfo>& table, const Clip* clip)
{
    Timeline t;
    t.fps = o.fps > 0 ? o.fps : clip ? clip->fps() : 30;
    t.duration = o.duration > 0 ? o.duration : clip ? clip->frameCount() / t.fps : 5;
    const double frames = std::round(t.duration * t.fps);
    if (frames > kMaxFrames)
        throw Error("--duration " + std::to_string(t.duration) + " at --fps " + std::to_string(t.fps) + " makes " +
                    std::to_string(long(frames)) + " frames; at most " + std::to_string(kMaxFrames));
    t.maxFrames = std::max(1, int(frames));

    // A preset's values at the start, before any --set; a line that does not read is a warning (the
    // mappings it holds are play's).
    if (!o.preset.empty()) {
        std::vector<std::string> problems;
        TimedEvent event;
        event.sets = readPreset(table, readPresetFile(o.preset), &problems).sets;
        for (const std::string& problem : problems)
            std::fprintf(stderr, "veilrun-host: warning: preset %s %s\n", quote(o.preset).c_str(), problem.c_str());
        t.events.push_back(event);
    }
    for (const Setting& set : splitSettings(o.setup)) {
        const std::string typed = set.name + "=" + set.value;
        std::string value = set.value;
        TimedEvent event;
        const size_t at = value.rfind('@');
        if (at != std::string::npos && !findParameter(table, set.name).isText()) {
            event.seconds = t.timeFrom(value.substr(at + 1), "--set " + quote(typed));
            value = value.substr(0, at);
        }
        event.sets = parseSetting(table, set.name, value);
        t.events.push_back(event);
    }
    for (const std::string& press : o.presses) {
        const size_t at = press.rfind('@');
        if (at == std::string::npos || at == 0)
            throw Error("bad time in --press " + quote(press) + ": give NAME@SECONDS");
        TimedEvent event;
        event.button = int(findButton(table, press.substr(0, at)).index);
        event.seconds = t.timeFrom(press.substr(at + 1), "--press " + quote(press));
        t.events.push_back(event);
    }
    std::stable_sort(t.events.begin(), t.events.end(),
                     [](const TimedEvent& a, const TimedEvent& b) { return a.seconds < b.seconds; });
    return t;
}

// A progress bar on standard error, redrawn in place; only on a terminal. It follows the real
// time, since a slow GL makes fewer frames than asked for.
class Progress {
public:
    Progress(double duration, bool enabled) : duration_(duration), enabled_(enabled) {}
    ~Progress() { clear(); }

    void update(int frames, double seconds)
    {
        if (!enabled_)
            return;
        const auto now = Clock::now();
        if (now - lastDraw_ < std::chrono::milliseconds(100))
            return;
        lastDraw_ = now;
        constexpr int kWidth = 30;
        const int filled = std::clamp(int(seconds / duration_ * kWidth), 0, kWidth);
        const double rate = seconds > 0 ? (frames - 1) / seconds : 0;
        std::fprintf(stderr, "\r[%s%s] %.1f/%.1f s  %d frames  %.1f fps ", std::string(size_t(filled), '#').c_str(),
                     std::string(size_t(kWidth - filled), '-').c_str(), seconds, duration_, frames, rate);
        std::fflush(stderr);
        drawn_ = true;
    }
    // A line in place of the bar, for a step that takes a while.
    void note(const char* text)
    {
        if (!enabled_)
            return;
        clear();
        std::fprintf(stderr, "%s", text);
        std::fflush(stderr);
        drawn_ = true;
    }
    void clear()
    {
        if (!drawn_)
            return;
        std::fprintf(stderr, "\r%s\r", std::string(80, ' ').c_str());
        std::fflush(stderr);
        drawn_ = false;
    }

private:
    double duration_;
    bool enabled_;
    bool drawn_ = false;
    Clock::time_point lastDraw_{};
};

// SIGINT and SIGTERM set g_interrupted for as long as it lives.
class InterruptFlag {
public:
    InterruptFlag()
    {
        g_interrupted = 0;
        previousInt_ = std::signal(SIGINT, onInterrupt);
        previousTerm_ = std::signal(SIGTERM, onInterrupt);
    }
    ~InterruptFlag()
    {
        std::signal(SIGINT, previousInt_);
        std::signal(SIGTERM, previousTerm_);
    }
    InterruptFlag(const InterruptFlag&) = delete;
    InterruptFlag& operator=(const InterruptFlag&) = delete;

private:
    void (*previousInt_)(int) = nullptr;
    void (*previousTerm_)(int) = nullptr;
};

// What the frame loop drives: the instance, drawing into target with inputs, over the clip if any.
struct Stage {
    Session& session;
    RenderTarget& target;
    ProcessInputs& inputs;
    Clip* clip;
};

// Frame by frame in real time: each frame waits for its due time, or when the GL is behind
// follows the last one at once. The render ends at --duration, though never before every event
// has landed on a frame; over a clip it makes every frame, late or not, since each carries the
// clip's next frame. Each frame goes to the writers as it is read back.
void renderFrames(const Timeline& timeline, Stage stage, RenderWriters& writers, Progress& progress)
{
    abi::Process* processRecord = stage.inputs.record(stage.target.framebuffer());
    const Clock::time_point start = Clock::now();
    auto since = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    size_t nextEvent = 0;
    std::vector<uint32_t> held;  // buttons pressed on the frame before
    for (int frame = 0; frame < timeline.maxFrames; ++frame) {
        const Clock::time_point due =
            start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeline.timeOf(frame)));
        if (Clock::now() < due)
            std::this_thread::sleep_until(due);
        if (g_interrupted)
            throw Error("interrupted; nothing written");
        const double now = since();
        if (frame > 0 && now >= timeline.duration && nextEvent == timeline.events.size() && !stage.clip)
            break;
        if (stage.clip && frame > 0)
            stage.inputs.update(stage.clip->next());

        for (uint32_t button : held)
            stage.session.set({button, false, 0.0f, {}});
        held.clear();
        for (; nextEvent < timeline.events.size() && timeline.events[nextEvent].seconds <= now + 1e-6; ++nextEvent) {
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
        const double seconds = since();
        stage.session.process(processRecord, seconds, frame);
        writers.add(seconds, stage.target.read());
        progress.update(frame + 1, seconds);
    }
}

}  // namespace


int runRender(const std::vector<std::string>& args)
{
    const Options o = parseOptions(args);
    OutputDir output(o.out);  // refuses a directory it must not replace, before anything else
    const std::unique_ptr<Plugin> plugin = loadPlugin(o.setup);
    const PluginRecord& record = plugin->record();
    std::unique_ptr<VideoFile> video;
    if (!o.video.empty())
        video = std::make_unique<VideoFile>(o.video);
    // A clip is frame-synchronous: render frame i gets the clip's frame i (the clip starting again
    // after its last), so by default the render is one run of the clip at its own rate.
    HostInput in = openInput(record, o.setup, kDefaultWidth, kDefaultHeight, false);
    const Timeline timeline = buildTimeline(o, plugin->parameters(), in.clip.get());
    const int width = in.width, height = in.height;

    std::string reason;
    const std::unique_ptr<platform::GlContext> context = platform::GlContext::create(&reason);
    if (!context)
        throw Error(reason);
    RenderTarget target(width, height);
    ProcessInputs inputs(record, in.picture);

    Progress progress(timeline.duration, platform::isTerminal(stderr));
    Session session(*plugin, target.framebuffer(), [&] { progress.clear(); });
    target.prepareFrame();
    session.instantiate(width, height);
    // One frame before the timeline starts, not kept: drivers compile shaders at the first draw
    // (seconds on a software rasteriser), which would otherwise hold up the first timed frames.
    target.prepareFrame();
    session.process(inputs.record(target.framebuffer()), 0.0, 0);

    output.begin();
    RenderWriters writers(output, video.get(), timeline.maxFrames, width, height);
    const InterruptFlag interrupt;
    renderFrames(timeline, {session, target, inputs, in.clip.get()}, writers, progress);
    progress.note("writing the frames, the contact sheet and the animation ...");
    session.deinstantiate();

    const std::vector<double>& times = writers.times();
    const int frames = writers.frames();
    const double span = times.back() - times.front();
    const double achieved = frames > 1 && span > 0 ? (frames - 1) / span : timeline.fps;
    char title[160];
    std::snprintf(title, sizeof title, "%s  %dx%d  %d FRAMES  %.1f FPS", record.name.c_str(), width, height, frames,
                  achieved);
    const AnimationResult animation = writers.finish(title);
    progress.clear();
    if (g_interrupted)
        throw Error("interrupted; nothing written");
    output.commit();
    if (video)
        video->commit();

    const fs::path shown = fs::path(o.out);
    const int digits = writers.digits();
    if (frames == 1)
        std::printf("%s: 1 frame at %dx%d\n", record.name.c_str(), width, height);
    else
        std::printf("%s: %d frames at %dx%d in %.2f s, %.1f fps (asked for %g)\n", record.name.c_str(), frames, width,
                    height, span, achieved, timeline.fps);
    if (frames > 1 && achieved < timeline.fps * 0.95)
        std::printf("  this GL could not keep up: frames followed as fast as it could, each labelled with its "
                    "real time (frames.csv)\n");
    std::printf("  frames         %s .. %s\n", (shown / frameFileName(0, digits)).string().c_str(),
                frameFileName(frames - 1, digits).c_str());
    std::printf("  contact sheet  %s\n", (shown / "contact-sheet.png").string().c_str());
    if (animation.written)
        std::printf("  animation      %s\n", (shown / "animation.gif").string().c_str());
    else
        std::fprintf(stderr, "veilrun-host: animation not written: %s; the frames and the contact sheet are written\n",
                     animation.problem.c_str());
    if (video)
        std::printf("  video          %s\n", o.video.c_str());
    return 0;
}

}  // namespace host
