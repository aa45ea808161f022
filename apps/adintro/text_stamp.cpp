// Text stamping: each character is looked up in the three glyph sets in turn and its cell's non-zero
// pixels are drawn into the texture, or the texels under them cleared.
#include "text_stamp.h"

#include "font_image.h"

namespace adintro {

namespace {

void stampCell(Texture& texture, std::uint16_t x, std::uint16_t y, const GlyphSet& set, int k,
               StampMode mode) {
    for (int r = 0; r < set.cellRows; ++r) {
        for (int c = 0; c < set.cellColumns; ++c) {
            const std::uint8_t s = fontPixel(set.originRow + r, k * set.columnPitch + c);
            if (s == 0) continue; // transparent
            const std::uint16_t index = std::uint16_t((y + r) * 256 + x + c);
            texture[index] = mode == StampMode::draw ? s : 0;
        }
    }
}

} // namespace

void stampChar(Texture& texture, std::uint16_t x, std::uint16_t y, std::uint8_t ch, StampMode mode) {
    for (const GlyphSet* set : {&upperGlyphs, &lowerGlyphs, &digitGlyphs}) {
        const auto k = set->characters.find(char(ch));
        if (k != std::string_view::npos) stampCell(texture, x, y, *set, int(k), mode);
    }
}

void stampText(Texture& texture, std::uint16_t x, std::uint16_t y, const runtime::ShortString& text,
               StampMode mode) {
    for (std::size_t i = 0; i < text.length(); ++i)
        stampChar(texture, std::uint16_t(x + characterAdvance * i), y, std::uint8_t(text[i]), mode);
}

} // namespace adintro
