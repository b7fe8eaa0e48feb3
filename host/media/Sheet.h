// The contact sheet: evenly spaced frames of a render in a grid, each labelled with its number
// and its time in the render (or with a label of its own: the pack's clip names).
#pragma once

#include "host/core/Image.h"

#include <string>
#include <vector>

namespace host {

struct SheetFrame {
    int index;
    double seconds;  // its time in the render
    Image image;
    std::string label = {};  // shown under it; empty: its number and time
};

// How the sheet lays its frames out.
struct SheetLayout {
    int columns = 4;
    int thumbWidth = 320;  // frames are shrunk by a whole factor to at most this wide
    int textScale = 2;     // of the labels; the title is at 2
};

// A frame made as small as the sheet shows it; the sheet shows it unchanged.
Image sheetThumbnail(const Image& frame, int thumbWidth = SheetLayout{}.thumbWidth);

// Which of count frames the sheet shows: at most `most`, evenly spaced, first and last included.
std::vector<int> sheetPicks(int count, int most);

// The sheet, with a title line above the grid.
Image contactSheet(const std::vector<SheetFrame>& frames, const std::string& title, const SheetLayout& layout = {});

}  // namespace host
