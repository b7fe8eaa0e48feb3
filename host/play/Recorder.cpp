#include "host/play/Recorder.h"

#include "host/core/Error.h"
#include "host/media/Animation.h"
#include "host/media/Output.h"

#include <GL/glew.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace host {
namespace {

constexpr size_t kSlots = 3;

}  // namespace

Recorder::Recorder(const std::string& path, const std::string& codec, bool transparent, int width, int height,
                   int fps, const std::string& soundFrom)
    : path_(path), width_(width), height_(height), fps_(fps)
{
    file_ = std::make_unique<VideoFile>(path, "--record");
    codec_ = &chooseVideoCodec(codec, file_->container(), transparent, width, height, "--record " + quote(path));
    // A folder that takes no new file is told now, not by ffmpeg's last words.
    {
        std::ofstream probe(file_->temporary(), std::ios::binary);
        if (!probe)
            throw Error("cannot write the recording " + quote(path) + ": the folder takes no new file");
    }
    const std::string size = std::to_string(width) + "x" + std::to_string(height), rate = std::to_string(fps);
    // A constant rate, each picture repeated for as long as it was shown by the show's clock.
    // The encoder runs niced: where the CPU is short, the recording leaves pictures out before the
    // show loses frames.
    std::vector<std::string> args = {"nice", "-n", "10", ffmpegProgram(), "-hide_banner", "-loglevel", "error", "-y",
                                     "-f", "rawvideo", "-pix_fmt", "rgba",
                                     "-s", size, "-framerate", rate, "-i", "pipe:0"};
    if (!soundFrom.empty())
        args.insert(args.end(), {"-stream_loop", "-1", "-i", soundFrom, "-map", "1:a:0?", "-c:a", "aac", "-shortest"});
    // GL reads rows from the bottom; H.264 in 4:2:0 wants even sides.
    args.insert(args.end(), {"-map", "0:v", "-vf", codec_->padEven ? "vflip,crop=trunc(iw/2)*2:trunc(ih/2)*2" : "vflip"});
    const std::vector<std::string> encoder = encoderArguments(*codec_, file_->container());
    args.insert(args.end(), encoder.begin(), encoder.end());
    args.push_back(file_->temporary().string());
    std::string reason;
    encoder_ = platform::ProgramInput::start(args, &reason);
    if (!encoder_)
        throw Error("cannot record to " + quote(path) + ": " + reason);
    slots_.resize(kSlots);
    for (Slot& slot : slots_)
        slot.pixels.resize(size_t(width) * size_t(height) * 4);
    // A first, black picture, written here: the pipe holds less than a picture, so this returns
    // once ffmpeg reads, and the show's pictures are stamped as they come, not in a heap at its
    // start-up.
    if (!encoder_->write(slots_[0].pixels.data(), slots_[0].pixels.size())) {
        encoder_->finish();
        const std::string why = encoder_->lastErrorLine();
        throw Error("cannot record to " + quote(path) + ": " + (why.empty() ? "ffmpeg ended" : why));
    }
    queued_ = 1;
    started_ = std::chrono::steady_clock::now();
    writer_ = std::thread([this] { write(); });
}

Recorder::~Recorder()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    if (writer_.joinable())
        writer_.join();
}

std::string Recorder::frame(uint32_t framebuffer)
{
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    const long due = long(std::floor(seconds * fps_)) + 1;  // frames of the recording by now
    if (due <= queued_)
        return {};
    Slot* slot = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (failed_) {
            if (told_)
                return {};
            told_ = true;
            const std::string why = encoder_->lastErrorLine();
            return "the recording " + quote(path_) + " stopped: " + (why.empty() ? "ffmpeg ended" : why);
        }
        if (slots_[nextFill_].repeats == 0)
            slot = &slots_[nextFill_];
    }
    if (!slot) {
        ++left_;
        return {};
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, slot->pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        slot->repeats = due - queued_;
    }
    queued_ = due;
    nextFill_ = (nextFill_ + 1) % slots_.size();
    changed_.notify_all();
    return {};
}

void Recorder::write()
{
    for (size_t at = 0;; at = (at + 1) % slots_.size()) {
        Slot* slot = &slots_[at];
        long repeats = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return slot->repeats > 0 || ending_; });
            if (slot->repeats == 0)
                return;  // ending, everything queued written
            repeats = slot->repeats;
        }
        // A codec that keeps alpha takes it straight; the slot is the writer's until it is free.
        if (codec_->alpha)
            unpremultiply(slot->pixels.data(), slot->pixels.size() / 4);
        bool ok = true;
        for (long i = 0; ok && !failed_ && i < repeats; ++i)
            ok = encoder_->write(slot->pixels.data(), slot->pixels.size());
        {
            std::lock_guard<std::mutex> lock(mutex_);
            slot->repeats = 0;
            if (!ok)
                failed_ = true;
        }
    }
}

std::string Recorder::finish()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    if (writer_.joinable())
        writer_.join();
    // The recording as long as the show: the last picture queued held to the end (pictures left
    // out at the end are not lost time).
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    const Slot& last = slots_[(nextFill_ + slots_.size() - 1) % slots_.size()];
    for (long due = long(std::floor(seconds * fps_)); queued_ < due && !failed_; ++queued_)
        failed_ = !encoder_->write(last.pixels.data(), last.pixels.size());
    const int status = encoder_->finish();
    if (status != 0 || failed_) {
        const std::string why = encoder_->lastErrorLine();
        return "nothing recorded to " + quote(path_) + ": " + (why.empty() ? "ffmpeg failed" : why);
    }
    try {
        file_->commit();
    } catch (const Error& e) {
        return e.what();
    }
    char line[256];
    std::snprintf(line, sizeof line, "%ld frames at %d fps (%.2f s), %ld pictures left out, %s", queued_, fps_,
                  double(queued_) / fps_, left_, codec_->title);
    return "recorded " + path_ + ": " + line;
}

}  // namespace host
