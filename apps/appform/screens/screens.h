// The form program's built-in screens in TheDraw's crunched encoding. Each is made at build time by the
// screen cruncher (tools/crunch) from the readable source of the same name beside this header
// (menu.screen, bbs_form.screen, coder_form.screen, musician_form.screen); screens.cmake gives the
// lengths. Decode one with uncrunchScreen(menuScreen, {0, pc::colourTextSegment}, sizeof menuScreen).
#pragma once

#include <cstdint>

#include "screen/uncrunch.h"

namespace appform {

extern const std::uint8_t menuScreen[2044];         // 50 rows of 78 cells
extern const std::uint8_t bbsFormScreen[1657];      // 50 rows of 80 cells
extern const std::uint8_t coderFormScreen[1545];    // 50 rows of 80 cells
extern const std::uint8_t musicianFormScreen[1635]; // 50 rows of 80 cells

} // namespace appform
