// One processed frame of the effect through plugMain on the headless context: idle (the one-read
// pass-through) and with every slot running. Reports heap allocations per frame
// (allocs_per_frame), counted by replacing the global operator new (support/AllocationCounter.cpp),
// and exits with 1 if any frame after the first allocated. The frames are small: llvmpipe's speed
// is not the plug-in's.
#include "bench/AllocationCount.h"
#include "ffgl/Clock.h"
#include "ffgl/FFGL.h"
#include "gl/GlTest.h"
#include "platform/GlContext.h"
#include "support/PluginLibrary.h"
#include "veilrun/Veilrun.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace {

using benchsupport::AllocationCount;
using testing_support::PluginLibrary;
using veilrun::Param;

constexpr int kSize = 64;

// 60 frames a second: every read of the clock is the next frame.
int64_t g_clockNs = 0;
int64_t frameClock() { return g_clockNs += 16'666'667; }

class Host {
public:
    bool ready = false;

    Host()
    {
        std::string error;
        if (!testgl::sharedContext(&error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return;
        }
        glGenTextures(1, &target_);
        glBindTexture(GL_TEXTURE_2D, target_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_, 0);
        glViewport(0, 0, kSize, kSize);
        ffgl::setClockSource(frameClock);
        const FFGLViewportStruct viewport{0, 0, kSize, kSize};
        const FFMixed made = plugMain(ffcode::InstantiateGL, PluginLibrary::pointer(&viewport), nullptr);
        instance_ = made.UIntValue == FF_FAIL ? nullptr : made.PointerValue;
        ready = instance_ != nullptr;
    }
    ~Host()
    {
        if (instance_)
            plugMain(ffcode::DeinstantiateGL, PluginLibrary::pointer(nullptr), instance_);
        ffgl::setClockSource(nullptr);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer_);
        glDeleteTextures(1, &target_);
    }

    void set(Param p, float value)
    {
        SetParameterStruct record{};
        record.ParameterNumber = uint32_t(static_cast<veilrun::Veilrun*>(static_cast<CFFGLPlugin*>(instance_))->hostIndex(p));
        std::memcpy(&record.NewParameterValue.UIntValue, &value, sizeof value);
        plugMain(ffcode::SetParameter, PluginLibrary::pointer(&record), instance_);
    }

    // One frame over the transparent-black fallback, finished before it returns.
    void frame()
    {
        const ProcessOpenGLStruct process{0, nullptr, framebuffer_};
        plugMain(ffcode::ProcessOpenGL, PluginLibrary::pointer(&process), instance_);
        glFinish();
    }

private:
    GLuint target_ = 0;
    GLuint framebuffer_ = 0;
    void* instance_ = nullptr;
};

void measure(benchmark::State& state, bool running)
{
    Host host;
    if (!host.ready) {
        state.SkipWithError("no GL context or no instance");
        return;
    }
    host.set(Param::UpSpeed, 0.0f);
    host.set(Param::ShapeSpeed, 0.0f);
    host.frame();  // the first frame may set up what the driver needs
    if (running) {
        // The program that draws passes of every kind is built on its first frame.
        host.set(Param::All, 1.0f);
        host.frame();
        host.set(Param::All, 0.0f);
    }
    const AllocationCount count;
    int64_t frame = 0;
    for (auto _ : state) {
        if (running && frame % 30 == 0) {
            // "ALL" now and then keeps passes of every kind in their slots.
            host.set(Param::All, 0.0f);
            host.set(Param::All, 1.0f);
        }
        host.frame();
        ++frame;
    }
    count.report(state);
}

void IdleFrame(benchmark::State& state) { measure(state, false); }
BENCHMARK(IdleFrame)->Unit(benchmark::kMillisecond);

void FrameWithPasses(benchmark::State& state) { measure(state, true); }
BENCHMARK(FrameWithPasses)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return AllocationCount::anyFrameAllocated() ? 1 : 0;
}
