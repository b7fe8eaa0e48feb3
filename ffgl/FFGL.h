// The FFGL 2.x binary interface as hosts see it: result codes, function codes and the records
// that cross plugMain. Layouts are those of 64-bit hosts; the static_asserts pin them.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define FFGL_EXPORT extern "C" __declspec(dllexport)
#define FFGL_CALL __stdcall
#else
#define FFGL_EXPORT extern "C" __attribute__((visibility("default")))
#define FFGL_CALL
#endif

using FFResult = uint32_t;
constexpr FFResult FF_SUCCESS = 0;
constexpr FFResult FF_FAIL = 0xFFFFFFFFu;

// One 64-bit argument or answer: a number in the low 32 bits or a pointer.
union FFMixed {
    uint32_t UIntValue;
    void* PointerValue;
};
static_assert(sizeof(FFMixed) == 8, "FFMixed travels in one 64-bit register");

// Function codes the host passes to plugMain.
namespace ffcode {
enum : uint32_t {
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
    GetInputStatus = 16,
    ProcessOpenGL = 17,
    InstantiateGL = 18,
    DeinstantiateGL = 19,
    SetTime = 20,
    Connect = 21,
    Disconnect = 22,
    Resize = 23,
    GetNumParameterElements = 31,
    GetParameterUsage = 32,
    GetPluginShortName = 33,
    Initialise = 34,
    GetParameterElementName = 35,
    GetParameterElementValue = 36,
    SetParameterElementValue = 37,
    SetBeatInfo = 38,
    SetHostInfo = 39,
    SetSampleRate = 40,
    GetRange = 41,
    GetThumbnail = 42,
    GetNumFileExtensions = 43,
    GetFileExtension = 44,
    GetParameterVisibility = 45,
    GetParameterEvents = 46,
    GetNumElementSeparators = 47,
    GetElementSeparator = 48,
    EnablePluginCap = 49,
    GetParameterGroup = 50,
    GetParameterDisplayName = 51,
};
}  // namespace ffcode

// Capability codes of GetPluginCaps.
namespace ffcap {
enum : uint32_t {
    SetTime = 5,
    MinInputFrames = 10,
    MaxInputFrames = 11,
    TopLeftTextureOrientation = 16,
};
}  // namespace ffcap

// Plug-in types and parameter types (FFGL standard values).
namespace fftype {
enum : uint32_t { Effect = 0, Source = 1, Mixer = 2 };
}
namespace ffparam {
enum : int32_t {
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
}

struct PluginInfoStruct {
    uint32_t APIMajorVersion;
    uint32_t APIMinorVersion;
    char PluginUniqueID[4];  // no terminator
    char PluginName[16];     // zero-padded; no terminator when full
    uint32_t PluginType;
};
static_assert(sizeof(PluginInfoStruct) == 32, "plug-in info record is 32 bytes");

struct PluginExtendedInfoStruct {
    uint32_t PluginMajorVersion;
    uint32_t PluginMinorVersion;
    const char* Description;
    const char* About;
    uint32_t FreeFrameExtendedDataSize;
    void* FreeFrameExtendedDataBlock;
};
static_assert(sizeof(PluginExtendedInfoStruct) == 40, "extended info record is 40 bytes");
static_assert(offsetof(PluginExtendedInfoStruct, FreeFrameExtendedDataBlock) == 32, "layout");

struct SetParameterStruct {
    uint32_t ParameterNumber;
    FFMixed NewParameterValue;
};
static_assert(sizeof(SetParameterStruct) == 16, "set-parameter record is 16 bytes");

struct FFGLViewportStruct {
    uint32_t x, y, width, height;
};

struct FFGLTextureStruct {
    uint32_t Width, Height;
    uint32_t HardwareWidth, HardwareHeight;
    uint32_t Handle;
};
static_assert(sizeof(FFGLTextureStruct) == 20, "texture record is 20 bytes");

struct ProcessOpenGLStruct {
    uint32_t numInputTextures;
    FFGLTextureStruct** inputTextures;
    uint32_t HostFBO;
};
static_assert(offsetof(ProcessOpenGLStruct, HostFBO) == 16 && sizeof(ProcessOpenGLStruct) == 24, "layout");

struct GetParameterElementStruct {
    uint32_t ParameterNumber;
    uint32_t ElementNumber;
};

struct SetParameterElementValueStruct {
    uint32_t ParameterNumber;
    uint32_t ElementNumber;
    FFMixed NewParameterValue;
};
static_assert(sizeof(SetParameterElementValueStruct) == 16, "set-element record is 16 bytes");

struct SetBeatinfoStruct {
    float bpm;
    float barPhase;
};

struct SetHostinfoStruct {
    const char* name;
    const char* version;
};
static_assert(sizeof(SetHostinfoStruct) == 16, "host-info record is 16 bytes");

struct RangeStruct {
    float min;
    float max;
};
struct GetRangeStruct {
    uint32_t parameterNumber;
    RangeStruct range;
};
static_assert(sizeof(GetRangeStruct) == 12, "range record is 12 bytes");

struct GetThumbnailStruct {
    uint32_t width;
    uint32_t height;
    void* rgbaPixelBuffer;
};
static_assert(sizeof(GetThumbnailStruct) == 16, "thumbnail record is 16 bytes");

struct GetFileExtensionStruct {
    uint32_t ParameterNumber;
    uint32_t ExtensionNumber;
};

struct ParamEventStruct {
    uint32_t ParameterNumber;
    uint64_t eventFlags;
};
static_assert(sizeof(ParamEventStruct) == 16, "event is 16 bytes");

struct GetParamEventsStruct {
    uint32_t numEvents;
    ParamEventStruct* events;
};
static_assert(sizeof(GetParamEventsStruct) == 16, "events record is 16 bytes");

struct GetElementSeparatorStruct {
    uint32_t ParameterNumber;
    uint32_t SeparatorElementNumber;
};

struct GetStringStruct {
    uint32_t parameterNumber;
    char* stringAddress;
    uint32_t maxToWrite;  // buffer size, terminator included
};
static_assert(offsetof(GetStringStruct, maxToWrite) == 16 && sizeof(GetStringStruct) == 24, "layout");

using FFLogCallback = void (*)(char* text);

namespace ffgl {
// Whether a host's pointer can hold a record or a buffer: not null and not in the first 64 KiB,
// which neither Windows nor Linux ever maps (a host that hands over a bare number there, such as a
// parameter index, hands over no record).
inline bool isRecordAddress(const void* p) { return reinterpret_cast<uintptr_t>(p) >= 0x10000u; }
}  // namespace ffgl

// The two exports.
FFGL_EXPORT FFMixed FFGL_CALL plugMain(uint32_t functionCode, FFMixed input, void* instance);
FFGL_EXPORT void FFGL_CALL SetLogCallback(FFLogCallback callback);
