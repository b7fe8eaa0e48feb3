// The render's animated GIF, made from the frame files by ffmpeg, each frame shown for the real
// time until the next one.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace host {

struct AnimationResult {
    bool written = false;
    std::string problem;  // why not, one line
};

// Writes dir/animation.gif from the frames dir/frame_*.png taken at the given real times. The
// program is ffmpeg, or what the environment variable VEILRUN_FFMPEG names.
AnimationResult writeAnimation(const std::filesystem::path& dir, int digits, const std::vector<double>& seconds);

}  // namespace host
