// veilrun-host play where the build has no window toolkit (the Windows build, for now).
#include "host/core/Error.h"
#include "host/play/PlayCommand.h"

namespace host {

int runPlay(const std::vector<std::string>&)
{
    throw Error("play is not part of this build of veilrun-host: it needs the Linux build (GLFW and Dear ImGui)");
}

}  // namespace host
