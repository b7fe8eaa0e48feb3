// Host mistakes that real hosts make, on the three built libraries loaded as a host loads them: handles
// used after de-instantiation or never made, and a first instantiation before any GL context.
#include "support/GlContextSuite.h"
#include "support/PluginLibrary.h"

#include "platform/GlContext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

using testing_support::PluginLibrary;

namespace {

struct Deliverable {
    const char* label;
    const char* path;
    uint32_t spreadAmount;  // the host index of "Spread Amount"
};
const Deliverable kDeliverables[] = {
    {"Effect", VEILRUN_EFFECT_PATH, 9}, {"Source", VEILRUN_SOURCE_PATH, 9}, {"Mixer", VEILRUN_MIXER_PATH, 3}};
void PrintTo(const Deliverable& d, std::ostream* os) { *os << d.label; }

// Every code that acts on one instance, with a record of the right size for those that take one.
void expectEveryInstanceCallFails(const PluginLibrary& lib, void* handle)
{
    const SetParameterStruct set{0, PluginLibrary::number(PluginLibrary::bitsOf(1.0f))};
    const FFGLViewportStruct viewport{0, 0, 8, 8};
    const ProcessOpenGLStruct process{0, nullptr, 0};
    const double time = 1.0;
    const SetParameterElementValueStruct element{8, 0, {}};
    const SetBeatinfoStruct beat{120.0f, 0.0f};
    const SetHostinfoStruct host{"host", "1"};
    GetParamEventsStruct events{0, nullptr};
    const struct {
        uint32_t code;
        const void* record;
    } calls[] = {
        {ffcode::SetParameter, &set},      {ffcode::GetParameter, nullptr},   {ffcode::GetInputStatus, nullptr},
        {ffcode::ProcessOpenGL, &process}, {ffcode::SetTime, &time},          {ffcode::Connect, nullptr},
        {ffcode::Disconnect, nullptr},     {ffcode::Resize, &viewport},       {ffcode::SetParameterElementValue, &element},
        {ffcode::SetBeatInfo, &beat},      {ffcode::SetHostInfo, &host},      {ffcode::SetSampleRate, nullptr},
        {ffcode::GetParameterEvents, &events}, {ffcode::DeinstantiateGL, nullptr},
    };
    for (const auto& c : calls)
        EXPECT_EQ(lib.callPointer(c.code, c.record, handle), FF_FAIL) << "code " << c.code;
    EXPECT_EQ(lib.pointerAnswer(ffcode::GetParameterDisplay, 9, handle), nullptr);
}

class HostMisuse : public testing_support::GlContextSuite<Deliverable> {
protected:
    void SetUp() override { lib = std::make_unique<PluginLibrary>(GetParam().path); }
    void TearDown() override { lib->callNumber(ffcode::Deinitialise, 0); }

    void* instantiate()
    {
        const FFGLViewportStruct viewport{0, 0, 16, 16};
        const FFMixed answer = lib->call(ffcode::InstantiateGL, PluginLibrary::pointer(&viewport));
        EXPECT_NE(answer.UIntValue, FF_FAIL);
        return answer.UIntValue == FF_FAIL ? nullptr : answer.PointerValue;
    }

