// veilrun-host render: instantiates a plug-in on a headless context and drives it frame by frame
// in real time, since the plug-in runs on its own clock: presses and timed values land at their
// real times, and a GL too slow for the asked rate gives fewer frames, each labelled with its real
// time. Every frame is read back and written, with a contact sheet and an animation, into --out.
#include "host/Animation.h"
#include "host/Clip.h"
#include "host/Commands.h"
#include "host/Error.h"
#include "host/GlTarget.h"
#include "host/Image.h"
#include "host/Options.h"
#include "host/Output.h"
#include "host/Parameters.h"
#include "host/Plugin.h"
#include "host/ProcessInputs.h"
#include "host/Session.h"
#include "host/Sheet.h"
#include "host/VideoFile.h"
#include "platform/GlContext.h"
#include "platform/System.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <thread>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace host {
namespace {

constexpr int kDefaultWidth = 640, kDefaultHeight = 360;
constexpr int kMaxFrames = 100000;
constexpr int kSheetFrames = 16;  // a 4 x 4 grid

volatile std::sig_atomic_t g_interrupted = 0;
void onInterrupt(int) { g_interrupted = 1; }

struct Options {
    std::string plugin;
    int width = 0, height = 0;  // 0: from the input picture, else 640 x 360
    std::string input;
    std::vector<std::string> sets;     // NAME=VALUE[@SECONDS]
    std::vector<std::string> presses;  // NAME@SECONDS
    double fps = 0;       // 0: the clip's rate, else 30
    double duration = 0;  // 0: one run of the clip, else 5
    std::string out = "out/render";
    std::string video;    // an MP4 to write as well
};

double positiveNumber(const std::string& option, const std::string& text, double max)
{
    double value = 0;
    if (!parseNumber(text, &value) || value <= 0 || value > max)
        throw Error(option + " " + quote(text) + ": give a number above 0 and at most " +
                    std::to_string(int(max)));
    return value;
}

Options parseOptions(const std::vector<std::string>& args)
{
    Options o;
    o.plugin = defaultPlugin();
    for (const auto& [option, value] : splitOptions(args, {"--plugin", "--size", "--input", "--set", "--press",
                                                           "--fps", "--duration", "--out", "--video"})) {
        if (option == "--plugin")
            o.plugin = value;
        else if (option == "--input")
            o.input = value;
        else if (option == "--out")
            o.out = value;
        else if (option == "--video")
            o.video = value;
        else if (option == "--set")
            o.sets.push_back(value);
        else if (option == "--press")
            o.presses.push_back(value);
        else if (option == "--fps")
            o.fps = positiveNumber(option, value, 240);
        else if (option == "--duration")
            o.duration = positiveNumber(option, value, 3600);
        else if (option == "--size")
            parseSize(value, &o.width, &o.height);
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

    for (const std::string& set : o.sets) {
        const size_t equals = set.find('=');
        if (equals == std::string::npos || equals == 0)
            throw Error("--set " + quote(set) + ": give NAME=VALUE");
        const std::string name = set.substr(0, equals);
        std::string value = set.substr(equals + 1);
        TimedEvent event;
        const size_t at = value.rfind('@');
        if (at != std::string::npos && !findParameter(table, name).isText()) {
            event.seconds = t.timeFrom(value.substr(at + 1), "--set " + quote(set));
            value = value.substr(0, at);
        }
        event.sets = parseSetting(table, name, value);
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

std::string seconds3(double s)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f", s);
    return buffer;
}

}  // namespace

int runRender(const std::vector<std::string>& args)
{
    const Options o = parseOptions(args);
    OutputDir output(o.out);  // refuses a directory it must not replace, before anything else
    const std::unique_ptr<Plugin> plugin = Plugin::load(o.plugin);
    const PluginRecord& record = plugin->record();
    const bool takesInput = record.maxInputs > 0;
    if (!takesInput && !o.input.empty())
        throw Error("--input: " + record.name + " is a source and takes no input");
    std::unique_ptr<VideoFile> video;
    if (!o.video.empty())
        video = std::make_unique<VideoFile>(o.video);
    // A clip is frame-synchronous: render frame i gets the clip's frame i (the clip starting again
    // after its last), so by default the render is one run of the clip at its own rate.
    std::unique_ptr<Clip> clip;
    if (takesInput && isClipPath(o.input))
        clip = std::make_unique<Clip>(o.input, false);
    const Timeline timeline = buildTimeline(o, plugin->parameters(), clip.get());

    Image input;
    if (clip)
        input = clip->next();
    else if (takesInput && !o.input.empty())
        input = loadImage(o.input);
    const int width = o.width ? o.width : (input.width ? input.width : kDefaultWidth);
    const int height = o.height ? o.height : (input.height ? input.height : kDefaultHeight);
    if (takesInput && o.input.empty())
        input = testCard(width, height);

    std::string reason;
    const std::unique_ptr<platform::GlContext> context = platform::GlContext::create(&reason);
    if (!context)
        throw Error(reason);
    RenderTarget target(width, height);
    ProcessInputs inputs(record, input);
    abi::Process* processRecord = inputs.record(target.framebuffer());

    Progress progress(timeline.duration, platform::isTerminal(stderr));
    Session session(*plugin, target.framebuffer(), [&] { progress.clear(); });
    target.prepareFrame();
    session.instantiate(width, height);
    // One frame before the timeline starts, not kept: drivers compile shaders at the first draw
    // (seconds on a software rasteriser), which would otherwise hold up the first timed frames.
    target.prepareFrame();
    session.process(processRecord, 0.0, 0);

    output.begin();
    const int digits = std::max(4, int(std::to_string(timeline.maxFrames - 1).size()));
    const size_t frameBytes = size_t(width) * size_t(height) * 4;
    FrameWriter writer(output.temporary(), digits, std::clamp<size_t>((256u << 20) / frameBytes, 2, 64));
    std::vector<double> realTimes;  // of each frame, since the start

    g_interrupted = 0;
    auto previousInt = std::signal(SIGINT, onInterrupt);
    auto previousTerm = std::signal(SIGTERM, onInterrupt);
    struct RestoreSignals {
        decltype(previousInt) i, t;
        ~RestoreSignals()
        {
            std::signal(SIGINT, i);
            std::signal(SIGTERM, t);
        }
    } restoreSignals{previousInt, previousTerm};

    // Frame by frame in real time: each frame waits for its due time, or when the GL is behind
    // follows the last one at once. The render ends at --duration, though never before every
    // event has landed on a frame; over a clip it makes every frame, late or not, since each
    // carries the clip's next frame.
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
        if (frame > 0 && now >= timeline.duration && nextEvent == timeline.events.size() && !clip)
            break;
        if (clip && frame > 0)
            inputs.update(clip->next());

        for (uint32_t button : held)
            session.set({button, false, 0.0f, {}});
        held.clear();
        for (; nextEvent < timeline.events.size() && timeline.events[nextEvent].seconds <= now + 1e-6; ++nextEvent) {
            const TimedEvent& event = timeline.events[nextEvent];
            for (const Assignment& a : event.sets)
                session.set(a);
            if (event.button >= 0) {
                session.set({uint32_t(event.button), false, 1.0f, {}});
                if (std::find(held.begin(), held.end(), uint32_t(event.button)) == held.end())
                    held.push_back(uint32_t(event.button));
            }
        }
        target.prepareFrame();
        const double seconds = since();
        session.process(processRecord, seconds, frame);
        writer.push(frame, target.read());
        realTimes.push_back(seconds);
        progress.update(frame + 1, seconds);
    }
    progress.note("writing the frames, the contact sheet and the animation ...");
    session.deinstantiate();
    writer.finish();

    const int frames = int(realTimes.size());
    const double span = realTimes.back() - realTimes.front();
    const double achieved = frames > 1 && span > 0 ? (frames - 1) / span : timeline.fps;
    {
        std::ofstream csv(output.temporary() / "frames.csv");
        csv << kFramesCsvHeader << "\n";
        for (int i = 0; i < frames; ++i)
            csv << i << "," << frameFileName(i, digits) << "," << seconds3(realTimes[size_t(i)]) << "\n";
        if (!csv)
            throw Error("cannot write " + quote((output.temporary() / "frames.csv").string()));
    }
    std::vector<SheetFrame> sheetFrames;
    for (int index : sheetPicks(frames, kSheetFrames))
        sheetFrames.push_back(
            {index, realTimes[size_t(index)], loadImage((output.temporary() / frameFileName(index, digits)).string())});
    char title[160];
    std::snprintf(title, sizeof title, "%s  %dx%d  %d FRAMES  %.1f FPS", record.name.c_str(), width, height, frames,
                  achieved);
    const fs::path sheetPath = output.temporary() / "contact-sheet.png";
    if (!savePng(sheetPath.string(), contactSheet(sheetFrames, title)))
        throw Error("cannot write " + quote(sheetPath.string()));
    const AnimationResult animation = writeAnimation(output.temporary(), digits, realTimes);
    if (video) {
        const AnimationResult written = writeVideo(output.temporary(), digits, realTimes, video->temporary());
        if (!written.written)
            throw Error("cannot write the video " + quote(o.video) + ": " + written.problem);
    }
    progress.clear();
    if (g_interrupted)
        throw Error("interrupted; nothing written");
    output.commit();
    if (video)
        video->commit();

    const fs::path shown = fs::path(o.out);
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
