// veilrun-host render: instantiates a plug-in on a headless context and drives it offline, frame
// by frame as fast as the GL goes. Frame i is at exactly i / fps: the host hands that time to the
// plug-in before the frame, presses and timed values land on the first frame at or after their
// time, and over a clip frame i shows the clip at that time. The same command gives the same
// frames. Each frame goes, as it is made, to the writers of --out (and --video). With --bpm, or
// --beats over a clip with sound (its beats found before the first frame), the plug-in gets the
// tempo before every frame (beat info, its bar phase at the frame's time), and presses may be
// placed on bars and beats, or repeated every N beats.
#include "host/control/ClipTempoSource.h"
#include "host/control/Preset.h"
#include "host/control/TempoClock.h"
#include "host/core/Error.h"
#include "host/core/GlTarget.h"
#include "host/core/Options.h"
#include "host/core/Parameters.h"
#include "host/core/ProcessInputs.h"
#include "host/core/Session.h"
#include "host/control/TempoSync.h"
#include "host/media/ClipBeats.h"
#include "host/media/Output.h"
#include "host/media/Setup.h"
#include "host/media/VideoFile.h"
#include "host/media/VideoCodec.h"
#include "host/render/FrameLoop.h"
#include "host/render/MixKeys.h"
#include "host/render/RenderCommands.h"
#include "host/render/RenderOptions.h"
#include "host/render/RenderWriters.h"
#include "platform/GlContext.h"
#include "platform/StopSignals.h"
#include "platform/System.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace host {
namespace {

constexpr int kDefaultWidth = 640, kDefaultHeight = 360;
constexpr int kMaxFrames = 1000000;
// The exit status of a render stopped by Ctrl+C, SIGTERM or SIGHUP, as a shell reports Ctrl+C.
constexpr int kInterruptedStatus = 130;

// Where the beats of the render fall: at --bpm from --downbeat, or on the grid of the clip's
// beats, run after run of the clip. Empty without a tempo.
struct BeatTimes {
    double bpm = 0, downbeat = 0;  // --bpm
    const BeatGrid* grid = nullptr;  // --beats
    double loop = 0;                 // one run of the clip, with --beats

