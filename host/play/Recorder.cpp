#include "host/play/Recorder.h"

#include "host/core/Error.h"
#include "host/media/Animation.h"
#include "host/media/VideoFile.h"
#include "platform/Process.h"
#include "platform/ProgramInput.h"
#include "platform/System.h"

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace fs = std::filesystem;

namespace host {
namespace {

constexpr size_t kSlots = 3;
const std::string kWorking = ".recording-";

// "show" and "-2" make "show-2.mp4" in path's folder, written as path was.
std::string withNumber(const std::string& path, int number)
{
    const fs::path p(path);
    return (p.parent_path() / (p.stem().string() + "-" + std::to_string(number) + p.extension().string())).string();
}

// The working file a recording into final by process pid writes: "show.recording-PID.mp4".
fs::path workingFile(const fs::path& final, uint64_t pid)
{
    return final.parent_path() / (final.stem().string() + kWorking + std::to_string(pid) + final.extension().string());
}

// The process that writes a working file, from its name; 0 when the name is not of that form.
uint64_t workingOwner(const std::string& name)
{
    const size_t at = name.rfind(kWorking);
    if (at == std::string::npos || name.size() < 4 ||
        (name.compare(name.size() - 4, 4, ".mp4") != 0 && name.compare(name.size() - 4, 4, ".mov") != 0))
        return 0;
    const std::string digits = name.substr(at + kWorking.size(), name.size() - 4 - at - kWorking.size());
    if (digits.empty() || digits.size() > 19 || digits.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return std::stoull(digits);
}

// Whether a file or a recording under way takes final's name.
bool taken(const fs::path& final)
{
    std::error_code ec;
    if (fs::exists(fs::symlink_status(final, ec)))
        return true;
    const std::string prefix = final.stem().string() + kWorking;
    for (const fs::directory_entry& entry : fs::directory_iterator(final.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        // A recording under way to that name takes it; a leftover of a killed one does not.
        if (name.compare(0, prefix.size(), prefix) != 0 || name.substr(0, name.rfind(kWorking)) != final.stem().string())
            continue;
        const uint64_t owner = workingOwner(name);
        if (owner != 0 && platform::processRunning(owner))
            return true;
    }
    return false;
}

std::string secondsText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

}  // namespace

std::string freeRecordingName(const std::string& path)
{
    if (!taken(fs::absolute(path)))
        return path;
    for (int number = 2;; ++number) {
        const std::string candidate = withNumber(path, number);
        if (!taken(fs::absolute(candidate)))
            return candidate;
    }
}

std::vector<fs::path> unfinishedRecordings(const fs::path& folder)
{
    std::vector<fs::path> found;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        const uint64_t owner = workingOwner(entry.path().filename().string());
        if (owner != 0 && entry.is_regular_file(ec) && owner != platform::currentProcessId() &&
            !platform::processRunning(owner))
            found.push_back(entry.path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

Recorder::Recorder(const std::string& path, const std::string& codec, bool transparent, int width, int height,
                   int fps, const std::string& soundFrom, double soundRun)
    : width_(width), height_(height), fps_(fps)
{
    const VideoFile checked(path, "--record");  // an .mp4 or .mov in a folder that is there
    container_ = checked.container();
    codec_ = &chooseVideoCodec(codec, container_, transparent, width, height, "--record " + quote(path));
    name_ = freeRecordingName(path);
    final_ = fs::absolute(name_).lexically_normal();
    working_ = workingFile(final_, platform::currentProcessId());
    // A folder that takes no new file is told now, not by ffmpeg's last words.
    {
        std::ofstream probe(working_, std::ios::binary);
        if (!probe)
            throw Error("cannot write the recording " + quote(name_) + ": the folder takes no new file");
    }
    const std::string size = std::to_string(width) + "x" + std::to_string(height), rate = std::to_string(fps);
    // A constant rate, each picture repeated for as long as it was shown by the show's clock.
    // The encoder runs niced: where the CPU is short, the recording leaves pictures out before the
    // show loses frames.
    std::vector<std::string> args = {"nice", "-n", "10", ffmpegProgram(), "-hide_banner", "-loglevel", "error", "-y",
                                     "-nostdin", "-f", "rawvideo", "-pix_fmt", "rgba",
                                     "-s", size, "-framerate", rate, "-i", "pipe:0"};
    if (!soundFrom.empty()) {
        args.insert(args.end(), {"-i", soundFrom});
        const std::vector<std::string> sound = loopedSoundOptions(1, soundRun);
        args.insert(args.end(), sound.begin(), sound.end());
        args.push_back("-shortest");
    }
    // GL reads rows from the bottom; H.264 in 4:2:0 wants even sides. A key frame every second,
    // each starting a fragment of the file: a program killed mid-show leaves a playable file short
    // of its last second at most.
    args.insert(args.end(), {"-map", "0:v", "-vf", codec_->padEven ? "vflip,crop=trunc(iw/2)*2:trunc(ih/2)*2" : "vflip"});
    const std::vector<std::string> encoder = encoderArguments(*codec_, container_);
    args.insert(args.end(), encoder.begin(), encoder.end());
    args.insert(args.end(), {"-g", rate, "-movflags", "+frag_keyframe+empty_moov+default_base_moof", "-flush_packets",
                             "1", working_.string()});
    std::string reason;
    encoder_ = platform::ProgramInput::start(args, &reason);
    std::error_code ec;
    if (!encoder_) {
        fs::remove(working_, ec);
        throw Error("cannot record to " + quote(name_) + ": " + reason);
    }
    slots_.resize(kSlots);
    for (Slot& slot : slots_)
        slot.pixels.resize(size_t(width) * size_t(height) * 4);
    // A first, black picture, written here: the pipe holds less than a picture, so this returns
    // once ffmpeg reads, and the show's pictures are stamped as they come, not in a heap at its
    // start-up.
    if (!encoder_->write(slots_[0].pixels.data(), slots_[0].pixels.size())) {
        encoder_->finish();
        fs::remove(working_, ec);
        const std::string why = encoder_->lastErrorLine();
        throw Error("cannot record to " + quote(name_) + ": " + (why.empty() ? "ffmpeg ended" : why));
    }
    queued_ = written_ = 1;
    started_ = std::chrono::steady_clock::now();
    writer_ = std::thread([this] { write(); });
}

Recorder::~Recorder()
{
    if (!finished_)
        finish();
}

std::string Recorder::stoppedWhy()
{
    const std::string why = encoder_->lastErrorLine();
    return why.empty() ? "ffmpeg ended" : why;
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
            return "the recording " + quote(name_) + " stopped at " + secondsText(double(written_) / fps_) + ": " +
                   stoppedWhy();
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

Recorder::Status Recorder::status()
{
    Status status;
    status.leftOut = left_;
    std::lock_guard<std::mutex> lock(mutex_);
    status.seconds = double(failed_ ? written_ : queued_) / fps_;
    if (failed_)
        status.stopped = stoppedWhy();
    return status;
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
        long put = 0;
        bool ok = true;
        for (; ok && put < repeats; ++put)
            ok = encoder_->write(slot->pixels.data(), slot->pixels.size());
        {
            std::lock_guard<std::mutex> lock(mutex_);
            slot->repeats = 0;
            written_ += ok ? put : put - 1;
            if (!ok)
                failed_ = true;
        }
        if (!ok) {
            // The rest of the show is not recorded: every slot is let go at once.
            std::unique_lock<std::mutex> lock(mutex_);
            for (;;) {
                for (Slot& s : slots_)
                    s.repeats = 0;
                if (ending_)
                    return;
                changed_.wait(lock);
            }
        }
    }
}

std::string Recorder::finish()
{
    if (finished_)
        return {};
    finished_ = true;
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
    for (long due = long(std::floor(seconds * fps_)); written_ < due && !failed_; ++written_)
        failed_ = !encoder_->write(last.pixels.data(), last.pixels.size());
    const std::string why = failed_ ? stoppedWhy() : std::string();
    const int status = encoder_->finish();
    const std::string endWhy = status != 0 ? stoppedWhy() : std::string();

    // Made whole: the index in front, for players and editors that want it there; the fragmented
    // file, playable as it is, stays the recording if that cannot be done.
    std::error_code ec;
    if (!fs::exists(working_, ec) || fs::file_size(working_, ec) == 0) {
        fs::remove(working_, ec);
        return "nothing recorded to " + quote(name_) + ": " + (why.empty() ? endWhy : why);
    }
    const fs::path log = fs::temp_directory_path(ec) / ("veilrun-record-" + std::to_string(platform::currentProcessId()) + ".log");
    const platform::ProgramResult whole = platform::runProgram(
        {ffmpegProgram(), "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i", working_.string(), "-c", "copy",
         "-movflags", "+faststart", "-f", container_ == Container::Mp4 ? "mp4" : "mov", final_.string()},
        log.string());
    fs::remove(log, ec);
    std::string note;
    if (whole.started && whole.exitCode == 0 && fs::file_size(final_, ec) > 0) {
        fs::remove(working_, ec);
    } else {
        fs::rename(working_, final_, ec);
        if (ec)
            return "the recording is in " + working_.string() + " (it could not be put in place at " + quote(name_) +
                   ": " + ec.message() + ")";
        note = " (left fragmented: it could not be made whole)";
    }
    char line[256];
    if (!why.empty() || !endWhy.empty()) {
        std::snprintf(line, sizeof line, "%ld frames at %d fps (%.2f s), then it stopped: ", written_, fps_,
                      double(written_) / fps_);
        return "recorded " + name_ + ": " + line + (why.empty() ? endWhy : why) + note;
    }
    std::snprintf(line, sizeof line, "%ld frames at %d fps (%.2f s), %ld pictures left out, %s", written_, fps_,
                  double(written_) / fps_, left_, codec_->title);
    return "recorded " + name_ + ": " + line + note;
}

}  // namespace host
