// The command line of a host command: options with their values, --name VALUE or --name=VALUE,
// and flags without one; and the values the commands share (a size, a NAME=VALUE setting).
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

// WIDTHxHEIGHT in pixels, each 1 to 16384, as --size takes it; throws host::Error otherwise.
void parseSize(const std::string& value, int* width, int* height);

// A number above 0 and at most max; throws host::Error naming the option otherwise.
double positiveNumber(const std::string& option, const std::string& text, double max);

// A setting as typed, NAME=VALUE, split at its first "="; the value may be empty or hold more
// "=" signs. Throws host::Error ("WHERE "TEXT": give NAME=VALUE") when there is no name.
struct Setting {
    std::string name;
    std::string value;
};
Setting splitSetting(const std::string& text, const std::string& where = "--set");

}  // namespace host
