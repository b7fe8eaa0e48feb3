// veilrun-host bench: frame times of a plug-in as ratios to a floor, measured in one process on
// one context. The floor is the host's own pass-through draw of a full-screen quad (one texture
// read). Every case is an instance of its own, made up front; the cases then take turns in rounds,
// so that a busy machine slows them alike. Also: instantiation and first frame of each instance,
// the CPU time of one process call, the worst frame around a setting changed mid-pass, the frames
// of a first press of each kind after instantiation and after a setting change, and heap
// allocations in the frames after the first (any makes the command fail).
#include "host/bench/BenchCommand.h"
#include "host/bench/BenchCases.h"
#include "host/bench/BenchInstance.h"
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
#include "platform/System.h"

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

struct BenchOptions {
    SetupOptions setup;  // the plug-in; the input is the test card at each size
    std::vector<std::pair<int, int>> sizes;
    int rounds = 5;
    FrameTiming timing = FrameTiming::Wall;
};

using BenchRow = OptionRow<BenchOptions>;
using Value = const std::string&;

const CommandText kBenchCommand = {
    "veilrun-host bench [options]",
    "Frame times of the plug-in as ratios to a one-read pass-through (the floor), cases taking turns in rounds "
    "at each size; fails when a frame after the first allocates on the heap.",
    ""};

const std::vector<BenchRow> kBenchRows = {
    {"--plugin", "LIBRARY", "the plug-in library (default: the built effect)",
     [](BenchOptions& o, Value v) { o.setup.plugin = v; }},
    {"--size", "WxH", "a frame size to measure at; may be given again (default 1920x1080 and 640x360)",
     [](BenchOptions& o, Value v) {
         o.sizes.emplace_back();
         parseSize(v, &o.sizes.back().first, &o.sizes.back().second);
     }},
    {"--rounds", "N", "the rounds the cases take turns in (1 to 1000, default 5)",
     [](BenchOptions& o, Value v) {
         double rounds = 0;
         if (!parseNumber(v, &rounds) || rounds < 1 || rounds > 1000 || rounds != int(rounds))
             throw Error("--rounds " + quote(v) + ": give a whole number from 1 to 1000");
         o.rounds = int(rounds);
     }},
    {"--cpu-time", "",
     "times the frames by the CPU time of the whole process instead of the wall clock, llvmpipe drawing on one "
     "thread: steadier on a busy machine",
     [](BenchOptions& o, Value) { o.timing = FrameTiming::ProcessCpu; }},
};

const OptionTable<BenchOptions>& benchOptions()
{
    static const OptionTable<BenchOptions> table{kBenchCommand, kBenchRows};
    return table;
}

BenchOptions parseBenchOptions(const std::vector<std::string>& args)
{
    BenchOptions o;
    benchOptions().parse(args, o);
    if (o.sizes.empty())
        o.sizes = {{1920, 1080}, {640, 360}};
    return o;
}

void printRow(const std::string& name, double ms, double ratio)
{
    std::printf("  %-34s %9.2f ms %8.2fx\n", name.c_str(), ms, ratio);
}

// What the instances took to start (instantiation, first frames, one call's CPU), and the worst
// frame around a setting changed mid-pass.
void printStartsAndChanges(std::vector<std::unique_ptr<Instance>>& instances, double floorFirstMs, double floorCall)
{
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
}

// One frame size: every case, then the rounds. Answers whether any timed frame allocated.
bool benchSize(const Plugin& plugin, int width, int height, int rounds)
{
    RenderTarget target(width, height);
    const PluginRecord& record = plugin.record();
    SetupOptions atSize;
    atSize.width = width;
    atSize.height = height;
    const HostInput in = openInput(record, atSize, width, height, false);
    ProcessInputs inputs(record, in.picture, in.secondPicture);
    abi::Process* process = inputs.record(target.framebuffer());

    // A texture of the frame's size for the floor to read, as the input would be (two for a mixer).
    InputTexture floorInput(testCard(width, height));
    InputTexture floorLayer(record.isMixer() ? in.secondPicture : Image(1, 1));
    const Floor floor(record.isMixer());
    std::vector<double> floorMs, floorCallMs;
    auto floorFrame = [&](bool keep) {
        target.prepareFrame();
        const double t0 = frameClockMs();
        floor.draw(floorInput.record()->handle, floorLayer.record()->handle);
        const double call = frameClockMs() - t0;
        glFinish();
        const double whole = frameClockMs() - t0;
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

    std::printf("%s at %dx%d, %d round%s%s\n", record.name.c_str(), width, height, rounds, rounds == 1 ? "" : "s",
                frameTiming() == FrameTiming::ProcessCpu ? ", frames timed by the process's CPU time (software GL on one thread)" : "");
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
    printRow(floor.name(), floorFrameMs, 1.0);
    bool allocated = false;
    for (const auto& instance : instances) {
        printRow(instance->name(), median(instance->frameMs), median(instance->ratios));
        if (instance->allocations) {
            std::printf("    %zu heap allocations in %zu frames\n", instance->allocations, instance->frameMs.size());
            allocated = true;
        }
    }

    printStartsAndChanges(instances, floorFirstMs, median(floorCallMs));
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
    setFrameTiming(o.timing);
    // Timed by CPU, llvmpipe draws on the calling thread: its helper threads would spin while they
    // wait for work, and that spinning would count as the frame's, more so on an idle machine.
    if (o.timing == FrameTiming::ProcessCpu)
        platform::setEnvironmentDefault("LP_NUM_THREADS", "0");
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

std::string benchHelp() { return benchOptions().help(); }

}  // namespace host
