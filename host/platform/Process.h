// Which process this is, and whether another one still runs: how a render tells its own working
// directories from those that a killed render left behind.
#pragma once

#include <cstdint>

namespace platform {

uint64_t currentProcessId();
// False only when no process with that id runs now.
bool processRunning(uint64_t id);

}  // namespace platform
