// veilrun-host bench [--plugin LIBRARY] [--size WxH]... [--rounds N]: answers the process exit
// code, or throws host::Error.
#pragma once

#include <string>
#include <vector>

namespace host {

int runBench(const std::vector<std::string>& args);

}  // namespace host
