/*
 * Finds and deletes working directories that dead renders left beside the target.
 * removeLeftovers() goes through the target's siblings, takes the process id out of each matching
 * name with ownerOf(), and deletes a directory only when every test agrees; any doubt leaves it
 * alone.
 */
#include "host/media/OutputLeftovers.h"

#include "host/media/Output.h"
#include "platform/Process.h"

#include <cctype>

namespace fs = std::filesystem;

namespace host {
namespace {

// The process id in "rendering-PID-XXXXXXXX" after the prefix; 0 when the rest is not of that form.
uint64_t ownerOf(const std::string& rest)
{
    const size_t dash = rest.find('-');
    // The rest must be digits, a dash and eight hex digits: "4312-0a1b2c3d" has its dash at 4 and
    // 13 characters. At most 19 digits are taken, as any such number fits in 64 bits.
    if (dash == 0 || dash == std::string::npos || dash > 19 || rest.size() != dash + 9)
        return 0;
    uint64_t pid = 0;
    for (size_t i = 0; i < dash; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(rest[i])))
            return 0;
        pid = pid * 10 + uint64_t(rest[i] - '0');
    }
    for (size_t i = dash + 1; i < rest.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(rest[i])))
            return 0;
    return pid;
}

// Only what a render writes while it works: the frames and its other files, ffmpeg's list and log.
bool holdsOnlyRenderFiles(const fs::path& dir)
{
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || !(isRenderFile(name) || name == "frames.ffconcat" || name == "ffmpeg.log"))
            return false;
    }
    // A directory that could not be opened gave no entries, so the error must count as a no.
    return !ec;
}

}  // namespace

std::string workingDirectoryKind() { return "rendering-" + std::to_string(platform::currentProcessId()); }

void removeLeftovers(const fs::path& out)
{
    const std::string prefix = "." + out.filename().string() + ".rendering-";
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(out.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0 || entry.is_symlink() || !entry.is_directory())
            continue;
        const uint64_t owner = ownerOf(name.substr(prefix.size()));
        // Owner 0 means the name is not of our form. This process's own id is skipped too, as its
        // directory may be in use. The look inside comes last, being the test that reads the disk
        // for each entry.
        if (owner == 0 || owner == platform::currentProcessId() || platform::processRunning(owner) ||
            !holdsOnlyRenderFiles(entry.path()))
            continue;
        std::error_code ignored;
        fs::remove_all(entry.path(), ignored);
    }
}

}  // namespace host
