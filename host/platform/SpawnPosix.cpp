/*
 * Starts a child with one standard stream piped to the host, and holds the helpers for its
 * arguments, end and messages. spawnPiped makes the pipe and an unlinked file for standard error,
 * then describes the child's descriptors as spawn file actions. On success the caller gets the
 * process id and the descriptors, and has to close them and wait for the child.
 */
#include "platform/SpawnPosix.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace platform {

std::vector<char*> spawnArguments(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    // The cast only meets the C signature: posix_spawnp does not modify the strings.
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

bool spawnPiped(const std::vector<std::string>& args, ChildEnd childEnd, PipedChild* child, std::string* why)
{
    int pipeEnds[2];
    // Close-on-exec keeps both ends from leaking into children, while the copy adddup2 makes for
    // the child's standard stream stays open. A reading child that inherited our write end would
    // never see the end of its input.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        *why = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    const bool childReads = childEnd == ChildEnd::Reads;
    const int theirs = childReads ? pipeEnds[0] : pipeEnds[1];
    const int ours = childReads ? pipeEnds[1] : pipeEnds[0];
    const int errors = anonymousFile();

    std::vector<char*> argv = spawnArguments(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (childReads) {
        posix_spawn_file_actions_adddup2(&actions, theirs, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, theirs, 1);
    }
    if (errors >= 0)
        posix_spawn_file_actions_adddup2(&actions, errors, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // A process group of its own: Ctrl+C at the terminal reaches the host alone, which ends its
    // helpers' input in order (an encoder ended by the same key would cut its file short).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copy by now. Left open here, this end would keep a read of the child's
    // output from ever reporting the end.
    close(theirs);
    if (spawned != 0) {
        close(ours);
        if (errors >= 0)
            close(errors);
        *why = args[0] + " not found";
        return false;
    }
    child->pid = pid;
    child->ours = ours;
    child->errors = errors;
    return true;
}

int anonymousFile()
{
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/veilrun-host-XXXXXX";
    const int fd = mkstemp(&pattern[0]);
    // mkstemp has written the real name over the X's in pattern. With that name removed, the data
    // lives as long as a descriptor is open on it, in the host or in the child.
    if (fd >= 0)
        unlink(pattern.c_str());
    return fd;
}

std::string lastLineOf(int fd)
{
    if (fd < 0)
        return {};
    std::string text;
    char buffer[4096];
    for (off_t at = 0;;) {
        // pread leaves the file offset alone. The child's standard error shares that offset, so a
        // plain read or a seek here would move the place of its next message.
        const ssize_t got = pread(fd, buffer, sizeof buffer, at);
        if (got <= 0)
            break;
        text.append(buffer, size_t(got));
        at += got;
    }
    std::string last;
    size_t begin = 0;
    // Each line that is not empty after trimming replaces the one before: "opening\nbad header
    // \r\n\n" gives "bad header". A last line without a newline counts too, as end is then the
    // size of the text.
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(begin, end - begin);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        // A write the system refused (the disk full) is the reason; the I/O error ffmpeg meets
        // after it says less.
        if (!line.empty() && !(last.find("No space left on device") != std::string::npos &&
                               line.find("No space left on device") == std::string::npos))
            last = line;
        begin = end + 1;
    }
    return last;
}

}  // namespace platform
