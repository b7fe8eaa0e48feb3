// Compiled once per deliverable, with VEILRUN_SOURCE set to 0 (effect) or 1 (source).
#include "plugin/Build.h"

#include "ffgl/PluginInfo.h"
#include "veilrun/Veilrun.h"
#include "veilrun/OptionTable.h"

#include <new>
#include <string>

#ifndef VEILRUN_SOURCE
#error "VEILRUN_SOURCE selects the deliverable: 0 effect, 1 source"
#endif

namespace {

FFResult createVeilrun(CFFGLPlugin** instance)
{
    *instance = new veilrun::Veilrun(plugin::kInputCount);  // std::bad_alloc ends as FF_FAIL in plugMain
    return FF_SUCCESS;
}

#if VEILRUN_SOURCE
const ffgl::PluginIdentity kIdentity = {
    createVeilrun,  // factory: the host's instances and the prototype
    "ZVVS",         // unique ID
    "ZENTA Veilrun Src",  // name; hosts list its first 16 characters
    2, 1,           // FFGL API version
    1, 0,           // plug-in version
    fftype::Source,  // drawn over transparent black, no input
    "Zentaline Veilrun v2.5.1 as a source clip: the wipes on any layer, no other clip needed",
    "Zentaline by Quillmoor",
};
#else
// The count from the option table; made during static initialisation, before the identity below.
const std::string kEffectDescription = "Zentaline Veilrun v2.5.1: UP/DOWN/LEFT/RIGHT/SHAPE wipes, " +
                                       std::to_string(veilrun::kSpreadTypeCount) + " spread types, also on the composition";
const ffgl::PluginIdentity kIdentity = {
    createVeilrun,  // factory: the host's instances and the prototype
    "ZV01",         // unique ID
    "ZENTA Veilrun",  // name as hosts list it
    2, 1,           // FFGL API version
    1, 0,           // plug-in version
    fftype::Effect,  // drawn over one input
    kEffectDescription.c_str(),
    "Zentaline by Quillmoor",
};
#endif

// Registered during static initialisation, before the host can call.
const ffgl::PluginInfo kRecord(kIdentity);

}  // namespace

namespace plugin {
const uint32_t kInputCount = VEILRUN_SOURCE ? 0u : 1u;
}
