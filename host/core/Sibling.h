// A free name beside a file, for what is written there before it is put in place.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace host {

// A name next to path that nothing else uses: ".name.what-1a2b3c4d".
std::filesystem::path uniqueSibling(const std::filesystem::path& path, const std::string& what);

// Opens a new file for writing, as uniqueSibling names one; null with errno set when it cannot be
// made (where the system can tell, also when the name is taken after all).
std::FILE* createNewFile(const std::filesystem::path& path);

}  // namespace host
