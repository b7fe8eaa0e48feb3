// The render's animated GIF and its MP4 video, made from the frame files by ffmpeg, each frame
// shown for the real time until the next one.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace host {

struct AnimationResult {
    bool written = false;
    std::string problem;  // why not, one line
};

// ffmpeg, or what the environment variable VEILRUN_FFMPEG names.
std::string ffmpegProgram();

// Writes dir/animation.gif from the frames dir/frame_*.png taken at the given real times. The
// program is ffmpeg, or what the environment variable VEILRUN_FFMPEG names.
AnimationResult writeAnimation(const std::filesystem::path& dir, int digits, const std::vector<double>& seconds);

// Writes target, an H.264 MP4 of the same frames at the same real times, the same way.
AnimationResult writeVideo(const std::filesystem::path& dir, int digits, const std::vector<double>& seconds,
                           const std::filesystem::path& target);

}  // namespace host
