// The intro's font image, an Autodesk Animator CEL picture of 244 x 34 pixels holding three bands of
// glyphs and the palette of the whole mode-13h display. Made at build time by tools/celfont from
// data/font.glyphs.
//
// Layout, little-endian: signature 9119h, width, height, x and y position (16 bits each), bits per
// pixel (8), compression (0), the pixel data's size (32 bits), 16 reserved bytes, then the palette (256
// entries of red, green, blue, 0-63) from byte 32 and the pixels (rows top first) from byte 800.
#pragma once

#include <cstddef>
#include <cstdint>

namespace adintro {

inline constexpr int fontImageWidth = 244;
inline constexpr int fontImageHeight = 34;
inline constexpr std::size_t fontPaletteOffset = 32;
inline constexpr std::size_t fontPixelsOffset = 800;

extern const std::uint8_t fontImage[9096];

inline std::uint8_t fontPixel(int row, int column) {
    return fontImage[fontPixelsOffset + std::size_t(row) * fontImageWidth + std::size_t(column)];
}

} // namespace adintro
