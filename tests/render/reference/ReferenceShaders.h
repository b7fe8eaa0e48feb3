// The wipe shader as one general program, kept as the reference that the frame render's programs
// must match pixel for pixel: the common header and the wipe body (reference/*.glsl), compiled
// into the tests as text.
#pragma once

namespace reference {
extern const char* const kCommon;
extern const char* const kWipe;
}  // namespace reference
