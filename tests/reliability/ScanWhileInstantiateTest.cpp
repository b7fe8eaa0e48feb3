// A host that scans its plug-ins on a background thread while its GL thread instantiates and draws:
// the library-level calls (initialise, the information queries, de-initialise, the log callback)
// on one thread, whole instance lives on the other, both libraries at once. Built with
// ThreadSanitizer too (scripts/test), which reports any unguarded shared state.
#include "support/ParameterTable.h"
#include "support/PluginLibrary.h"

#include "platform/GlContext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using testing_support::PluginLibrary;

namespace {

void ignoreLog(char*) {}

// What a host's plug-in scan asks: the record, the whole parameter table, then it lets go.
int scan(const PluginLibrary& lib)
{
    int problems = 0;
    lib.setLogCallback(ignoreLog);
    problems += lib.callNumber(ffcode::Initialise, 0) != FF_SUCCESS;
    problems += lib.pointerAnswer(ffcode::GetInfo, 0) == nullptr;
    const uint32_t expected = uint32_t(testing_support::expectedParameters().size());
    const uint32_t count = lib.callNumber(ffcode::GetNumParameters, 0);
    problems += count != expected;
    for (uint32_t i = 0; i < count && i < expected; ++i) {
        problems += lib.pointerAnswer(ffcode::GetParameterName, i) == nullptr;
        problems += lib.callNumber(ffcode::GetParameterType, i) == FF_FAIL;
        lib.callNumber(ffcode::GetParameterDefault, i);
        GetRangeStruct range{i, {0, 0}};
        problems += lib.callPointer(ffcode::GetRange, &range) != FF_SUCCESS;
        char group[32];
        GetStringStruct request{i, group, sizeof group};
        problems += lib.callPointer(ffcode::GetParameterGroup, &request) != FF_SUCCESS;
    }
    lib.callNumber(ffcode::GetPluginCaps, ffcap::MaxInputFrames);
    lib.setLogCallback(nullptr);
    problems += lib.callNumber(ffcode::Deinitialise, 0) != FF_SUCCESS;
    return problems;
}

// One instance's whole life on the GL thread; answers the number of calls that went wrong.
int liveOnce(const PluginLibrary& lib)
{
    const FFGLViewportStruct viewport{0, 0, 8, 8};
    const FFMixed made = lib.call(ffcode::InstantiateGL, PluginLibrary::pointer(&viewport));
    if (made.UIntValue == FF_FAIL)
        return 1;
    void* instance = made.PointerValue;
    int problems = 0;
    const SetParameterStruct press{0, PluginLibrary::number(PluginLibrary::bitsOf(1.0f))};
    problems += lib.callPointer(ffcode::SetParameter, &press, instance) != FF_SUCCESS;
    const ProcessOpenGLStruct process{0, nullptr, 0};
    problems += lib.callPointer(ffcode::ProcessOpenGL, &process, instance) != FF_SUCCESS;
    problems += lib.pointerAnswer(ffcode::GetParameterDisplay, 9, instance) == nullptr;
    problems += lib.callNumber(ffcode::DeinstantiateGL, 0, instance) != FF_SUCCESS;
    return problems;
}

TEST(ScanWhileInstantiate, BothThreadsGetTheirAnswers)
{
    std::string error;
    const std::unique_ptr<platform::GlContext> context = platform::GlContext::create(&error);
    ASSERT_NE(context, nullptr) << error;
    const PluginLibrary effect(VEILRUN_EFFECT_PATH), source(VEILRUN_SOURCE_PATH);
    const PluginLibrary* libraries[] = {&effect, &source};

    constexpr int kScans = 40;
    std::atomic<bool> scanning{true};
    std::atomic<int> scanProblems{0};
    std::thread scanner([&] {
        for (int i = 0; i < kScans; ++i)
            for (const PluginLibrary* lib : libraries)
                scanProblems += scan(*lib);
        scanning = false;
    });
    int lives = 0, liveProblems = 0;
    // At least a few lives, and then as long as the scan goes on.
    while (lives < 6 || scanning) {
        for (const PluginLibrary* lib : libraries)
            liveProblems += liveOnce(*lib);
        ++lives;
    }
    scanner.join();
    EXPECT_EQ(scanProblems, 0);
    EXPECT_EQ(liveProblems, 0) << "over " << lives << " lives of each library";
}

}  // namespace
