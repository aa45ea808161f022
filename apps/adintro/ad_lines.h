// The eleven advertisement lines, shown in turn, the first as line 1. Leading blanks are part of the
// text: each shifts the visible glyphs 10 texels right.
#pragma once

#include <array>

#include "runtime/short_string.h"

namespace adintro {

inline constexpr int adLineCount = 11;
extern const std::array<runtime::ShortString, adLineCount> adLines;

} // namespace adintro
