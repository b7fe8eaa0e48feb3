// veilrun-host bench [--plugin LIBRARY] [--size WxH]... [--rounds N] [--cpu-time]: answers the process exit
// code, or throws host::Error.
#pragma once

#include <string>
#include <vector>

namespace host {

int runBench(const std::vector<std::string>& args);

}  // namespace host
