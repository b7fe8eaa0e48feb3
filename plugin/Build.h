// The build switch: which deliverable this library is. Only the plug-in record and the number
// of input textures differ between the effect, the source and the mixer (two inputs make the
// mixer's parameter table and frame).
#pragma once

#include <cstdint>

namespace plugin {

// Input textures the deliverable takes: 1 for the effect, 0 for the source, 2 for the mixer.
extern const uint32_t kInputCount;

}  // namespace plugin
