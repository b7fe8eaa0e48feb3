/*
 * Runs a helper program and hands its standard output to the host through a pipe. start launches
 * the child with spawnPiped and gives its process id and two descriptors to a PosixProgramOutput,
 * which owns them from then on. readSome takes bytes from the pipe; finish closes the pipe and
 * collects the exit status. Standard error goes to a separate file, so lastErrorLine still answers
 * after finish.
 */
#include "platform/ProgramOutput.h"
#include "platform/SpawnPosix.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

class PosixProgramOutput final : public ProgramOutput {
public:
    PosixProgramOutput(pid_t pid, int output, int errors) : pid_(pid), output_(output), errors_(errors) {}
    ~PosixProgramOutput() override
    {
        // finish() sets pid_ to -1, so a child already waited for gets no signal: the system may
        // have given its number to another process.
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
        // The pipe is closed before the wait: a child blocked on a full pipe would otherwise never
        // end, nor would the wait.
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
    PipedChild child;
    std::string why;
    if (!spawnPiped(args, ChildEnd::Writes, &child, &why))
        return fail(why);
    return std::make_unique<PosixProgramOutput>(child.pid, child.ours, child.errors);
}

}  // namespace platform
