// The host's time through the built effect library, loaded as a host loads it: a pass follows the
// time the host hands over, not the machine's (the frames here are drawn far faster than the time
// they stand for), in milliseconds and in seconds; and the time set from another thread while the
// GL thread draws (built with ThreadSanitizer too, which reports any unguarded access).
#include "gl/GlTest.h"
#include "support/PluginLibrary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using testing_support::PluginLibrary;

namespace {

class HostTime : public testgl::GlTest {
protected:
    void SetUp() override
    {
        testgl::GlTest::SetUp();
        lib = std::make_unique<PluginLibrary>(VEILRUN_EFFECT_PATH);
        ASSERT_EQ(lib->callNumber(ffcode::Initialise, 0), FF_SUCCESS);
    }
    void TearDown() override
    {
        for (void* instance : instances)
            EXPECT_EQ(lib->callNumber(ffcode::DeinstantiateGL, 0, instance), FF_SUCCESS);
        lib->callNumber(ffcode::Deinitialise, 0);
        testgl::GlTest::TearDown();
    }

    void* instantiate()
    {
        const FFGLViewportStruct viewport{0, 0, uint32_t(width()), uint32_t(height())};
        const FFMixed made = lib->call(ffcode::InstantiateGL, PluginLibrary::pointer(&viewport));
        EXPECT_NE(made.UIntValue, FF_FAIL);
        instances.push_back(made.PointerValue);
        return made.PointerValue;
    }
    uint32_t indexOf(const char* name) const
    {
        const uint32_t count = lib->callNumber(ffcode::GetNumParameters, 0);
        for (uint32_t i = 0; i < count; ++i) {
            const auto* text = static_cast<const char*>(lib->pointerAnswer(ffcode::GetParameterName, i));
            if (text && std::strcmp(text, name) == 0)
                return i;
        }
        ADD_FAILURE() << "no parameter " << name;
        return 0;
    }
    void set(void* instance, uint32_t index, float value) const
    {
        const SetParameterStruct record{index, PluginLibrary::number(PluginLibrary::bitsOf(value))};
        EXPECT_EQ(lib->callPointer(ffcode::SetParameter, &record, instance), FF_SUCCESS);
    }
    // Sets the time, draws a frame into the target and answers what it shows.
    std::vector<testgl::Vec4> frameAt(void* instance, double time)
    {
        EXPECT_EQ(lib->callPointer(ffcode::SetTime, &time, instance), FF_SUCCESS);
        clearTarget(0, 0, 0, 0);
        const ProcessOpenGLStruct process{0, nullptr, framebuffer()};
        EXPECT_EQ(lib->callPointer(ffcode::ProcessOpenGL, &process, instance), FF_SUCCESS);
        return readPixels();
    }

    std::unique_ptr<PluginLibrary> lib;
    std::vector<void*> instances;
};

// Two instances on the same host timeline at 60 frames a second, one drawing each instant once and
// one three times, an UP pass pressed on the first frame: both show the same picture at every
// instant, a wipe halfway, and the input again once the host's time is past the pass, though the
// machine has spent a fraction of that time drawing.
TEST_F(HostTime, APassRunsOnTheHostsTimeline)
{
    const struct {
        const char* unit;
        double origin, perSecond;
    } hosts[] = {{"ms", 499e6, 1000.0}, {"s", 0.0, 1.0}, {"s", 12.5, 1.0}};
    for (const auto& host : hosts) {
        SCOPED_TRACE(std::string(host.unit) + " from " + std::to_string(host.origin));
        void* once = instantiate();
        void* thrice = instantiate();
        const uint32_t up = indexOf("UP");
        const std::vector<testgl::Vec4> input = frameAt(instantiate(), host.origin);

        // The default UP pass lasts 1.0998 s: halfway at frame 33, over (with its 0.05 s grace)
        // from frame 70.
        for (int frame = 0; frame <= 72; ++frame) {
            const double time = host.origin + frame / 60.0 * host.perSecond;
            for (void* instance : {once, thrice})
                set(instance, up, frame == 0 ? 1.0f : 0.0f);
            const std::vector<testgl::Vec4> picture = frameAt(once, time);
            std::vector<testgl::Vec4> repeated;
            for (int draw = 0; draw < 3; ++draw)
                repeated = frameAt(thrice, time);
            ASSERT_EQ(picture, repeated) << "frame " << frame;
            if (frame == 33) {
                EXPECT_NE(picture, input) << "no wipe halfway through the pass";
            }
            if (frame >= 70) {
                ASSERT_EQ(picture, input) << "the pass still runs at frame " << frame;
            }
        }
        for (void* instance : instances)
            EXPECT_EQ(lib->callNumber(ffcode::DeinstantiateGL, 0, instance), FF_SUCCESS);
        instances.clear();
    }
}

// A host whose clock thread sets the time while its GL thread draws and presses.
TEST_F(HostTime, TimeSetFromAnotherThreadWhileDrawing)
{
    void* instance = instantiate();
    const uint32_t all = indexOf("ALL");
    std::atomic<bool> drawing{true};
    std::thread clock([&] {
        for (int i = 0; drawing; ++i) {
            const double time = 1000.0 + i * 0.5;
            lib->callPointer(ffcode::SetTime, &time, instance);
        }
    });
    const ProcessOpenGLStruct process{0, nullptr, framebuffer()};
    int failed = 0;
    for (int frame = 0; frame < 120; ++frame) {
        set(instance, all, frame % 20 == 0 ? 1.0f : 0.0f);
        failed += lib->callPointer(ffcode::ProcessOpenGL, &process, instance) != FF_SUCCESS;
    }
    drawing = false;
    clock.join();
    EXPECT_EQ(failed, 0);
}

// A host whose tempo thread hands over beat info while its GL thread draws with "Tempo Sync" on:
// every frame draws, and the passes pressed on the tempo show.
TEST_F(HostTime, BeatInfoFromAnotherThreadWhileSynced)
{
    void* instance = instantiate();
    const std::vector<testgl::Vec4> input = frameAt(instance, 0.0);
    set(instance, indexOf("Tempo Sync"), 1.0f);
    set(instance, indexOf("Start On"), 0.0f);  // "Now": a pass starts on the frame after its press
    const uint32_t all = indexOf("ALL");
    std::atomic<bool> drawing{true};
    std::thread tempo([&] {
        for (int i = 0; drawing; ++i) {
            const SetBeatinfoStruct beat{i % 5 == 4 ? -1.0f : 120.0f, float(i % 1000) / 1000.0f};
            lib->callPointer(ffcode::SetBeatInfo, &beat, instance);
        }
    });
    int failed = 0, shown = 0;
    for (int frame = 1; frame < 60; ++frame) {
        set(instance, all, frame % 20 == 1 ? 1.0f : 0.0f);
        const double time = frame / 60.0;
        failed += lib->callPointer(ffcode::SetTime, &time, instance) != FF_SUCCESS;
        const ProcessOpenGLStruct process{0, nullptr, framebuffer()};
        failed += lib->callPointer(ffcode::ProcessOpenGL, &process, instance) != FF_SUCCESS;
        shown += frame % 20 == 2 && readPixels() != input;
    }
    drawing = false;
    tempo.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(shown, 3);
}

}  // namespace
