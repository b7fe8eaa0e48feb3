// The three built libraries, loaded as a host loads them, answering every information and error
// path.
#include "support/GlContextSuite.h"
#include "support/ParameterTable.h"
#include "support/PluginLibrary.h"

#include "platform/GlContext.h"
#include "veilrun/OptionTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

using testing_support::PluginLibrary;

namespace {

// What one built library must report about itself. The tests are written once against this row,
// and differences between the libraries are expressed through its fields.
struct Deliverable {
    const char* label;
    const char* path;
    const char* id;
    // Exactly 16 bytes with no promise of a terminator: the source's and mixer's names fill the
    // field, while the effect's 13 characters are padded with three zeros. It must be compared as
    // bytes, not as a string.
    const char nameField[16];
    uint32_t type;
    // The number of input pictures. It sets the expected capabilities and input status, and the
    // value 2 also selects the mixer's shorter parameter table.
    uint32_t inputs;
    std::string description;
    // Returns the expected table in host index order. The effect and the source share one table,
    // so a change to it applies to both.
    const std::vector<testing_support::ExpectedParam>& (*table)();

    uint32_t count() const { return uint32_t(table().size()); }
    // The host index of the parameter of that name.
    uint32_t index(const char* name) const
    {
        // Looks the index up by name, so the tests hold for both tables although the same
        // parameter may sit at different positions. The first match wins.
        const auto& t = table();
        for (uint32_t i = 0; i < t.size(); ++i)
            if (std::string(t[i].name) == name)
                return i;
        // A missing name marks the test as failed but does not stop it: the caller goes on with
        // parameter 0, so later failures in the same test may be mere consequences.
        ADD_FAILURE() << "no parameter " << name;
        return 0;
    }
};

// The effect's description contains the number of spread types, so its expected text follows the
// option table, while the other two are fixed strings.
const Deliverable kDeliverables[] = {
    {"Effect", VEILRUN_EFFECT_PATH, "ZV01",
     {'Z', 'E', 'N', 'T', 'A', ' ', 'V', 'e', 'i', 'l', 'r', 'u', 'n', 0, 0, 0}, 0, 1,
     "Zentaline Veilrun v2.5.1: UP/DOWN/LEFT/RIGHT/SHAPE wipes, " + std::to_string(veilrun::kSpreadTypeCount) +
         " spread types, also on the composition",
     testing_support::expectedParameters},
    {"Source", VEILRUN_SOURCE_PATH, "ZVVS",
     {'Z', 'E', 'N', 'T', 'A', ' ', 'V', 'e', 'i', 'l', 'r', 'u', 'n', ' ', 'S', 'r'}, 1, 0,
     "Zentaline Veilrun v2.5.1 as a source clip: the wipes on any layer, no other clip needed",
     testing_support::expectedParameters},
    {"Mixer", VEILRUN_MIXER_PATH, "ZVMX",
     {'Z', 'E', 'N', 'T', 'A', ' ', 'V', 'e', 'i', 'l', 'r', 'u', 'n', 'M', 'i', 'x'}, 2, 2,
     "Zentaline Veilrun v2.5.1 as a transition: one wipe carries the picture below into the layer's own",
     testing_support::expectedMixerParameters},
};

// GoogleTest finds this overload by argument type and prints the label in its messages instead of
// the bytes of the struct.
void PrintTo(const Deliverable& d, std::ostream* os) { *os << d.label; }

// Opens the row's library for each test and brackets the test with Initialise and Deinitialise.
// Tests that need an instance create it themselves and must release it before TearDown.
class PluginAbi : public testing_support::GlContextSuite<Deliverable> {
protected:
    void SetUp() override
    {
        lib = std::make_unique<PluginLibrary>(GetParam().path);
        // A failure here is fatal, so GoogleTest skips the test body but still runs TearDown.
        ASSERT_EQ(lib->callNumber(ffcode::Initialise, 0), FF_SUCCESS);
    }
    // The answer is not checked. After the test that deinitialises by itself, this is a second
    // Deinitialise on the same library.
    void TearDown() override { lib->callNumber(ffcode::Deinitialise, 0); }

