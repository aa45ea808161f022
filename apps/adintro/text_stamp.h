// Text stamped into the texture in the font image's glyphs, and erased again. Stamping copies the
// non-zero pixels of a character's glyph cell; erasing clears exactly those texels (it does not restore
// what was there).
#pragma once

#include "glyph_sets.h"
#include "runtime/short_string.h"
#include "texture.h"
#include <cstdint>

namespace adintro {

enum class StampMode : std::uint8_t { draw = 0, erase = 1 };

inline constexpr int characterAdvance = 10; // texels from one character's cell to the next

// The cell's top-left texel is column x, row y; texel indices run linearly modulo 65,536, so a cell
// past column 255 goes on at the start of the next row. A character in no set stamps nothing.
void stampChar(Texture& texture, std::uint16_t x, std::uint16_t y, std::uint8_t ch, StampMode mode);
void stampText(Texture& texture, std::uint16_t x, std::uint16_t y, const runtime::ShortString& text,
               StampMode mode);

} // namespace adintro
