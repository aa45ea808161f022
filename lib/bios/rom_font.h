// The character shapes of the VGA BIOS ROM, code page 437: glyph index = character code, one byte a
// scan line, bit 7 the leftmost dot. Generated at build time (lib/bios/rom_font.cmake).
#pragma once

#include <cstdint>

namespace bios {

// The shapes a mode-03h set loads: the 8x16 table with the 9x16 alternates already merged in, i.e.
// exactly what the VGA shows in 9-dot 400-line text.
extern const std::uint8_t romFont8x16[256 * 16];

// The 8x8 table (INT 10h AX=1112h, INT 1Fh/43h): 00h-7Fh then 80h-FFh.
extern const std::uint8_t romFont8x8[256 * 8];

} // namespace bios
