// The host's commands. Each answers the process exit code, or throws host::Error.
#pragma once

#include <string>
#include <vector>

namespace host {

// The library veilrun-host loads when none is named: the built effect.
std::string defaultPlugin();

// veilrun-host info [LIBRARY]
int runInfo(const std::vector<std::string>& args);
// veilrun-host render [options]
int runRender(const std::vector<std::string>& args);
// veilrun-host play [options]
int runPlay(const std::vector<std::string>& args);

// veilrun-host bench [--plugin LIBRARY] [--size WxH]... [--rounds N]
int runBench(const std::vector<std::string>& args);

}  // namespace host
