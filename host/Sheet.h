// The contact sheet: evenly spaced frames of a render in a grid, each labelled with its number
// and its real time since the start.
#pragma once

#include "host/Image.h"

#include <string>
#include <vector>

namespace host {

struct SheetFrame {
    int index;
    double seconds;  // real time since the start of the render
    Image image;
};

// Which of count frames the sheet shows: at most `most`, evenly spaced, first and last included.
std::vector<int> sheetPicks(int count, int most);

// The sheet, with a title line above the grid.
Image contactSheet(const std::vector<SheetFrame>& frames, const std::string& title);

}  // namespace host
