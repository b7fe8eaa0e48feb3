// veilrun-host bench [options]: answers the process exit code, or throws host::Error.
#pragma once

#include <string>
#include <vector>

namespace host {

int runBench(const std::vector<std::string>& args);
// bench's usage and options, as --help prints them.
std::string benchHelp();

}  // namespace host
