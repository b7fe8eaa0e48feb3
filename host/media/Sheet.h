// The contact sheet: evenly spaced frames of a render in a grid, each labelled with its number
// and its time in the render.
#pragma once

#include "host/core/Image.h"

#include <string>
#include <vector>

namespace host {

struct SheetFrame {
    int index;
    double seconds;  // its time in the render
    Image image;
};

// A frame made as small as the sheet shows it; the sheet shows it unchanged.
Image sheetThumbnail(const Image& frame);

// Which of count frames the sheet shows: at most `most`, evenly spaced, first and last included.
std::vector<int> sheetPicks(int count, int most);

// The sheet, with a title line above the grid.
Image contactSheet(const std::vector<SheetFrame>& frames, const std::string& title);

}  // namespace host
