// The VGA's picture in the terminal's pixels, as the window shows it: 4:3, scaled sharp
// (host/core/sharp_scale.h) to the largest size the cell grid allows, centred; sent as a sixel image or
// a kitty graphics image (sixel_image.h, kitty_image.h). No terminal I/O here.
#pragma once

#include <cstdint>
#include <string>

#include "host/core/video_size.h"
#include "host/terminal/graphics_query.h"
#include "host/terminal/kitty_image.h"
#include "host/terminal/sixel_image.h"
#include "pc/devices/vga_render.h"

namespace host::tty {

// The terminal's cells and their size in pixels; the largest sixel image it takes (0: no limit said).
struct PixelGrid {
    int columns = 0, rows = 0;
    int cellWidth = 0, cellHeight = 0;
    int sixelWidth = 0, sixelHeight = 0;
};

// Where a picture goes. Kitty: the cells it is scaled over (from the cell `top`, `left`, 0-based) and
// the raster blown up by `factors`. Sixel: the picture in the image's pixels, the image drawn from the
// top-left cell, so that it lands in the same place whether the terminal puts it at the cursor or, in
// sixel display mode, at the screen's corner.
struct PixelLayout {
    int top = 0, left = 0;
    int columns = 0, rows = 0;
    VideoSize factors{1, 1};
    Rect picture;
    friend bool operator==(const PixelLayout&, const PixelLayout&) = default;
};

// Sixel: the 4:3 area in the grid's pixels, never on the last row, since a terminal that puts the
// cursor below an image as the VT340 does would scroll there, and within the largest image the
// terminal takes. Kitty: the whole cells nearest the 4:3 area, which the terminal fills with the raster
// blown up by the sharp rule's whole factors, leaving the smooth step to it. Both centred; empty
// (no columns) on a grid too small for a pixel.
PixelLayout layoutPicture(PixelProtocol protocol, const PixelGrid& grid, VideoSize raster);

// The two numbers under which the front end's kitty pictures take turns: a new picture is sent under the
// one not on the screen and the other is deleted once it is in, since kitty takes an image away as soon
// as a new one of its number begins to arrive, and a frame takes a while to arrive.
inline constexpr std::uint32_t kittyImageIds[2] = {0x56794F, 0x567950}; // "VyO", "VyP"

// What deletes every picture of ours in kitty.
std::string kittyDeleteAll();

class PixelPicture {
  public:
    explicit PixelPicture(PixelProtocol protocol) : protocol_(protocol) {}
    // Appends what shows `frame` on `grid`: the cursor to the picture's corner, then the image; nothing
    // on a grid too small. Sixel needs the frame in at most 256 colours, as the VGA's always are.
    void draw(const pc::Frame& frame, const PixelGrid& grid, std::string& out);

  private:
    PixelProtocol protocol_;
    int kittyTurn_ = 0; // which of kittyImageIds the next picture is sent under
    IndexedImage indexed_;
    SixelEncoder sixel_;
};

} // namespace host::tty
