// A picture as a sixel image (the DEC VT340's graphics, which xterm, foot, mlterm, WezTerm, Konsole and
// Windows Terminal show): a colour register for each palette index and six rows of dots to a character,
// runs of one character compressed with '!'. No terminal I/O here: the front end sends what this makes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/core/sharp_scale.h"
#include "host/core/video_size.h"
#include "pc/devices/vga_render.h"

namespace host::tty {

// A picture as palette indices: the register each dot of a sixel image names.
struct IndexedImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> indices;  // row-major, width * height
    std::vector<std::uint32_t> palette; // index -> 0x00RRGGBB, at most 256
};

// The frame's pixels as indices into the colours it shows, numbered in the order they first appear.
// False when it shows more than 256, which no VGA picture does: every pixel passes through the DAC's 256.
bool indexColours(const pc::Frame& frame, IndexedImage& out);

// Encodes pictures of one raster size into sixel images of one size, the sampling worked out once.
class SixelEncoder {
  public:
    // Appends DCS ... ST: an image from its top-left corner to the far corner of `picture`, where
    // `raster` shows scaled to `picture`'s size with nearest sampling (each dot the same size when that
    // is a whole multiple of the raster); a register for each palette entry (the colour in percent, as
    // sixel states it). Dots outside the picture are left as they are (the margins above and to the
    // left, the band below its last row). Nothing for an empty raster or picture.
    void encode(const IndexedImage& raster, Rect picture, std::string& out);

  private:
    // A run of the image's columns that shows one column of the raster.
    struct ColumnRun {
        int source = 0;
        int start = 0, width = 0; // in the image's columns
    };
    void resize(VideoSize raster, Rect picture);

    VideoSize raster_;
    Rect picture_;
    std::vector<ColumnRun> runs_;
    std::vector<int> rowSource_; // the raster row each of the picture's rows shows
    // Per band of six rows: for each register in it, the runs it sets and their six bits.
    struct Entry {
        int run;
        std::uint8_t bits;
    };
    std::vector<std::vector<Entry>> entries_;
    std::vector<std::uint8_t> bandColours_;
};

} // namespace host::tty
