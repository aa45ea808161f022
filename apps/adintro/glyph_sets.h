// Where the font image keeps its glyphs: three sets of characters, each with a grid of equal cells. The
// character at position k of a set has the cell whose top-left pixel is at image row originRow, column
// k * columnPitch. The digit band overlaps the lower rows of the small-letter band in image columns 0-43,
// where those rows are empty. Shared by the stamping and by the tool that makes the image.
#pragma once

#include <string_view>

namespace adintro {

struct GlyphSet {
    std::string_view characters;
    int originRow;
    int columnPitch;
    int cellRows;
    int cellColumns;
};

inline constexpr GlyphSet upperGlyphs{"ABCDEFGHIJKLMNOPQRSTUVWXYZ?", 0, 9, 11, 8};
inline constexpr GlyphSet lowerGlyphs{"abcdefghijklmnopqrstuvwxyz", 12, 9, 14, 8};
inline constexpr GlyphSet digitGlyphs{"0123456789.", 23, 4, 11, 4};

} // namespace adintro
