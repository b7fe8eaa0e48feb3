/*
 * Picks frames, shrinks them and draws them into one labelled grid. contactSheet() measures first
 * (one shrink factor, the widest label, then cell, grid and sheet size) and draws after, so
 * nothing has to be moved once the image is made. The factor comes from the first frame and serves
 * for all, so the frames are expected to share one size.
 */
#include "host/media/Sheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace host {

namespace {

// Rounds the division up so the result never exceeds thumbWidth: 1000 over 320 gives 4 and a 250
// wide thumbnail, where 3 would give 333. A frame already narrow enough gets 1, which is why a
// sheetThumbnail() passes through contactSheet() at its own size.
int shrinkFactor(int width, int thumbWidth) { return std::max(1, (width + thumbWidth - 1) / thumbWidth); }

}  // namespace

Image sheetThumbnail(const Image& frame, int thumbWidth) { return shrink(frame, shrinkFactor(frame.width, thumbWidth)); }

std::vector<int> sheetPicks(int count, int most)
{
    std::vector<int> picks;
    const int shown = std::min(count, most);
    // Spreads the picks over 0 to count - 1: 10 frames with 4 shown give 0, 3, 6, 9. A single pick
    // is handled apart because shown - 1 would divide by zero. A count or limit of 0 gives an
    // empty list.
    for (int k = 0; k < shown; ++k)
        picks.push_back(shown == 1 ? 0 : int(std::lround(double(k) * (count - 1) / (shown - 1))));
    return picks;
}

Image contactSheet(const std::vector<SheetFrame>& frames, const std::string& title, const SheetLayout& layout)
{
    constexpr int kGap = 8, kScale = 2;
    const int labelScale = layout.textScale;
    const Rgba background{32, 32, 32, 255}, ink{230, 230, 230, 255};
    if (frames.empty())
        return Image(1, 1, background);

    const Image& first = frames.front().image;
    const int factor = shrinkFactor(first.width, layout.thumbWidth);
    const int thumbW = std::max(first.width / factor, 1), thumbH = std::max(first.height / factor, 1);
    std::vector<std::string> labels;
    int labelW = 0;
    for (const SheetFrame& f : frames) {
        char text[64];
        std::snprintf(text, sizeof text, "#%d  %.3f s", f.index, f.seconds);
        labels.push_back(f.label.empty() ? text : f.label);
        labelW = std::max(labelW, textWidth(labels.back(), labelScale));
    }
    // A cell is as wide as the thumbnail or the widest label, whichever is more, so long labels
    // cannot run into their neighbours.
    const int cellW = std::max(thumbW, labelW), cellH = thumbH + kGap / 2 + textHeight(labelScale);
    const int columns = std::min(int(frames.size()), std::max(1, layout.columns));
    // Rounded up so a partly filled last row gets its space: 10 frames in 4 columns need 3 rows.
    const int rows = (int(frames.size()) + columns - 1) / columns;
    const int titleH = textHeight(kScale) + 2 * kGap;
    // A title longer than the grid widens the sheet; the grid then stays at the left.
    const int width = std::max(columns * cellW + (columns + 1) * kGap, textWidth(title, kScale) + 2 * kGap);
    Image sheet(width, titleH + rows * (cellH + kGap) + kGap, background);
    drawText(sheet, kGap, kGap, title, kScale, ink);

    const int checker = std::max(4, thumbH / 12);
    for (size_t i = 0; i < frames.size(); ++i) {
        const int x = kGap + int(i % size_t(columns)) * (cellW + kGap);
        const int y = titleH + int(i / size_t(columns)) * (cellH + kGap);
        const Image thumb = overCheckerboard(shrink(frames[i].image, factor), checker);
        sheet.paste(thumb, x + (cellW - thumb.width) / 2, y);
        drawText(sheet, x + (cellW - textWidth(labels[i], labelScale)) / 2, y + thumbH + kGap / 2, labels[i],
                 labelScale, ink);
    }
    return sheet;
}

}  // namespace host
