// The entry point: decodes each host call, answers information queries from the plug-in record
// and the prototype's declarations, and forwards instance calls to the instance. Nothing thrown
// ever leaves plugMain, every pointer from the host is checked before use (null, or an address in
// the first 64 KiB, which no process has mapped, is no record: a host that hands over a bare number
// gets FF_FAIL), and an instance handle is followed only when it names a live instance.
// Library-level calls may come from any thread.
#include "ffgl/FFGL.h"
#include "ffgl/GlewInit.h"
#include "ffgl/Instances.h"
#include "ffgl/Log.h"
#include "ffgl/Plugin.h"
#include "ffgl/PluginInfo.h"

#include <cstring>
#include <memory>

namespace {

// The record or buffer at the host's address, or null when the address cannot hold one.
template <typename T>
T* recordAt(const void* address)
{
    // The const_cast lets one helper serve records that are read and records that are filled in;
    // callers that must not write ask for a const T.
    return ffgl::isRecordAddress(address) ? static_cast<T*>(const_cast<void*>(address)) : nullptr;
}
template <typename T>
T* recordAt(FFMixed input)
{
    return recordAt<T>(input.PointerValue);
}

// A 32-bit answer with the upper half cleared, so FF_FAIL leaves as 0x00000000FFFFFFFF and not
// with stray bits above it.
FFMixed number(uint32_t value)
{
    FFMixed m;
    m.PointerValue = nullptr;  // zero the upper half
    m.UIntValue = value;
    return m;
}

FFMixed pointer(const void* p)
{
    FFMixed m;
    m.PointerValue = const_cast<void*>(p);
    return m;
}

// A float travels as its bit pattern, not as a converted integer: 1.0f is answered as 0x3F800000.
// memcpy does this without breaking the aliasing rules.
FFMixed floatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return number(bits);
}

