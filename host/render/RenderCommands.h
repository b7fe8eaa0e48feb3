// The commands of this room: each answers the process exit code, or throws host::Error.
#pragma once

#include <string>
#include <vector>

namespace host {

// veilrun-host info [LIBRARY]
int runInfo(const std::vector<std::string>& args);
// veilrun-host render [options]
int runRender(const std::vector<std::string>& args);
// veilrun-host pack --out DIR [options]
int runPack(const std::vector<std::string>& args);
// render's and pack's usage and options, as --help prints them.
std::string renderHelp();
std::string packHelp();

}  // namespace host
