// The sharp-scaling rule: the 4:3 rectangle and the whole-number blow-up before the smooth step.
#include "host/core/sharp_scale.h"

#include <algorithm>
#include <cmath>

namespace host {

Rect pictureRect(int drawableWidth, int drawableHeight) {
    Rect r;
    if (drawableWidth <= 0 || drawableHeight <= 0) return r;
    r.height = std::min(drawableHeight, drawableWidth * 3 / 4);
    r.width = std::min(drawableWidth, int(std::lround(r.height * 4.0 / 3.0)));
    r.x = (drawableWidth - r.width) / 2;
    r.y = (drawableHeight - r.height) / 2;
    return r;
}

VideoSize wholeScaleFactors(VideoSize raster, VideoSize target) {
    if (raster.width <= 0 || raster.height <= 0) return {1, 1};
    return {std::max(1, target.width / raster.width), std::max(1, target.height / raster.height)};
}

} // namespace host
