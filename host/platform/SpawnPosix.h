// What the POSIX helper-program runners share: the argument vector posix_spawnp takes, and the
// wait for a child to end.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {

// Pointers to the arguments, ended by a null pointer, as posix_spawnp takes them; valid while args
// lives unchanged.
std::vector<char*> spawnArguments(const std::vector<std::string>& args);

// Waits for the child pid to end, again whenever a signal interrupts the wait, and puts its status
// in *status; false when its status is lost (nothing of it can be told).
bool waitForChild(pid_t pid, int* status);

}  // namespace platform
