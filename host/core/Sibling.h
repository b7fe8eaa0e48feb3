// A free name beside a file, for what is written there before it is put in place.
#pragma once

#include <filesystem>
#include <string>

namespace host {

// A name next to path that nothing else uses: ".name.what-1a2b3c4d".
std::filesystem::path uniqueSibling(const std::filesystem::path& path, const std::string& what);

}  // namespace host
