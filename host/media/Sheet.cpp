#include "host/media/Sheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace host {

namespace {

constexpr int kThumbWidth = 320;

int shrinkFactor(int width) { return std::max(1, (width + kThumbWidth - 1) / kThumbWidth); }

}  // namespace

Image sheetThumbnail(const Image& frame) { return shrink(frame, shrinkFactor(frame.width)); }

std::vector<int> sheetPicks(int count, int most)
{
    std::vector<int> picks;
    const int shown = std::min(count, most);
    for (int k = 0; k < shown; ++k)
        picks.push_back(shown == 1 ? 0 : int(std::lround(double(k) * (count - 1) / (shown - 1))));
    return picks;
}

Image contactSheet(const std::vector<SheetFrame>& frames, const std::string& title)
{
    constexpr int kGap = 8, kScale = 2;
    const Rgba background{32, 32, 32, 255}, ink{230, 230, 230, 255};
    if (frames.empty())
        return Image(1, 1, background);

    const Image& first = frames.front().image;
    const int factor = shrinkFactor(first.width);
    const int thumbW = std::max(first.width / factor, 1), thumbH = std::max(first.height / factor, 1);
    std::vector<std::string> labels;
    int labelW = 0;
    for (const SheetFrame& f : frames) {
        char text[64];
        std::snprintf(text, sizeof text, "#%d  %.3f s", f.index, f.seconds);
        labels.push_back(text);
        labelW = std::max(labelW, textWidth(text, kScale));
    }
    const int cellW = std::max(thumbW, labelW), cellH = thumbH + kGap / 2 + textHeight(kScale);
    const int columns = std::min(int(frames.size()), 4);
    const int rows = (int(frames.size()) + columns - 1) / columns;
    const int titleH = textHeight(kScale) + 2 * kGap;
    const int width = std::max(columns * cellW + (columns + 1) * kGap, textWidth(title, kScale) + 2 * kGap);
    Image sheet(width, titleH + rows * (cellH + kGap) + kGap, background);
    drawText(sheet, kGap, kGap, title, kScale, ink);

    const int checker = std::max(4, thumbH / 12);
    for (size_t i = 0; i < frames.size(); ++i) {
        const int x = kGap + int(i % size_t(columns)) * (cellW + kGap);
        const int y = titleH + int(i / size_t(columns)) * (cellH + kGap);
        const Image thumb = overCheckerboard(shrink(frames[i].image, factor), checker);
        sheet.paste(thumb, x + (cellW - thumb.width) / 2, y);
        drawText(sheet, x + (cellW - textWidth(labels[i], kScale)) / 2, y + thumbH + kGap / 2, labels[i], kScale,
                 ink);
    }
    return sheet;
}

}  // namespace host
