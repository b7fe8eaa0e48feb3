/*
 * Feeds a child process through a pipe and collects its exit status. start spawns the child and
 * hands its pid and both descriptors to a PosixProgramInput, which closes them; write then sends
 * data until finish ends the input and waits. A pid_ or input_ of -1 marks that part as done, so
 * finish may be called again and returns the stored status.
 */
#include "platform/ProgramInput.h"
#include "platform/SpawnPosix.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

class PosixProgramInput final : public ProgramInput {
public:
    PosixProgramInput(pid_t pid, int input, int errors) : pid_(pid), input_(input), errors_(errors) {}
    ~PosixProgramInput() override
    {
        if (pid_ > 0) {
            // Signalled before finish closes the pipe, so the wait is not for the program to
            // complete its work.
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
            // The pipe may take only part: of 10000 bytes, 4096 accepted leave 5904 for the next
            // turn.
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
            // Must come before the wait: a program reading to the end of its input would otherwise
            // never exit.
            close(input_);  // the end of the input: the program finishes its work and ends
            input_ = -1;
        }
        if (pid_ <= 0)
            return status_;
        int status = 0;
        const bool waited = waitForChild(pid_, &status);
        // Once waited for, the pid may be reused, so the destructor must not signal it.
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
    PipedChild child;
    std::string why;
    if (!spawnPiped(args, ChildEnd::Reads, &child, &why))
        return fail(why);
    return std::make_unique<PosixProgramInput>(child.pid, child.ours, child.errors);
}

}  // namespace platform
