#include "platform/ProgramInput.h"
#include "platform/SpawnPosix.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace platform {
namespace {

class PosixProgramInput final : public ProgramInput {
public:
    PosixProgramInput(pid_t pid, int input, int errors) : pid_(pid), input_(input), errors_(errors) {}
    ~PosixProgramInput() override
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            finish();
        }
        if (errors_ >= 0)
            close(errors_);
    }

    bool write(const void* data, size_t size) override
    {
        const auto* bytes = static_cast<const char*>(data);
        while (size > 0 && input_ >= 0) {
            const ssize_t put = ::write(input_, bytes, size);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return false;  // EPIPE: the program stopped reading
            bytes += put;
            size -= size_t(put);
        }
        return size == 0;
    }

    int finish() override
    {
        if (input_ >= 0) {
            close(input_);  // the end of the input: the program finishes its work and ends
            input_ = -1;
        }
        if (pid_ <= 0)
            return status_;
        int status = 0;
        const bool waited = waitForChild(pid_, &status);
        pid_ = -1;
        status_ = waited && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
    }

    std::string lastErrorLine() const override { return lastLineOf(errors_); }

private:
    pid_t pid_;
    int input_, errors_;
    int status_ = -1;
};

}  // namespace

std::unique_ptr<ProgramInput> ProgramInput::start(const std::vector<std::string>& args, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return nullptr;
    };
    if (args.empty())
        return fail("no program");
    // A program that stops reading makes our writes fail with EPIPE instead of ending the host.
    static const bool ignored = [] {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        return sigaction(SIGPIPE, &ignore, nullptr) == 0;
    }();
    (void)ignored;
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return fail(std::string("cannot make a pipe: ") + std::strerror(errno));
    const int errors = anonymousFile();

    std::vector<char*> argv = spawnArguments(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (errors >= 0)
        posix_spawn_file_actions_adddup2(&actions, errors, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[0]);
    if (spawned != 0) {
        close(pipeEnds[1]);
        if (errors >= 0)
            close(errors);
        return fail(args[0] + " not found");
    }
    return std::make_unique<PosixProgramInput>(pid, pipeEnds[1], errors);
}

}  // namespace platform