    std::unique_ptr<PluginLibrary> lib;
};

TEST_P(HostMisuse, HandlesOfNoLiveInstanceAnswerFail)
{
    void* kept = instantiate();
    void* gone = instantiate();
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(gone, nullptr);
    ASSERT_EQ(lib->callNumber(ffcode::DeinstantiateGL, 0, gone), FF_SUCCESS);

    {
        SCOPED_TRACE("de-instantiated");
        expectEveryInstanceCallFails(*lib, gone);
    }
    {
        SCOPED_TRACE("never made");
        int notAnInstance = 0;
        expectEveryInstanceCallFails(*lib, &notAnInstance);
        expectEveryInstanceCallFails(*lib, reinterpret_cast<void*>(uintptr_t(0xdeadbeef)));
    }
    // The live one is untouched by all of that.
    const SetParameterStruct set{26, PluginLibrary::number(PluginLibrary::bitsOf(0.25f))};
    EXPECT_EQ(lib->callPointer(ffcode::SetParameter, &set, kept), FF_SUCCESS);
    EXPECT_EQ(PluginLibrary::asFloat(lib->callNumber(ffcode::GetParameter, 26, kept)), 0.25f);
    EXPECT_EQ(lib->callNumber(ffcode::DeinstantiateGL, 0, kept), FF_SUCCESS);
    EXPECT_EQ(lib->callNumber(ffcode::DeinstantiateGL, 0, kept), FF_FAIL);
}

TEST_P(HostMisuse, DisplayTextBelongsToItsInstance)
{
    void* a = instantiate();
    void* b = instantiate();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const uint32_t amount = GetParam().spreadAmount;
    const auto* shownA = static_cast<const char*>(lib->pointerAnswer(ffcode::GetParameterDisplay, amount, a));
    const SetParameterStruct set{amount, PluginLibrary::number(PluginLibrary::bitsOf(0.75f))};
    ASSERT_EQ(lib->callPointer(ffcode::SetParameter, &set, b), FF_SUCCESS);
    EXPECT_STREQ(static_cast<const char*>(lib->pointerAnswer(ffcode::GetParameterDisplay, amount, b)), "0.750000");
    EXPECT_STREQ(shownA, "0.300000") << "another instance's query overwrote this one's text";
    lib->callNumber(ffcode::DeinstantiateGL, 0, a);
    lib->callNumber(ffcode::DeinstantiateGL, 0, b);
}

// A small number where a record or a buffer belongs (a host that passes a bare parameter index to
// the group and display-name queries, say) is no address: FF_FAIL, never a read or a write there.
TEST_P(HostMisuse, ANumberWhereARecordBelongsFails)
{
    void* instance = instantiate();
    ASSERT_NE(instance, nullptr);
    const uint32_t recordCodes[] = {
        ffcode::GetParameterElementValue, ffcode::GetRange,     ffcode::GetThumbnail,     ffcode::GetParameterGroup,
        ffcode::GetParameterDisplayName,  ffcode::InstantiateGL, ffcode::SetParameter,     ffcode::ProcessOpenGL,
        ffcode::SetTime,                  ffcode::Resize,        ffcode::SetParameterElementValue,
        ffcode::SetBeatInfo,              ffcode::SetHostInfo,   ffcode::GetParameterEvents,
    };
    const uintptr_t addresses[] = {1, 8, 0x1234, 0xFFFF};
    for (const uintptr_t address : addresses) {
        const void* record = reinterpret_cast<const void*>(address);
        for (const uint32_t code : recordCodes)
            EXPECT_EQ(lib->callPointer(code, record, code == ffcode::InstantiateGL ? nullptr : instance), FF_FAIL)
                << "code " << code << " at address " << address;
        EXPECT_EQ(lib->call(ffcode::GetParameterElementName, PluginLibrary::pointer(record)).PointerValue, nullptr);
    }

    // Records whose buffers lie there.
    char* tiny = reinterpret_cast<char*>(uintptr_t(0x40));
    GetStringStruct text{0, tiny, 16};
    EXPECT_EQ(lib->callPointer(ffcode::GetParameterGroup, &text), FF_FAIL);
    const SetHostinfoStruct host{tiny, "1.0"};
    EXPECT_EQ(lib->callPointer(ffcode::SetHostInfo, &host, instance), FF_FAIL);
    FFGLTextureStruct* tinyList = reinterpret_cast<FFGLTextureStruct*>(uintptr_t(0x80));
    const ProcessOpenGLStruct listAtTiny{1, reinterpret_cast<FFGLTextureStruct**>(uintptr_t(0x100)), 0};
    EXPECT_EQ(lib->callPointer(ffcode::ProcessOpenGL, &listAtTiny, instance), FF_FAIL);
    const ProcessOpenGLStruct entryAtTiny{1, &tinyList, 0};
    EXPECT_EQ(lib->callPointer(ffcode::ProcessOpenGL, &entryAtTiny, instance), FF_FAIL);

    // The instance still draws.
    const ProcessOpenGLStruct none{0, nullptr, 0};
    EXPECT_EQ(lib->callPointer(ffcode::ProcessOpenGL, &none, instance), FF_SUCCESS);
    EXPECT_EQ(lib->callNumber(ffcode::DeinstantiateGL, 0, instance), FF_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Deliverables, HostMisuse, ::testing::ValuesIn(kDeliverables),
                         [](const auto& test) { return std::string(test.param.label); });

// A host that instantiates before its GL context is current gets FF_FAIL for that call, and the
// next instantiation, with the context current, works. Each library in a fresh process, which has
// no context and has never set up GL.
void instantiateBeforeAndAfterTheContext(const char* path)
{
    PluginLibrary lib(path);
    const FFGLViewportStruct viewport{0, 0, 8, 8};
    if (lib.callPointer(ffcode::InstantiateGL, &viewport) != FF_FAIL)
        std::exit(2);
    std::string error;
    const std::unique_ptr<platform::GlContext> context = platform::GlContext::create(&error);
    if (!context)
        std::exit(3);
    const FFMixed made = lib.call(ffcode::InstantiateGL, PluginLibrary::pointer(&viewport));
    if (made.UIntValue == FF_FAIL)
        std::exit(4);
    std::exit(lib.callNumber(ffcode::DeinstantiateGL, 0, made.PointerValue) == FF_SUCCESS ? 0 : 5);
}

TEST(HostMisuseDeathTest, InstantiationWithoutContextIsRetriedLater)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Deliverable& d : kDeliverables) {
        SCOPED_TRACE(d.label);
        EXPECT_EXIT(instantiateBeforeAndAfterTheContext(d.path), ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace
