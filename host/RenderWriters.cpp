#include "host/RenderWriters.h"

#include "host/Error.h"
#include "host/Sheet.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace fs = std::filesystem;

namespace host {
namespace {

constexpr int kSheetFrames = 16;  // a 4 x 4 grid

int digitsFor(int maxFrames) { return std::max(4, int(std::to_string(maxFrames - 1).size())); }

// Frames held for the PNG writer: about 256 MB of them, from 2 to 64.
size_t queueFor(int width, int height)
{
    const size_t frameBytes = size_t(width) * size_t(height) * 4;
    return std::clamp<size_t>((256u << 20) / frameBytes, 2, 64);
}

std::string seconds3(double s)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f", s);
    return buffer;
}

}  // namespace

RenderWriters::RenderWriters(const OutputDir& output, VideoFile* video, int maxFrames, int width, int height)
    : output_(output), video_(video), digits_(digitsFor(maxFrames)),
      pngs_(output.temporary(), digits_, queueFor(width, height))
{
}

void RenderWriters::add(double seconds, Image image)
{
    pngs_.push(frames(), std::move(image));
    times_.push_back(seconds);
}

AnimationResult RenderWriters::finish(const std::string& title)
{
    pngs_.finish();
    const fs::path dir = output_.temporary();
    {
        std::ofstream csv(dir / "frames.csv");
        csv << kFramesCsvHeader << "\n";
        for (int i = 0; i < frames(); ++i)
            csv << i << "," << frameFileName(i, digits_) << "," << seconds3(times_[size_t(i)]) << "\n";
        if (!csv)
            throw Error("cannot write " + quote((dir / "frames.csv").string()));
    }
    std::vector<SheetFrame> sheetFrames;
    for (int index : sheetPicks(frames(), kSheetFrames))
        sheetFrames.push_back(
            {index, times_[size_t(index)], loadImage((dir / frameFileName(index, digits_)).string())});
    const fs::path sheetPath = dir / "contact-sheet.png";
    if (!savePng(sheetPath.string(), contactSheet(sheetFrames, title)))
        throw Error("cannot write " + quote(sheetPath.string()));
    const AnimationResult animation = writeAnimation(dir, digits_, times_);
    if (video_) {
        const AnimationResult written = writeVideo(dir, digits_, times_, video_->temporary());
        if (!written.written)
            throw Error("cannot write the video " + quote(video_->name()) + ": " + written.problem);
    }
    return animation;
}

}  // namespace host
