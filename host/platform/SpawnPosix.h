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

// A child running args (found on PATH) with one end of a pipe as its standard input (the child
// reads what we write) or its standard output (we read what it writes); ours is the other end.
// Its standard error goes to an anonymous file (errors; -1 when none could be made, the messages
// then dropped), anything else to /dev/null.
struct PipedChild {
    pid_t pid = -1;
    int ours = -1;
    int errors = -1;
};
enum class ChildEnd { Reads, Writes };
// False with *why set (a pipe that cannot be made, a program not found) when no child runs.
bool spawnPiped(const std::vector<std::string>& args, ChildEnd childEnd, PipedChild* child, std::string* why);

// The last non-empty line written to the file fd (trailing spaces and carriage returns cut); empty
// for -1.
std::string lastLineOf(int fd);

}  // namespace platform