    void* instantiate()
    {
        const FFGLViewportStruct viewport{0, 0, 64, 36};
        // The answer is a union: FF_FAIL in UIntValue means refusal, otherwise PointerValue is the
        // instance. Refusal is returned as null so that callers can stop with ASSERT_NE. The
        // caller owns the instance and ends it with DeinstantiateGL.
        FFMixed answer = lib->call(ffcode::InstantiateGL, PluginLibrary::pointer(&viewport));
        EXPECT_NE(answer.UIntValue, FF_FAIL);
        return answer.UIntValue == FF_FAIL ? nullptr : answer.PointerValue;
    }
    std::string group(uint32_t index, uint32_t size = 64)
    {
        // The buffer is one byte longer than the size given to the library and filled with '#'. If
        // the library left out the terminator, the filler would appear in the result and the
        // comparison would fail, while the string's own terminator still bounds the read.
        std::string buffer(size + 1, '#');
        GetStringStruct request{index, &buffer[0], size};
        EXPECT_EQ(lib->callPointer(ffcode::GetParameterGroup, &request), FF_SUCCESS);
        // Going through c_str() cuts the result at the first zero byte, which drops the unused
        // filler.
        return buffer.c_str();
    }

    std::unique_ptr<PluginLibrary> lib;
};

TEST_P(PluginAbi, RecordsHoldIdentityByteForByte)
{
    const Deliverable& d = GetParam();
    // The information queries are made without an instance, as a host does when it scans a library
    // before using it.
    const auto* info = static_cast<const PluginInfoStruct*>(lib->pointerAnswer(ffcode::GetInfo, 0));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->APIMajorVersion, 2u);
    EXPECT_EQ(info->APIMinorVersion, 1u);
    EXPECT_EQ(std::memcmp(info->PluginUniqueID, d.id, 4), 0);
    EXPECT_EQ(std::memcmp(info->PluginName, d.nameField, 16), 0);
    EXPECT_EQ(info->PluginType, d.type);

    const auto* ext = static_cast<const PluginExtendedInfoStruct*>(lib->pointerAnswer(ffcode::GetExtendedInfo, 0));
    ASSERT_NE(ext, nullptr);
    // The numbers in the record are 1 and 0 and are independent of the version written in the
    // description text.
    EXPECT_EQ(ext->PluginMajorVersion, 1u);
    EXPECT_EQ(ext->PluginMinorVersion, 0u);
    EXPECT_EQ(std::string(ext->Description), d.description);
    EXPECT_STREQ(ext->About, "Zentaline by Quillmoor");
    EXPECT_EQ(ext->FreeFrameExtendedDataSize, 0u);
    EXPECT_EQ(ext->FreeFrameExtendedDataBlock, nullptr);
    EXPECT_EQ(lib->pointerAnswer(ffcode::GetPluginShortName, 0), nullptr);
}

