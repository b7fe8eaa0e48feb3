// The CPU side of a frame: the scheduling step and the uniform values, alone and as the effect runs
// them. Each benchmark reports heap allocations per frame (allocs_per_frame), counted by
// replacing the global operator new (support/AllocationCounter.cpp); the program exits with 1 if
// any frame allocated.
#include "veilrun/OptionTable.h"
#include "veilrun/Scheduler.h"
#include "veilrun/ShapeSize.h"
#include "veilrun/SpreadReach.h"
#include "veilrun/Uniforms.h"
#include "veilrun/Veilrun.h"

#include "bench/AllocationCount.h"
#include "ffgl/Clock.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

using benchsupport::AllocationCount;
using veilrun::Param;

// 60 frames a second: every read of the clock is the next frame.
int64_t g_clockNs = 0;
int64_t frameClock() { return g_clockNs += 16'666'667; }

void ScheduleStep(benchmark::State& state)
{
    veilrun::SchedulerState scheduler;
    veilrun::SchedulerInput input;
    input.speed = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    input.spreadMotion = 0.3f;
    int64_t frame = 0;
    const AllocationCount count;
    for (auto _ : state) {
        // A press of every kind and "RANDOM" now and then, all four slots of a kind in use.
        input.now = double(frame) / 60.0;
        input.kindPressed.fill(frame % 7 == 0);
        input.random = frame % 11 == 0;
        benchmark::DoNotOptimize(veilrun::scheduleStep(scheduler, input));
        ++frame;
    }
    count.report(state);
}
BENCHMARK(ScheduleStep);

void ComputeUniforms(benchmark::State& state)
{
    veilrun::Veilrun fx(1);  // for its parameter store and index table
    std::vector<float> store(fx.parameterCount());
    for (uint32_t i = 0; i < fx.parameterCount(); ++i)
        store[i] = fx.getFloatParameter(i);
    std::array<int32_t, veilrun::kParamCount> index{};
    for (int p = 0; p < veilrun::kParamCount; ++p)
        index[size_t(p)] = fx.hostIndex(Param(p));
    const veilrun::ParamValues params{store.data(), index.data()};

    veilrun::SchedulerState scheduler;
    veilrun::SchedulerInput input;
    input.all = true;
    input.speed.fill(0.0f);
    const veilrun::FrameTiming timing = veilrun::scheduleStep(scheduler, input);

    // The shape's sizes and the passes' lags from the cache, as a frame finds them when no setting has
    // changed.
    veilrun::UniformsCache caches;
    const AllocationCount count;
    for (auto _ : state)
        benchmark::DoNotOptimize(veilrun::computeUniforms(params, timing, 1920, 1080, 0.9375f, 0.52734375f, &caches));
    count.report(state);
}
BENCHMARK(ComputeUniforms);

// Working out the shape wipe's sizes, as a frame does when a setting they depend on has changed:
// arguments shape and spin. A convex shape tries the frame's corners, the others its edge; a
// turning shape finds its need at 61 phases near the end.
void ShapeSizes(benchmark::State& state)
{
    veilrun::ShapeSizeInput in;
    in.width = 1920.0f;
    in.height = 1080.0f;
    in.shape = int32_t(state.range(0));
    in.spin = float(state.range(1));
    in.amt = 0.3f;
    in.trail = 0.6f;
    in.soft = 0.05f;
    const AllocationCount count;
    for (auto _ : state)
        benchmark::DoNotOptimize(veilrun::shapeSizes(in));
    count.report(state);
}
BENCHMARK(ShapeSizes)->Args({2, 0})->Args({5, 0})->Args({15, 0})->Args({10, 0})->Args({20, 0})->Args({10, 2});

// The lags a straight Noise pass travels by, worked out once at its press (scale x 10, Spread
// Motion x 10, speed x 10): the default pass, the finest pattern, and the longest pass at the
// fastest motion, whose last part spans the most spread time.
void NoisePassLags(benchmark::State& state)
{
    const float scale = float(state.range(0)) / 10.0f;
    const float rate = 3.0f * float(state.range(1)) / 10.0f + 0.05f;
    const float duration = veilrun::passDuration(float(state.range(2)) / 10.0f);
    double start = 10.0;
    const AllocationCount count;
    for (auto _ : state) {
        start += 0.37;  // a new pass each time, at a spread time of its own
        benchmark::DoNotOptimize(veilrun::lastPartLags({veilrun::kSpreadNoise, scale, start, rate, duration}));
    }
    count.report(state);
}
BENCHMARK(NoisePassLags)->Args({4, 3, 5})->Args({10, 3, 5})->Args({4, 10, 0})->Args({10, 10, 0});

// The whole CPU frame as the render runs it: clock, presses taken from the store, step, uniforms.
void PrepareFrame(benchmark::State& state)
{
    ffgl::setClockSource(&frameClock);
    auto fx = std::make_unique<veilrun::Veilrun>(1);
    const FFGLViewportStruct viewport{0, 0, 1920, 1080};
    fx->resize(&viewport);
    const uint32_t up = uint32_t(fx->hostIndex(Param::UpButton));
    const uint32_t all = uint32_t(fx->hostIndex(Param::All));
    int64_t frame = 0;

    const AllocationCount count;
    for (auto _ : state) {
        // The host's set calls between frames: a press now and then, then the release.
        fx->setFloatParameter(frame % 20 == 0 ? all : up, frame % 10 == 0 ? 1.0f : 0.0f);
        benchmark::DoNotOptimize(fx->prepareFrame(1.0f, 1.0f));
        ++frame;
    }
    count.report(state);
    ffgl::setClockSource(nullptr);
}
BENCHMARK(PrepareFrame);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (AllocationCount::anyFrameAllocated()) {
        std::fprintf(stderr, "a frame allocated on the heap\n");
        return 1;
    }
    return 0;
}
