// The render's animations, made by ffmpeg: animation.mp4 (H.264 at the render's size and constant
// rate, with a clip's sound), encoded as the frames are made, and animation.gif, a smaller and
// slower copy made from it for sharing; and the video of --video in any codec of VideoCodec.h.
#pragma once

#include "host/core/Image.h"
#include "host/media/VideoCodec.h"
#include "platform/ProgramInput.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace host {

struct AnimationResult {
    bool written = false;
    std::string problem;  // why not, one line
};

// ffmpeg, or what the environment variable VEILRUN_FFMPEG names.
std::string ffmpegProgram();

// ffmpeg's options that put the first sound of its input number `input` (a clip whose picture runs
// for runSeconds before it starts again) into the output as AAC, looped run after run: each run of
// the sound is cut or padded with silence to exactly runSeconds of samples, so that it starts
// again with the picture however many runs go by. Nothing is added for a clip without sound.
std::vector<std::string> loopedSoundOptions(int input, double runSeconds);

// A video fed frame by frame through a pipe to ffmpeg.
class VideoEncoder {
public:
    // Starts ffmpeg writing target in codec and container: frames of width x height at fps,
    // seconds long (frames / fps), with the first audio stream of soundFrom (a clip whose picture
    // runs soundRunSeconds; empty for none) looped with the picture for that length. Check
    // started() before use.
    VideoEncoder(const std::filesystem::path& target, int width, int height, double fps, double seconds,
                 const std::string& soundFrom, const VideoCodec& codec = videoCodecs().front(),
                 Container container = Container::Mp4, double soundRunSeconds = 0);

    // false, with problem() saying why, when ffmpeg could not be started.
    bool started() const { return program_ != nullptr; }
    const std::string& problem() const { return problem_; }

    // The next frame (premultiplied RGBA, top row first: an alpha codec gets it straight, the
    // others over black); an empty string, or why ffmpeg did not take it.
    std::string add(const Image& frame);
    // Ends the input and waits for the file.
    AnimationResult finish();

private:
    std::filesystem::path target_;
    std::unique_ptr<platform::ProgramInput> program_;
    std::string problem_;
    bool straight_ = false;      // the codec keeps alpha, straight
    std::vector<uint8_t> pixels_;  // the frame made straight
};

// Writes gif from the MP4 video, at most 320 pixels wide and 10 frames a second, with one palette
// made over the whole video (two ffmpeg runs, so that nothing holds every frame).
AnimationResult writeGif(const std::filesystem::path& video, const std::filesystem::path& gif, int width, double fps);

}  // namespace host
