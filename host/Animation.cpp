#include "host/Animation.h"

#include "host/Output.h"
#include "platform/System.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace host {
namespace {

std::string lastLine(const fs::path& log)
{
    std::ifstream in(log);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty())
            last = line;
    return last;
}

// ffmpeg over the frames dir/frame_*.png, each shown for its real time until the next one, with
// the encoder's arguments, into target.
AnimationResult encodeFrames(const fs::path& dir, int digits, const std::vector<double>& seconds,
                             const std::vector<std::string>& encoder, const fs::path& target)
{
    AnimationResult result;
    const int count = int(seconds.size());
    if (count == 0) {
        result.problem = "no frames";
        return result;
    }
    // ffmpeg's concat list: every frame with its own duration, the last one the average; each
    // picture read in milliseconds, so that the times are not rounded to the picture reader's
    // default 1/25 s.
    const fs::path list = dir / "frames.ffconcat";
    const double average = count > 1 ? (seconds.back() - seconds.front()) / (count - 1) : 0.1;
    {
        std::ofstream out(list);
        out << "ffconcat version 1.0\n";
        for (int i = 0; i < count; ++i) {
            const double duration = i + 1 < count ? seconds[size_t(i) + 1] - seconds[size_t(i)] : average;
            char line[96];
            std::snprintf(line, sizeof line, "file %s\noption framerate 1000\nduration %.6f\n",
                          frameFileName(i, digits).c_str(), duration > 0 ? duration : 0.001);
            out << line;
        }
        if (!out) {
            result.problem = "cannot write " + list.string();
            return result;
        }
    }

    const std::string program = ffmpegProgram();
    const fs::path log = dir / "ffmpeg.log";
    std::vector<std::string> args = {program, "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                     "-f",    "concat",       "-safe",     "0",     "-i",       list.string()};
    args.insert(args.end(), encoder.begin(), encoder.end());
    args.push_back(target.string());
    const platform::ProgramResult run = platform::runProgram(args, log.string());
    std::error_code ec;
    if (!run.started)
        result.problem = program + " not found (scripts/setup installs Debian's ffmpeg)";
    else if (run.exitCode != 0 || !fs::exists(target, ec))
        result.problem = program + " failed (exit " + std::to_string(run.exitCode) + "): " + lastLine(log);
    else
        result.written = true;
    if (!result.written)
        fs::remove(target, ec);
    fs::remove(list, ec);
    fs::remove(log, ec);
    return result;
}

}  // namespace

std::string ffmpegProgram()
{
    const char* chosen = std::getenv("VEILRUN_FFMPEG");
    return chosen && *chosen ? chosen : "ffmpeg";
}

AnimationResult writeAnimation(const fs::path& dir, int digits, const std::vector<double>& seconds)
{
    return encodeFrames(dir, digits, seconds,
                        {"-vf", "split[a][b];[a]palettegen=reserve_transparent=1[p];[b][p]paletteuse", "-loop", "0"},
                        dir / "animation.gif");
}

AnimationResult writeVideo(const fs::path& dir, int digits, const std::vector<double>& seconds, const fs::path& target)
{
    // H.264 in the pixel format every player takes, which wants even sides; one video frame per
    // frame, each with its real time, over black where the frames are transparent.
    return encodeFrames(dir, digits, seconds,
                        {"-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2", "-fps_mode", "passthrough", "-c:v", "libx264",
                         "-pix_fmt", "yuv420p", "-movflags", "+faststart", "-f", "mp4"},
                        target);
}

}  // namespace host
