#include "platform/Process.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

uint64_t currentProcessId() { return uint64_t(getpid()); }

bool processRunning(uint64_t id)
{
    const pid_t pid = pid_t(id);
    if (pid <= 0 || uint64_t(pid) != id)
        return false;
    // Signal 0 only asks; EPERM means it runs under another user.
    return kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace platform