TEST_P(PluginAbi, ListsTheWholeParameterTable)
{
    const auto& table = GetParam().table();
    // Pins the table's own length, so a row lost from both the table and the library is still
    // noticed.
    ASSERT_EQ(table.size(), GetParam().inputs == 2 ? 46u : 66u);
    // Fatal on a mismatch, because the loop below uses the table's length to index the library's
    // parameters.
    ASSERT_EQ(lib->callNumber(ffcode::GetNumParameters, 0), table.size());
    for (uint32_t i = 0; i < table.size(); ++i) {
        const auto& p = table[i];
        SCOPED_TRACE(std::to_string(i) + " " + p.name);
        const auto* name = static_cast<const char*>(lib->pointerAnswer(ffcode::GetParameterName, i));
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, p.name);
        EXPECT_EQ(lib->callNumber(ffcode::GetParameterType, i), p.type);
        // The default arrives as the bits of a float inside an integer, and asFloat turns them
        // back. The tolerance leaves room for hues computed from RGB.
        EXPECT_NEAR(PluginLibrary::asFloat(lib->callNumber(ffcode::GetParameterDefault, i)), p.defaultValue, 1e-5);

        // Starts from -7 in both limits, so a call that reports success without writing the range
        // is caught by the comparisons.
        GetRangeStruct range{i, {-7, -7}};
        EXPECT_EQ(lib->callPointer(ffcode::GetRange, &range), FF_SUCCESS);
        EXPECT_EQ(range.range.min, p.min);
        EXPECT_EQ(range.range.max, p.max);
        EXPECT_EQ(group(i), p.group);

        // An option answers the length of its list. Types numbered up to Event, such as a toggle
        // or an event, answer 0, and the remaining types, such as floats and colour parts, answer
        // 1.
        const uint32_t expectedElements =
            p.type == ffparam::Option ? uint32_t(p.elements.size()) : (p.type <= ffparam::Event ? 0u : 1u);
        EXPECT_EQ(lib->callNumber(ffcode::GetNumParameterElements, i), expectedElements);
        for (uint32_t e = 0; e < p.elements.size(); ++e) {
            GetParameterElementStruct element{i, e};
            const auto* elementName = static_cast<const char*>(
                lib->call(ffcode::GetParameterElementName, PluginLibrary::pointer(&element)).PointerValue);
            ASSERT_NE(elementName, nullptr);
            EXPECT_STREQ(elementName, p.elements[e]);
            // An option element's value is its position in the list, which is what the host sends
            // back to choose it.
            EXPECT_EQ(PluginLibrary::asFloat(lib->callPointer(ffcode::GetParameterElementValue, &element)), float(e));
        }
        EXPECT_EQ(lib->callNumber(ffcode::GetParameterUsage, i), 0u);
        EXPECT_EQ(lib->callNumber(ffcode::GetParameterVisibility, i), 1u);
        // Filled with x so that the empty display name has to be written by the library, not
        // merely left over from the buffer.
        char displayName[8] = "xxxxxxx";
        GetStringStruct request{i, displayName, sizeof displayName};
        EXPECT_EQ(lib->callPointer(ffcode::GetParameterDisplayName, &request), FF_SUCCESS);
        EXPECT_STREQ(displayName, "");
    }
}

