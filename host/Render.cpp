// veilrun-host render: instantiates a plug-in on a headless context, drives it frame by frame in
// real time (the plug-in runs on its own clock), reads every frame back and writes the frames,
// a contact sheet and an animation into --out.
#include "host/Animation.h"
#include "host/Commands.h"
#include "host/Error.h"
#include "host/GlTarget.h"
#include "host/Image.h"
#include "host/Output.h"
#include "host/Parameters.h"
#include "host/Plugin.h"
#include "host/Sheet.h"
#include "platform/GlContext.h"
#include "platform/System.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace host {
namespace {

constexpr int kDefaultWidth = 640, kDefaultHeight = 360;
constexpr int kMaxFrames = 100000;
constexpr int kSheetFrames = 12;

volatile std::sig_atomic_t g_interrupted = 0;
void onInterrupt(int) { g_interrupted = 1; }

struct Options {
    std::string plugin;
    int width = 0, height = 0;  // 0: from the input picture, else 640 x 360
    std::string input;
    std::vector<std::string> sets;     // NAME=VALUE[@SECONDS]
    std::vector<std::string> presses;  // NAME@SECONDS
    double fps = 30;
    double duration = 5;
    std::string out = "out/render";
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
    for (size_t i = 0; i < args.size(); ++i) {
        std::string option = args[i], value;
        const size_t equals = option.find('=');
        const bool inlineValue = option.compare(0, 2, "--") == 0 && equals != std::string::npos;
        if (inlineValue) {
            value = option.substr(equals + 1);
            option = option.substr(0, equals);
        }
        static const std::set<std::string> known = {"--plugin", "--size", "--input", "--set", "--press",
                                                    "--fps",    "--duration", "--out"};
        if (!known.count(option))
            throw Error("unknown option " + quote(args[i]) + " (veilrun-host --help)");
        if (!inlineValue) {
            if (i + 1 >= args.size())
                throw Error(option + " needs a value (veilrun-host --help)");
            value = args[++i];
        }
        if (option == "--plugin")
            o.plugin = value;
        else if (option == "--input")
            o.input = value;
        else if (option == "--out")
            o.out = value;
        else if (option == "--set")
            o.sets.push_back(value);
        else if (option == "--press")
            o.presses.push_back(value);
        else if (option == "--fps")
            o.fps = positiveNumber(option, value, 240);
        else if (option == "--duration")
            o.duration = positiveNumber(option, value, 3600);
        else if (option == "--size") {
            const size_t x = value.find_first_of("xX");
            double w = 0, h = 0;
            if (x == std::string::npos || !parseNumber(value.substr(0, x), &w) || !parseNumber(value.substr(x + 1), &h) ||
                w < 1 || h < 1 || w > 16384 || h > 16384 || w != std::floor(w) || h != std::floor(h))
                throw Error("--size " + quote(value) + ": give WIDTHxHEIGHT in pixels, as in 640x360");
            o.width = int(w);
            o.height = int(h);
        }
    }
    if (o.out.empty())
        throw Error("--out needs a directory");
    return o;
}

// What happens before a frame: parameter values set, and buttons pressed or released.
struct FrameEvents {
    std::vector<uint32_t> releases;
    std::vector<Assignment> sets;
    std::vector<uint32_t> presses;
};

struct Timeline {
    int frames = 0;
    double fps = 0;
    std::map<int, FrameEvents> events;

    double timeOf(int frame) const { return frame / fps; }

    // The first frame at or after the time written in `text`; throws host::Error with `what`.
    int frameAt(const std::string& text, const std::string& what) const
    {
        double seconds = 0;
        const double last = timeOf(frames - 1);
        char range[64];
        std::snprintf(range, sizeof range, "give seconds from 0 to %.3f, the last frame", last);
        if (!parseNumber(text, &seconds) || seconds < 0)
            throw Error("bad time in " + what + ": " + range);
        const int frame = int(std::ceil(seconds * fps - 1e-6));
        if (frame > frames - 1)
            throw Error("bad time in " + what + ": " + text + " s is after the last frame; " + range);
        return std::max(frame, 0);
    }
};

Timeline buildTimeline(const Options& o, const std::vector<ParameterInfo>& table)
{
    Timeline t;
    t.fps = o.fps;
    const double frames = std::round(o.duration * o.fps);
    if (frames > kMaxFrames)
        throw Error("--duration " + std::to_string(o.duration) + " at --fps " + std::to_string(o.fps) + " makes " +
                    std::to_string(long(frames)) + " frames; at most " + std::to_string(kMaxFrames));
    t.frames = std::max(1, int(frames));

    for (const std::string& set : o.sets) {
        const size_t equals = set.find('=');
        if (equals == std::string::npos || equals == 0)
            throw Error("--set " + quote(set) + ": give NAME=VALUE");
        const std::string name = set.substr(0, equals);
        std::string value = set.substr(equals + 1);
        int frame = 0;
        const size_t at = value.rfind('@');
        if (at != std::string::npos && !findParameter(table, name).isText()) {
            frame = t.frameAt(value.substr(at + 1), "--set " + quote(set));
            value = value.substr(0, at);
        }
        const std::vector<Assignment> assignments = parseSetting(table, name, value);
        FrameEvents& e = t.events[frame];
        e.sets.insert(e.sets.end(), assignments.begin(), assignments.end());
    }
    for (const std::string& press : o.presses) {
        const size_t at = press.rfind('@');
        if (at == std::string::npos || at == 0)
            throw Error("bad time in --press " + quote(press) + ": give NAME@SECONDS");
        const ParameterInfo& button = findButton(table, press.substr(0, at));
        const int frame = t.frameAt(press.substr(at + 1), "--press " + quote(press));
        std::vector<uint32_t>& presses = t.events[frame].presses;
        if (std::find(presses.begin(), presses.end(), button.index) == presses.end())
            presses.push_back(button.index);
        if (frame + 1 < t.frames)
            t.events[frame + 1].releases.push_back(button.index);
    }
    return t;
}

// A progress bar on standard error, redrawn in place; only on a terminal.
class Progress {
public:
    Progress(int total, bool enabled) : total_(total), enabled_(enabled) {}
    ~Progress() { clear(); }

