/*
 * Picks an unused hidden name in a file's own folder and opens a file there for writing.
 */
#include "host/core/Sibling.h"

#include <chrono>
#include <cstdio>
#include <random>

namespace fs = std::filesystem;

namespace host {

fs::path uniqueSibling(const fs::path& path, const std::string& what)
{
    std::random_device device;
    std::mt19937 random(device() ^ unsigned(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (;;) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", unsigned(random()));
        fs::path candidate = path.parent_path() / ("." + path.filename().string() + "." + what + "-" + suffix);
        // A failed check counts as a free name, which ends the loop; opening the file then reports
        // the trouble.
        std::error_code ec;
        if (!fs::exists(candidate, ec))
            return candidate;
    }
}

std::FILE* createNewFile(const fs::path& path)
{
#ifdef _WIN32
    const char* const mode = "wb";  // the C runtime's fopen takes no "x"; the name is new all the same
#else
    // "x" makes fopen fail if the name was taken since the check.
    const char* const mode = "wbx";
#endif
    return std::fopen(path.string().c_str(), mode);
}

}  // namespace host