    bool any() const { return bpm > 0 || grid; }
    // The time of beat b (from 0 at the downbeat) in the first run.
    double timeOfBeat(double b) const { return grid ? grid->timeOfBeat(b) : downbeat + b * 60.0 / bpm; }
    // Every n beats from the downbeat up to `last` seconds, over every run of a looping clip.
    std::vector<double> every(double n, double last) const
    {
        std::vector<double> times;
        for (double run = 0; run <= last; run += loop) {
            for (long k = 0;; ++k) {
                const double t = run + timeOfBeat(double(k) * n);
                if (t > last + 1e-9 || (grid && loop > 0 && t >= run + loop))
                    break;
                if (t >= run)
                    times.push_back(t);
            }
            if (!grid || loop <= 0)
                break;
        }
        return times;
    }
};

Timeline buildTimeline(const RenderOptions& o, const std::vector<ParameterInfo>& table, const Clip* clip,
                       const BeatTimes& beats)
{
    Timeline t;
    t.fps = o.fps > 0 ? o.fps : clip ? clip->fps() : 30;
    const double duration = o.duration > 0 ? o.duration : clip ? clip->seconds() : 5;
    const double frames = std::round(duration * t.fps);
    if (frames > kMaxFrames)
        throw Error("--duration " + numberText(duration) + " at --fps " + numberText(t.fps) + " makes " +
                    std::to_string(long(frames)) + " frames; at most " + std::to_string(kMaxFrames));
    t.frames = std::max(1, int(frames));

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
    for (const Setting& set : splitSettings(o.setup))
        t.events.push_back(timedSetting(t, table, set.name, set.value));
    if (o.bpm > 0 || o.beats) {
        std::vector<Assignment> user;
        for (const TimedEvent& e : t.events)
            user.insert(user.end(), e.sets.begin(), e.sets.end());
        TimedEvent on;
        on.sets = tempoSyncOn(table, user);
        if (!on.sets.empty()) {
            t.events.insert(t.events.begin(), on);
            std::printf("veilrun-host: %s\n", tempoSyncNote(o.beats ? "the clip's beats" : "--bpm").c_str());
        }
    }
    for (const std::string& press : o.presses) {
        const size_t at = press.rfind('@');
        if (at == std::string::npos || at == 0)
            throw Error("bad time in --press " + quote(press) + ": give NAME@SECONDS, NAME@bar:N, NAME@beat:N or NAME@every:N");
        TimedEvent event;
        event.button = int(findButton(table, press.substr(0, at)).index);
        const std::string when = press.substr(at + 1);
        const std::string what = "--press " + quote(press);
        const bool onBar = when.rfind("bar:", 0) == 0, onBeat = when.rfind("beat:", 0) == 0;
        const bool every = when.rfind("every:", 0) == 0;
        if (onBar || onBeat || every) {
            // Bars and beats counted from 1 at the downbeat, on the render's tempo.
            if (!beats.any())
                throw Error(what + " counts beats: give --bpm or --beats too");
            const std::string form = onBar ? "bar:N" : onBeat ? "beat:N" : "every:N";
            double n = 0;
            if (!parseNumber(when.substr(form.size() - 1), &n) || n < (every ? 0.25 : 1))
                throw Error("bad time in " + what + ": give " + form + ", N from " + (every ? "1/4" : "1"));
            if (every) {
                // The press again every n beats from the downbeat, to the last frame.
                for (double seconds : beats.every(n, t.timeOf(t.frames - 1))) {
                    event.frame = t.frameAt(seconds, numberText(seconds) + " s", what);
                    t.events.push_back(event);
                }
                continue;
            }
            const double seconds = beats.timeOfBeat((n - 1) * (onBar ? 4.0 : 1.0));
            event.frame = t.frameAt(seconds, when + " (" + numberText(seconds) + " s)", what);
        } else {
            event.frame = t.frameFrom(when, what);
        }
        t.events.push_back(event);
    }
    if (!o.mix.empty()) {
        // The mixer's first parameter, which hosts drive from a layer's fader.
        const MixCurve curve(parseMixKeys(o.mix), beats.any() ? std::function<double(double)>(
                                                                     [&](double b) { return beats.timeOfBeat(b); })
                                                               : nullptr);
        for (TimedEvent& event : mixEvents(curve, t, 0))
            t.events.push_back(std::move(event));
    }
    std::stable_sort(t.events.begin(), t.events.end(),
                     [](const TimedEvent& a, const TimedEvent& b) { return a.frame < b.frame; });
    return t;
}

// A progress bar on standard error, redrawn in place; only on a terminal.
class Progress {
public:
    Progress(const Timeline& timeline, bool enabled) : timeline_(timeline), enabled_(enabled) {}
    ~Progress() { clear(); }

