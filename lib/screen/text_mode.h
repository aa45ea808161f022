// The text modes the form program draws in: a plain BIOS mode below 256, or, from 256 on, 80 columns
// of colour text with the ROM's 8 x 8 shapes (50 rows on a VGA, 43 on an EGA).
#pragma once

#include <cstdint>

#include "bios/bios.h"

namespace screen {

inline constexpr std::uint16_t colourText80 = bios::mode::text80x25Colour; // 80 x 25 colour text
inline constexpr std::uint16_t font8x8 = 0x0100; // added to a mode: 80 columns with the 8 x 8 shapes

void setTextMode(std::uint16_t mode);

} // namespace screen
