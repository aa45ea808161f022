// The text modes the form program draws in: a plain BIOS mode below 256, or, from 256 on, 80 columns
// of colour text with the ROM's 8 x 8 shapes (50 rows on a VGA, 43 on an EGA).
#pragma once

#include <cstdint>

namespace screen {

void setTextMode(std::uint16_t mode);

} // namespace screen
