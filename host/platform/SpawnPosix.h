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

// An unlinked temporary file, open for reading and writing (a helper's standard error: read back
// for messages, never left behind); -1 when none can be made.
int anonymousFile();

// The last non-empty line written to the file fd (trailing spaces and carriage returns cut); empty
// for -1.
std::string lastLineOf(int fd);

}  // namespace platform