TEST_P(PluginAbi, AnswersCapabilities)
{
    const uint32_t inputs = GetParam().inputs;
    // Minimum and maximum inputs are equal, so a host must connect exactly that many. Unknown
    // capability numbers answer 0, meaning not supported, and not FF_FAIL.
    const struct {
        uint32_t capability, answer;
    } cases[] = {
        {ffcap::SetTime, 1},      {ffcap::MinInputFrames, inputs}, {ffcap::MaxInputFrames, inputs},
        {ffcap::TopLeftTextureOrientation, 0}, {0, 0}, {1, 0}, {12, 0}, {0xFFFFFFFFu, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lib->callNumber(ffcode::GetPluginCaps, c.capability), c.answer) << "capability " << c.capability;
    EXPECT_EQ(lib->callNumber(ffcode::EnablePluginCap, ffcap::TopLeftTextureOrientation), FF_FAIL);
}

TEST_P(PluginAbi, RefusesUndeclaredIndicesAndUnknownCodes)
{
    const Deliverable& d = GetParam();
    // The first index past the table, one far beyond it, and the largest unsigned value, which
    // would become -1 in a signed index.
    for (uint32_t index : {d.count(), 1000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(lib->pointerAnswer(ffcode::GetParameterName, index), nullptr);
        for (uint32_t code : {ffcode::GetParameterDefault, ffcode::GetParameterType, ffcode::GetNumParameterElements,
                              ffcode::GetParameterUsage, ffcode::GetParameterVisibility})
            EXPECT_EQ(lib->callNumber(code, index), FF_FAIL) << "code " << code;
        // The range query is the exception among these: for an undeclared index it succeeds and
        // writes the default range 0 to 1 over the -7 markers.
        GetRangeStruct range{index, {-7, -7}};
        EXPECT_EQ(lib->callPointer(ffcode::GetRange, &range), FF_SUCCESS);
        EXPECT_EQ(range.range.min, 0.0f);
        EXPECT_EQ(range.range.max, 1.0f);
        // On failure the text calls must leave the host's buffer as it was.
        char buffer[8] = "keep";
        GetStringStruct request{index, buffer, sizeof buffer};
        EXPECT_EQ(lib->callPointer(ffcode::GetParameterGroup, &request), FF_FAIL);
        EXPECT_EQ(lib->callPointer(ffcode::GetParameterDisplayName, &request), FF_FAIL);
        EXPECT_STREQ(buffer, "keep");
        GetParameterElementStruct element{index, 0};
        EXPECT_EQ(lib->call(ffcode::GetParameterElementName, PluginLibrary::pointer(&element)).PointerValue, nullptr);
        EXPECT_EQ(lib->callPointer(ffcode::GetParameterElementValue, &element), FF_FAIL);
    }
    // An element past the end of "Spread Type".
    GetParameterElementStruct element{d.index("Spread Type"), uint32_t(veilrun::kSpreadTypeCount)};
    EXPECT_EQ(lib->call(ffcode::GetParameterElementName, PluginLibrary::pointer(&element)).PointerValue, nullptr);
    EXPECT_EQ(lib->callPointer(ffcode::GetParameterElementValue, &element), FF_FAIL);

    // Codes the library does not answer. They must give FF_FAIL and not some neutral value a host
    // could take for success.
    for (uint32_t code : {1u, 3u, 11u, 12u, 14u, 24u, 25u, 26u, 27u, 28u, 29u, 30u, 52u, 100u, 0xFFFFFFFFu})
        EXPECT_EQ(lib->callNumber(code, 0), FF_FAIL) << "code " << code;

    EXPECT_EQ(lib->callNumber(ffcode::GetNumFileExtensions, 0), 0u);
    GetFileExtensionStruct extension{0, 0};
    EXPECT_EQ(lib->call(ffcode::GetFileExtension, PluginLibrary::pointer(&extension)).PointerValue, nullptr);
    EXPECT_EQ(lib->callNumber(ffcode::GetNumElementSeparators, 0), 0u);
    GetElementSeparatorStruct separator{0, 0};
    EXPECT_EQ(lib->callPointer(ffcode::GetElementSeparator, &separator), FF_FAIL);
    // The call fails, yet it must also set the size to 0 by 0, so a host that ignores the result
    // does not see a 7 by 7 picture with no pixels.
    GetThumbnailStruct thumbnail{7, 7, nullptr};
    EXPECT_EQ(lib->callPointer(ffcode::GetThumbnail, &thumbnail), FF_FAIL);
    EXPECT_EQ(thumbnail.width, 0u);
    EXPECT_EQ(thumbnail.height, 0u);
}

TEST_P(PluginAbi, GroupTextIsCutToTheHostBuffer)
{
    const Deliverable& d = GetParam();
    const uint32_t spread = d.index("Spread Type");
    EXPECT_EQ(group(0), "");
    EXPECT_EQ(group(spread), "Spread");
    // The size includes the terminator: 4 bytes hold three characters and the zero, and 1 byte
    // holds just the zero. Cutting the text still counts as success, which group() checks.
    EXPECT_EQ(group(d.index("Shape Type"), 4), "Sha");  // "Shape Wipe" in a 4-byte buffer
    EXPECT_EQ(group(d.index("Shape Type"), 1), "");

    char untouched[4] = {'a', 'b', 'c', 'd'};
    // With size 0 there is no room even for a terminator, so the call has to fail and write
    // nothing. The four letters have no terminator either, hence the byte comparison.
    GetStringStruct empty{spread, untouched, 0};
    EXPECT_EQ(lib->callPointer(ffcode::GetParameterGroup, &empty), FF_FAIL);
    EXPECT_EQ(lib->callPointer(ffcode::GetParameterDisplayName, &empty), FF_FAIL);
    EXPECT_EQ(std::memcmp(untouched, "abcd", 4), 0);
    GetStringStruct noAddress{spread, nullptr, 16};
    EXPECT_EQ(lib->callPointer(ffcode::GetParameterGroup, &noAddress), FF_FAIL);
}

TEST_P(PluginAbi, InstanceCallsWithoutInstanceFail)
{
    EXPECT_EQ(lib->pointerAnswer(ffcode::GetParameterDisplay, GetParam().index("Spread Amount")), nullptr);
    // The record itself is valid, so the failure can come only from the absent instance.
    const SetParameterStruct set{0, PluginLibrary::number(PluginLibrary::bitsOf(1.0f))};
    EXPECT_EQ(lib->callPointer(ffcode::SetParameter, &set), FF_FAIL);
    for (uint32_t code : {ffcode::GetParameter, ffcode::GetInputStatus, ffcode::ProcessOpenGL, ffcode::DeinstantiateGL,
                          ffcode::SetTime, ffcode::Connect, ffcode::Disconnect, ffcode::Resize,
                          ffcode::SetParameterElementValue, ffcode::SetBeatInfo, ffcode::SetHostInfo,
                          ffcode::SetSampleRate, ffcode::GetParameterEvents})
        EXPECT_EQ(lib->callNumber(code, 0), FF_FAIL) << "code " << code;
}

TEST_P(PluginAbi, NullRecordsFailAndTouchNothing)
{
    // A real instance is passed along, so for the calls that need one the failure comes from the
    // null record and not from a missing instance.
    void* instance = instantiate();
    ASSERT_NE(instance, nullptr);
    for (uint32_t code : {ffcode::SetParameter, ffcode::SetTime, ffcode::Resize, ffcode::GetParameterElementValue,
                          ffcode::SetParameterElementValue, ffcode::SetBeatInfo, ffcode::SetHostInfo, ffcode::GetRange,
                          ffcode::GetThumbnail, ffcode::GetParameterEvents, ffcode::GetElementSeparator,
                          ffcode::GetParameterGroup, ffcode::GetParameterDisplayName, ffcode::ProcessOpenGL})
        EXPECT_EQ(lib->callPointer(code, nullptr, instance), FF_FAIL) << "code " << code;
    // These two answer with a pointer, so their failure is null instead of FF_FAIL.
    for (uint32_t code : {ffcode::GetParameterElementName, ffcode::GetFileExtension})
        EXPECT_EQ(lib->call(code, PluginLibrary::pointer(nullptr), instance).PointerValue, nullptr) << "code " << code;
    EXPECT_EQ(lib->callPointer(ffcode::InstantiateGL, nullptr), FF_FAIL);
    // The instance must still be usable after all the refused calls, so that it can be released
    // normally.
    EXPECT_EQ(lib->callNumber(ffcode::DeinstantiateGL, 0, instance), FF_SUCCESS);
}

TEST_P(PluginAbi, InstanceAnswersValuesDisplayAndHostInformation)
{
    void* instance = instantiate();
    ASSERT_NE(instance, nullptr);
    const uint32_t inputs = GetParam().inputs;
    // Connected inputs answer 1 and others FF_FAIL: the effect accepts input 0, the mixer 0 and 1,
    // and the source none.
    for (uint32_t input : {0u, 1u, 2u})
        EXPECT_EQ(lib->callNumber(ffcode::GetInputStatus, input, instance), input < inputs ? 1u : FF_FAIL);

    const Deliverable& d = GetParam();
    // Display text is the number with six decimals, for options too: "Shape Type" shows 2.000000
    // and not the element's name.
    EXPECT_STREQ(static_cast<const char*>(lib->pointerAnswer(ffcode::GetParameterDisplay, d.index("Spread Amount"), instance)),
                 "0.300000");
    EXPECT_STREQ(static_cast<const char*>(lib->pointerAnswer(ffcode::GetParameterDisplay, d.index("Shape Type"), instance)),
                 "2.000000");
    EXPECT_EQ(lib->pointerAnswer(ffcode::GetParameterDisplay, d.count(), instance), nullptr);

    // Values round-trip as float bits; undeclared indices fail to set and read as 0.
    const uint32_t trail = d.index("Trail");
    const SetParameterStruct setTrail{trail, PluginLibrary::number(PluginLibrary::bitsOf(0.25f))};
    EXPECT_EQ(lib->callPointer(ffcode::SetParameter, &setTrail, instance), FF_SUCCESS);
    EXPECT_EQ(PluginLibrary::asFloat(lib->callNumber(ffcode::GetParameter, trail, instance)), 0.25f);
    const SetParameterStruct setUndeclared{0xFFFFFFFFu, PluginLibrary::number(PluginLibrary::bitsOf(0.25f))};
    EXPECT_EQ(lib->callPointer(ffcode::SetParameter, &setUndeclared, instance), FF_FAIL);
    // The answer is compared as raw bits, and 0u is also the bit pattern of 0.0f.
    EXPECT_EQ(lib->callNumber(ffcode::GetParameter, 0xFFFFFFFFu, instance), 0u);

    // A huge value is clamped into the range; the display text stays within its buffer.
    const uint32_t spin = d.index("Shape Spin");
    // A negative value inside the parameter's range must come back with its sign, both stored and
    // shown.
    const SetParameterStruct setSpin{spin, PluginLibrary::number(PluginLibrary::bitsOf(-1.5f))};
    EXPECT_EQ(lib->callPointer(ffcode::SetParameter, &setSpin, instance), FF_SUCCESS);
    EXPECT_STREQ(static_cast<const char*>(lib->pointerAnswer(ffcode::GetParameterDisplay, spin, instance)), "-1.500000");
    const uint32_t hue = d.index("Main Color");
    // Hue is stored without a clamp, so 3.0e38 reaches the display. Written with six decimals it
    // needs 39 digits, a point and 6 more digits, 46 characters in all; the text is cut to 15,
    // which with its terminator makes 16 bytes.
    const SetParameterStruct setHue{hue, PluginLibrary::number(PluginLibrary::bitsOf(3.0e38f))};
    EXPECT_EQ(lib->callPointer(ffcode::SetParameter, &setHue, instance), FF_SUCCESS);
    const auto* shown = static_cast<const char*>(lib->pointerAnswer(ffcode::GetParameterDisplay, hue, instance));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(std::strlen(shown), 15u);

    // Time is handed over as the address of a double, not as a number inside the call's argument.
    const double time = 12.5;
    EXPECT_EQ(lib->callPointer(ffcode::SetTime, &time, instance), FF_SUCCESS);
    const SetBeatinfoStruct beat{128.0f, 0.5f};
    EXPECT_EQ(lib->callPointer(ffcode::SetBeatInfo, &beat, instance), FF_SUCCESS);
    const SetHostinfoStruct host{"test host", "1.0"};
    EXPECT_EQ(lib->callPointer(ffcode::SetHostInfo, &host, instance), FF_SUCCESS);
    EXPECT_EQ(lib->callNumber(ffcode::SetSampleRate, 48000, instance), FF_SUCCESS);
    EXPECT_EQ(lib->callNumber(ffcode::Connect, 0, instance), FF_SUCCESS);
    EXPECT_EQ(lib->callNumber(ffcode::Disconnect, 0, instance), FF_SUCCESS);
    const FFGLViewportStruct resized{0, 0, 32, 18};
    EXPECT_EQ(lib->callPointer(ffcode::Resize, &resized, instance), FF_SUCCESS);

    // numEvents goes in as the buffer's capacity and comes back as the number of events written.
    // With none pending the call succeeds and must not touch the buffer, so a null one is accepted
    // here.
    GetParamEventsStruct events{5, nullptr};
    EXPECT_EQ(lib->callPointer(ffcode::GetParameterEvents, &events, instance), FF_SUCCESS);
    EXPECT_EQ(events.numEvents, 0u);
    // The 77 markers show that a real buffer is left unwritten when the count is 0.
    ParamEventStruct buffer[2] = {{77, 77}, {77, 77}};
    events = {2, buffer};
    EXPECT_EQ(lib->callPointer(ffcode::GetParameterEvents, &events, instance), FF_SUCCESS);
    EXPECT_EQ(events.numEvents, 0u);
    EXPECT_EQ(buffer[0].ParameterNumber, 77u);

    const uint32_t spread = d.index("Spread Type");
    // Gives element 1 the value 5 on this instance, different from its declared value 1, so that
    // the query below can tell the two apart.
    const SetParameterElementValueStruct goodElement{spread, 1, PluginLibrary::number(PluginLibrary::bitsOf(5.0f))};
    EXPECT_EQ(lib->callPointer(ffcode::SetParameterElementValue, &goodElement, instance), FF_SUCCESS);
    // One element past the end of a valid option, then two undeclared parameter indices.
    for (auto bad : {SetParameterElementValueStruct{spread, uint32_t(veilrun::kSpreadTypeCount), {}},
                     SetParameterElementValueStruct{d.count(), 0, {}},
                     SetParameterElementValueStruct{0xFFFFFFFFu, 0, {}}})
        EXPECT_EQ(lib->callPointer(ffcode::SetParameterElementValue, &bad, instance), FF_FAIL);
    // The element change is the instance's own: the queries still answer the declared value.
    GetParameterElementStruct element{spread, 1};
    EXPECT_EQ(PluginLibrary::asFloat(lib->callPointer(ffcode::GetParameterElementValue, &element)), 1.0f);

    EXPECT_EQ(lib->callNumber(ffcode::DeinstantiateGL, 0, instance), FF_SUCCESS);
}

TEST_P(PluginAbi, LiveInstanceKeepsWorkingAfterDeinitialise)
{
    void* instance = instantiate();
    ASSERT_NE(instance, nullptr);
    // Deinitialise drops what the library keeps for its information queries, but instances belong
    // to the host and must go on working until they are released.
    EXPECT_EQ(lib->callNumber(ffcode::Deinitialise, 0), FF_SUCCESS);

    const uint32_t softness = GetParam().index("Softness");
    // 0.8 lies above the maximum of 0.5, so reading back 0.5 shows that the instance still has its
    // ranges and not just its stored values.
    const SetParameterStruct set{softness, PluginLibrary::number(PluginLibrary::bitsOf(0.8f))};
    EXPECT_EQ(lib->callPointer(ffcode::SetParameter, &set, instance), FF_SUCCESS);
    EXPECT_EQ(PluginLibrary::asFloat(lib->callNumber(ffcode::GetParameter, softness, instance)), 0.5f);  // clamped
    EXPECT_STREQ(static_cast<const char*>(lib->pointerAnswer(ffcode::GetParameterDisplay, softness, instance)), "0.500000");
    EXPECT_EQ(lib->callNumber(ffcode::DeinstantiateGL, 0, instance), FF_SUCCESS);
    // The next information query makes a new prototype.
    EXPECT_EQ(lib->callNumber(ffcode::GetNumParameters, 0), GetParam().count());
}

// The labels become the last part of the test names, so they must be unique and contain only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Deliverables, PluginAbi, ::testing::ValuesIn(kDeliverables),
                         [](const auto& test) { return std::string(test.param.label); });

}  // namespace
