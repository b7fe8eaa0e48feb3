/*
 * Loads an FFGL library and reads what it declares, entirely through its plugMain entry point.
 * load opens the library, hooks up the log, reads the record, initialises the plug-in and only
 * then reads the parameters. A throw at any step destroys the half-built Plugin, whose destructor
 * undoes just the steps that were reached. Log lines from every loaded plug-in land in one shared
 * list, which takeLog empties.
 */
#include "host/core/Plugin.h"

#include "host/core/Error.h"

#include <cstring>
#include <filesystem>

namespace host {
namespace {

// The callback receives only the text, with nothing to say which plug-in sent it, so the lines of
// several plug-ins mix here in order of arrival.
std::vector<std::string> g_log;

void logLine(char* text)
{
    if (!text)
        return;
    std::string line(text);
    // Drops trailing line ends, so "ready\r\n" is stored as "ready"; a line of nothing but line
    // ends stays as an empty entry.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    g_log.push_back(line);
}

// A fixed-width record field: up to width characters, ending early at a zero byte.
std::string field(const char* text, size_t width)
{
    // The width is tested first because a name that fills its whole field has no zero byte to stop
    // at.
    size_t length = 0;
    while (length < width && text[length] != '\0')
        ++length;
    return std::string(text, length);
}

std::string text(const void* p) { return p ? std::string(static_cast<const char*>(p)) : std::string(); }

}  // namespace

uint32_t floatBits(float value)
{
    // Copies the bit pattern without converting the number: 1.0f becomes 0x3F800000, not 1.
    // bitsFloat is the exact inverse.
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float bitsFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string kindName(uint32_t type)
{
    switch (type) {
    case abi::Boolean: return "boolean";
    case abi::Event: return "event";
    case abi::Standard: return "standard";
    case abi::Option: return "option";
    case abi::Integer: return "integer";
    case abi::File: return "file";
    case abi::Text: return "text";
    case abi::Hue: return "hue";
    case abi::Saturation: return "saturation";
    case abi::Brightness: return "brightness";
    case abi::Alpha: return "alpha";
    default: return "type " + std::to_string(type);
    }
}

std::vector<std::string> Plugin::takeLog()
{
    // Swapping leaves the shared list empty, so each line is handed out once.
    std::vector<std::string> lines;
    lines.swap(g_log);
    return lines;
}

std::unique_ptr<Plugin> Plugin::load(const std::string& path)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        throw Error("cannot load plug-in library " + quote(path) + ": no such file");
    std::unique_ptr<Plugin> plugin(new Plugin);
    std::string reason;
    plugin->library_ = platform::Library::open(path, &reason);
    if (!plugin->library_)
        throw Error("cannot load plug-in library " + quote(path) + ": " + reason);
    plugin->plugMain_ = reinterpret_cast<abi::PlugMain>(plugin->library_->symbol("plugMain"));
    if (!plugin->plugMain_)
        throw Error(quote(path) + " is not an FFGL plug-in: it exports no plugMain");
    // This export is optional. It is hooked up before the first plugMain call so that lines logged
    // while the record is read or the plug-in initialises are kept for error messages.
    plugin->setLogCallback_ = reinterpret_cast<abi::SetLogCallback>(plugin->library_->symbol("SetLogCallback"));
    if (plugin->setLogCallback_)
        plugin->setLogCallback_(&logLine);
    plugin->record_.path = path;
    // Comes before initialising, so a library of the wrong API version or type is refused without
    // ever being initialised.
    plugin->readRecord();
    if (plugin->callNumber(abi::Initialise, number(0), nullptr) != abi::kSuccess)
        throw Error(quote(path) + ": the plug-in's initialise call failed");
    // Set only after success, so the destructor pairs each deinitialise with an initialise that
    // worked, also when readParameters throws.
    plugin->initialised_ = true;
    plugin->readParameters();
    return plugin;
}

Plugin::~Plugin()
{
    // The library is still loaded here, since members are destroyed after this body. The log
    // callback is removed last, so lines logged while deinitialising still arrive.
    if (initialised_)
        call(abi::Deinitialise, number(0), nullptr);
    if (setLogCallback_)
        setLogCallback_(nullptr);
}

void Plugin::readRecord()
{
    PluginRecord& r = record_;
    const auto* info = static_cast<const abi::PluginInfo*>(call(abi::GetInfo, number(0), nullptr).pointer);
    if (!info)
        throw Error(quote(r.path) + " is not an FFGL plug-in: it answers no plug-in record");
    r.apiMajor = info->apiMajor;
    r.apiMinor = info->apiMinor;
    r.id = field(info->id, 4);
    r.name = field(info->name, 16);
    r.type = info->type;
    if (r.apiMajor != 2)
        throw Error(quote(r.path) + " is an FFGL " + std::to_string(r.apiMajor) + "." + std::to_string(r.apiMinor) +
                    " plug-in; this host loads FFGL 2.x");
    if (r.type != abi::Effect && r.type != abi::Source && r.type != abi::Mixer)
        throw Error(quote(r.path) + " is a plug-in of type " + std::to_string(r.type) +
                    "; this host renders effects, sources and mixers");

    if (const auto* ext = static_cast<const abi::ExtendedInfo*>(call(abi::GetExtendedInfo, number(0), nullptr).pointer)) {
        r.hasExtendedInfo = true;
        r.versionMajor = ext->versionMajor;
        r.versionMinor = ext->versionMinor;
        r.description = text(ext->description);
        r.about = text(ext->about);
    }
    r.minInputs = callNumber(abi::GetPluginCaps, number(abi::MinInputFrames), nullptr);
    r.maxInputs = callNumber(abi::GetPluginCaps, number(abi::MaxInputFrames), nullptr);
    // The minimum must be settled before the maximum borrows it: a minimum of 1 with a failed
    // maximum gives 1 and 1, and two failures give 0 and 0, which refuses a mixer below.
    if (r.minInputs == abi::kFail)
        r.minInputs = 0;
    if (r.maxInputs == abi::kFail)
        r.maxInputs = r.minInputs;
    if (r.isMixer() && r.maxInputs < 2)
        throw Error(quote(r.path) + " is a mixer that takes at most " + std::to_string(r.maxInputs) +
                    " input" + (r.maxInputs == 1 ? "" : "s") + "; a mixer takes two");
}

void Plugin::readParameters()
{
    const uint32_t count = callNumber(abi::GetNumParameters, number(0), nullptr);
    // The upper bound keeps a nonsense answer from driving the loop below.
    if (count == abi::kFail || count > 100000)
        throw Error(quote(record_.path) + ": the plug-in answers no parameter count");
    for (uint32_t i = 0; i < count; ++i) {
        ParameterInfo p;
        p.index = i;
        p.name = text(call(abi::GetParameterName, number(i), nullptr).pointer);
        p.type = callNumber(abi::GetParameterType, number(i), nullptr);
        // One answer, read in two ways: as a string pointer for text and file kinds, as float bits
        // for the others.
        const abi::Mixed def = call(abi::GetParameterDefault, number(i), nullptr);
        if (p.isText())
            p.defaultText = text(def.pointer);
        else
            p.defaultValue = bitsFloat(def.number);

        // The query carries the index in and the range out; when the plug-in refuses it, p keeps
        // its own default of 0 to 1.
        abi::RangeQuery range{i, 0.0f, 1.0f};
        if (callNumber(abi::GetRange, pointer(&range), nullptr) == abi::kSuccess) {
            p.min = range.min;
            p.max = range.max;
        }
        char group[256] = {};
        abi::StringQuery query{i, group, sizeof group};
        if (callNumber(abi::GetParameterGroup, pointer(&query), nullptr) == abi::kSuccess)
            p.group = field(group, sizeof group);

        if (p.type == abi::Option) {
            const uint32_t elements = callNumber(abi::GetNumParameterElements, number(i), nullptr);
            // A failed count yields no elements, and the cap bounds a nonsense one. A null name is
            // still added, as an empty string, so that positions keep matching values.
            for (uint32_t e = 0; elements != abi::kFail && e < elements && e < 10000; ++e) {
                abi::ElementQuery element{i, e};
                p.elements.push_back(text(call(abi::GetParameterElementName, pointer(&element), nullptr).pointer));
            }
        }
        parameters_.push_back(std::move(p));
    }
}

}  // namespace host
