// A minimal FFGL 2.x effect for the host's tests, written against the interface alone. It shows
// what the host sends: each frame is cleared to red while "GO" is held and to green times "Level"
// otherwise, within the viewport of its instantiation or of the last resize. The environment
// variable VEILRUN_FAKE_MODE makes it misbehave on purpose, or show more:
//   fail-instantiate  logs a line and refuses to instantiate
//   fail-process      refuses to process from its fifth call on (the host's two lead frames come first)
//   dirty             leaves a texture of its own bound after each frame
//   time              clears to the last time the host handed over, in hundredths of its unit, as
//                     the 24-bit number red * 65536 + green * 256 + blue
//   presses           counts GO's presses (0 to 1): blue is 16 times the count (up to 15), green Level
//   mixer             is a mixer (type 2, two inputs) whose first parameter is "Mix": the left
//                     Mix of the viewport shows input 1, the rest input 0, each input's own size
//                     (width x height of its texture) stretched over the viewport
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(_WIN32)
#define EXPORT extern "C" __declspec(dllexport)
#define CALL __stdcall
#else
#define EXPORT extern "C" __attribute__((visibility("default")))
#define CALL
#endif

namespace {

union Mixed {
    uint32_t number;
    void* pointer;
};

constexpr uint32_t kSuccess = 0, kFail = 0xFFFFFFFFu;

struct Info {
    uint32_t apiMajor, apiMinor;
    char id[4];
    char name[16];
    uint32_t type;
};
const Info kInfo{2, 1, {'F', 'A', 'K', 'E'}, {'F', 'a', 'k', 'e', ' ', 'P', 'l', 'u', 'g', '-', 'i', 'n'}, 0};
const Info kMixerInfo{2, 1, {'F', 'M', 'I', 'X'}, {'F', 'a', 'k', 'e', ' ', 'M', 'i', 'x', 'e', 'r'}, 2};

struct Extended {
    uint32_t major, minor;
    const char* description;
    const char* about;
    uint32_t size;
    void* data;
};
const Extended kExtended{1, 0, "A fake effect for the host's tests", "tests", 0, nullptr};

struct SetRecord {
    uint32_t index;
    Mixed value;
};
struct RangeQuery {
    uint32_t index;
    float min, max;
};
struct StringQuery {
    uint32_t index;
    char* address;
    uint32_t size;
};

const char* const kNames[] = {"GO", "Level"};
const uint32_t kTypes[] = {1, 10};  // event, standard
const char* const kMixerNames[] = {"Mix", "Level"};
const uint32_t kMixerTypes[] = {10, 10};

struct Texture {
    uint32_t width, height, hardwareWidth, hardwareHeight, handle;
};
struct Process {
    uint32_t inputCount;
    Texture** inputs;
    uint32_t hostFbo;
};

struct Viewport {
    uint32_t x, y, width, height;
};

struct Instance {
    float go = 0, level = 0;
    int presses = 0;
    Viewport viewport{0, 0, 0, 0};
    int frames = 0;
    double time = 0;  // the host's, as handed over
    GLuint texture = 0;
};

void (*g_log)(char*) = nullptr;

Mixed number(uint32_t n)
{
    Mixed m;
    m.pointer = nullptr;
    m.number = n;
    return m;
}
Mixed pointer(const void* p)
{
    Mixed m;
    m.pointer = const_cast<void*>(p);
    return m;
}
float asFloat(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
std::string mode()
{
    const char* m = std::getenv("VEILRUN_FAKE_MODE");
    return m ? m : "";
}
bool mixer() { return mode() == "mixer"; }

// Columns [x0, x1) of the viewport from the same columns of the input, stretched as a whole.
void blitColumns(const Texture& input, const Viewport& v, uint32_t x0, uint32_t x1)
{
    if (x1 <= x0)
        return;
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, input.handle, 0);
    auto source = [&](uint32_t x) { return GLint((uint64_t(x - v.x) * input.width + v.width / 2) / v.width); };
    glBlitFramebuffer(source(x0), 0, source(x1), GLint(input.height), GLint(x0), GLint(v.y), GLint(x1),
                      GLint(v.y + v.height), GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

// The mixer's frame: input 1 left of the Mix line, input 0 right of it; a missing input gives
// transparent black.
uint32_t mixFrame(const Process* p, const Viewport& v, float mix)
{
    if (!p || p->inputCount < 2 || !p->inputs || !p->inputs[0] || !p->inputs[1]) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        return kSuccess;
    }
    const float m = mix < 0 ? 0 : mix > 1 ? 1 : mix;
    const uint32_t split = v.x + uint32_t(m * float(v.width) + 0.5f);
    GLuint read = 0;
    glGenFramebuffers(1, &read);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
    blitColumns(*p->inputs[1], v, v.x, split);
    blitColumns(*p->inputs[0], v, split, v.x + v.width);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, p->hostFbo);
    glDeleteFramebuffers(1, &read);
    return kSuccess;
}

}  // namespace

