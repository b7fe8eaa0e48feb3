#include "platform/ProgramOutput.h"
#include "platform/SpawnPosix.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace platform {
namespace {

class PosixProgramOutput final : public ProgramOutput {
public:
    PosixProgramOutput(pid_t pid, int output, int errors) : pid_(pid), output_(output), errors_(errors) {}
    ~PosixProgramOutput() override
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            finish();
        }
        if (output_ >= 0)
            close(output_);
        if (errors_ >= 0)
            close(errors_);
    }

    size_t readSome(void* data, size_t size) override
    {
        for (;;) {
            const ssize_t got = output_ >= 0 ? ::read(output_, data, size) : 0;
            if (got < 0 && errno == EINTR)
                continue;
            return got > 0 ? size_t(got) : 0;
        }
    }

    int finish() override
    {
        if (pid_ <= 0)
            return status_;
        if (output_ >= 0) {
            close(output_);  // a program still writing ends on a broken pipe
            output_ = -1;
        }
        int status = 0;
        const bool waited = waitForChild(pid_, &status);
        pid_ = -1;
        status_ = waited && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
    }

    std::string lastErrorLine() const override { return lastLineOf(errors_); }

private:
    pid_t pid_;
    int output_, errors_;
    int status_ = -1;
};

}  // namespace

std::unique_ptr<ProgramOutput> ProgramOutput::start(const std::vector<std::string>& args, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return nullptr;
    };
    if (args.empty())
        return fail("no program");
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return fail(std::string("cannot make a pipe: ") + std::strerror(errno));
    const int errors = anonymousFile();

    std::vector<char*> argv = spawnArguments(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    if (errors >= 0)
        posix_spawn_file_actions_adddup2(&actions, errors, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        if (errors >= 0)
            close(errors);
        return fail(args[0] + " not found");
    }
    auto program = std::make_unique<PosixProgramOutput>(pid, pipeEnds[0], errors);
    return program;
}

}  // namespace platform
