// The plug-in record: what the host reads with GetInfo and GetExtendedInfo, plus the factory that
// makes instances. A library defines exactly one, as a static object; constructing it registers it.
#pragma once

#include "ffgl/FFGL.h"

class CFFGLPlugin;

namespace ffgl {

using Factory = FFResult (*)(CFFGLPlugin** instance);

struct PluginIdentity {
    Factory factory;
    const char* id;  // 4 characters, copied without terminator
    const char* name;  // first 16 characters are kept
    uint32_t apiMajor, apiMinor;
    uint32_t versionMajor, versionMinor;
    uint32_t type;  // fftype::Effect or fftype::Source
    const char* description;
    const char* about;
};

class PluginInfo {
public:
    explicit PluginInfo(const PluginIdentity& identity);
    PluginInfo(const PluginInfo&) = delete;
    PluginInfo& operator=(const PluginInfo&) = delete;

    const PluginInfoStruct* info() const { return &info_; }
    const PluginExtendedInfoStruct* extendedInfo() const { return &extended_; }
    Factory factory() const { return factory_; }

private:
    PluginInfoStruct info_{};
    PluginExtendedInfoStruct extended_{};
    Factory factory_;
};

// The record this library registered, or null before static initialisation made it.
const PluginInfo* registeredPlugin();

}  // namespace ffgl
