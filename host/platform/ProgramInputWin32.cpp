// The Windows build feeds no program through a pipe yet: its renders are written without the
// animation and the video.
#include "platform/ProgramInput.h"

namespace platform {

std::unique_ptr<ProgramInput> ProgramInput::start(const std::vector<std::string>&, std::string* error)
{
    if (error)
        *error = "the Windows build of veilrun-host cannot run helper programs through a pipe";
    return nullptr;
}

}  // namespace platform
