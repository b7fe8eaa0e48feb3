// What a render writes into --out, and into --video when asked: the frames as PNG files as they
// are made, then frames.csv with each frame's time, the contact sheet and the animation, and the
// MP4.
#pragma once

#include "host/Animation.h"
#include "host/Image.h"
#include "host/Output.h"
#include "host/VideoFile.h"

#include <string>
#include <vector>

namespace host {

class RenderWriters {
public:
    // output: begun; video may be null. maxFrames sets the digits of the frame files.
    RenderWriters(const OutputDir& output, VideoFile* video, int maxFrames, int width, int height);

    // The next frame, made at seconds since the start; throws host::Error once a write failed.
    void add(double seconds, Image image);
    // After the last frame: frames.csv, the contact sheet with title above it, the animation and the
    // video. Throws host::Error for what must be written; answers how the animation went, which a
    // missing ffmpeg may leave out.
    AnimationResult finish(const std::string& title);

    int frames() const { return int(times_.size()); }
    const std::vector<double>& times() const { return times_; }
    int digits() const { return digits_; }

private:
    const OutputDir& output_;
    VideoFile* video_;
    int digits_;
    FrameWriter pngs_;
    std::vector<double> times_;  // of each frame, since the start
};

}  // namespace host
