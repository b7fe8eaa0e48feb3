// Where a render goes: --out is written all at once or not at all. Frames go into a temporary
// directory next to it, which replaces --out only when the render has finished; on any failure
// the temporary directory (and any parent directory made for it) is removed again.
#pragma once

#include "host/core/Image.h"
#include "host/core/Sibling.h"

#include <filesystem>
#include <string>
#include <vector>

namespace host {

class OutputDir {
public:
    // Refuses an --out that exists and is anything but a directory of an earlier render (only
    // the files a render writes, frames.csv with our header among them) or empty, so that a
    // render never replaces a user's own files; throws host::Error.
    explicit OutputDir(std::filesystem::path out);
    ~OutputDir();
    OutputDir(const OutputDir&) = delete;
    OutputDir& operator=(const OutputDir&) = delete;

    // Makes the missing parent directories and the temporary directory.
    void begin();
    const std::filesystem::path& temporary() const { return temporary_; }
    const std::filesystem::path& final() const { return out_; }
    // Puts the finished render in place of --out.
    void commit();

private:
    void cleanUp();

    std::filesystem::path out_;
    std::filesystem::path temporary_;
    std::vector<std::filesystem::path> madeParents_;  // innermost first
    bool committed_ = false;
};

// The first line of frames.csv: the mark of an earlier render, which --out may replace.
extern const char* const kFramesCsvHeader;

// The files a render writes; any other file in --out means it is not a render's directory.
bool isRenderFile(const std::string& name);
// frame_0000.png and so on, with at least four digits.
std::string frameFileName(int index, int digits);

}  // namespace host
