// The render's animations, made by ffmpeg: animation.mp4 (H.264 at the render's size and constant
// rate, with a clip's sound), encoded as the frames are made, and animation.gif, a smaller and
// slower copy made from it for sharing.
#pragma once

#include "host/core/Image.h"
#include "platform/ProgramInput.h"

#include <filesystem>
#include <memory>
#include <string>

namespace host {

struct AnimationResult {
    bool written = false;
    std::string problem;  // why not, one line
};

// ffmpeg, or what the environment variable VEILRUN_FFMPEG names.
std::string ffmpegProgram();

// An MP4 fed frame by frame through a pipe to ffmpeg.
class VideoEncoder {
public:
    // Starts ffmpeg writing target: frames of width x height at fps, seconds long (frames / fps),
    // with the first audio stream of soundFrom (a clip; empty for none) cut or padded with silence
    // to that length. Check started() before use.
    VideoEncoder(const std::filesystem::path& target, int width, int height, double fps, double seconds,
                 const std::string& soundFrom);

    // false, with problem() saying why, when ffmpeg could not be started.
    bool started() const { return program_ != nullptr; }
    const std::string& problem() const { return problem_; }

    // The next frame (RGBA, top row first); an empty string, or why ffmpeg did not take it.
    std::string add(const Image& frame);
    // Ends the input and waits for the file.
    AnimationResult finish();

private:
    std::filesystem::path target_;
    std::unique_ptr<platform::ProgramInput> program_;
    std::string problem_;
};

// Writes gif from the MP4 video, at most 320 pixels wide and 10 frames a second, with one palette
// made over the whole video (two ffmpeg runs, so that nothing holds every frame).
AnimationResult writeGif(const std::filesystem::path& video, const std::filesystem::path& gif, int width, double fps);

}  // namespace host
