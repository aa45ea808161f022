// The sharp-scaling rule that the window, the terminal's pixels and a video capture share: the picture
// shown as a 4:3 monitor shows it, its raster first blown up by whole numbers with nearest sampling
// (every dot the same size, every dot of a 9-dot character cell the same width), and only what is
// left to the 4:3 shape done by a smooth scale.
#pragma once

#include "host/core/video_size.h"

namespace host {

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(Rect, Rect) = default;
};

// Where the picture goes in a drawable area: the largest 4:3 rectangle that fits, centred (black
// beside it or above and below).
Rect pictureRect(int drawableWidth, int drawableHeight);

// The whole-number blow-up of `raster` before the smooth step to `target`: in each direction the
// largest that still fits, at least 1.
VideoSize wholeScaleFactors(VideoSize raster, VideoSize target);

} // namespace host
