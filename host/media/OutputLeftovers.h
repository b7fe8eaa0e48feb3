// The working directories of renders that were killed before they finished. A render works in
// ".OUT.rendering-PID-XXXXXXXX" next to --out; a later render into the same --out removes those
// whose process no longer runs and that hold only what a render writes.
#pragma once

#include <filesystem>
#include <string>

namespace host {

// "rendering-PID": the kind of sibling a render of this process works in.
std::string workingDirectoryKind();

// Removes the leftovers of killed renders into out; never anything else.
void removeLeftovers(const std::filesystem::path& out);

}  // namespace host
