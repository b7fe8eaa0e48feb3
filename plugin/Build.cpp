// Compiled once per deliverable, with VEILRUN_DELIVERABLE set to 0 (effect), 1 (source) or 2 (mixer).
#include "plugin/Build.h"

#include "ffgl/PluginInfo.h"
#include "veilrun/Veilrun.h"
#include "veilrun/OptionTable.h"

#include <new>
#include <string>

#ifndef VEILRUN_DELIVERABLE
#error "VEILRUN_DELIVERABLE selects the deliverable: 0 effect, 1 source, 2 mixer"
#endif

namespace {

FFResult createVeilrun(CFFGLPlugin** instance)
{
    *instance = new veilrun::Veilrun(plugin::kInputCount);  // std::bad_alloc ends as FF_FAIL in plugMain
    return FF_SUCCESS;
}

#if VEILRUN_DELIVERABLE == 1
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
#elif VEILRUN_DELIVERABLE == 2
const ffgl::PluginIdentity kIdentity = {
    createVeilrun,  // factory: the host's instances and the prototype
    "ZVMX",         // unique ID
    "ZENTA VeilrunMix",  // name, all 16 characters of the record
    2, 1,           // FFGL API version
    1, 0,           // plug-in version
    fftype::Mixer,  // two inputs: "Mix" (the first parameter) carries input 0 into input 1
    "Zentaline Veilrun v2.5.1 as a transition: one wipe carries the picture below into the layer's own",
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
const uint32_t kInputCount = VEILRUN_DELIVERABLE == 1 ? 0u : (VEILRUN_DELIVERABLE == 2 ? veilrun::kMixerInputs : 1u);
}
