// veilrun-host play where the build has no window toolkit (the Windows build, for now).
#include "host/core/Error.h"
#include "host/play/PlayCommand.h"

namespace host {

namespace {
const char* const kUnavailable = "play is not part of this build of veilrun-host: it needs the Linux build (GLFW and Dear ImGui)";
}

int runPlay(const std::vector<std::string>&) { throw Error(kUnavailable); }

std::string playHelp() { return std::string("usage: veilrun-host play [options]\n  ") + kUnavailable + "\n"; }

}  // namespace host
