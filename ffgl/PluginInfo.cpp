/*
 * Fills the two structs the host queries from a plug-in's identity and remembers the record, so
 * that registeredPlugin can hand it out.
 */
#include "ffgl/PluginInfo.h"

namespace ffgl {
namespace {

const PluginInfo* g_registered = nullptr;

// Fixed-width fields take characters up to the width or the first zero, with no terminator.
template <size_t N>
void copyField(char (&field)[N], const char* text)
{
    // The width is tested before the character is read, and a null text copies nothing. A
    // 20-character name leaves its first 16 in PluginName; a shorter one leaves the zeros after
    // it.
    for (size_t i = 0; i < N && text && text[i] != '\0'; ++i)
        field[i] = text[i];
}

}  // namespace

PluginInfo::PluginInfo(const PluginIdentity& id) : factory_(id.factory)
{
    info_.APIMajorVersion = id.apiMajor;
    info_.APIMinorVersion = id.apiMinor;
    copyField(info_.PluginUniqueID, id.id);
    copyField(info_.PluginName, id.name);
    info_.PluginType = id.type;

    extended_.PluginMajorVersion = id.versionMajor;
    extended_.PluginMinorVersion = id.versionMinor;
    extended_.Description = id.description;
    extended_.About = id.about;
    extended_.FreeFrameExtendedDataSize = 0;
    extended_.FreeFrameExtendedDataBlock = nullptr;

    g_registered = this;
}

const PluginInfo* registeredPlugin() { return g_registered; }

}  // namespace ffgl
