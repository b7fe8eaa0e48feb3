// The GLSL texts compiled into the library from shaders/*.glsl.
#pragma once

namespace shaders {
// The common header: constants and pure helper functions; begins with a line feed.
extern const char* const kCommon;
// The wipe fragment body that follows the header.
extern const char* const kWipe;
}  // namespace shaders
