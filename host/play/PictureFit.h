// How a picture of one shape goes into an area of another without being stretched: whole, with
// bars beside or above and below it, or filling the area with its overflow cut off.
#pragma once

#include "host/core/Image.h"

namespace host {

enum class Fit { Bars, Fill };

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

// Where a pictureWidth x pictureHeight picture goes in an areaWidth x areaHeight area, centred,
// its aspect kept: inside the area (Bars) or covering it (Fill; the rectangle then overhangs).
Rect fitRect(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight, Fit fit);

// Where a window of a width x height show goes in a monitor's work area beside the control window
// (`control`), never over its panel (`panel`, inside it): the largest fit of the show, its aspect
// kept and never larger than the show, in the free part right of, below, left of or above the
// control window, at that part's top by the work area's right edge (its left edge left of the
// window). Where none of those holds a useful size, over the control window's picture, clear of
// the panel.
Rect placeBeside(const Rect& work, const Rect& control, const Rect& panel, int width, int height);

// The picture brought to the aspect of width x height at its own resolution: padded with opaque
// black (Bars) or cut (Fill) around its centre. The same picture when the aspects agree.
Image fitPicture(const Image& picture, int width, int height, Fit fit);

}  // namespace host
