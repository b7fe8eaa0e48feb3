/*
 * Spreads each rendered frame over up to three queues, for the PNG files, the animation and a
 * separately encoded video, and then writes what depends on the whole run. The caller constructs
 * the writers, calls add once per frame in order and calls finish once at the end. The queues
 * share one read-only image per frame. A failed PNG, frames.csv or contact sheet throws, while an
 * animation or video that fails after it has started is reported in the result of finish.
 */
#include "host/render/RenderWriters.h"

#include "host/core/Error.h"

#include <algorithm>
#include <cstdio>

namespace fs = std::filesystem;

namespace host {
namespace {

constexpr int kSheetFrames = 16;  // a 4 x 4 grid

// Sized for the highest index, not the count: 10000 frames end at 9999 and keep 4 digits, while
// 10001 frames need 5. Equal widths make the names sort in frame order.
int digitsFor(int frames) { return std::max(4, int(std::to_string(frames - 1).size())); }

// Frames waiting for a writer: about 32 MB of them, from 2 to 16.
size_t queueFor(int width, int height)
{
    // Each factor is widened before multiplying, so a large picture does not overflow int. At 1920
    // x 1080 a frame is 8294400 bytes and 4 fit into 32 MB; 640 x 360 would give 36 and is held to
    // 16, and 3840 x 2160 gives 1 and is raised to 2.
    const size_t frameBytes = size_t(width) * size_t(height) * 4;
    return std::clamp<size_t>((32u << 20) / frameBytes, 2, 16);
}

// Whether any pixel is less than opaque: only then does a PNG frame need its alpha made straight.
bool anyTransparent(const Image& image)
{
    // Alpha is the fourth byte of each pixel, hence the start at 3 and the step of 4. An opaque
    // picture is read to its end.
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

// Keeps a reference to output and a plain pointer to video, so both must outlive this object. The
// queue functions capture this and run on other threads.
RenderWriters::RenderWriters(const OutputDir& output, const RenderFormat& format, VideoFile* video)
    : output_(output), format_(format), video_(video), digits_(digitsFor(format.frames))
{
    const fs::path dir = output.temporary();
    const size_t queue = queueFor(format.width, format.height);
    if (format.pngFrames)
        pngs_ = std::make_unique<FrameQueue>(
            [this, dir](int index, const Image& image) {
                const std::string name = frameFileName(index, digits_);
                const std::string path = (dir / name).string();
                // The conversion builds another image, so an opaque frame is written as it is. An
                // empty answer means success, and an error names the final path, not the temporary
                // one.
                const std::string why = anyTransparent(image) ? writePng(path, straightAlpha(image)) : writePng(path, image);
                return why.empty() ? why : "cannot write " + quote(finalPath(name)) + ": " + why;
            },
            queue);
    // An H.264 MP4 video is the animation, copied; any other is encoded beside it.
    const bool videoIsAnimation = video_ && format.videoCodec == &videoCodecs().front() &&
                                  video_->container() == Container::Mp4;
    // The codec is compared by address, so format.videoCodec must point into videoCodecs() and
    // must be set whenever there is a video. H.264 in a .mov fails the container test and gets an
    // encoder of its own.
    if (video_ && !videoIsAnimation) {
        videoEncoder_ = std::make_unique<VideoEncoder>(video_->temporary(), format.width, format.height, format.fps,
                                                       format.frames / format.fps, format.soundFrom,
                                                       *format.videoCodec, video_->container(), format.soundRun);
        if (!videoEncoder_->started())
            throw Error("cannot write the video " + quote(video_->name()) + ": " + videoEncoder_->problem());
        videoEncoding_ = std::make_unique<FrameQueue>(
            [this](int, const Image& image) {
                // A failed video is told at the end; the render goes on.
                if (videoProblem_.empty())
                    videoProblem_ = videoEncoder_->add(image);
                // Answering empty even after a failure keeps the queue taking frames. Only the
                // first problem is kept, and later frames skip the encoder.
                return std::string();
            },
            queue);
    }
    // An MP4 that serves as the video is encoded even when no animation is wanted; finish removes
    // it from the output directory afterwards.
    if (format.animation || videoIsAnimation)
        encoder_ = std::make_unique<VideoEncoder>(dir / "animation.mp4", format.width, format.height, format.fps,
                                                  format.frames / format.fps, format.soundFrom, videoCodecs().front(),
                                                  Container::Mp4, format.soundRun);
    // An encoder that does not start is fatal only when it carries the requested video. Otherwise
    // it gets no queue, and finish reports its problem.
    if (encoder_ && !encoder_->started() && videoIsAnimation)
        throw Error("cannot write the video " + quote(video_->name()) + ": " + encoder_->problem());
    if (encoder_ && encoder_->started())
        encoding_ = std::make_unique<FrameQueue>(
            [this](int, const Image& image) {
                // A failed encoder is told at the end; the frames go on.
                if (encoderProblem_.empty())
                    encoderProblem_ = encoder_->add(image);
                return std::string();
            },
            queue);
    // Picked from the planned number of frames, so a render that stops early has fewer pictures on
    // its sheet.
    for (int pick : sheetPicks(format.frames, kSheetFrames))
        sheetPicks_.insert(pick);
}

RenderWriters::~RenderWriters()
{
    // The queues stop before the encoder they feed goes.
    encoding_.reset();
    // The queue functions reach members through this, so they have to stop while those members
    // still exist.
    videoEncoding_.reset();
    pngs_.reset();
}

std::string RenderWriters::finalPath(const std::string& name) const { return (output_.final() / name).string(); }

void RenderWriters::add(double seconds, Image image)
{
    const int index = frames();
    // The thumbnail has to be taken before the image is moved from below.
    if (sheetPicks_.count(index))
        sheetFrames_.push_back({index, seconds, sheetThumbnail(image)});
    const SharedImage frame = std::make_shared<const Image>(std::move(image));
    if (pngs_)
        pngs_->push(index, frame);
    if (encoding_)
        encoding_->push(index, frame);
    if (videoEncoding_)
        videoEncoding_->push(index, frame);
    // This is what advances frames(), so index is read before it. A frame whose push threw is not
    // counted.
    times_.push_back(seconds);
}

RenderWritten RenderWriters::finish(const std::string& title)
{
    RenderWritten written;
    if (pngs_)
        pngs_->finish();
    // Once the queue has finished, its thread no longer writes encoderProblem_, so it can be read
    // below without a lock.
    if (encoding_)
        encoding_->finish();
    std::error_code ec;
    if (videoEncoding_) {
        videoEncoding_->finish();
        AnimationResult video = videoEncoder_->finish();
        // A frame that could not be added overrides an encoder that reports success; an encoder
        // that failed keeps its own reason.
        if (video.written && !videoProblem_.empty())
            video = {false, videoProblem_};
        if (video.written)
            written.video = true;
        else
            written.failed = "cannot write the video " + quote(video_->name()) + ": " + video.problem;
    }
    const fs::path dir = output_.temporary();
    {
        std::string csv = std::string(kFramesCsvHeader) + "\n";
        // Counts the frames really made, not the planned ones. Without PNG files the name column
        // stays empty but keeps its comma, as in "45,,1.500".
        for (int i = 0; i < frames(); ++i)
            csv += std::to_string(i) + "," + (format_.pngFrames ? frameFileName(i, digits_) : "") + "," +
                   seconds3(times_[size_t(i)]) + "\n";
        const std::string why = writeWholeFile((dir / "frames.csv").string(), csv.data(), csv.size());
        if (!why.empty())
            throw Error("cannot write " + quote(finalPath("frames.csv")) + ": " + why);
    }
    {
        const std::string why = writePng((dir / "contact-sheet.png").string(), contactSheet(sheetFrames_, title));
        if (!why.empty())
            throw Error("cannot write " + quote(finalPath("contact-sheet.png")) + ": " + why);
    }

    if (!encoder_)
        return written;
    const fs::path mp4 = dir / "animation.mp4";
    // The constructor leaves videoEncoder_ null beside a video only when animation.mp4 serves as
    // that video.
    const bool videoIsAnimation = video_ && !videoEncoder_;
    // The video that is the animation's encode is named as the user asked for it.
    const std::string mp4Name =
        videoIsAnimation ? "the video " + quote(video_->name()) : quote(finalPath("animation.mp4"));
    const bool ran = encoder_->started();
    written.mp4 = encoder_->finish();
    // An MP4 that lacks frames is not kept, even if the encoder closed it without complaint.
    if (written.mp4.written && !encoderProblem_.empty()) {
        written.mp4 = {false, encoderProblem_};
        fs::remove(mp4, ec);
    }
    if (!written.mp4.written) {
        // ffmpeg missing leaves the animations out; ffmpeg failing is a failed write.
        if ((ran || videoIsAnimation) && written.failed.empty())
            written.failed = "cannot write " + mp4Name + ": " + written.mp4.problem;
        // The GIF is made from the MP4, so it shares the reason.
        written.gif = written.mp4;
        return written;
    }
    // The video is the animation; without --no-animation the animation stays in --out as well,
    // with its smaller GIF.
    if (videoIsAnimation) {
        // Copied, not moved, because the GIF below still reads the MP4.
        fs::copy_file(mp4, video_->temporary(), fs::copy_options::overwrite_existing, ec);
        if (ec) {
            // The message is built first, because the removal below reuses ec.
            written.failed = "cannot write the video " + quote(video_->name()) + ": " + ec.message();
            fs::remove(video_->temporary(), ec);
        } else {
            written.video = true;
        }
    }
    if (format_.animation) {
        written.gif = writeGif(mp4, dir / "animation.gif", format_.width, format_.fps);
        // An earlier failure keeps its place, so failed stays one line.
        if (!written.gif.written && written.failed.empty())
            written.failed = "cannot write " + quote(finalPath("animation.gif")) + ": " + written.gif.problem;
    } else {
        // The MP4 was made only to be copied to the video, so its result is cleared too.
        fs::remove(mp4, ec);
        written.mp4 = {};
    }
    return written;
}

}  // namespace host