    void update(int done, double seconds)
    {
        if (!enabled_)
            return;
        const auto now = Clock::now();
        if (done < total_ && now - lastDraw_ < std::chrono::milliseconds(100))
            return;
        lastDraw_ = now;
        constexpr int kWidth = 30;
        const int filled = total_ ? done * kWidth / total_ : kWidth;
        const double rate = seconds > 0 ? (done - 1) / seconds : 0;
        std::fprintf(stderr, "\r[%s%s] %d/%d frames  %.1f s  %.1f fps ", std::string(size_t(filled), '#').c_str(),
                     std::string(size_t(kWidth - filled), '-').c_str(), done, total_, seconds, rate);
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
    int total_;
    bool enabled_;
    bool drawn_ = false;
    Clock::time_point lastDraw_{};
};

// One instance of the plug-in on the host's context: every plugMain call goes through call(),
// which checks that the context came back in its default state.
class Session {
public:
    Session(const Plugin& plugin, const RenderTarget& target, Progress& progress)
        : plugin_(plugin), target_(target), progress_(progress)
    {
    }
    ~Session()
    {
        if (instance_)
            call(abi::DeinstantiateGL, number(0), "de-instantiate");
    }

    abi::Mixed call(uint32_t code, abi::Mixed input, const char* what)
    {
        const abi::Mixed answer = plugin_.call(code, input, instance_);
        const std::string changed = restoreDefaultState(target_.framebuffer());
        if (!changed.empty() && warned_.insert(what).second) {
            progress_.clear();
            std::fprintf(stderr, "veilrun-host: warning: %s handed the GL context back changed after %s: %s "
                                 "(further warnings of this kind are not shown)\n",
                         plugin_.record().name.c_str(), what, changed.c_str());
        }
        return answer;
    }

    void instantiate()
    {
        static const abi::HostInfo host{"veilrun-host", "1.0"};
        call(abi::SetHostInfo, pointer(&host), "set host information");
        const abi::Viewport viewport{0, 0, uint32_t(target_.width()), uint32_t(target_.height())};
        const abi::Mixed answer = call(abi::InstantiateGL, pointer(&viewport), "instantiate");
        if (answer.number == abi::kFail || !answer.pointer)
            throw Error(plugin_.record().name + ": instantiation failed" + logged());
        instance_ = answer.pointer;
    }

    void set(const Assignment& a)
    {
        abi::SetParameterRecord record{};
        record.index = a.index;
        record.value = a.isText ? pointer(a.text.c_str()) : number(floatBits(a.value));
        if (call(abi::SetParameter, pointer(&record), "set parameter").number != abi::kSuccess) {
            const std::string name = a.index < plugin_.parameters().size() ? plugin_.parameters()[a.index].name : "?";
            throw Error(plugin_.record().name + " refused the value of " + quote(name) + logged());
        }
    }

    void process(abi::Process* record, double seconds, int frame)
    {
        call(abi::SetTime, pointer(&seconds), "set time");
        if (call(abi::ProcessOpenGL, pointer(record), "process").number != abi::kSuccess)
            throw Error(plugin_.record().name + " could not process frame " + std::to_string(frame) + logged());
    }

    void deinstantiate()
    {
        if (instance_)
            call(abi::DeinstantiateGL, number(0), "de-instantiate");
        instance_ = nullptr;
    }

private:
    static std::string logged()
    {
        const std::vector<std::string> lines = Plugin::takeLog();
        if (lines.empty())
            return " (the plug-in logged nothing)";
        std::string text = " (plug-in log: ";
        for (size_t i = 0; i < lines.size(); ++i)
            text += (i ? " | " : "") + lines[i];
        return text + ")";
    }

