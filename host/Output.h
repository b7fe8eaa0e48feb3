// Where a render goes: --out is written all at once or not at all. Frames go into a temporary
// directory next to it, which replaces --out only when the render has finished; on any failure
// the temporary directory (and any parent directory made for it) is removed again.
#pragma once

#include "host/Image.h"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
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

// A name next to path that nothing else uses: ".name.what-1a2b3c4d".
std::filesystem::path uniqueSibling(const std::filesystem::path& path, const std::string& what);

// The first line of frames.csv: the mark of an earlier render, which --out may replace.
extern const char* const kFramesCsvHeader;

// The files a render writes; any other file in --out means it is not a render's directory.
bool isRenderFile(const std::string& name);
// frame_0000.png and so on, with at least four digits.
std::string frameFileName(int index, int digits);

// Writes frames as PNG on a thread of its own, so that encoding does not hold up the real-time
// frame loop; holds at most a bounded number of frames in memory.
class FrameWriter {
public:
    FrameWriter(std::filesystem::path dir, int digits, size_t maxQueued);
    ~FrameWriter();
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // Queues a frame (waits while the queue is full); throws host::Error once a write failed.
    void push(int index, Image image);
    // Waits until every queued frame is written; throws host::Error when one was not.
    void finish();

private:
    void run();

    std::filesystem::path dir_;
    int digits_;
    size_t maxQueued_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::pair<int, Image>> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    std::string failure_;
    std::thread thread_;
};

}  // namespace host
