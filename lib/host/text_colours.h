// The sixteen text colours as the screen shows them right now: through the attribute controller's
// palette and the DAC, so a palette fade in progress is what a host sees.
#pragma once

#include <array>
#include <cstdint>

#include "pc/devices/vga.h"

namespace host {

// Text colour 0-15 as 0xRRGGBB.
std::uint32_t shownColour(const pc::Vga& vga, int colour);
std::array<std::uint32_t, 16> shownColours(const pc::Vga& vga);

} // namespace host
