// The command line of a host command: options with their values, --name VALUE or --name=VALUE,
// and flags without one.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace host {

struct Option {
    std::string name;   // "--size"
    std::string value;  // empty for a flag
};

// The options in command-line order; throws host::Error for an option that is neither in
// withValue nor in flags, and for a missing value.
std::vector<Option> splitOptions(const std::vector<std::string>& args, const std::set<std::string>& withValue,
                                 const std::set<std::string>& flags = {});

}  // namespace host
