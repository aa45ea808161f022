// Turns the VGA's state and the framebuffers into the picture a monitor would show.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/devices/vga.h"

namespace pc {

// One picture in the raster's own resolution: 720 x 400 in the 9-dot text modes (80 cells of 9 dots by
// rows x character height lines), 320 x 200 in mode 13h. Pixels are 0x00RRGGBB, row-major. The
// overscan border is not part of it.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// 6-bit DAC component widened to 8 bits as the DAC's output stage shows it: round(v * 255 / 63).
std::uint8_t widenComponent(std::uint8_t sixBit);
std::uint32_t rgbOf(Rgb6 colour);

// The picture at frame number `frame` (which decides the blink phase of the cursor and of blinking
// characters, pc::blinkPhaseOn). `memory` is the start of the PC's address space; text is read as
// textScreenOf (text_screen.h) reads it, mode 13h from the 64 KiB at A000:0000.
// `out` is resized as needed, so reusing one Frame costs no allocation.
void renderFrame(const Vga& vga, const std::uint8_t* memory, std::int64_t frame, Frame& out);

} // namespace pc
