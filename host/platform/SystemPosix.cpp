/*
 * Answers questions about the host's process and terminal on Linux, and runs a helper program to
 * its end. runProgram uses spawnArguments and waitForChild, sends the child's output to a log file
 * and turns its wait status into a ProgramResult. waitableChildren has to run earlier, or that
 * status may be lost.
 */
#include "platform/System.h"
#include "platform/SpawnPosix.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <ctime>

extern char** environ;

namespace platform {

void waitableChildren()
{
    struct sigaction childSignal = {};
    // Only an ignored SIGCHLD is changed; a handler already installed stays.
    if (sigaction(SIGCHLD, nullptr, &childSignal) == 0 && childSignal.sa_handler == SIG_IGN) {
        childSignal.sa_handler = SIG_DFL;
        sigaction(SIGCHLD, &childSignal, nullptr);
    }
}

bool isTerminal(std::FILE* stream) { return stream && isatty(fileno(stream)) == 1; }

std::string executablePath()
{
    char buffer[PATH_MAX];
    // readlink adds no terminating null, so the string is built from the length it returns.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return {};
    return std::string(buffer, size_t(length));
}

// The final 0 tells setenv to keep a value that is already there.
void setEnvironmentDefault(const char* name, const char* value) { setenv(name, value, 0); }

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

ProgramResult runProgram(const std::vector<std::string>& args, const std::string& logPath)
{
    ProgramResult result;
    if (args.empty())
        return result;
    std::vector<char*> argv = spawnArguments(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // The actions run in the order they were added, so descriptor 1 is already the log when 2
    // becomes its copy. The other way round, standard error would go to the host's own standard
    // output.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    // Its own process group, as for the piped helpers: Ctrl+C stops the host, which finishes this.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    const int spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return result;

    int status = 0;
    if (!waitForChild(pid, &status)) {  // its status is lost; it did start
        result.started = true;
        return result;
    }
    // glibc reports a program that cannot be executed as a child exiting with 127.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        return result;
    result.started = true;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace platform
