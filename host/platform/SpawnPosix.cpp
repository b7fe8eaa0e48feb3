#include "platform/SpawnPosix.h"

#include <sys/wait.h>

#include <cerrno>

namespace platform {

std::vector<char*> spawnArguments(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    return argv;
}

bool waitForChild(pid_t pid, int* status)
{
    pid_t waited = 0;
    do
        waited = waitpid(pid, status, 0);
    while (waited < 0 && errno == EINTR);
    return waited >= 0;
}

}  // namespace platform
