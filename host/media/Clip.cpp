#include "host/media/Clip.h"

#include "host/core/Error.h"
#include "host/core/Text.h"
#include "host/media/Animation.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace host {
namespace {

constexpr int kMaxSide = 16384;
// The finest rate a variable-rate clip is decoded at; above it, its average rate.
constexpr double kMaxVariableRate = 120;

// ffprobe beside the ffmpeg the host runs.
std::string ffprobeProgram()
{
    const fs::path ffmpeg = ffmpegProgram();
    std::string name = ffmpeg.filename().string();
    if (name.compare(0, 6, "ffmpeg") != 0)
        return "ffprobe";
    name.replace(0, 6, "ffprobe");
    return (ffmpeg.parent_path() / name).string();
}

// The reason a helper program did not start, with where to get it when it was not found.
std::string startFailure(const std::string& reason)
{
    const std::string notFound = "not found";
    const bool missing = reason.size() >= notFound.size() &&
                         reason.compare(reason.size() - notFound.size(), notFound.size(), notFound) == 0;
    return missing ? reason + " (scripts/setup installs Debian's ffmpeg)" : reason;
}

// Why ffmpeg gave no frames, naming ffmpeg where it is at fault: not there, not able to run (its
// libraries), crashed, or failing with its own message; only a clean end without a frame is the
// clip's.
std::string decoderFailure(int status, const std::string& line)
{
    const std::string program = ffmpegProgram();
    if (status == 127)
        return line.empty() ? startFailure(program + " not found") : program + " cannot run: " + line;
    if (status < 0)
        return program + " crashed while decoding it" + (line.empty() ? "" : ": " + line);
    if (status != 0)
        return program + " failed (exit status " + std::to_string(status) + ")" +
               (line.empty() ? " without saying why" : ": " + line);
    return line.empty() ? "no frame decodes" : line;
}

// "30000/1001" or "25": frames per second; 0 when not given.
double rate(const std::string& text)
{
    const size_t slash = text.find('/');
    double num = 0, den = 1;
    if (!parseNumber(text.substr(0, slash), &num) ||
        (slash != std::string::npos && !parseNumber(text.substr(slash + 1), &den)) || den <= 0 || num <= 0)
        return 0;
    return num / den;
}

}  // namespace

bool isClipPath(const std::string& path)
{
    // What the file holds decides, not its name (.3gp, .m2ts and the rest are clips): a still the
    // image loader recognises is a picture, except a GIF, which may move; a file named as a still
    // that is none keeps the image loader's message; anything else is ffprobe's to read.
    if (path.empty() || isStillImage(path))
        return false;
    static const char* const kStills[] = {".png", ".jpg", ".jpeg", ".bmp", ".tga",
                                          ".psd", ".hdr", ".pnm", ".ppm", ".pgm"};
    const std::string extension = lower(fs::path(path).extension().string());
    return std::find_if(std::begin(kStills), std::end(kStills), [&](const char* e) { return extension == e; }) ==
           std::end(kStills);
}

Clip::Clip(const std::string& path, bool looping, double rate) : path_(path), looping_(looping), rate_(rate)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        throw Error("cannot read clip " + quote(path) + ": no such file");
    probe();
    if (rate_ < 0)
        rate_ = fps_;
    frame_ = Image(width_, height_);
    decoder_ = startDecoder();
}

