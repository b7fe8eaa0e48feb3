// veilrun-host play [options]: answers the process exit code, or throws host::Error.
#pragma once

#include <string>
#include <vector>

namespace host {

int runPlay(const std::vector<std::string>& args);

}  // namespace host