EXPORT void CALL SetLogCallback(void (*log)(char*)) { g_log = log; }

EXPORT Mixed CALL plugMain(uint32_t code, Mixed input, void* handle)
{
    auto* instance = static_cast<Instance*>(handle);
    switch (code) {
    case 0: return pointer(mixer() ? &kMixerInfo : &kInfo);
    case 13: return pointer(&kExtended);
    case 2:
    case 34:
    case 39: return number(kSuccess);
    case 20:
        if (instance && input.pointer)
            instance->time = *static_cast<const double*>(input.pointer);
        return number(kSuccess);
    case 4: return number(2);
    case 5: return pointer(input.number < 2 ? (mixer() ? kMixerNames : kNames)[input.number] : nullptr);
    case 6: return number(0);
    case 15: return number(input.number < 2 ? (mixer() ? kMixerTypes : kTypes)[input.number] : kFail);
    case 10: return number(input.number == 10 || input.number == 11 ? (mixer() ? 2 : 1) : 0);
    case 41: {
        auto* range = static_cast<RangeQuery*>(input.pointer);
        range->min = 0;
        range->max = 1;
        return number(kSuccess);
    }
    case 50: {
        auto* query = static_cast<StringQuery*>(input.pointer);
        query->address[0] = '\0';
        return number(kSuccess);
    }
    case 18: {
        if (mode() == "fail-instantiate") {
            char line[] = "fake: shader compile failed";
            if (g_log)
                g_log(line);
            return number(kFail);
        }
        auto* created = new Instance;
        if (input.pointer)
            created->viewport = *static_cast<const Viewport*>(input.pointer);
        return pointer(created);
    }
    case 23:
        if (!instance || !input.pointer)
            return number(kFail);
        instance->viewport = *static_cast<const Viewport*>(input.pointer);
        return number(kSuccess);
    case 19:
        if (instance && instance->texture)
            glDeleteTextures(1, &instance->texture);
        delete instance;
        return number(kSuccess);
    case 8: {
        const auto* set = static_cast<const SetRecord*>(input.pointer);
        if (!instance || !set || set->index > 1)
            return number(kFail);
        if (set->index == 0 && instance->go <= 0.5f && asFloat(set->value.number) > 0.5f)
            ++instance->presses;
        (set->index == 0 ? instance->go : instance->level) = asFloat(set->value.number);
        return number(kSuccess);
    }
    case 17: {
        if (!instance || (mode() == "fail-process" && instance->frames >= 4))
            return number(kFail);
        ++instance->frames;
        if (mixer())
            return number(mixFrame(static_cast<const Process*>(input.pointer), instance->viewport, instance->go));
        if (mode() == "time") {
            const long hundredths = long(instance->time * 100.0 + 0.5);
            glClearColor(float((hundredths >> 16) & 255) / 255.0f, float((hundredths >> 8) & 255) / 255.0f,
                         float(hundredths & 255) / 255.0f, 1);
        } else if (mode() == "presses")
            glClearColor(0, instance->level, float(instance->presses < 15 ? instance->presses : 15) * 16 / 255.0f, 1);
        else if (instance->go > 0.5f)
            glClearColor(1, 0, 0, 1);
        else
            glClearColor(0, instance->level, 0, 1);
        glEnable(GL_SCISSOR_TEST);
        glScissor(GLint(instance->viewport.x), GLint(instance->viewport.y), GLsizei(instance->viewport.width),
                  GLsizei(instance->viewport.height));
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        if (mode() == "dirty") {
            if (!instance->texture)
                glGenTextures(1, &instance->texture);
            glBindTexture(GL_TEXTURE_2D, instance->texture);
        }
        return number(kSuccess);
    }
    default: return number(kFail);
    }
}
