// plugMain as a hostile host calls it, on both built libraries loaded as a host loads them, on the
// headless context: any function code, records of the right sizes with fuzzed fields (their
// pointers null or pointing at real memory; the input texture's name none, real or one GL never
// gave out), and instance handles that are live, null, de-instantiated or made up. After every
// call the answer is checked against what the library must say, and the GL context against the
// state the host handed over. A wrong answer aborts, which libFuzzer reports with the input that
// caused it.
#include "support/PluginLibrary.h"

#include "platform/GlContext.h"

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using testing_support::PluginLibrary;

namespace {

constexpr uint32_t kParams = 66;  // the rows of support/ParameterTable.cpp, Auto's two included
constexpr int kSize = 16;  // the host's framebuffer, pixels a side

#define CHECK(condition, ...)                                                  \
    do {                                                                       \
        if (!(condition)) {                                                    \
            std::fprintf(stderr, "plugMain fuzz: %s: ", #condition);           \
            std::fprintf(stderr, __VA_ARGS__);                                 \
            std::fputc('\n', stderr);                                          \
            std::abort();                                                      \
        }                                                                      \
    } while (0)

// The fuzz input read front to back; zeros once it is used up.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
    uint32_t u32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(u8()) << (8 * i);
        return v;
    }
    // Mostly small: an index near the declared ones, now and then anything.
    uint32_t index()
    {
        const uint8_t b = u8();
        return b < 0xF0 ? b % 64 : u32();
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

struct Library {
    std::unique_ptr<PluginLibrary> lib;
    void* resident = nullptr;            // lives for the whole run
    std::vector<void*> made;             // made by this input, de-instantiated at its end
    std::array<void*, 8> gone{};         // handles of instances already de-instantiated
    size_t goneNext = 0;
    std::array<float, kParams> min{}, max{};  // what a stored value may be: a finite number
                                              // between these (clamped kinds), or any (the others)
};

platform::GlContext* g_context = nullptr;
GLuint g_framebuffer = 0, g_target = 0, g_input = 0;
Library g_libraries[2];

void bindHostState()
{
    glBindFramebuffer(GL_FRAMEBUFFER, g_framebuffer);
    glViewport(0, 0, kSize, kSize);
}

GLint integer(GLenum what)
{
    GLint v = -1;
    glGetIntegerv(what, &v);
    return v;
}

// The context as the host handed it over: no error, default bindings, its framebuffer and viewport.
void checkContext(uint32_t code)
{
    const GLenum error = glGetError();
    CHECK(error == GL_NO_ERROR, "GL error 0x%04X after code %u", error, code);
    CHECK(integer(GL_CURRENT_PROGRAM) == 0, "program left in use by code %u", code);
    CHECK(integer(GL_VERTEX_ARRAY_BINDING) == 0, "vertex array left bound by code %u", code);
    CHECK(integer(GL_ARRAY_BUFFER_BINDING) == 0, "array buffer left bound by code %u", code);
    CHECK(integer(GL_ACTIVE_TEXTURE) == GL_TEXTURE0, "texture unit changed by code %u", code);
    CHECK(integer(GL_TEXTURE_BINDING_2D) == 0, "texture left bound by code %u", code);
    CHECK(integer(GL_DRAW_FRAMEBUFFER_BINDING) == GLint(g_framebuffer), "framebuffer changed by code %u", code);
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    CHECK((viewport == std::array<GLint, 4>{0, 0, kSize, kSize}), "viewport changed by code %u", code);
    CHECK(!glIsEnabled(GL_BLEND) && !glIsEnabled(GL_SCISSOR_TEST), "blend or scissor enabled by code %u", code);
}

bool isInstanceCode(uint32_t code)
{
    switch (code) {
    case ffcode::GetParameterDisplay: case ffcode::SetParameter: case ffcode::GetParameter:
    case ffcode::GetInputStatus: case ffcode::ProcessOpenGL: case ffcode::DeinstantiateGL:
    case ffcode::SetTime: case ffcode::Connect: case ffcode::Disconnect: case ffcode::Resize:
    case ffcode::SetParameterElementValue: case ffcode::SetBeatInfo: case ffcode::SetHostInfo:
    case ffcode::SetSampleRate: case ffcode::GetParameterEvents:
        return true;
    default:
        return false;
    }
}

// Codes the library does not serve: all of them answer FF_FAIL.
bool isUnservedCode(uint32_t code)
{
    switch (code) {
    case 1: case 3: case 11: case 12: case 14: case 24: case 25: case 26: case 27: case 28: case 29: case 30:
        return true;
    default:
        return code > 51;
    }
}

bool isLive(const Library& l, void* handle)
{
    return handle && (handle == l.resident || std::find(l.made.begin(), l.made.end(), handle) != l.made.end());
}

// A text the library answers: terminated within a sane length.
void checkText(const void* p, uint32_t code)
{
    if (p)
        CHECK(memchr(p, 0, 4096) != nullptr, "unterminated text from code %u", code);
}

// Every record a call may take, with room behind it that must stay as it was.
struct Records {
    FFGLViewportStruct viewport;
    SetParameterStruct set;
    FFGLTextureStruct texture;
    FFGLTextureStruct* textures[2];
    ProcessOpenGLStruct process;
    GetParameterElementStruct element;
    SetParameterElementValueStruct setElement;
    SetBeatinfoStruct beat;
    SetHostinfoStruct host;
    GetRangeStruct range;
    GetThumbnailStruct thumbnail;
    uint32_t thumbnailPixels[4];
    GetParamEventsStruct events;
    ParamEventStruct eventBuffer[4];
    GetStringStruct text;
    char textBuffer[72];
    GetFileExtensionStruct extension;
    GetElementSeparatorStruct separator;
    double time;
};

void oneCall(Library& l, Bytes& in)
{
    const uint8_t c = in.u8();
    const uint32_t code = c < 0xF0 ? c % 56 : in.u32();

    // The instance handle: none, a live one, a de-instantiated one, or made up.
    void* handle = nullptr;
    switch (in.u8() % 8) {
    case 0: break;
    case 1: case 2: handle = l.resident; break;
    case 3: case 4: handle = l.made.empty() ? l.resident : l.made[in.u8() % l.made.size()]; break;
    case 5: handle = l.gone[in.u8() % l.gone.size()]; break;
    case 6: handle = reinterpret_cast<void*>(uintptr_t(in.u32()) << (in.u8() % 16)); break;
    default: handle = &l; break;
    }
    const bool live = isLive(l, handle);
    if (code == ffcode::DeinstantiateGL && handle == l.resident)
        return;  // the resident instance stays for the whole run
    if (code == ffcode::InstantiateGL && l.made.size() >= 2)
        return;  // instantiation compiles the shader: a few per input

    Records r;
    std::memset(&r, 0xA5, sizeof r);
    r.viewport = {in.u32() % 4096, in.u32() % 4096, in.u8() % 2 ? uint32_t(kSize) : in.u32(), in.u8() % 2 ? uint32_t(kSize) : in.u32()};
    r.set = {in.index(), PluginLibrary::number(in.u32())};
    // The input's name: none, the real input texture, or a name GL never gave out.
    const uint8_t name = in.u8() % 3;
    r.texture = {in.u32(), in.u32(), in.u32(), in.u32(), name == 1 ? g_input : name == 2 ? 0x40000000u | in.u32() : 0u};
    if (in.u8() % 4 == 0)
        r.texture.Width = r.texture.HardwareWidth = r.texture.Height = r.texture.HardwareHeight = 4;
    // A pointer from the host: null, an address in the first 64 KiB (a number where a record
    // belongs), or the real thing.
    const auto hostPointer = [&](void* real, uint8_t pick, uint8_t nullAt, uint8_t tinyAt) -> void* {
        if (pick == nullAt)
            return nullptr;
        return pick == tinyAt ? reinterpret_cast<void*>(uintptr_t(1 + in.u32() % 0xFFFF)) : real;
    };
    r.textures[0] = static_cast<FFGLTextureStruct*>(hostPointer(&r.texture, in.u8() % 8, 0, 4));
    r.textures[1] = &r.texture;
    const uint32_t inputCount = in.u8() % 4u;
    r.process = {inputCount, static_cast<FFGLTextureStruct**>(hostPointer(r.textures, in.u8() % 8, 0, 4)), in.u32()};
    r.element = {in.index(), in.index()};
    r.setElement = {in.index(), in.index(), PluginLibrary::number(in.u32())};
    r.beat = {PluginLibrary::asFloat(in.u32()), PluginLibrary::asFloat(in.u32())};
    r.host = {in.u8() % 2 ? "fuzz host" : nullptr, in.u8() % 2 ? "0.1" : nullptr};
    r.range = {in.index(), {-7.0f, -7.0f}};
    r.thumbnail = {in.u32(), in.u32(), in.u8() % 2 ? r.thumbnailPixels : nullptr};
    r.events = {in.u32(), in.u8() % 2 ? r.eventBuffer : nullptr};
    const uint32_t textSize = in.u8() % 66;
    const uint32_t textIndex = in.index();
    r.text = {textIndex, static_cast<char*>(hostPointer(r.textBuffer, in.u8() % 16, 0, 9)), textSize};
    r.extension = {in.index(), in.index()};
    r.separator = {in.index(), in.index()};
    r.time = double(PluginLibrary::asFloat(in.u32()));
    Records before;
    std::memcpy(&before, &r, sizeof r);

    // The input: a number, or the record the code takes (or, now and then, none).
    FFMixed input = PluginLibrary::number(in.u8() % 2 ? in.index() : in.u32());
    const void* record = nullptr;
    switch (code) {
    case ffcode::InstantiateGL: case ffcode::Resize: record = &r.viewport; break;
    case ffcode::SetParameter: record = &r.set; break;
    case ffcode::ProcessOpenGL: record = &r.process; break;
    case ffcode::GetParameterElementName: case ffcode::GetParameterElementValue: record = &r.element; break;
    case ffcode::SetParameterElementValue: record = &r.setElement; break;
    case ffcode::SetBeatInfo: record = &r.beat; break;
    case ffcode::SetHostInfo: record = &r.host; break;
    case ffcode::GetRange: record = &r.range; break;
    case ffcode::GetThumbnail: record = &r.thumbnail; break;
    case ffcode::GetParameterEvents: record = &r.events; break;
    case ffcode::GetParameterGroup: case ffcode::GetParameterDisplayName: record = &r.text; break;
    case ffcode::GetFileExtension: record = &r.extension; break;
    case ffcode::GetElementSeparator: record = &r.separator; break;
    case ffcode::SetTime: record = &r.time; break;
    default: break;
    }
    const uint8_t recordPick = record ? in.u8() % 8 : 1;
    const bool nullRecord = recordPick == 0;
    const bool tinyRecord = recordPick == 7;
    if (record)
        input = PluginLibrary::pointer(hostPointer(const_cast<void*>(record), recordPick, 0, 7));

    bindHostState();
    const FFMixed answer = l.lib->call(code, input, handle);
    checkContext(code);

    // The answers the host must get.
    if (isUnservedCode(code))
        CHECK(answer.UIntValue == FF_FAIL, "code %u answered %u", code, answer.UIntValue);
    if (isInstanceCode(code) && !live) {
        if (code == ffcode::GetParameterDisplay)
            CHECK(answer.PointerValue == nullptr, "display text for a handle of no live instance");
        else
            CHECK(answer.UIntValue == FF_FAIL, "code %u on a handle of no live instance answered %u", code,
                  answer.UIntValue);
    }
    if ((nullRecord || tinyRecord) && code != ffcode::GetParameterElementName && code != ffcode::GetFileExtension)
        CHECK(answer.UIntValue == FF_FAIL, "code %u with no record answered %u", code, answer.UIntValue);
    if (tinyRecord && code == ffcode::GetParameterElementName)
        CHECK(answer.PointerValue == nullptr, "an element name for a record at %p", input.PointerValue);
    // The host's records: changed only where the code writes its answer.
    CHECK(std::memcmp(&r.viewport, &before.viewport, sizeof r.viewport) == 0, "viewport record written");
    CHECK(std::memcmp(&r.process, &before.process, sizeof r.process) == 0, "process record written");
    CHECK(std::memcmp(&r.texture, &before.texture, sizeof r.texture) == 0, "texture record written");
    CHECK(std::memcmp(r.eventBuffer, before.eventBuffer, sizeof r.eventBuffer) == 0, "events written");
    if (code != ffcode::GetParameterGroup && code != ffcode::GetParameterDisplayName)
        CHECK(std::memcmp(r.textBuffer, before.textBuffer, sizeof r.textBuffer) == 0, "text buffer written");
    else if (answer.UIntValue == FF_SUCCESS) {
        CHECK(r.text.maxToWrite > 0 && memchr(r.textBuffer, 0, r.text.maxToWrite) != nullptr,
              "text not terminated within %u bytes", r.text.maxToWrite);
        CHECK(std::memcmp(r.textBuffer + r.text.maxToWrite, before.textBuffer + r.text.maxToWrite,
                          sizeof r.textBuffer - r.text.maxToWrite) == 0,
              "text written past its %u bytes", r.text.maxToWrite);
    } else
        CHECK(std::memcmp(r.textBuffer, before.textBuffer, sizeof r.textBuffer) == 0, "text buffer written on failure");

    switch (code) {
    case ffcode::GetInfo: case ffcode::GetExtendedInfo:
        CHECK(answer.PointerValue != nullptr, "no record for code %u", code);
        break;
    case ffcode::GetNumParameters:
        CHECK(answer.UIntValue == kParams, "%u parameters", answer.UIntValue);
        break;
    case ffcode::GetParameterName:
        CHECK((answer.PointerValue != nullptr) == (input.UIntValue < kParams), "name of index %u", input.UIntValue);
        checkText(answer.PointerValue, code);
        break;
    case ffcode::GetParameterElementName:
        checkText(answer.PointerValue, code);
        break;
    case ffcode::GetParameterDisplay:
        if (live) {
            CHECK((answer.PointerValue != nullptr) == (input.UIntValue < kParams), "display of index %u",
                  input.UIntValue);
            if (answer.PointerValue)
                CHECK(memchr(answer.PointerValue, 0, 16) != nullptr, "display text longer than 15 characters");
        }
        break;
    case ffcode::GetParameter:
        if (live && input.UIntValue < kParams) {
            const float value = PluginLibrary::asFloat(answer.UIntValue);
            const uint32_t i = input.UIntValue;
            CHECK(std::isfinite(value) && value >= l.min[i] && value <= l.max[i], "index %u holds %g, outside %g..%g",
                  i, double(value), double(l.min[i]), double(l.max[i]));
        }
        break;
    case ffcode::SetParameter:
        if (live && !nullRecord && r.set.ParameterNumber >= kParams)
            CHECK(answer.UIntValue == FF_FAIL, "set of undeclared index %u answered %u", r.set.ParameterNumber,
                  answer.UIntValue);
        break;
    case ffcode::GetRange:
        if (!nullRecord && !tinyRecord)
            CHECK(answer.UIntValue == FF_SUCCESS && r.range.range.min <= r.range.range.max, "range of %u",
                  r.range.parameterNumber);
        break;
    case ffcode::InstantiateGL:
        if (answer.UIntValue != FF_FAIL) {
            CHECK(answer.PointerValue != nullptr, "null instance handle answered as success");
            l.made.push_back(answer.PointerValue);
        }
        break;
    case ffcode::DeinstantiateGL:
        if (live) {
            CHECK(answer.UIntValue == FF_SUCCESS, "de-instantiation of a live instance failed");
            l.made.erase(std::find(l.made.begin(), l.made.end(), handle));
            l.gone[l.goneNext++ % l.gone.size()] = handle;
        }
        break;
    default:
        break;
    }
}

void instantiateResident(Library& l)
{
    const FFGLViewportStruct viewport{0, 0, kSize, kSize};
    bindHostState();
    const FFMixed made = l.lib->call(ffcode::InstantiateGL, PluginLibrary::pointer(&viewport));
    CHECK(made.UIntValue != FF_FAIL, "the resident instance cannot be made");
    l.resident = made.PointerValue;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string error;
    g_context = platform::GlContext::create(&error).release();
    CHECK(g_context != nullptr, "%s", error.c_str());
    glGenTextures(1, &g_target);
    glBindTexture(GL_TEXTURE_2D, g_target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenTextures(1, &g_input);
    glBindTexture(GL_TEXTURE_2D, g_input);
    const std::vector<uint32_t> white(16, 0xFFFFFFFFu);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, white.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &g_framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, g_framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g_target, 0);
    CHECK(glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE, "no framebuffer");

    const char* paths[2] = {VEILRUN_EFFECT_PATH, VEILRUN_SOURCE_PATH};
    for (int i = 0; i < 2; ++i) {
        Library& l = g_libraries[i];
        l.lib = std::make_unique<PluginLibrary>(paths[i]);
        for (uint32_t p = 0; p < kParams; ++p) {
            // Standard and integer values are clamped into their range, options into their
            // elements; the other kinds are stored as the host sends them.
            const uint32_t type = l.lib->callNumber(ffcode::GetParameterType, p);
            GetRangeStruct range{p, {0, 1}};
            l.lib->callPointer(ffcode::GetRange, &range);
            const bool clamped = type == ffparam::Standard || type == ffparam::Integer;
            const float elements = float(l.lib->callNumber(ffcode::GetNumParameterElements, p));
            l.min[p] = clamped ? range.range.min : type == ffparam::Option ? 0.0f : -HUGE_VALF;
            l.max[p] = clamped ? range.range.max : type == ffparam::Option ? elements - 1.0f : HUGE_VALF;
        }
        instantiateResident(l);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes in(data, size);
    Library& l = g_libraries[in.u8() % 2];
    for (int calls = 0; calls < 48 && !in.empty(); ++calls)
        oneCall(l, in);
    // Whatever this input made goes again, so that inputs do not pile up instances.
    for (void* handle : l.made) {
        bindHostState();
        CHECK(l.lib->callNumber(ffcode::DeinstantiateGL, 0, handle) == FF_SUCCESS, "clean-up failed");
        checkContext(ffcode::DeinstantiateGL);
        l.gone[l.goneNext++ % l.gone.size()] = handle;
    }
    l.made.clear();
    // A de-initialise may have destroyed the prototype; the library makes a new one when asked.
    return 0;
}
