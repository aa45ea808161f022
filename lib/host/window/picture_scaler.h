// The window's picture made in our own code, so that what shows it only copies it: the VGA's raster
// blown up by the whole factors of the sharp-scaling rule (host/core/sharp_scale.h) with nearest
// sampling, then scaled smoothly to the 4:3 area, bilinear as a GPU's linear filter samples a texture
// (clamped at the edges). Both steps are one separable pass of taps worked out once per size: for each
// column and each row of the area, the two raster pixels it lies between and the weight of the second,
// the blow-up folded in (two samples inside one blown-up dot are that dot).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/core/video_size.h"
#include "host/window/changed_rows.h"

namespace host::window {

class PictureScaler {
  public:
    // Rasters of size `raster` are to fill an area of size `area`; the taps are worked out again only
    // when a size changes.
    void resize(VideoSize raster, VideoSize area);

    // The rows of the area that raster rows `rasterRows` reach.
    RowSpan areaRows(RowSpan rasterRows) const;

    // Rows `rows` of the area from `raster` (raster().width x raster().height pixels 0x00RRGGBB, row
    // after row), written to `out`, where the area's row r starts at out + r * pitch.
    void scale(const std::uint32_t* raster, RowSpan rows, std::uint32_t* out, std::ptrdiff_t pitch);

  private:
    // Where one column or row of the area samples the raster: between pixels `first` and `second`,
    // `weight` (of 256) of the way to the second. A sample that takes one pixel alone (inside one
    // blown-up dot, or on a dot's centre) names it twice with weight 0.
    struct Tap {
        int first = 0, second = 0;
        std::uint32_t weight = 0;
    };
    static std::vector<Tap> taps(int rasterLength, int factor, int areaLength);

    VideoSize raster_, area_;
    std::vector<Tap> columns_, rows_;
    std::vector<std::uint32_t> across_; // the raster's rows scaled across to the area's width
};

} // namespace host::window