float floatFrom(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Decides which member of FFMixed a parameter's value uses: a pointer for these two types, float
// bits for the others. Setting, reading and default queries must agree on it.
bool isTextKind(int32_t type) { return type == ffparam::Text || type == ffparam::File; }

// Whether the input list, and each of its first two entries that the list holds and names, lie at
// addresses that can hold them (a null entry is a missing input).
bool inputsReadable(const ProcessOpenGLStruct& process)
{
    // No inputs, or a null list, counts as readable, so processOpenGL still has to cope with a
    // missing list or a null entry itself.
    if (process.numInputTextures == 0 || !process.inputTextures)
        return true;
    if (!ffgl::isRecordAddress(process.inputTextures))
        return false;
    // With five inputs, entries 0 and 1 are checked and 2 to 4 are not; code that starts reading a
    // third input must raise this bound too.
    for (uint32_t i = 0; i < process.numInputTextures && i < 2; ++i)
        if (process.inputTextures[i] && !ffgl::isRecordAddress(process.inputTextures[i]))
            return false;
    return true;
}

// Writes text into the host's buffer, cut to fit, always terminated.
FFResult writeString(const GetStringStruct* request, const std::string& text)
{
    // A zero size is refused before the subtraction below, which would otherwise wrap to a huge
    // length.
    if (!request || !ffgl::isRecordAddress(request->stringAddress) || request->maxToWrite == 0)
        return FF_FAIL;
    // One byte is kept back for the terminator: with maxToWrite 8, "Brightness" is stored as
    // "Brightn" plus the zero, and the call still succeeds.
    const size_t kept = std::min<size_t>(text.size(), size_t(request->maxToWrite) - 1);
    std::memcpy(request->stringAddress, text.data(), kept);
    request->stringAddress[kept] = '\0';
    return FF_SUCCESS;
}

// Builds an instance in a fixed order: defaults, GL entry points, the instance's own GL set-up,
// then registration. Any failure before the last step destroys the instance through its
// unique_ptr, so the host never receives a handle to a half-built one.
FFMixed instantiate(const FFGLViewportStruct* viewport)
{
    // Holding the shared pointer for the whole call keeps the declarations alive if another thread
    // de-initialises meanwhile. A null viewport fails here without creating the prototype.
    const std::shared_ptr<CFFGLPlugin> protoHolder = viewport ? ffgl::prototype() : nullptr;
    if (!protoHolder)
        return number(FF_FAIL);
    std::unique_ptr<CFFGLPlugin> instance = ffgl::createInstance();
    if (!instance)
        return number(FF_FAIL);

    const CFFGLPlugin& proto = *protoHolder;
    // Defaults go through the ordinary setters, so a subclass must accept each parameter it
    // declares; the base setters answer FF_FAIL, which would make instantiation fail. This runs
    // before any GL set-up, so setters must not rely on GL objects here.
    for (uint32_t i = 0; i < proto.paramCount(); ++i) {
        const ParamRecord* record = proto.findParamInfo(i);
        const FFResult result = isTextKind(record->type)
                                    ? instance->setTextParameter(i, record->defaultText.c_str())
                                    : instance->setFloatParameter(i, record->defaultValue);
        if (result != FF_SUCCESS)
            return number(FF_FAIL);
    }
    // The entry points must be loaded before initGL can use them. A failure here needs no
    // deInitGL, since initGL has not run yet.
    if (!ffgl::initGlew())
        return number(FF_FAIL);
    // deInitGL also runs after a failed initGL to release whatever was made before the failure, so
    // an override must tolerate partly created resources.
    if (instance->initGL(viewport) != FF_SUCCESS) {
        instance->deInitGL();
        return number(FF_FAIL);
    }
    return pointer(ffgl::addInstance(std::move(instance)));
}

// Calls about the library as a whole, answered from the record and the prototype.
FFMixed libraryCall(uint32_t code, FFMixed input)
{
    const ffgl::PluginInfo* info = ffgl::registeredPlugin();
    switch (code) {
    case ffcode::GetInfo:
        return pointer(info ? info->info() : nullptr);
    case ffcode::GetExtendedInfo:
        return pointer(info ? info->extendedInfo() : nullptr);
    case ffcode::Initialise:
        // Creates the prototype early, but does not gate anything: the queries below create it on
        // demand, even before this call or after a de-initialise.
        return number(ffgl::prototype() ? FF_SUCCESS : FF_FAIL);
    case ffcode::Deinitialise:
        // Drops the prototype alone; live instances stay in their map and keep working.
        ffgl::destroyPrototype();
        return number(FF_SUCCESS);
    case ffcode::GetPluginShortName:
        return pointer(nullptr);
    case ffcode::GetThumbnail: {
        auto* thumb = recordAt<GetThumbnailStruct>(input);
        // The sizes are zeroed although the call fails, so a host that ignores the result finds an
        // empty picture and not its own leftover values.
        if (thumb) {
            thumb->width = 0;
            thumb->height = 0;
        }
        return number(FF_FAIL);
    }
    case ffcode::GetNumFileExtensions:
    case ffcode::GetNumElementSeparators:
        return number(0);
    case ffcode::GetFileExtension:
        return pointer(nullptr);
    case ffcode::GetElementSeparator:
    case ffcode::EnablePluginCap:
        return number(FF_FAIL);
    default:
        break;
    }

    // Everything below reads the prototype's declarations.
    const bool pointerAnswer = code == ffcode::GetParameterName || code == ffcode::GetParameterElementName;
    // Held until the answer is built, so a concurrent de-initialise cannot destroy the records
    // being read. Names are answered as pointers into those records, not as copies.
    const std::shared_ptr<const CFFGLPlugin> protoHolder = ffgl::prototype();
    const CFFGLPlugin* proto = protoHolder.get();
    if (!proto)
        return pointerAnswer ? pointer(nullptr) : number(FF_FAIL);

    switch (code) {
    case ffcode::GetNumParameters:
        return number(proto->paramCount());
    case ffcode::GetPluginCaps:
        switch (input.UIntValue) {
        case ffcap::SetTime:
            return number(1);
        case ffcap::MinInputFrames:
            return number(proto->minInputs());
        case ffcap::MaxInputFrames:
            return number(proto->maxInputs());
        case ffcap::TopLeftTextureOrientation:
            return number(proto->supportsTopLeftTextureOrientation() ? 1 : 0);
        default:
            // An unknown capability is answered as 0, not supported, rather than as FF_FAIL, which
            // a host could take for a non-zero yes.
            return number(0);
        }
    case ffcode::GetRange: {
        auto* range = recordAt<GetRangeStruct>(input);
        if (!range)
            return number(FF_FAIL);
        // An undeclared parameter still succeeds, with the range 0 to 1.
        const ParamRecord* record = proto->findParamInfo(range->parameterNumber);
        range->range.min = record ? record->min : 0.0f;
        range->range.max = record ? record->max : 1.0f;
        return number(FF_SUCCESS);
    }
    case ffcode::GetParameterElementName:
    case ffcode::GetParameterElementValue: {
        const auto* request = recordAt<const GetParameterElementStruct>(input);
        const ParamRecord* record = request ? proto->findParamInfo(request->ParameterNumber) : nullptr;
        // A null request has already produced a null record, so the element number is read only
        // from a valid request. Numbers run from 0 to size minus one; with three elements, 3 is
        // refused.
        if (!record || request->ElementNumber >= record->elements.size())
            return pointerAnswer ? pointer(nullptr) : number(FF_FAIL);
        const ParamElement& element = record->elements[request->ElementNumber];
        return pointerAnswer ? pointer(element.name.c_str()) : floatBits(element.value);
    }
    case ffcode::GetParameterGroup:
    case ffcode::GetParameterDisplayName: {
        const auto* request = recordAt<const GetStringStruct>(input);
        const ParamRecord* record = request ? proto->findParamInfo(request->parameterNumber) : nullptr;
        if (!record)
            return number(FF_FAIL);
        // Text goes into the host's buffer here, unlike the name queries, which answer with a
        // pointer; writeString checks that buffer.
        return number(writeString(request, code == ffcode::GetParameterGroup ? record->group : record->displayName));
    }
    default:
        break;
    }

    // Queries about one parameter, by index in the input.
    const ParamRecord* record = proto->findParamInfo(input.UIntValue);
    // The record is null for an undeclared index, so each case that uses it tests it first. Codes
    // that no switch knows also end up here and get FF_FAIL.
    switch (code) {
    case ffcode::GetParameterName:
        return pointer(record ? record->name.c_str() : nullptr);
    case ffcode::GetParameterDefault:
        if (!record)
            return number(FF_FAIL);
        // The answer carries no mark of which form it has; the host has to know the parameter's
        // type to read it as a pointer or as float bits.
        return isTextKind(record->type) ? pointer(record->defaultText.c_str()) : floatBits(record->defaultValue);
    case ffcode::GetParameterType:
        return number(record ? uint32_t(record->type) : FF_FAIL);
    case ffcode::GetNumParameterElements:
        if (!record)
            return number(FF_FAIL);
        // An option with four choices answers 4, an event or boolean 0, and any other type 1,
        // whatever its element list holds.
        if (record->type == ffparam::Option)
            return number(uint32_t(record->elements.size()));
        return number(record->type == ffparam::Event || record->type == ffparam::Boolean ? 0 : 1);
    case ffcode::GetParameterUsage:
        return number(record ? record->usage : FF_FAIL);
    case ffcode::GetParameterVisibility:
        return number(record ? (record->visible ? 1u : 0u) : FF_FAIL);
    default:
        return number(FF_FAIL);
    }
}

// Calls that act on one instance.
FFMixed instanceCall(uint32_t code, FFMixed input, CFFGLPlugin* instance)
{
    // The caller has already found the instance in the live set, so it is not null here.
    switch (code) {
    case ffcode::GetParameterDisplay:
        return pointer(instance->getParameterDisplay(input.UIntValue));
    case ffcode::SetParameter: {
        const auto* set = recordAt<const SetParameterStruct>(input);
        if (!set)
            return number(FF_FAIL);
        // Routed by the instance's own declarations, so it keeps working after de-initialise.
        const ParamRecord* record = instance->findParamInfo(set->ParameterNumber);
        if (record && isTextKind(record->type)) {
            const void* text = set->NewParameterValue.PointerValue;
            // Null text is passed on, so setTextParameter must accept it; a small non-null number
            // is refused before anything can read it as a string.
            if (text && !ffgl::isRecordAddress(text))
                return number(FF_FAIL);
            return number(instance->setTextParameter(set->ParameterNumber, static_cast<const char*>(text)));
        }
        // An undeclared index also takes this path, leaving the setter to refuse it as the base
        // one does.
        return number(instance->setFloatParameter(set->ParameterNumber, floatFrom(set->NewParameterValue.UIntValue)));
    }
    case ffcode::GetParameter: {
        const ParamRecord* record = instance->findParamInfo(input.UIntValue);
        if (record && isTextKind(record->type))
            return pointer(instance->getTextParameter(input.UIntValue));
        return floatBits(instance->getFloatParameter(input.UIntValue));
    }
    case ffcode::GetInputStatus:
        return number(instance->getInputStatus(input.UIntValue));
    case ffcode::ProcessOpenGL: {
        const auto* process = recordAt<const ProcessOpenGLStruct>(input);
        // The input list and its first entries (one for the effect, two for the mixer) are read:
        // a list or an entry at an address that cannot hold one fails the frame.
        if (!process || !inputsReadable(*process))
            return number(FF_FAIL);
        // A host that never sends Connect is connected by its first frame. A frame that arrives
        // after Disconnect connects the instance again.
        if (!instance->isConnected())
            instance->connect();
        return number(instance->processOpenGL(process));
    }
    case ffcode::DeinstantiateGL: {
        // Taken out of the live set before the teardown, so later lookups of the handle fail at
        // once. The result is tested because another thread may have taken the instance since
        // dispatch looked it up.
        const std::unique_ptr<CFFGLPlugin> owned = ffgl::takeInstance(instance);
        if (!owned)
            return number(FF_FAIL);
        // Disconnecting comes before deInitGL, so an override of disconnect still finds its GL
        // resources. The instance itself is destroyed on leaving this block, after both.
        if (owned->isConnected())
            owned->disconnect();
        owned->deInitGL();
        return number(FF_SUCCESS);
    }
    case ffcode::SetTime: {
        // The time is a double behind a pointer, not a value in the argument itself.
        const auto* time = recordAt<const double>(input);
        return number(time ? instance->setTime(*time) : FF_FAIL);
    }
    case ffcode::Connect:
        instance->connect();
        return number(FF_SUCCESS);
    case ffcode::Disconnect:
        instance->disconnect();
        return number(FF_SUCCESS);
    case ffcode::Resize:
        // An unusable address arrives as null, which the base resize answers with FF_FAIL; an
        // override has to handle null as well.
        return number(instance->resize(recordAt<const FFGLViewportStruct>(input)));
    case ffcode::SetParameterElementValue: {
        const auto* set = recordAt<const SetParameterElementValueStruct>(input);
        ParamRecord* record = set ? instance->findParamInfo(set->ParameterNumber) : nullptr;
        if (!record || set->ElementNumber >= record->elements.size())
            return number(FF_FAIL);
        // Changes this instance's record; GetParameterElementValue is answered from the prototype
        // and does not report the new value.
        record->elements[set->ElementNumber].value = floatFrom(set->NewParameterValue.UIntValue);
        return number(FF_SUCCESS);
    }
    case ffcode::SetBeatInfo: {
        const auto* beat = recordAt<const SetBeatinfoStruct>(input);
        if (!beat)
            return number(FF_FAIL);
        // The numbers are forwarded without a range check, so an override must cope with a zero,
        // negative or NaN tempo.
        instance->setBeatInfo(beat->bpm, beat->barPhase);
        return number(FF_SUCCESS);
    }
    case ffcode::SetHostInfo: {
        const auto* host = recordAt<const SetHostinfoStruct>(input);
        if (!host)
            return number(FF_FAIL);
        // Null strings are allowed. Both addresses are tested before either is stored, so a
        // refused call leaves the earlier host information intact.
        if ((host->name && !ffgl::isRecordAddress(host->name)) ||
            (host->version && !ffgl::isRecordAddress(host->version)))
            return number(FF_FAIL);
        instance->setHostInfo(host->name, host->version);
        return number(FF_SUCCESS);
    }
    case ffcode::SetSampleRate:
        instance->setSampleRate(input.UIntValue);
        return number(FF_SUCCESS);
    case ffcode::GetParameterEvents: {
        auto* events = recordAt<GetParamEventsStruct>(input);
        if (!events)
            return number(FF_FAIL);
        events->numEvents = 0;  // this plug-in never raises one
        return number(FF_SUCCESS);
    }
    default:
        return number(FF_FAIL);
    }
}

// Must list the same codes as the cases of instanceCall. A case added there but not here would
// never be reached: the call would go to libraryCall, which ignores the handle.
bool isInstanceCall(uint32_t code)
{
    switch (code) {
    case ffcode::GetParameterDisplay:
    case ffcode::SetParameter:
    case ffcode::GetParameter:
    case ffcode::GetInputStatus:
    case ffcode::ProcessOpenGL:
    case ffcode::DeinstantiateGL:
    case ffcode::SetTime:
    case ffcode::Connect:
    case ffcode::Disconnect:
    case ffcode::Resize:
    case ffcode::SetParameterElementValue:
    case ffcode::SetBeatInfo:
    case ffcode::SetHostInfo:
    case ffcode::SetSampleRate:
    case ffcode::GetParameterEvents:
        return true;
    default:
        return false;
    }
}

FFMixed dispatch(uint32_t code, FFMixed input, void* instanceHandle)
{
    // Handled first because there is no live instance yet to look up.
    if (code == ffcode::InstantiateGL)
        return instantiate(recordAt<const FFGLViewportStruct>(input));
    if (isInstanceCall(code)) {
        CFFGLPlugin* instance = ffgl::liveInstance(instanceHandle);
        // The display query answers with a pointer, so its failure is null; FF_FAIL would read as
        // the non-null address 0xFFFFFFFF.
        if (!instance)
            return code == ffcode::GetParameterDisplay ? pointer(nullptr) : number(FF_FAIL);
        return instanceCall(code, input, instance);
    }
    return libraryCall(code, input);
}

}  // namespace

// The C boundary of the library: an exception must not unwind into the host, so the whole dispatch
// sits in the try block. The handler picks null or FF_FAIL from the function code alone, and a new
// call that answers with a pointer must be added to its list.
FFGL_EXPORT FFMixed FFGL_CALL plugMain(uint32_t functionCode, FFMixed input, void* instance)
{
    try {
        return dispatch(functionCode, input, instance);
    } catch (...) {
        // Out of memory, or anything else: the host sees a failure, never an exception.
        const bool pointerAnswer = functionCode == ffcode::GetInfo || functionCode == ffcode::GetExtendedInfo ||
                                   functionCode == ffcode::GetParameterName ||
                                   functionCode == ffcode::GetParameterDisplay ||
                                   functionCode == ffcode::GetParameterElementName ||
                                   functionCode == ffcode::GetPluginShortName ||
                                   functionCode == ffcode::GetFileExtension;
        return pointerAnswer ? pointer(nullptr) : number(FF_FAIL);
    }
}

FFGL_EXPORT void FFGL_CALL SetLogCallback(FFLogCallback callback) { ffgl::setLogCallback(callback); }