void Clip::probe()
{
    const std::string program = ffprobeProgram();
    std::string reason;
    auto probe = platform::ProgramOutput::start(
        {program, "-v", "error", "-select_streams", "v:0", "-show_entries",
         "stream=codec_name,width,height,avg_frame_rate,r_frame_rate,nb_frames,duration:stream_tags=rotate:"
         "stream_side_data=rotation:format=duration",
         "-of", "flat", path_},
        &reason);
    if (!probe)
        throw Error("cannot read clip " + quote(path_) + ": " + startFailure(reason));
    const std::string text = probe->readAll();
    const int status = probe->finish();
    if (status == 127)
        throw Error("cannot read clip " + quote(path_) + ": " + startFailure(program + " not found"));
    if (status != 0) {
        // ffprobe names the file first: "clip.mp4: Invalid data found when processing input".
        std::string why = probe->lastErrorLine();
        if (why.compare(0, path_.size() + 2, path_ + ": ") == 0)
            why = why.substr(path_.size() + 2);
        throw Error("cannot read clip " + quote(path_) + ": " + why);
    }

    // Lines like streams.stream.0.width=640 and format.duration="1.000000".
    std::map<std::string, std::string> fields;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        std::string value = line.substr(equals + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        fields[line.substr(0, equals)] = value;
    }
    const std::string stream = "streams.stream.0.";
    if (!fields.count(stream + "codec_name"))
        throw Error("cannot read clip " + quote(path_) + ": it holds no video");
    const std::string codec = fields[stream + "codec_name"];
    if (codec.empty() || codec == "unknown" || codec == "none")
        throw Error("cannot read clip " + quote(path_) + ": its video is in a codec ffmpeg does not know");
    double w = 0, h = 0;
    parseNumber(fields[stream + "width"], &w);
    parseNumber(fields[stream + "height"], &h);
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide)
        throw Error("cannot read clip " + quote(path_) + ": its frames are " + fields[stream + "width"] + "x" +
                    fields[stream + "height"] + " pixels; at most " + std::to_string(kMaxSide) + " a side");
    // A phone's clip stored sideways says how to turn it (a rotation in its side data, or an older
    // rotate tag); ffmpeg turns the frames, so a quarter turn swaps the probed sides.
    double turn = 0;
    if (!parseNumber(fields[stream + "side_data_list.side_data.0.rotation"], &turn))
        parseNumber(fields[stream + "tags.rotate"], &turn);
    const bool quarter = std::lround(std::fabs(turn) / 90) % 2 == 1;
    width_ = int(quarter ? h : w);
    height_ = int(quarter ? w : h);
    // The average rate; a clip whose frames come at different rates (its timestamps allow a finer
    // rate than the average) is decoded at that finer rate, frames repeated to keep their times.
    const double average = rate(fields[stream + "avg_frame_rate"]), finest = rate(fields[stream + "r_frame_rate"]);
    fps_ = average > 0 && average <= 1000 ? average : finest > 0 && finest <= 1000 ? finest : 30;
    if (finest > fps_ * 1.01 && finest <= kMaxVariableRate) {
        fps_ = finest;
        variable_ = true;
    }
    double frames = 0, seconds = 0;
    const bool timed =
        parseNumber(fields[stream + "duration"], &seconds) || parseNumber(fields["format.duration"], &seconds);
    if (!variable_ && parseNumber(fields[stream + "nb_frames"], &frames) && frames >= 1)
        frameCount_ = int(std::min(frames, 1e9));
    else if (timed)
        frameCount_ = std::max(1, int(std::lround(seconds * fps_)));
    else
        frameCount_ = 1;
    seconds_ = timed && seconds > 0 ? seconds : frameCount_ / fps_;
}

std::unique_ptr<platform::ProgramOutput> Clip::startDecoder() const
{
    std::string reason;
    // Every decoded frame once, as it is stored (no frames dropped or doubled to meet a rate), turned
    // upright; a variable-rate clip at its finest rate, so that each frame keeps its time; or at a
    // constant rate asked for, each frame the one the clip's timestamps show at its time (ffmpeg's
    // fps filter).
    std::vector<std::string> args = {ffmpegProgram(), "-hide_banner", "-loglevel", "error", "-nostdin", "-i", path_,
                                     "-map", "0:v:0"};
    if (rate_ > 0) {
        char filter[64];
        std::snprintf(filter, sizeof filter, "fps=%.9g", rate_);
        args.insert(args.end(), {"-vf", filter});
    } else if (variable_) {
        char rateText[32];
        std::snprintf(rateText, sizeof rateText, "%.6g", fps_);
        args.insert(args.end(), {"-fps_mode", "cfr", "-r", rateText});
    } else {
        args.insert(args.end(), {"-fps_mode", "passthrough"});
    }
    args.insert(args.end(), {"-f", "rawvideo", "-pix_fmt", "rgba", "-"});
    auto decoder = platform::ProgramOutput::start(args, &reason);
    if (!decoder)
        throw Error("cannot decode clip " + quote(path_) + ": " + startFailure(reason));
    return decoder;
}

const Image& Clip::next()
{
    if (decoder_->read(frame_.pixels.data(), frame_.pixels.size())) {
        if (fromThisRun_++ == 0 && looping_ && !spare_)
            spare_ = startDecoder();  // the next run, started ahead while this one plays
        ++taken_;
        premultiply(frame_.pixels.data(), frame_.pixels.size() / 4);
        return frame_;
    }
    // The end of a run: the clip starts again, unless this run gave nothing.
    const int status = decoder_->finish();
    if (fromThisRun_ == 0 || status != 0)
        throw Error("cannot decode clip " + quote(path_) + ": " + decoderFailure(status, decoder_->lastErrorLine()));
    // The next run was started along with this one, so that looping does not wait for ffmpeg to
    // start: it has decoded its first frame into the pipe by now.
    decoder_ = spare_ ? std::move(spare_) : startDecoder();
    if (!decoder_->read(frame_.pixels.data(), frame_.pixels.size()))
        throw Error("cannot decode clip " + quote(path_) + ": no frame decodes the second time");
    fromThisRun_ = 1;
    if (looping_)
        spare_ = startDecoder();  // and the run after it: every loop finds its decoder ready
    ++taken_;
    premultiply(frame_.pixels.data(), frame_.pixels.size() / 4);
    return frame_;
}

}  // namespace host
