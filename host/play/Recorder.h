// play --record: what the output shows, written by ffmpeg while the show goes on (an H.264 MP4, or
// any codec of VideoCodec.h, alpha straight in the codecs that keep it),
// at a constant rate with each picture held for as long as the show's clock showed it, and the
// sound of the clip playing (looped) when it has any. Frames are read back on the show's thread
// and written to ffmpeg (niced) on a thread of the recorder's own, so that the show waits for
// neither.
#pragma once

#include "host/core/Image.h"
#include "host/media/VideoFile.h"
#include "platform/ProgramInput.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace host {

class Recorder {
public:
    // Starts recording width x height pictures at fps into path, an .mp4 or .mov file put in place
    // by finish(), in the codec named (empty: the default for the file and for a picture that is
    // transparent or not); soundFrom names the clip whose sound goes with it (empty for none).
    // Throws host::Error when path or the codec cannot take the recording or ffmpeg does not start.
    Recorder(const std::string& path, const std::string& codec, bool transparent, int width, int height, int fps,
             const std::string& soundFrom);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // The picture in framebuffer (bound for reading here), shown now: read back and queued for as
    // many frames of the recording as are due by now (none when the show runs faster than the
    // recording). A picture that finds no free buffer is left out, the next one held longer.
    // Answers the one-line reason the recording stopped, once, when it has (the show goes on
    // without it).
    std::string frame(uint32_t framebuffer);

    // Ends the recording: the last frames written, the video put in place. Answers a line for the
    // user: what was recorded, or why nothing was.
    std::string finish();

private:
    struct Slot {
        std::vector<uint8_t> pixels;  // rows from the bottom, as GL reads them
        long repeats = 0;             // frames of the recording it stands for; 0: free
    };
    void write();

    std::unique_ptr<VideoFile> file_;
    const VideoCodec* codec_ = nullptr;
    std::string path_;
    int width_, height_, fps_;
    std::chrono::steady_clock::time_point started_;
    std::unique_ptr<platform::ProgramInput> encoder_;
    std::vector<Slot> slots_;
    size_t nextFill_ = 0;  // the slot the show fills next; the writer takes them in the same order
    long queued_ = 0;      // frames of the recording queued so far
    long left_ = 0;        // pictures left out for want of a buffer
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ending_ = false, failed_ = false, told_ = false;
    std::thread writer_;
};

}  // namespace host
