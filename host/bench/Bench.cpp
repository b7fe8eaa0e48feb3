// veilrun-host bench: frame times of a plug-in as ratios to a floor, measured in one process on
// one context. The floor is the host's own pass-through draw of a full-screen quad (one texture
// read). Every case is an instance of its own, made up front; the cases then take turns in rounds,
// so that a busy machine slows them alike. Also: instantiation and first frame of each instance,
// the CPU time of one process call, the worst frame around a setting changed mid-pass, the frames
// of a first press of each kind after instantiation and after a setting change, and heap
// allocations in the frames after the first (any makes the command fail).
#include "host/bench/BenchCommand.h"
#include "host/core/Error.h"
#include "host/core/GlTarget.h"
#include "host/core/Image.h"
#include "host/core/Options.h"
#include "host/core/Parameters.h"
#include "host/core/Plugin.h"
#include "host/core/ProcessInputs.h"
#include "host/media/Setup.h"
#include "platform/AllocationCounter.h"
#include "platform/GlContext.h"

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>

namespace host {
namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

Clock::time_point benchStart()
{
    static const Clock::time_point start = Clock::now();
    return start;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

struct BenchOptions {
    SetupOptions setup;  // the plug-in; the input is the test card at each size
    std::vector<std::pair<int, int>> sizes;
    int rounds = 5;
};

BenchOptions parseBenchOptions(const std::vector<std::string>& args)
{
    BenchOptions o;
    for (const Option& option : splitOptions(args, {"--plugin", "--size", "--rounds"})) {
        const std::string& value = option.value;
        if (option.name == "--plugin") {
            o.setup.plugin = value;
        } else if (option.name == "--rounds") {
            double rounds = 0;
            if (!parseNumber(value, &rounds) || rounds < 1 || rounds > 1000 || rounds != int(rounds))
                throw Error("--rounds " + quote(value) + ": give a whole number from 1 to 1000");
            o.rounds = int(rounds);
        } else {
            o.sizes.emplace_back();
            parseSize(value, &o.sizes.back().first, &o.sizes.back().second);
        }
    }
    if (o.sizes.empty())
        o.sizes = {{1920, 1080}, {640, 360}};
    return o;
}

// The floor: the host's own one-read pass-through of the input over a full-screen quad.
class Floor {
public:
    Floor()
    {
        const char* vertex = "#version 410 core\n"
                             "layout(location = 0) in vec2 p;\n"
                             "out vec2 uv;\n"
                             "void main() { uv = p * 0.5 + 0.5; gl_Position = vec4(p, 0.0, 1.0); }\n";
        const char* fragment = "#version 410 core\n"
                               "in vec2 uv;\n"
                               "out vec4 colour;\n"
                               "uniform sampler2D tex;\n"
                               "void main() { colour = texture(tex, uv); }\n";
        program_ = linkProgram(vertex, fragment, "the floor's program");
        const float quad[12] = {-1, -1, 1, -1, -1, 1, -1, 1, 1, -1, 1, 1};
        glGenVertexArrays(1, &vao_);
        glGenBuffers(1, &vbo_);
        glBindVertexArray(vao_);
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    ~Floor()
    {
        glDeleteProgram(program_);
        glDeleteBuffers(1, &vbo_);
        glDeleteVertexArrays(1, &vao_);
    }
    Floor(const Floor&) = delete;
    Floor& operator=(const Floor&) = delete;

    // The GL calls of one frame, as a plug-in makes them: bind, set, draw, unbind.
    void draw(GLuint texture) const
    {
        glUseProgram(program_);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glUniform1i(glGetUniformLocation(program_, "tex"), 0);
        glBindVertexArray(vao_);
        glDrawArrays(GL_TRIANGLES, 0, 6);
        glBindVertexArray(0);
        glBindTexture(GL_TEXTURE_2D, 0);
        glUseProgram(0);
    }

private:
    GLuint program_ = 0, vao_ = 0, vbo_ = 0;
};

// What a case does to an instance: its settings, and the presses that (re)start its passes, one
// list of buttons for each frame.
struct CaseSetup {
    std::string name;
    std::vector<std::pair<std::string, std::string>> settings;
    std::vector<std::vector<std::string>> presses;  // frame by frame; empty: no pass
};

// Passes at speed 0 last 4.12 s; a case restarts them once this much has passed.
constexpr double kRestartSeconds = 2.5;

// One instance of the plug-in with its case.
class Instance {
public:
    Instance(const Plugin& plugin, const CaseSetup& setup, const RenderTarget& target, abi::Process* process)
        : plugin_(plugin), setup_(setup), target_(target), process_(process)
    {
        static const abi::HostInfo hostInfo{"veilrun-host", "1.0"};
        plugin_.call(abi::SetHostInfo, pointer(&hostInfo), nullptr);
        const abi::Viewport viewport{0, 0, uint32_t(target.width()), uint32_t(target.height())};
        target_.prepareFrame();
        const Clock::time_point t0 = Clock::now();
        const abi::Mixed answer = plugin_.call(abi::InstantiateGL, pointer(&viewport), nullptr);
        glFinish();
        instantiateMs = msSince(t0);
        if (answer.number == abi::kFail || !answer.pointer)
            throw Error(plugin_.record().name + ": instantiation failed");
        instance_ = answer.pointer;
        for (const auto& [name, value] : setup_.settings)
            for (const Assignment& a : parseSetting(plugin_.parameters(), name, value))
                set(a.index, a.value);
        const Clock::time_point t1 = Clock::now();
        frame();
        firstFrameMs = msSince(t1);
        const std::string changed = restoreDefaultState(target_.framebuffer());
        if (!changed.empty())
            std::fprintf(stderr, "veilrun-host: warning: %s: the context came back changed: %s\n",
                         setup_.name.c_str(), changed.c_str());
    }
    ~Instance()
    {
        if (instance_)
            plugin_.call(abi::DeinstantiateGL, number(0), instance_);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    const std::string& name() const { return setup_.name; }
    const Plugin& plugin() const { return plugin_; }

    void set(uint32_t index, float value)
    {
        abi::SetParameterRecord record{};
        record.index = index;
        record.value = number(floatBits(value));
        plugin_.call(abi::SetParameter, pointer(&record), instance_);
    }
    void set(const std::string& name, const std::string& value)
    {
        for (const Assignment& a : parseSetting(plugin_.parameters(), name, value))
            set(a.index, a.value);
    }

    // Starts the case's passes again when they are due to (untimed frames). Answers whether it did.
    bool keepRunning()
    {
        if (setup_.presses.empty() || (started_ && std::chrono::duration<double>(Clock::now() - startedAt_).count() <
                                                       kRestartSeconds))
            return false;
        for (size_t f = 0; f < setup_.presses.size(); ++f) {
            std::vector<uint32_t> buttons;
            if (f == 0)
                buttons.push_back(findButton(plugin_.parameters(), "STOP").index);
            for (const std::string& b : setup_.presses[f])
                buttons.push_back(findButton(plugin_.parameters(), b).index);
            for (uint32_t b : buttons)
                set(b, 1.0f);
            // The first frame that draws passes is timed: programs may be built for it.
            const double ms = frame();
            if (f == 0 && !started_)
                firstPassFrameMs = ms;
            for (uint32_t b : buttons)
                set(b, 0.0f);
            if (f == 0)
                startedAt_ = Clock::now();
        }
        started_ = true;
        return true;
    }

    // One processed frame, finished. Answers the whole frame's milliseconds; *callTime gets the
    // process call's alone (the CPU side: llvmpipe draws when the frame is finished), *allocated
    // the heap allocations made during the call.
    double frame(double* callTime = nullptr, size_t* allocated = nullptr)
    {
        target_.prepareFrame();
        // The host's time, in milliseconds since the bench started, as render and play hand it over.
        const double milliseconds = msSince(benchStart());
        plugin_.call(abi::SetTime, pointer(&milliseconds), instance_);
        const size_t before = platform::allocationCount();
        const Clock::time_point t0 = Clock::now();
        const abi::Mixed answer = plugin_.call(abi::ProcessOpenGL, pointer(process_), instance_);
        const double call = msSince(t0);
        const size_t made = platform::allocationCount() - before;
        glFinish();
        const double whole = msSince(t0);
        if (answer.number != abi::kSuccess)
            throw Error(plugin_.record().name + " could not process a frame of " + quote(setup_.name));
        if (callTime)
            *callTime = call;
        if (allocated)
            *allocated = made;
        return whole;
    }

    double instantiateMs = 0, firstFrameMs = 0, firstPassFrameMs = 0;
    std::vector<double> frameMs, callMs;
    std::vector<double> ratios;  // each turn's median frame to the mean of the floor frames around it
    size_t allocations = 0;

private:
    const Plugin& plugin_;
    CaseSetup setup_;
    const RenderTarget& target_;
    abi::Process* process_;
    void* instance_ = nullptr;
    bool started_ = false;
    Clock::time_point startedAt_{};
};

bool has(const Plugin& plugin, const std::string& name)
{
    for (const ParameterInfo& p : plugin.parameters())
        if (p.name == name)
            return true;
    return false;
}

// Our plug-ins' cases; any other library gets its default frame.
std::vector<CaseSetup> casesFor(const Plugin& plugin)
{
    const bool veilrun = has(plugin, "UP") && has(plugin, "ALL") && has(plugin, "STOP") &&
                         has(plugin, "Spread Type") && has(plugin, "Shape Type") && has(plugin, "Dot Screen");
    if (!veilrun)
        return {{"default frame", {}, {}}};
    // Slowest passes, so that they outlast a slow frame.
    const std::vector<std::pair<std::string, std::string>> slow = {
        {"UP Speed", "0"}, {"DOWN Speed", "0"}, {"RIGHT Speed", "0"}, {"LEFT Speed", "0"}, {"SHAPE Speed", "0"}};
    auto with = [&](std::vector<std::pair<std::string, std::string>> extra) {
        extra.insert(extra.begin(), slow.begin(), slow.end());
        return extra;
    };
    std::vector<CaseSetup> cases;
    cases.push_back({"idle (no pass)", slow, {}});
    for (const char* kind : {"UP", "DOWN", "RIGHT", "LEFT"})
        cases.push_back({std::string("one ") + kind + " pass, Linear", slow, {{kind}}});
    for (const char* shape : {"Circle", "Star 5"})
        cases.push_back({std::string("one SHAPE WIPE pass, ") + shape, with({{"Shape Type", shape}}), {{"SHAPE WIPE"}}});
    const ParameterInfo& spread = findParameter(plugin.parameters(), "Spread Type");
    for (const std::string& type : spread.elements)
        cases.push_back({"ALL (5 passes), " + type, with({{"Spread Type", type}}), {{"ALL"}}});
    for (const char* type : {"Linear", "Noise"})
        cases.push_back({std::string("20 passes, ") + type, with({{"Spread Type", type}}),
                         {{"ALL"}, {"ALL"}, {"ALL"}, {"ALL"}}});
    cases.push_back({"dot screen, ALL, Linear", with({{"Dot Screen", "on"}}), {{"ALL"}}});
    return cases;
}

// Settings a performer may change while ALL runs, each changed and then put back.
const std::vector<std::pair<std::string, std::string>> kChanges = {
    {"Spread Type", "Noise"},   {"Spread Type", "Mosaic"},    {"Spread Type", "Clock"},
    {"Spread Type", "Wave"},    {"Spread Type", "Linear"},    {"Shape Type", "Star 5"},
    {"Shape Type", "Heart"},    {"Shape Type", "Circle"},     {"Ripple Echoes", "3"},
    {"Ripple Echoes", "0"},     {"Dot Screen", "on"},         {"Dot Screen", "off"},
    {"Color Mode", "Rainbow"},  {"Color Mode", "Individual"}, {"Mirror Mode", "ALL"},
    {"Mirror Mode", "OFF"},     {"Color Mode", "Mask"},       {"Color Mode", "Individual"},
    {"Shape Spin", "0.5"},      {"Shape Spin", "0"},
};

struct ChangeResult {
    std::string what;
    double ratio = 0;
};

// The frame of each change and the two after it against the median of three frames before and
// three frames after them: the worst of the three as a ratio to the slower median.
std::vector<ChangeResult> measureChanges(Instance& instance)
{
    std::vector<ChangeResult> results;
    for (const auto& [name, value] : kChanges) {
        instance.keepRunning();
        std::vector<double> before, around, after;
        for (int i = 0; i < 3; ++i)
            before.push_back(instance.frame());
        instance.set(name, value);
        for (int i = 0; i < 3; ++i)
            around.push_back(instance.frame());
        for (int i = 0; i < 3; ++i)
            after.push_back(instance.frame());
        const double neighbours = std::max(median(before), median(after));
        results.push_back({name + "=" + value, *std::max_element(around.begin(), around.end()) / neighbours});
    }
    return results;
}

// --- first presses: the frames of the first press of each kind on a fresh instance, right after
// --- instantiation and after a setting change, against the frames of the same pass after them ----

struct FirstPress {
    double instantiateAndFirstMs = 0;  // instantiation plus the first frame
    double afterInstantiation = 0;     // worst of the press frame and the next, x the pass's later frames
    double changeFrameMs = 0;          // the frame of the setting change
    double afterChange = 0;            // the same after the change
    double later = 0;                  // the same for a press that is not the first: the noise
};

// The press frame and the one after it against the median of the five frames that follow them.
double pressRatio(Instance& instance, const std::string& button)
{
    const uint32_t index = findButton(instance.plugin().parameters(), button).index;
    instance.set(index, 1.0f);
    std::vector<double> pressed = {instance.frame()};
    instance.set(index, 0.0f);
    pressed.push_back(instance.frame());
    std::vector<double> later;
    for (int i = 0; i < 5; ++i)
        later.push_back(instance.frame());
    return *std::max_element(pressed.begin(), pressed.end()) / median(later);
}

FirstPress measureFirstPress(const Plugin& plugin, const RenderTarget& target, abi::Process* process,
                             const std::string& button, const std::pair<std::string, std::string>& change)
{
    const std::vector<std::pair<std::string, std::string>> slow = {
        {"UP Speed", "0"}, {"DOWN Speed", "0"}, {"RIGHT Speed", "0"}, {"LEFT Speed", "0"}, {"SHAPE Speed", "0"}};
    FirstPress result;
    Instance instance(plugin, {"first " + button, slow, {}}, target, process);
    result.instantiateAndFirstMs = instance.instantiateMs + instance.firstFrameMs;
    for (int i = 0; i < 3; ++i)
        instance.frame();
    result.afterInstantiation = pressRatio(instance, button);
    const uint32_t stopButton = findButton(plugin.parameters(), "STOP").index;
    auto stop = [&] {
        instance.set(stopButton, 1.0f);
        instance.frame();
        instance.set(stopButton, 0.0f);
    };
    stop();
    instance.set(change.first, change.second);
    result.changeFrameMs = instance.frame();
    for (int i = 0; i < 3; ++i)
        instance.frame();
    result.afterChange = pressRatio(instance, button);
    stop();
    result.later = pressRatio(instance, button);
    return result;
}

constexpr int kFirstPressRuns = 3;

void printFirstPresses(const Plugin& plugin, const RenderTarget& target, abi::Process* process)
{
    if (!has(plugin, "UP") || !has(plugin, "SHAPE WIPE") || !has(plugin, "Spread Type"))
        return;
    std::printf("  first press of each kind on a fresh instance (worst of its frame and the next, x the pass's "
                "later frames; median of %d instances):\n", kFirstPressRuns);
    std::printf("  %-12s %22s %12s %22s %16s %15s\n", "kind", "instantiation + first", "after it", "setting changed",
                "after it", "a later press");
    const std::pair<std::string, std::string> change = {"Spread Type", "Ripple"};
    const std::pair<std::string, std::string> shapeChange = {"Shape Type", "Astroid"};
    for (const char* button : {"UP", "DOWN", "RIGHT", "LEFT", "SHAPE WIPE"}) {
        const bool shape = std::string(button) == "SHAPE WIPE";
        // Each figure the median of a few fresh instances: a pass's frame at a small size is a few
        // milliseconds, and one late wake-up of the process doubles it.
        std::vector<FirstPress> runs;
        for (int i = 0; i < kFirstPressRuns; ++i)
            runs.push_back(measureFirstPress(plugin, target, process, button, shape ? shapeChange : change));
        auto medianOf = [&](double FirstPress::*field) {
            std::vector<double> values;
            for (const FirstPress& run : runs)
                values.push_back(run.*field);
            return median(values);
        };
        FirstPress r;
        r.instantiateAndFirstMs = medianOf(&FirstPress::instantiateAndFirstMs);
        r.afterInstantiation = medianOf(&FirstPress::afterInstantiation);
        r.changeFrameMs = medianOf(&FirstPress::changeFrameMs);
        r.afterChange = medianOf(&FirstPress::afterChange);
        r.later = medianOf(&FirstPress::later);
        const std::string what = (shape ? shapeChange : change).first + "=" + (shape ? shapeChange : change).second;
        std::printf("  %-12s %19.1f ms %11.2fx %13s %6.1f ms %8.2fx %14.2fx\n", button, r.instantiateAndFirstMs,
                    r.afterInstantiation, what.c_str(), r.changeFrameMs, r.afterChange, r.later);
    }
}

void printRow(const std::string& name, double ms, double ratio)
{
    std::printf("  %-34s %9.2f ms %8.2fx\n", name.c_str(), ms, ratio);
}

// One frame size: every case, then the rounds. Answers whether any timed frame allocated.
bool benchSize(const Plugin& plugin, int width, int height, int rounds)
{
    RenderTarget target(width, height);
    const PluginRecord& record = plugin.record();
    SetupOptions atSize;
    atSize.width = width;
    atSize.height = height;
    ProcessInputs inputs(record, openInput(record, atSize, width, height, false).picture);
    abi::Process* process = inputs.record(target.framebuffer());

    // A texture of the frame's size for the floor to read, as the input would be.
    InputTexture floorInput(testCard(width, height));
    const Floor floor;
    std::vector<double> floorMs, floorCallMs;
    auto floorFrame = [&](bool keep) {
        target.prepareFrame();
        const Clock::time_point t0 = Clock::now();
        floor.draw(floorInput.record()->handle);
        const double call = msSince(t0);
        glFinish();
        const double whole = msSince(t0);
        if (keep) {
            floorMs.push_back(whole);
            floorCallMs.push_back(call);
        }
        return whole;
    };
    // The floor's own first frame: what the driver takes to prepare the smallest program.
    const Clock::time_point floorStart = Clock::now();
    floorFrame(false);
    const double floorFirstMs = msSince(floorStart);

    std::printf("%s at %dx%d, %d round%s\n", record.name.c_str(), width, height, rounds, rounds == 1 ? "" : "s");
    std::vector<std::unique_ptr<Instance>> instances;
    for (const CaseSetup& setup : casesFor(plugin))
        instances.push_back(std::make_unique<Instance>(plugin, setup, target, process));
    for (auto& instance : instances)
        instance->keepRunning();

    // Each turn of a case lies between two floor frames; its ratio is to their mean, so that a
    // load that comes and goes cancels out as far as it can.
    constexpr int kFramesPerTurn = 2;
    double floorBefore = floorFrame(true);
    for (int round = 0; round < rounds; ++round) {
        for (auto& instance : instances) {
            instance->keepRunning();
            std::vector<double> turn;
            for (int f = 0; f < kFramesPerTurn; ++f) {
                double call = 0;
                size_t made = 0;
                turn.push_back(instance->frame(&call, &made));
                instance->frameMs.push_back(turn.back());
                instance->callMs.push_back(call);
                instance->allocations += made;
            }
            const double floorAfter = floorFrame(true);
            instance->ratios.push_back(median(turn) / (0.5 * (floorBefore + floorAfter)));
            floorBefore = floorAfter;
        }
    }
    for (const auto& instance : instances) {
        const std::string changed = restoreDefaultState(target.framebuffer());
        if (!changed.empty())
            std::fprintf(stderr, "veilrun-host: warning: %s: the context came back changed: %s\n",
                         instance->name().c_str(), changed.c_str());
    }

    const double floorFrameMs = median(floorMs);
    std::printf("  %-34s %12s %9s\n", "case", "frame", "x floor");
    printRow("floor (pass-through, one read)", floorFrameMs, 1.0);
    bool allocated = false;
    for (const auto& instance : instances) {
        printRow(instance->name(), median(instance->frameMs), median(instance->ratios));
        if (instance->allocations) {
            std::printf("    %zu heap allocations in %zu frames\n", instance->allocations, instance->frameMs.size());
            allocated = true;
        }
    }

    std::vector<double> instantiate, first, firstPass, calls;
    for (const auto& instance : instances) {
        instantiate.push_back(instance->instantiateMs);
        first.push_back(instance->firstFrameMs);
        if (instance->firstPassFrameMs > 0)
            firstPass.push_back(instance->firstPassFrameMs);
        calls.insert(calls.end(), instance->callMs.begin(), instance->callMs.end());
    }
    const Instance& cold = *instances.front();
    std::printf("  instantiation           first %8.1f ms, median of %zu %8.1f ms\n", cold.instantiateMs,
                instantiate.size(), median(instantiate));
    std::printf("  first frame             first %8.1f ms, median of %zu %8.1f ms (the floor's: %.1f ms)\n",
                cold.firstFrameMs, first.size(), median(first), floorFirstMs);
    if (!firstPass.empty())
        std::printf("  first frame with passes median %7.1f ms, worst %8.1f ms\n", median(firstPass),
                    *std::max_element(firstPass.begin(), firstPass.end()));
    const double floorCall = median(floorCallMs);
    std::printf("  CPU of one process call median %7.3f ms = %.2fx the floor's GL calls (%.3f ms)\n", median(calls),
                median(calls) / floorCall, floorCall);

    // Settings changed mid-pass, on the ALL case with the default spread type.
    for (auto& instance : instances) {
        if (instance->name() != "ALL (5 passes), Linear")
            continue;
        const std::vector<ChangeResult> changes = measureChanges(*instance);
        const auto worst = std::max_element(changes.begin(), changes.end(),
                                            [](const ChangeResult& a, const ChangeResult& b) { return a.ratio < b.ratio; });
        std::printf("  setting changed mid-pass: worst frame %.2fx its neighbours (%s); each:", worst->ratio,
                    worst->what.c_str());
        for (const ChangeResult& c : changes)
            std::printf(" %.2f", c.ratio);
        std::printf("\n");
    }
    instances.clear();
    printFirstPresses(plugin, target, process);
    restoreDefaultState(target.framebuffer());
    std::fflush(stdout);
    return allocated;
}

}  // namespace

int runBench(const std::vector<std::string>& args)
{
    const BenchOptions o = parseBenchOptions(args);
    const std::unique_ptr<Plugin> plugin = loadPlugin(o.setup);
    std::string reason;
    const std::unique_ptr<platform::GlContext> context = platform::GlContext::create(&reason);
    if (!context)
        throw Error(reason);
    std::printf("%s on %s\n", plugin->record().name.c_str(), context->renderer().c_str());
    bool allocated = false;
    for (const auto& [width, height] : o.sizes)
        allocated = benchSize(*plugin, width, height, o.rounds) || allocated;
    if (allocated) {
        std::fprintf(stderr, "veilrun-host: a processed frame allocated on the heap\n");
        return 1;
    }
    return 0;
}

}  // namespace host
