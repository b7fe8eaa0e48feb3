// Shows a picture (a GL texture) in part of a window, its aspect kept: fitted with black bars or
// filling the part, a checkerboard behind its transparent pixels, as image editors show them.
#pragma once

#include "host/play/PictureFit.h"

#include <cstdint>

namespace host {

class PictureView {
public:
    // Needs a current context; the view belongs to it (each window's context makes its own).
    PictureView();
    ~PictureView();
    PictureView(const PictureView&) = delete;
    PictureView& operator=(const PictureView&) = delete;

    // Draws the width x height texture into area of the bound framebuffer (GL's coordinates, from
    // the bottom left); leaves program, vertex array, texture and sampler unbound.
    void draw(uint32_t texture, int width, int height, const Rect& area, Fit fit, bool checkerboard);

private:
    uint32_t program_ = 0, vertexArray_ = 0, sampler_ = 0;
    int rectLocation_ = -1, checkerLocation_ = -1;
};

}  // namespace host
