// play --record: what the output shows, written by ffmpeg while the show goes on (an H.264 MP4, or
// any codec of VideoCodec.h, alpha straight in the codecs that keep it), at a constant rate with each picture held for as long as the show's clock showed it, and the
// sound of the clip playing (looped with its picture) when it has any. Frames are read back on the
// show's thread and written to ffmpeg (niced) on a thread of the recorder's own, so that the show
// waits for neither.
//
// Nothing recorded is lost: the recording is written fragmented under a visible working name
// beside the file asked for ("show.recording-PID.mp4"), playable up to its last second
// whatever ends the program, and made whole (its index at the front) under the file's own name
// when the recording finishes. An earlier file is never replaced: the next free name is taken.
#pragma once

#include "host/core/Image.h"
#include "host/media/VideoCodec.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {
class ProgramInput;
}

namespace host {

// path when nothing takes that name yet (no file, no recording under way to it), else the first
// free one of "show-2.mp4", "show-3.mp4", ... beside it.
std::string freeRecordingName(const std::string& path);

// The working files of recordings in folder whose program ended before finishing them (killed,
// crashed): each playable up to about its last second.
std::vector<std::filesystem::path> unfinishedRecordings(const std::filesystem::path& folder);

class Recorder {
public:
    // Starts recording width x height pictures at fps into path, an .mp4 or .mov file (or the next
    // free name when path is taken: name() says which), in the codec named (empty: the default for
    // the file and for a picture that is transparent or not); soundFrom names the clip whose sound
    // goes with it (empty for none), whose picture runs soundRun seconds before it starts again.
    // Throws host::Error when path or the codec cannot take the recording or ffmpeg does not start.
    Recorder(const std::string& path, const std::string& codec, bool transparent, int width, int height, int fps,
             const std::string& soundFrom, double soundRun = 0);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // The file the recording goes to, as the user would write it.
    const std::string& name() const { return name_; }

    // The picture in framebuffer (bound for reading here), shown now: read back and queued for as
    // many frames of the recording as are due by now (none when the show runs faster than the
    // recording). A picture that finds no free buffer is left out, the next one held longer.
    // Answers the one-line reason the recording stopped, once, when it has (the show goes on
    // without it).
    std::string frame(uint32_t framebuffer);

    // How the recording goes, for the panel's lamp.
    struct Status {
        double seconds = 0;   // recorded so far
        long leftOut = 0;     // pictures left out for want of a buffer
        std::string stopped;  // why it stopped; empty while it runs
    };
    Status status();

    // Ends the recording: the last frames written, the video made whole and put in place. Answers
    // a line for the user: where the recording is and how long, or why nothing was recorded.
    std::string finish();

private:
    struct Slot {
        std::vector<uint8_t> pixels;  // rows from the bottom, as GL reads them
        long repeats = 0;             // frames of the recording it stands for; 0: free
    };
    void write();
    std::string stoppedWhy();

    std::string name_;
    std::filesystem::path final_, working_;
    const VideoCodec* codec_ = nullptr;
    Container container_ = Container::Mp4;
    int width_, height_, fps_;
    std::chrono::steady_clock::time_point started_;
    std::unique_ptr<platform::ProgramInput> encoder_;
    std::vector<Slot> slots_;
    size_t nextFill_ = 0;  // the slot the show fills next; the writer takes them in the same order
    long queued_ = 0;      // frames of the recording queued so far
    long written_ = 0;     // frames ffmpeg took (the writer's, under mutex_)
    long left_ = 0;        // pictures left out for want of a buffer
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ending_ = false, failed_ = false, told_ = false, finished_ = false;
    std::thread writer_;
};

}  // namespace host
