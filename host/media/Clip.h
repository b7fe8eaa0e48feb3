// A video clip as the host's input, decoded by the ffmpeg program into RGBA frames that come
// through a pipe: the clip's own size, frame after frame, starting again after the last one.
#pragma once

#include "host/core/Image.h"
#include "platform/ProgramOutput.h"

#include <memory>
#include <string>

namespace host {

// Whether --input names a video clip rather than a still, by what the file holds: anything but a
// still picture the image loader reads (a GIF is a clip) or a file named as one.
bool isClipPath(const std::string& path);

class Clip {
public:
    // Probes the clip with ffprobe and starts decoding; throws host::Error when it cannot be read
    // (no such file, not a video, a codec ffmpeg does not know, no frame decodes).
    // looping: keeps the next run of the clip started ahead, so that the loop does not stall.
    // rate: 0 gives every stored frame once; above 0, one frame every 1/rate s of the clip's time,
    // the one showing then by its timestamps (so a variable-rate clip comes out at a constant
    // rate); kOwnRate: that at the clip's own average rate.
    static constexpr double kOwnRate = -1;
    Clip(const std::string& path, bool looping, double rate = 0);

    // The frames' size, upright (a clip stored sideways with a quarter turn comes turned).
    int width() const { return width_; }
    int height() const { return height_; }
    // Frames per second; a variable-rate clip comes at its finest rate, frames repeated.
    double fps() const { return fps_; }
    // Frames in one run of the clip, as stored.
    int frameCount() const { return frameCount_; }
    // The length of one run in seconds; frameCount() / fps() when the clip does not say.
    double seconds() const { return seconds_; }

    // The next frame (premultiplied, as a plug-in takes it), the first again after the last; throws
    // host::Error when decoding fails.
    const Image& next();
    // Frames taken by next() so far, over every run.
    long taken() const { return taken_; }

private:
    std::unique_ptr<platform::ProgramOutput> startDecoder() const;
    void probe();

    std::string path_;
    int width_ = 0, height_ = 0;
    double fps_ = 0;
    int frameCount_ = 0;
    bool variable_ = false;  // frames at different rates: decoded at fps_, frames repeated
    double seconds_ = 0;
    bool looping_;
    double rate_;  // of the decoder's frames; 0: as stored
    std::unique_ptr<platform::ProgramOutput> decoder_, spare_;
    int fromThisRun_ = 0;  // frames read from the running decoder
    long taken_ = 0;
    Image frame_;
};

}  // namespace host
