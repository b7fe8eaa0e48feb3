#include "host/render/RenderWriters.h"

#include "host/core/Error.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace fs = std::filesystem;

namespace host {
namespace {

constexpr int kSheetFrames = 16;  // a 4 x 4 grid

int digitsFor(int frames) { return std::max(4, int(std::to_string(frames - 1).size())); }

// Frames waiting for a writer: about 32 MB of them, from 2 to 16.
size_t queueFor(int width, int height)
{
    const size_t frameBytes = size_t(width) * size_t(height) * 4;
    return std::clamp<size_t>((32u << 20) / frameBytes, 2, 16);
}

// Whether any pixel is less than opaque: only then does a PNG frame need its alpha made straight.
bool anyTransparent(const Image& image)
{
    for (size_t i = 3; i < image.pixels.size(); i += 4)
        if (image.pixels[i] != 255)
            return true;
    return false;
}

std::string seconds3(double s)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f", s);
    return buffer;
}

}  // namespace

RenderWriters::RenderWriters(const OutputDir& output, const RenderFormat& format, VideoFile* video)
    : output_(output), format_(format), video_(video), digits_(digitsFor(format.frames))
{
    const fs::path dir = output.temporary();
    const size_t queue = queueFor(format.width, format.height);
    if (format.pngFrames)
        pngs_ = std::make_unique<FrameQueue>(
            [dir, digits = digits_](int index, const Image& image) {
                const fs::path path = dir / frameFileName(index, digits);
                const bool saved =
                    anyTransparent(image) ? savePng(path.string(), straightAlpha(image)) : savePng(path.string(), image);
                return saved ? std::string() : "cannot write " + quote(path.string());
            },
            queue);
    // An H.264 MP4 video is the animation, copied; any other is encoded beside it.
    const bool videoIsAnimation = video_ && format.videoCodec == &videoCodecs().front() &&
                                  video_->container() == Container::Mp4;
    if (video_ && !videoIsAnimation) {
        videoEncoder_ = std::make_unique<VideoEncoder>(video_->temporary(), format.width, format.height, format.fps,
                                                       format.frames / format.fps, format.soundFrom,
                                                       *format.videoCodec, video_->container());
        if (!videoEncoder_->started())
            throw Error("cannot write the video " + quote(video_->name()) + ": " + videoEncoder_->problem());
        videoEncoding_ = std::make_unique<FrameQueue>(
            [this](int, const Image& image) {
                if (videoProblem_.empty())
                    videoProblem_ = videoEncoder_->add(image);
                return videoProblem_.empty() ? std::string()
                                             : "cannot write the video " + quote(video_->name()) + ": " + videoProblem_;
            },
            queue);
    }
    if (format.animation || videoIsAnimation)
        encoder_ = std::make_unique<VideoEncoder>(dir / "animation.mp4", format.width, format.height, format.fps,
                                                  format.frames / format.fps, format.soundFrom);
    if (encoder_ && !encoder_->started() && videoIsAnimation)
        throw Error("cannot write the video " + quote(video_->name()) + ": " + encoder_->problem());
    if (encoder_ && encoder_->started())
        encoding_ = std::make_unique<FrameQueue>(
            [this](int, const Image& image) {
                // The animation alone may fail (the render is kept without it); the video may not.
                if (encoderProblem_.empty())
                    encoderProblem_ = encoder_->add(image);
                if (encoderProblem_.empty() || !video_ || videoEncoder_)
                    return std::string();
                return "cannot write the video " + quote(video_->name()) + ": " + encoderProblem_;
            },
            queue);
    for (int pick : sheetPicks(format.frames, kSheetFrames))
        sheetPicks_.insert(pick);
}

RenderWriters::~RenderWriters()
{
    // The queues stop before the encoder they feed goes.
    encoding_.reset();
    videoEncoding_.reset();
    pngs_.reset();
}

void RenderWriters::add(double seconds, Image image)
{
    const int index = frames();
    if (sheetPicks_.count(index))
        sheetFrames_.push_back({index, seconds, sheetThumbnail(image)});
    const SharedImage frame = std::make_shared<const Image>(std::move(image));
    if (pngs_)
        pngs_->push(index, frame);
    if (encoding_)
        encoding_->push(index, frame);
    if (videoEncoding_)
        videoEncoding_->push(index, frame);
    times_.push_back(seconds);
}

RenderWritten RenderWriters::finish(const std::string& title)
{
    RenderWritten written;
    if (pngs_)
        pngs_->finish();
    if (encoding_)
        encoding_->finish();
    if (videoEncoding_) {
        videoEncoding_->finish();
        const AnimationResult video = videoEncoder_->finish();
        if (!video.written)
            throw Error("cannot write the video " + quote(video_->name()) + ": " + video.problem);
    }
    const fs::path dir = output_.temporary();
    {
        std::ofstream csv(dir / "frames.csv");
        csv << kFramesCsvHeader << "\n";
        for (int i = 0; i < frames(); ++i)
            csv << i << "," << (format_.pngFrames ? frameFileName(i, digits_) : "") << "," << seconds3(times_[size_t(i)])
                << "\n";
        if (!csv)
            throw Error("cannot write " + quote((dir / "frames.csv").string()));
    }
    const fs::path sheetPath = dir / "contact-sheet.png";
    if (!savePng(sheetPath.string(), contactSheet(sheetFrames_, title)))
        throw Error("cannot write " + quote(sheetPath.string()));

    if (!encoder_)
        return written;
    written.mp4 = encoder_->finish();
    std::error_code ec;
    if (written.mp4.written && !encoderProblem_.empty()) {
        written.mp4 = {false, encoderProblem_};
        fs::remove(dir / "animation.mp4", ec);
    }
    const bool videoIsAnimation = video_ && !videoEncoder_;
    if (videoIsAnimation && !written.mp4.written)
        throw Error("cannot write the video " + quote(video_->name()) + ": " + written.mp4.problem);
    if (!written.mp4.written) {
        written.gif = written.mp4;
        return written;
    }
    // The video is the animation; without --no-animation the animation stays in --out as well,
    // with its smaller GIF.
    const fs::path mp4 = dir / "animation.mp4";
    if (videoIsAnimation && !fs::copy_file(mp4, video_->temporary(), fs::copy_options::overwrite_existing, ec))
        throw Error("cannot write the video " + quote(video_->name()) + ": " + ec.message());
    if (format_.animation) {
        written.gif = writeGif(mp4, dir / "animation.gif", format_.width, format_.fps);
    } else {
        fs::remove(mp4, ec);
        written.mp4 = {};
    }
    return written;
}

}  // namespace host
