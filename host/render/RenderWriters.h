// What a render writes into --out, and into --video when asked, each frame as it is made: the
// frames as PNG files (unless left out; alpha straight, as PNG defines it), animation.mp4 through
// the encoder, the video in its codec (an H.264 MP4 is the animation itself), the frames of the
// contact sheet kept small; then frames.csv with each frame's time, the contact sheet,
// animation.gif made from the MP4, and the video. The PNG files and the encoders each work on a
// thread of their own beside the GL, with a bounded number of frames waiting.
#pragma once

#include "host/media/Animation.h"
#include "host/media/FrameQueue.h"
#include "host/media/Output.h"
#include "host/media/Sheet.h"
#include "host/media/VideoFile.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace host {

struct RenderFormat {
    int width = 0, height = 0;
    double fps = 0;
    int frames = 0;          // how many the render makes
    bool pngFrames = true;   // the frames as PNG files
    bool animation = true;   // animation.mp4 and animation.gif
    std::string soundFrom;   // a clip whose sound the MP4 keeps; empty for none
    const VideoCodec* videoCodec = nullptr;  // the codec of the video, when there is one
    double soundRun = 0;     // the seconds of one run of that clip, after which its sound loops
};

struct RenderWritten {
    AnimationResult mp4, gif;
    bool video = false;  // --video's file written (not yet put in place)
    // A write of the animations or the video that failed (ffmpeg ran, the disk took no more): one
    // line naming the file and the reason. The frames, frames.csv and the contact sheet are whole.
    std::string failed;
};

class RenderWriters {
public:
    // output: begun; video may be null. Throws host::Error when video cannot be written (no ffmpeg).
    RenderWriters(const OutputDir& output, const RenderFormat& format, VideoFile* video);
    ~RenderWriters();

    // The next frame, made at seconds; throws host::Error once a frame's file could not be written.
    void add(double seconds, Image image);
    // After the last frame (or the last one made, when the render stopped early): waits for the
    // frames, then frames.csv, the contact sheet with title above it, the animations and the
    // video. Throws host::Error naming the file and the reason when the frames, frames.csv or the
    // sheet could not be written; answers how the animations and the video went.
    RenderWritten finish(const std::string& title);

    int frames() const { return int(times_.size()); }
    int digits() const { return digits_; }

private:
    // Where name is once the render is in place, for messages.
    std::string finalPath(const std::string& name) const;

    const OutputDir& output_;
    RenderFormat format_;
    VideoFile* video_;
    int digits_;
    std::unique_ptr<FrameQueue> pngs_;
    std::unique_ptr<VideoEncoder> encoder_;
    std::string encoderProblem_;  // set on the encoder's thread, read after its queue finished
    std::unique_ptr<FrameQueue> encoding_;
    std::unique_ptr<VideoEncoder> videoEncoder_;  // a video that is not the animation
    std::string videoProblem_;                    // set on its thread, read after finish()
    std::unique_ptr<FrameQueue> videoEncoding_;
    std::set<int> sheetPicks_;
    std::vector<SheetFrame> sheetFrames_;
    std::vector<double> times_;  // of each frame, since the start
};

}  // namespace host