    void update(int frames)
    {
        if (!enabled_)
            return;
        const auto now = Clock::now();
        if (now - lastDraw_ < std::chrono::milliseconds(100))
            return;
        lastDraw_ = now;
        constexpr int kWidth = 30;
        const int filled = std::clamp(int(double(frames) / timeline_.frames * kWidth), 0, kWidth);
        const double wall = std::chrono::duration<double>(now - start_).count();
        std::fprintf(stderr, "\r[%s%s] %.1f/%.1f s  %d/%d frames  %.1f frames/s ",
                     std::string(size_t(filled), '#').c_str(), std::string(size_t(kWidth - filled), '-').c_str(),
                     timeline_.timeOf(frames), timeline_.timeOf(timeline_.frames), frames, timeline_.frames,
                     wall > 0 ? frames / wall : 0);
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
    const Timeline& timeline_;
    bool enabled_;
    bool drawn_ = false;
    Clock::time_point start_ = Clock::now(), lastDraw_{};
};

// --beats: the clip's sound analysed before the first frame; its grid places the presses on beats
// and drives the beat info, run after run of the clip. Empty without --beats.
BeatGrid findBeats(const RenderOptions& o, const HostInput& in)
{
    if (!o.beats)
        return {};
    if (!in.clip)
        throw Error("--beats finds the beats of a clip's sound: give --input CLIP");
    BeatGrid grid = fitBeatGrid(clipBeats(o.setup.input), o.downbeat);
    std::printf("veilrun-host: the clip's beats: %s\n", describeBeatGrid(grid).c_str());
    std::fflush(stdout);
    return grid;
}

// What the writers make of the frames: their size and rate, the outputs asked for, the clip's sound.
RenderFormat renderFormat(const RenderOptions& o, const HostInput& in, const Timeline& timeline,
                          const VideoCodec* codec)
{
    RenderFormat format;
    format.width = in.width;
    format.height = in.height;
    format.fps = timeline.fps;
    format.frames = timeline.frames;
    format.pngFrames = o.pngFrames;
    format.animation = o.animation;
    if (in.clip) {
        format.soundFrom = o.setup.input;
        format.soundRun = in.clip->seconds();
    }
    format.videoCodec = codec;
    return format;
}

// What the render made, on standard output, a part that was not written on standard error.
struct RenderMade {
    std::string name;  // the plug-in's
    int frames = 0, width = 0, height = 0, digits = 0;
    double fps = 0, wall = 0;
    const VideoCodec* codec = nullptr;  // of --video, when it was written
};

void printMade(const RenderOptions& o, const RenderMade& made, const RenderWritten& written, bool failed)
{
    const fs::path shown = fs::path(o.out);
    std::printf("%s: %d frame%s at %dx%d, %.3f s at %s fps, made in %.1f s\n", made.name.c_str(), made.frames,
                made.frames == 1 ? "" : "s", made.width, made.height, made.frames / made.fps,
                numberText(made.fps).c_str(), made.wall);
    if (o.pngFrames)
        std::printf("  frames         %s .. %s\n", (shown / frameFileName(0, made.digits)).string().c_str(),
                    frameFileName(made.frames - 1, made.digits).c_str());
    std::printf("  contact sheet  %s\n", (shown / "contact-sheet.png").string().c_str());
    if (written.mp4.written)
        std::printf("  animation      %s\n", (shown / "animation.mp4").string().c_str());
    else if (o.animation && !failed)
        std::fprintf(stderr, "veilrun-host: animation not written: %s; the frames and the contact sheet are written\n",
                     written.mp4.problem.c_str());
    if (written.gif.written)
        std::printf("  small GIF      %s\n", (shown / "animation.gif").string().c_str());
    else if (written.mp4.written && !failed)
        std::fprintf(stderr, "veilrun-host: animation.gif not written: %s\n", written.gif.problem.c_str());
    if (made.codec && !failed)
        std::printf("  video          %s (%s)\n", o.video.c_str(), made.codec->title);
    std::fflush(stdout);
}

}  // namespace

int runRender(const std::vector<std::string>& args)
{
    const Clock::time_point began = Clock::now();
    const RenderOptions o = parseRenderOptions(args);
    OutputDir output(o.out);  // refuses a directory it must not replace, before anything else
    const std::unique_ptr<Plugin> plugin = loadPlugin(o.setup);
    const PluginRecord& record = plugin->record();
    if (!o.mix.empty() && !record.isMixer())
        throw Error("--mix sets a mixer's Mix over time; " + record.name + " is no mixer");
    std::unique_ptr<VideoFile> video;
    if (!o.video.empty())
        video = std::make_unique<VideoFile>(o.video);
    // Over a clip, frame i shows the clip at i / fps (the clip starting again after its end), so
    // by default the render is one run of the clip at its own rate.
    HostInput in = openInput(record, o.setup, kDefaultWidth, kDefaultHeight, false,
                             o.fps > 0 ? o.fps : Clip::kOwnRate);
    const BeatGrid grid = findBeats(o, in);
    BeatTimes beatTimes{o.bpm, std::max(0.0, o.downbeat)};
    if (o.beats) {
        beatTimes.grid = &grid;
        beatTimes.loop = in.clip->seconds();
    }
    // A mixer over a still and a clip takes its rate and length from the clip.
    const Timeline timeline =
        buildTimeline(o, plugin->parameters(), in.clip ? in.clip.get() : in.secondClip.get(), beatTimes);
    const int width = in.width, height = in.height;
    const VideoCodec* codec = nullptr;
    if (video)
        codec = &chooseVideoCodec(o.codec, video->container(), record.maxInputs == 0, width, height,
                                  "--video " + quote(o.video));

    std::string reason;
    const std::unique_ptr<platform::GlContext> context = platform::GlContext::create(&reason);
    if (!context)
        throw Error(reason);
    RenderTarget target(width, height);
    ProcessInputs inputs(record, in.picture, in.secondPicture);

    Progress progress(timeline, platform::isTerminal(stderr));
    Session session(*plugin, target.framebuffer(), [&] { progress.clear(); });
    FixedTempo fixedTempo(o.bpm, beatTimes.downbeat);
    std::vector<TempoStretch> stretches;
    for (const BeatGrid::Stretch& s : grid.stretches)
        stretches.push_back({s.from, {s.bpm, s.downbeat}});
    ClipTempoSource clipTempo([&](const std::atomic<bool>&) { return stretches; }, beatTimes.loop);
    clipTempo.wait();
    TempoClock tempo;
    tempo.addSource(&fixedTempo);
    tempo.addSource(&clipTempo);
    const Stage stage{session, target, inputs, in.clip.get(), &tempo, in.secondClip.get()};
    startInstance(timeline, stage, width, height);

    output.begin();
    RenderWriters writers(output, renderFormat(o, in, timeline, codec), video.get());
    // Ctrl+C, SIGTERM or the terminal closed (SIGHUP) stops the render after the frame being made;
    // what was made is kept.
    const platform::StopSignals stopSignals;
    const bool whole = renderFrames(timeline, stage, [&](double seconds, Image frame) {
        writers.add(seconds, std::move(frame));
        progress.update(writers.frames());
    });
    if (writers.frames() == 0)
        throw Error("interrupted before the first frame; nothing written");
    progress.note("writing the contact sheet and the animations ...");
    session.deinstantiate();

    RenderMade made{record.name, writers.frames(), width, height, writers.digits(), timeline.fps, 0, nullptr};
    char title[160];
    std::snprintf(title, sizeof title, "%s  %dx%d  %d FRAMES  %s FPS", record.name.c_str(), width, height,
                  made.frames, numberText(timeline.fps).c_str());
    const RenderWritten written = writers.finish(title);
    progress.clear();
    // The render is kept whole whatever became of the video: --out first.
    output.commit();
    std::string failed = written.failed;
    if (video && written.video) {
        try {
            video->commit();
        } catch (const Error& e) {
            failed = e.what();
        }
    }
    made.wall = std::chrono::duration<double>(Clock::now() - began).count();
    made.codec = video && written.video ? codec : nullptr;
    printMade(o, made, written, !failed.empty());
    if (!failed.empty())
        throw Error(failed + " (the rest of the render is in " + quote(o.out) + ")");
    if (!whole) {
        std::fprintf(stderr, "veilrun-host: stopped at frame %d of %d (%s); what was made is kept in %s\n",
                     made.frames, timeline.frames, platform::StopSignals::stopRequested(), quote(o.out).c_str());
        return kInterruptedStatus;
    }
    return 0;
}

std::string renderHelp() { return renderOptions().help(); }

}  // namespace host
