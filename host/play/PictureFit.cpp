#include "host/play/PictureFit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace host {

Rect fitRect(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight, Fit fit)
{
    if (pictureWidth <= 0 || pictureHeight <= 0)
        return {0, 0, areaWidth, areaHeight};
    const double sx = double(areaWidth) / pictureWidth, sy = double(areaHeight) / pictureHeight;
    const double scale = fit == Fit::Bars ? std::min(sx, sy) : std::max(sx, sy);
    Rect r;
    r.width = std::max(1, int(std::lround(pictureWidth * scale)));
    r.height = std::max(1, int(std::lround(pictureHeight * scale)));
    r.x = (areaWidth - r.width) / 2;
    r.y = (areaHeight - r.height) / 2;
    return r;
}

Image fitPicture(const Image& picture, int width, int height, Fit fit)
{
    if (picture.width <= 0 || picture.height <= 0 || width <= 0 || height <= 0)
        return picture;
    // The output's size at the picture's resolution: one side the picture's, the other from the
    // aspect wanted.
    const double aspect = double(width) / height;
    int w = picture.width, h = picture.height;
    const bool wider = aspect * picture.height > picture.width;  // the wanted shape is the wider
    if ((fit == Fit::Bars) == wider)
        w = std::max(1, int(std::lround(picture.height * aspect)));
    else
        h = std::max(1, int(std::lround(picture.width / aspect)));
    if (w == picture.width && h == picture.height)
        return picture;
    Image out(w, h, {0, 0, 0, 255});
    // The overlap of the picture, centred on the output.
    const int dx = (w - picture.width) / 2, dy = (h - picture.height) / 2;
    const int x0 = std::max(0, dx), y0 = std::max(0, dy);
    const int cols = std::min(w, dx + picture.width) - x0, rows = std::min(h, dy + picture.height) - y0;
    for (int y = 0; y < rows; ++y)
        std::memcpy(&out.pixels[(size_t(y0 + y) * size_t(w) + size_t(x0)) * 4],
                    &picture.pixels[(size_t(y0 + y - dy) * size_t(picture.width) + size_t(x0 - dx)) * 4],
                    size_t(cols) * 4);
    return out;
}

Rect placeBeside(const Rect& work, const Rect& control, const Rect& panel, int width, int height)
{
    const int right = work.x + work.width, bottom = work.y + work.height;
    const int cRight = control.x + control.width, cBottom = control.y + control.height;
    // The free parts of the work area, each the whole of it on the far side of the control window.
    const Rect parts[] = {
        {std::max(cRight, work.x), work.y, right - std::max(cRight, work.x), work.height},
        {work.x, std::max(cBottom, work.y), work.width, bottom - std::max(cBottom, work.y)},
        {work.x, work.y, std::min(control.x, right) - work.x, work.height},
        {work.x, work.y, work.width, std::min(control.y, bottom) - work.y},
    };
    Rect best;
    for (const Rect& part : parts) {
        if (part.width <= 0 || part.height <= 0)
            continue;
        Rect r = fitRect(width, height, std::min(width, part.width), std::min(height, part.height), Fit::Bars);
        if (r.width * r.height <= best.width * best.height)
            continue;
        // At the part's top, by the work area's right edge (its left edge left of the window).
        r.x = &part == &parts[2] ? part.x : part.x + part.width - r.width;
        r.y = part.y;
        best = r;
    }
    // A useful size: a quarter of the show's width, or 160 units where the show is smaller.
    if (best.width >= std::min(width, std::max(width / 4, 160)))
        return best;
    // No room beside it: over the control window's picture, clear of the panel.
    const Rect picture{control.x, control.y, std::max(panel.x - control.x, 1), control.height};
    Rect r = fitRect(width, height, std::min(width, picture.width), std::min(height, picture.height), Fit::Bars);
    r.x = picture.x;
    r.y = picture.y;
    return r;
}

}  // namespace host
