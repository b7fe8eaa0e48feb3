// An FFGL 2.x plug-in library as a host sees it: loaded by path, driven through plugMain only,
// with its log lines collected through SetLogCallback. Loading reads the plug-in record and the
// whole parameter table; none of that needs a GL context.
#pragma once

#include "host/core/FfglAbi.h"
#include "platform/Library.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

struct PluginRecord {
    std::string path;
    uint32_t apiMajor = 0, apiMinor = 0;
    std::string id;    // the four ID bytes
    std::string name;  // up to 16 characters
    uint32_t type = 0;
    bool hasExtendedInfo = false;
    uint32_t versionMajor = 0, versionMinor = 0;
    std::string description, about;
    uint32_t minInputs = 0, maxInputs = 0;

    bool isSource() const { return type == abi::Source; }
    // A mixer takes two pictures: input 0 below, input 1 the layer's own.
    bool isMixer() const { return type == abi::Mixer; }
};

struct ParameterInfo {
    uint32_t index = 0;
    std::string name;
    uint32_t type = 0;
    float defaultValue = 0;    // every kind but text and file
    std::string defaultText;   // text and file kinds
    float min = 0, max = 1;    // as the range query answers
    std::string group;         // empty when ungrouped
    std::vector<std::string> elements;  // option elements in order; element i has the value i

    bool isText() const { return type == abi::Text || type == abi::File; }
};

// "event", "option", "hue" and so on; the number for a kind this host does not know.
std::string kindName(uint32_t type);

class Plugin {
public:
    // Loads the library, initialises it and reads its record and parameters; throws host::Error.
    static std::unique_ptr<Plugin> load(const std::string& path);
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    const PluginRecord& record() const { return record_; }
    const std::vector<ParameterInfo>& parameters() const { return parameters_; }

    abi::Mixed call(uint32_t code, abi::Mixed input, void* instance) const { return plugMain_(code, input, instance); }
    uint32_t callNumber(uint32_t code, abi::Mixed input, void* instance) const
    {
        return call(code, input, instance).number;
    }

    // The lines the plug-in logged since the last call, oldest first.
    static std::vector<std::string> takeLog();

private:
    Plugin() = default;
    void readRecord();
    void readParameters();

    std::unique_ptr<platform::Library> library_;
    abi::PlugMain plugMain_ = nullptr;
    abi::SetLogCallback setLogCallback_ = nullptr;
    bool initialised_ = false;
    PluginRecord record_;
    std::vector<ParameterInfo> parameters_;
};

// Numbers and pointers in and out of plugMain.
inline abi::Mixed number(uint32_t value)
{
    abi::Mixed m;
    m.pointer = nullptr;
    m.number = value;
    return m;
}
inline abi::Mixed pointer(const void* p)
{
    abi::Mixed m;
    m.pointer = const_cast<void*>(p);
    return m;
}
uint32_t floatBits(float value);
float bitsFloat(uint32_t bits);

}  // namespace host
