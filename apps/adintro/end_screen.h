// The intro's end picture in TheDraw's crunched encoding: 23 rows of 80 x 25 text, each ending at its
// last non-blank cell, so the cells beyond keep the blanks the mode change left. Made at build time by
// the screen cruncher from data/end.screen. Decode it with
// uncrunchScreen(crunchedScreen(endScreen), {0, pc::colourTextSegment}).
#pragma once

#include <cstdint>

#include "screen/uncrunch.h"

namespace adintro {

extern const std::uint8_t endScreen[1631];

} // namespace adintro
