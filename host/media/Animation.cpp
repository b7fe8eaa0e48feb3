#include "host/media/Animation.h"

#include "platform/System.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace host {
namespace {

constexpr int kGifWidth = 320;
constexpr double kGifRate = 10;

std::string lastLine(const fs::path& log)
{
    std::ifstream in(log);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty())
            last = line;
    return last;
}

std::string decimal(double x)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", x);
    return text;
}

// Runs ffmpeg with args (after its quiet options) until it ends; answers why it failed, or "".
std::string runFfmpeg(const std::vector<std::string>& args, const fs::path& log, const fs::path& target)
{
    const std::string program = ffmpegProgram();
    std::vector<std::string> all = {program, "-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
    all.insert(all.end(), args.begin(), args.end());
    const platform::ProgramResult run = platform::runProgram(all, log.string());
    std::error_code ec;
    std::string problem;
    if (!run.started)
        problem = program + " not found (scripts/setup installs Debian's ffmpeg)";
    else if (run.exitCode != 0)
        problem = program + " failed (exit " + std::to_string(run.exitCode) + "): " + lastLine(log);
    else if (!fs::exists(target, ec))
        problem = program + " wrote no " + target.filename().string();
    fs::remove(log, ec);
    return problem;
}

}  // namespace

std::vector<std::string> loopedSoundOptions(int input, double runSeconds)
{
    // ffmpeg's own looping of an input (-stream_loop) starts each run after the stream's stored
    // length, which holds the encoder's priming and padding: a few ms later every run. The sound is
    // looped on its samples instead, at one known rate.
    constexpr long kRate = 48000;
    const long samples = std::max(1L, long(std::lround(runSeconds * kRate)));
    const std::string n = std::to_string(samples);
    return {"-map", std::to_string(input) + ":a:0?",
            "-af", "aresample=" + std::to_string(kRate) + ",atrim=end_sample=" + n + ",apad=whole_len=" + n +
                       ",aloop=loop=-1:size=" + n,
            "-c:a", "aac"};
}

std::string ffmpegProgram()
{
    const char* chosen = std::getenv("VEILRUN_FFMPEG");
    return chosen && *chosen ? chosen : "ffmpeg";
}

VideoEncoder::VideoEncoder(const fs::path& target, int width, int height, double fps, double seconds,
                           const std::string& soundFrom, const VideoCodec& codec, Container container,
                           double soundRunSeconds)
    : target_(target), straight_(codec.alpha)
{
    // Raw frames in at a constant rate; out in the codec's pixel format (H.264's, which every
    // player takes, wants even sides), over black where the frames are transparent unless the
    // codec keeps alpha; the sound, when there is one, looped with the clip's picture and the
    // whole cut to the frames' length.
    std::vector<std::string> args = {ffmpegProgram(), "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                     "-f", "rawvideo", "-pix_fmt", "rgba",
                                     "-s", std::to_string(width) + "x" + std::to_string(height),
                                     "-framerate", decimal(fps), "-i", "-"};
    if (!soundFrom.empty()) {
        args.insert(args.end(), {"-i", soundFrom, "-map", "0:v"});
        const std::vector<std::string> sound = loopedSoundOptions(1, soundRunSeconds > 0 ? soundRunSeconds : seconds);
        args.insert(args.end(), sound.begin(), sound.end());
        args.push_back("-shortest");  // a render stopped early: the sound ends with its frames
    }
    if (codec.padEven)
        args.insert(args.end(), {"-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2"});
    args.insert(args.end(), {"-t", decimal(seconds)});
    const std::vector<std::string> encoder = encoderArguments(codec, container);
    args.insert(args.end(), encoder.begin(), encoder.end());
    args.push_back(target.string());
    std::string reason;
    program_ = platform::ProgramInput::start(args, &reason);
    if (!program_) {
        const bool missing = reason.size() >= 9 && reason.compare(reason.size() - 9, 9, "not found") == 0;
        problem_ = missing ? reason + " (scripts/setup installs Debian's ffmpeg)" : reason;
    }
}

std::string VideoEncoder::add(const Image& frame)
{
    if (!program_)
        return problem_;
    const uint8_t* pixels = frame.pixels.data();
    if (straight_) {
        pixels_.assign(frame.pixels.begin(), frame.pixels.end());
        unpremultiply(pixels_.data(), pixels_.size() / 4);
        pixels = pixels_.data();
    }
    if (program_->write(pixels, frame.pixels.size()))
        return {};
    program_->finish();
    const std::string why = program_->lastErrorLine();
    return ffmpegProgram() + " stopped taking frames" + (why.empty() ? "" : ": " + why);
}

AnimationResult VideoEncoder::finish()
{
    AnimationResult result;
    if (!program_) {
        result.problem = problem_;
        return result;
    }
    const int status = program_->finish();
    std::error_code ec;
    if (status == 0 && fs::exists(target_, ec)) {
        result.written = true;
        return result;
    }
    const std::string why = program_->lastErrorLine();
    result.problem = ffmpegProgram() + " failed (exit " + std::to_string(status) + ")" + (why.empty() ? "" : ": " + why);
    fs::remove(target_, ec);
    return result;
}

AnimationResult writeGif(const fs::path& video, const fs::path& gif, int width, double fps)
{
    AnimationResult result;
    const fs::path dir = gif.parent_path();
    const fs::path palette = dir / "animation-palette.png", log = dir / "ffmpeg.log";
    const std::string rate = decimal(std::min(fps, kGifRate));
    // The last frame passes even when it is shorter than the GIF's frame (a one-frame render).
    const std::string scale = "fps=" + rate + ":eof_action=pass,scale=" + std::to_string(std::min(width, kGifWidth)) +
                              ":-2:flags=lanczos";
    result.problem = runFfmpeg({"-i", video.string(), "-vf", scale + ",palettegen", palette.string()}, log, palette);
    if (result.problem.empty())
        result.problem = runFfmpeg({"-i", video.string(), "-i", palette.string(), "-lavfi",
                                    scale + "[frames];[frames][1:v]paletteuse", "-loop", "0", gif.string()},
                                   log, gif);
    std::error_code ec;
    fs::remove(palette, ec);
    result.written = result.problem.empty();
    if (!result.written)
        fs::remove(gif, ec);
    return result;
}

}  // namespace host
