// A captured picture brought to the video's frame size the sharp way: blown up by whole numbers with
// nearest sampling (every dot of the raster the same size), then, for what is left to the frame size
// (the 4:3 shape), one high-quality scale. The frame comes out in the encoder's pixel format.
#pragma once

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <vector>

#include "host/core/sharp_scale.h"
#include "host/core/video_size.h"
#include "pc/devices/vga_render.h"

struct SwsContext;

namespace host {

class SharpScaler {
  public:
    SharpScaler(VideoSize target, AVPixelFormat format);
    ~SharpScaler();
    SharpScaler(const SharpScaler&) = delete;
    SharpScaler& operator=(const SharpScaler&) = delete;

    // Fills `out` (allocated here once, of the target size and format) from `picture`. False when
    // FFmpeg cannot allocate or convert.
    bool scale(const pc::Frame& picture, AVFrame* out);

  private:
    VideoSize target_;
    AVPixelFormat format_;
    std::vector<std::uint32_t> blownUp_;
    SwsContext* smooth_ = nullptr;
    VideoSize smoothFrom_;
};

} // namespace host
