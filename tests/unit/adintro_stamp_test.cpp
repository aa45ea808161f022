// Text stamped into the intro's texture and erased again: which cell each character takes, what a
// character in no set does, the advance, the linear wrap, and what erasing leaves.
#include <gtest/gtest.h>

#include <algorithm>

#include "font_image.h"
#include "text_stamp.h"

namespace {

using adintro::StampMode;

alignas(64) adintro::Texture texture;
adintro::Texture before;

// The texture filled with a pattern that no glyph colour matches (grid-like values), kept in `before`.
void fillTexture() {
    for (std::size_t i = 0; i < adintro::textureSize; ++i) texture[i] = std::uint8_t(0xC0 + i % 16);
    std::copy(std::begin(texture), std::end(texture), std::begin(before));
}

std::size_t changedTexels() {
    std::size_t n = 0;
    for (std::size_t i = 0; i < adintro::textureSize; ++i) n += texture[i] != before[i];
    return n;
}

// Expects the cell of character k of `set` drawn with its top-left at texture index `origin`.
void expectCellDrawn(const adintro::GlyphSet& set, int k, std::uint16_t x, std::uint16_t y) {
    int pixels = 0;
    for (int r = 0; r < set.cellRows; ++r)
        for (int c = 0; c < set.cellColumns; ++c) {
            const std::uint8_t s = adintro::fontPixel(set.originRow + r, k * set.columnPitch + c);
            const std::uint16_t at = std::uint16_t((y + r) * 256 + x + c);
            ASSERT_EQ(texture[at], s ? s : before[at]) << "cell row " << r << ", column " << c;
            pixels += s != 0;
        }
    EXPECT_GT(pixels, 0);
    EXPECT_EQ(changedTexels(), std::size_t(pixels)) << "nothing else changes";
}

TEST(TextStamp, EachCharacterTakesItsCellInItsSet) {
    struct Case {
        char ch;
        const adintro::GlyphSet* set;
        int k;
    };
    const Case cases[] = {{'A', &adintro::upperGlyphs, 0},  {'W', &adintro::upperGlyphs, 22},
                          {'?', &adintro::upperGlyphs, 26}, {'a', &adintro::lowerGlyphs, 0},
                          {'z', &adintro::lowerGlyphs, 25}, {'0', &adintro::digitGlyphs, 0},
                          {'9', &adintro::digitGlyphs, 9},  {'.', &adintro::digitGlyphs, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ch);
        fillTexture();
        adintro::stampChar(texture, 70, 116, std::uint8_t(c.ch), StampMode::draw);
        expectCellDrawn(*c.set, c.k, 70, 116);
    }
}

TEST(TextStamp, CharactersInNoSetStampNothing) {
    fillTexture();
    for (char ch : std::string(" -!,:/\x84\xFF\0", 9)) {
        adintro::stampChar(texture, 70, 116, std::uint8_t(ch), StampMode::draw);
        adintro::stampChar(texture, 70, 116, std::uint8_t(ch), StampMode::erase);
    }
    adintro::stampText(texture, 70, 116, "", StampMode::draw);
    EXPECT_EQ(changedTexels(), 0u);
}

TEST(TextStamp, EveryCharacterAdvancesTenTexels) {
    // In "A-b 1" the dash and the blank leave empty cells: b lands 20 texels on, 1 at 40.
    for (StampMode mode : {StampMode::draw, StampMode::erase}) {
        fillTexture();
        adintro::stampChar(texture, 30, 50, 'A', mode);
        adintro::stampChar(texture, 50, 50, 'b', mode);
        adintro::stampChar(texture, 70, 50, '1', mode);
        adintro::Texture oneByOne;
        std::copy(std::begin(texture), std::end(texture), std::begin(oneByOne));
        fillTexture();
        adintro::stampText(texture, 30, 50, "A-b 1", mode);
        EXPECT_TRUE(std::equal(std::begin(texture), std::end(texture), std::begin(oneByOne)));
        EXPECT_GT(changedTexels(), 0u);
    }
}

TEST(TextStamp, CellsWrapLinearlyThroughTheTexture) {
    // A cell from column 250 goes on at the start of the next row; one from row 250 at row 0.
    struct Case {
        std::uint16_t x, y;
    };
    for (const Case c : {Case{250, 40}, Case{100, 250}, Case{252, 253}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        fillTexture();
        adintro::stampChar(texture, c.x, c.y, 'M', StampMode::draw);
        expectCellDrawn(adintro::upperGlyphs, 12, c.x, c.y);
    }
    // Concretely: the M's cell column 6, row 0, from column 250 of row 40, is texel (0, 41).
    fillTexture();
    adintro::stampChar(texture, 250, 40, 'M', StampMode::draw);
    EXPECT_EQ(texture[41 * 256 + 0], adintro::fontPixel(0, 12 * 9 + 6));
}

TEST(TextStamp, EraseClearsExactlyTheGlyphPixels) {
    fillTexture();
    const runtime::ShortString line = "Wraiths BBS";
    adintro::stampText(texture, 70, 116, line, StampMode::draw);
    adintro::Texture drawn;
    std::copy(std::begin(texture), std::end(texture), std::begin(drawn));
    adintro::stampText(texture, 70, 116, line, StampMode::erase);
    std::size_t cleared = 0;
    for (std::size_t i = 0; i < adintro::textureSize; ++i) {
        if (drawn[i] != before[i]) { // under a glyph pixel: 0 now, the grid colour is not restored
            ASSERT_EQ(texture[i], 0) << i;
            ++cleared;
        } else {
            ASSERT_EQ(texture[i], before[i]) << i; // under a transparent pixel, or outside the text
        }
    }
    EXPECT_GT(cleared, 200u);
    // Capitals cover rows 116-126, small letters 116-129.
    for (std::size_t i = 0; i < adintro::textureSize; ++i)
        if (drawn[i] != before[i]) {
            EXPECT_GE(i / 256, 116u);
            EXPECT_LE(i / 256, 129u);
        }
}

} // namespace
