// veilrun-host play [options]: answers the process exit code, or throws host::Error.
#pragma once

#include <string>
#include <vector>

namespace host {

int runPlay(const std::vector<std::string>& args);
// play's usage and options, as --help prints them.
std::string playHelp();

}  // namespace host
