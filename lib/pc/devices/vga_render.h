// Turns the VGA's state and the framebuffers into the picture a monitor would show.
#pragma once

#include <array>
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

// The picture at frame number `frame` (which decides the blink phase of the cursor and of blinking
// characters, pc::blinkPhaseOn). `memory` is the start of the PC's address space; text is read as
// textScreenOf (vga_text.h) reads it, mode 13h from the 64 KiB at A000:0000.
// `out` is resized as needed, so reusing one Frame costs no allocation.
void renderFrame(const Vga& vga, const std::uint8_t* memory, std::int64_t frame, Frame& out);

// Everything renderFrame reads, held by value: pictures made from equal inputs are equal, so a host
// can tell that the picture has not changed without making it (a comparison of some 100 KiB, against
// rendering and showing a frame).
class FrameInputs {
  public:
    // Takes the inputs of the picture at frame number `frame`; true when they differ from those held.
    bool update(const Vga& vga, const std::uint8_t* memory, std::int64_t frame);

  private:
    bool held_ = false;
    Vga::Kind kind_ = Vga::Kind::text;
    std::array<Rgb6, 256> dac_{};
    std::uint8_t pixelMask_ = 0;
    std::array<std::uint8_t, 0x15> attribute_{};
    std::array<std::uint8_t, 0x19> crtc_{};
    std::array<std::uint8_t, 256 * 32> font_{};
    int displayedLines_ = 0;
    bool blinkPhaseOn_ = false;
    std::vector<std::uint8_t> memory_; // the window of display memory the mode shows
};

} // namespace pc
