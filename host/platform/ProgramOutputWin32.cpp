// The Windows build reads no program's output yet: video clips are a Linux feature for now.
#include "platform/ProgramOutput.h"

namespace platform {

std::unique_ptr<ProgramOutput> ProgramOutput::start(const std::vector<std::string>&, std::string* error)
{
    if (error)
        *error = "the Windows build of veilrun-host cannot run helper programs through a pipe";
    return nullptr;
}

}  // namespace platform
