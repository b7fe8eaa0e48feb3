// The FFGL 2.x binary interface as this host calls it: codes and the records it builds or reads.
// Written from the host's side of the interface, on purpose independent of the plug-in's own
// headers, so that a layout mistake on either side shows up when the two meet.
#pragma once

#include <cstddef>
#include <cstdint>

namespace abi {

constexpr uint32_t kSuccess = 0;
constexpr uint32_t kFail = 0xFFFFFFFFu;

// One 64-bit argument or answer: a number in the low 32 bits, or a pointer.
union Mixed {
    uint32_t number;
    void* pointer;
};
static_assert(sizeof(Mixed) == 8, "one 64-bit register");

#if defined(_WIN32)
#define VEILRUN_HOST_FFGL_CALL __stdcall
#else
#define VEILRUN_HOST_FFGL_CALL
#endif
using PlugMain = Mixed(VEILRUN_HOST_FFGL_CALL*)(uint32_t code, Mixed input, void* instance);
using LogCallback = void (*)(char* text);
using SetLogCallback = void(VEILRUN_HOST_FFGL_CALL*)(LogCallback callback);

enum Code : uint32_t {
    GetInfo = 0,
    Deinitialise = 2,
    GetNumParameters = 4,
    GetParameterName = 5,
    GetParameterDefault = 6,
    GetParameterDisplay = 7,
    SetParameter = 8,
    GetParameter = 9,
    GetPluginCaps = 10,
    GetExtendedInfo = 13,
    GetParameterType = 15,
    ProcessOpenGL = 17,
    InstantiateGL = 18,
    DeinstantiateGL = 19,
    SetTime = 20,
    Resize = 23,
    GetNumParameterElements = 31,
    Initialise = 34,
    GetParameterElementName = 35,
    SetBeatInfo = 38,
    SetHostInfo = 39,
    GetRange = 41,
    GetParameterGroup = 50,
};

enum Capability : uint32_t { MinInputFrames = 10, MaxInputFrames = 11 };

enum PluginType : uint32_t { Effect = 0, Source = 1, Mixer = 2 };

enum ParameterType : uint32_t {
    Boolean = 0,
    Event = 1,
    Standard = 10,
    Option = 11,
    Integer = 13,
    File = 14,
    Text = 100,
    Hue = 200,
    Saturation = 201,
    Brightness = 202,
    Alpha = 203,
};

struct PluginInfo {
    uint32_t apiMajor;
    uint32_t apiMinor;
    char id[4];     // no terminator
    char name[16];  // no terminator when full
    uint32_t type;
};
static_assert(sizeof(PluginInfo) == 32, "plug-in record");

struct ExtendedInfo {
    uint32_t versionMajor;
    uint32_t versionMinor;
    const char* description;
    const char* about;
    uint32_t extDataSize;
    void* extData;
};
static_assert(sizeof(ExtendedInfo) == 40 && offsetof(ExtendedInfo, extData) == 32, "extended record");

struct SetParameterRecord {
    uint32_t index;
    Mixed value;
};
static_assert(sizeof(SetParameterRecord) == 16, "set-parameter record");

struct Viewport {
    uint32_t x, y, width, height;
};
static_assert(sizeof(Viewport) == 16, "viewport record");

struct Texture {
    uint32_t width, height;
    uint32_t hardwareWidth, hardwareHeight;
    uint32_t handle;
};
static_assert(sizeof(Texture) == 20, "texture record");

struct Process {
    uint32_t inputCount;
    Texture** inputs;
    uint32_t hostFbo;
};
static_assert(sizeof(Process) == 24 && offsetof(Process, hostFbo) == 16, "process record");

struct ElementQuery {
    uint32_t index;
    uint32_t element;
};
static_assert(sizeof(ElementQuery) == 8, "element record");

struct BeatInfo {
    float bpm;
    float barPhase;  // position in the bar of four beats, 0..1
};
static_assert(sizeof(BeatInfo) == 8, "beat-info record");

struct HostInfo {
    const char* name;
    const char* version;
};
static_assert(sizeof(HostInfo) == 16, "host-info record");

struct RangeQuery {
    uint32_t index;
    float min;
    float max;
};
static_assert(sizeof(RangeQuery) == 12, "range record");

struct StringQuery {
    uint32_t index;
    char* address;
    uint32_t size;  // bytes the plug-in may write, terminator included
};
static_assert(sizeof(StringQuery) == 24 && offsetof(StringQuery, size) == 16, "string-buffer record");

}  // namespace abi