    const Plugin& plugin_;
    const RenderTarget& target_;
    Progress& progress_;
    void* instance_ = nullptr;
    std::set<std::string> warned_;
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
    const Timeline timeline = buildTimeline(o, plugin->parameters());

    Image input;
    if (takesInput && !o.input.empty())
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
    std::unique_ptr<InputTexture> inputTexture;
    abi::Texture* inputs[1] = {nullptr};
    if (takesInput) {
        inputTexture = std::make_unique<InputTexture>(input);
        inputs[0] = inputTexture->record();
    }
    abi::Process processRecord{};
    processRecord.inputCount = takesInput ? 1 : 0;
    processRecord.inputs = takesInput ? inputs : nullptr;
    processRecord.hostFbo = target.framebuffer();

    Progress progress(timeline.frames, platform::isTerminal(stderr));
    Session session(*plugin, target, progress);
    target.prepareFrame();
    session.instantiate();

    output.begin();
    const int digits = std::max(4, int(std::to_string(timeline.frames - 1).size()));
    const size_t frameBytes = size_t(width) * size_t(height) * 4;
    FrameWriter writer(output.temporary(), digits, std::clamp<size_t>((256u << 20) / frameBytes, 2, 64));
    const std::vector<int> picks = sheetPicks(timeline.frames, kSheetFrames);
    std::vector<SheetFrame> sheetFrames;
    std::vector<double> realTimes;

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

    const Clock::time_point start = Clock::now();
    for (int frame = 0; frame < timeline.frames; ++frame) {
        const Clock::time_point due =
            start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeline.timeOf(frame)));
        if (Clock::now() < due)
            std::this_thread::sleep_until(due);
        if (g_interrupted)
            throw Error("interrupted; nothing written");

        const auto events = timeline.events.find(frame);
        if (events != timeline.events.end()) {
            for (uint32_t index : events->second.releases)
                session.set({index, false, 0.0f, {}});
            for (const Assignment& a : events->second.sets)
                session.set(a);
            for (uint32_t index : events->second.presses)
                session.set({index, false, 1.0f, {}});
        }
        target.prepareFrame();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        session.process(&processRecord, seconds, frame);
        Image image = target.read();
        realTimes.push_back(seconds);
        if (std::binary_search(picks.begin(), picks.end(), frame))
            sheetFrames.push_back({frame, seconds, image});
        writer.push(frame, std::move(image));
        progress.update(frame + 1, seconds);
    }
    progress.note("writing the frames, the contact sheet and the animation ...");
    session.deinstantiate();
    writer.finish();

    const double span = realTimes.back() - realTimes.front();
    const double achieved = timeline.frames > 1 && span > 0 ? (timeline.frames - 1) / span : o.fps;
    {
        std::ofstream csv(output.temporary() / "frames.csv");
        csv << "frame,file,timeline_s,real_s\n";
        for (int i = 0; i < timeline.frames; ++i)
            csv << i << "," << frameFileName(i, digits) << "," << seconds3(timeline.timeOf(i)) << ","
                << seconds3(realTimes[size_t(i)]) << "\n";
        if (!csv)
            throw Error("cannot write " + quote((output.temporary() / "frames.csv").string()));
    }
    char title[160];
    std::snprintf(title, sizeof title, "%s  %dx%d  %d FRAMES  %.1f FPS", record.name.c_str(), width, height,
                  timeline.frames, achieved);
    const fs::path sheetPath = output.temporary() / "contact-sheet.png";
    if (!savePng(sheetPath.string(), contactSheet(sheetFrames, title)))
        throw Error("cannot write " + quote(sheetPath.string()));
    const AnimationResult animation = writeAnimation(output.temporary(), digits, realTimes);
    progress.clear();
    if (g_interrupted)
        throw Error("interrupted; nothing written");
    output.commit();

    const fs::path shown = fs::path(o.out);
    std::printf("%s: %d frames at %dx%d in %.2f s, %.1f fps (asked for %g)\n", record.name.c_str(), timeline.frames,
                width, height, span, achieved, o.fps);
    if (timeline.frames > 1 && achieved < o.fps * 0.95)
        std::printf("  this GL could not keep up: every frame is labelled with its real time (frames.csv)\n");
    std::printf("  frames         %s .. %s\n", (shown / frameFileName(0, digits)).string().c_str(),
                frameFileName(timeline.frames - 1, digits).c_str());
    std::printf("  contact sheet  %s\n", (shown / "contact-sheet.png").string().c_str());
    if (animation.written)
        std::printf("  animation      %s\n", (shown / "animation.gif").string().c_str());
    else
        std::fprintf(stderr, "veilrun-host: animation not written: %s; the frames and the contact sheet are written\n",
                     animation.problem.c_str());
    return 0;
}

}  // namespace host
