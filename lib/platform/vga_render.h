// Turns the VGA's state and the framebuffers into the picture a monitor would show.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/vga.h"

namespace pc {

// One picture in the raster's own resolution: 720 x 400 in the 9-dot text modes, 320 x 200 in mode 13h.
// Pixels are 0x00RRGGBB, row-major.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// 6-bit DAC component widened to 8 bits as the DAC's output stage shows it: round(v * 255 / 63).
std::uint8_t widenComponent(std::uint8_t sixBit);
std::uint32_t rgbOf(Rgb6 colour);

// The picture at frame number `frame` (which decides the blink phase of the cursor and of blinking
// characters). `memory` is the start of the PC's address space.
void renderFrame(const Vga& vga, const std::uint8_t* memory, std::int64_t frame, Frame& out);

} // namespace pc
