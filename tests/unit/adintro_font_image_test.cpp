// The intro's font image: its CEL header, the palette entries that can appear on the screen, and the
// glyphs as they sit in their cells (this fixes where text lands in the texture).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "font_image.h"
#include "glyph_sets.h"

namespace {

using adintro::fontImage;
using adintro::fontPixel;

// Joins two bytes low byte first, so the result does not depend on the host's byte order.
unsigned word(std::size_t at) {
    return fontImage[at] | unsigned(fontImage[at + 1]) << 8;
}

TEST(FontImage, CelHeader) {
    // The parts add up to the whole: 32 header bytes, 768 palette bytes and 244 x 34 = 8296 pixels
    // make 9096.
    EXPECT_EQ(sizeof fontImage, 9096u);
    EXPECT_EQ(word(0), 0x9119u); // signature
    EXPECT_EQ(word(2), 244u);
    EXPECT_EQ(word(4), 34u);
    EXPECT_EQ(word(6), 0u);
    EXPECT_EQ(word(8), 0u);
    EXPECT_EQ(fontImage[10], 8); // bits per pixel
    EXPECT_EQ(fontImage[11], 0); // uncompressed
    // A 32-bit size held as two words, low word first; at one byte a pixel it equals width times
    // height.
    EXPECT_EQ(word(12) | word(14) << 16, 8296u);
    for (std::size_t i = 16; i < 32; ++i) EXPECT_EQ(fontImage[i], 0) << i;
}

TEST(FontImage, PaletteOfTheColoursOnTheScreen) {
    const std::map<int, std::array<int, 3>> expected = {
        {0, {0, 0, 0}},     {65, {17, 0, 14}},  {66, {19, 1, 16}},  {67, {21, 2, 18}},  {68, {24, 3, 21}},
        {69, {26, 5, 23}},  {70, {28, 7, 26}},  {71, {30, 9, 28}},  {72, {33, 12, 31}}, {73, {35, 14, 34}},
        {74, {37, 17, 36}}, {75, {40, 20, 39}}, {76, {42, 24, 41}}, {77, {44, 27, 44}}, {78, {46, 31, 46}},
        {79, {49, 35, 49}}, {80, {11, 0, 8}},   {192, {8, 4, 7}},   {193, {8, 4, 7}},   {194, {9, 4, 8}},
        {195, {9, 5, 8}},   {196, {10, 5, 8}},  {197, {10, 5, 9}},  {198, {11, 6, 9}},  {199, {11, 6, 10}},
        {200, {12, 7, 10}}, {201, {12, 7, 11}}, {202, {13, 7, 11}}, {203, {13, 8, 12}}, {204, {14, 8, 12}},
        {205, {14, 9, 13}}, {206, {15, 9, 13}}, {207, {15, 9, 13}}};
    // The palette follows the 32-byte header with three bytes an entry, so entry 65 starts at byte
    // 32 + 195 = 227.
    for (const auto& [index, rgb] : expected)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(fontImage[32 + index * 3 + c], rgb[c]) << index << "/" << c;
    // The VGA DAC takes 6 bits a component, so this bound covers all 256 entries, including those
    // the table above leaves out.
    for (int i = 0; i < 768; ++i) EXPECT_LE(fontImage[32 + i], 63) << i;
}

// A glyph's pixels in its cell: the rows and columns it uses, and its colours by row.
struct Shape {
    // The start values lie outside any cell, so the first pixel found replaces all four; a glyph
    // without pixels keeps bottom at -1.
    int top = 99, bottom = -1, left = 99, right = -1;
    // A multiset keeps one element per pixel, so its size is the row's pixel count. A row without
    // pixels has no key, which the body row check on small letters relies on.
    std::map<int, std::multiset<int>> coloursByRow;
    int width() const { return right - left + 1; }
};

// Measures glyph k in cell coordinates, so the same expectations hold wherever its band lies in
// the image. Colour 0 counts as transparent and is left out of both the bounds and the colours.
Shape shapeOf(const adintro::GlyphSet& set, int k) {
    Shape s;
    for (int r = 0; r < set.cellRows; ++r)
        for (int c = 0; c < set.cellColumns; ++c)
            if (const int p = fontPixel(set.originRow + r, k * set.columnPitch + c)) {
                s.top = std::min(s.top, r), s.bottom = std::max(s.bottom, r);
                s.left = std::min(s.left, c), s.right = std::max(s.right, c);
                s.coloursByRow[r].insert(p);
            }
    return s;
}

TEST(FontImage, CapitalsAreOutlinedWithARisingFill) {
    const adintro::GlyphSet& set = adintro::upperGlyphs;
    // Indexed by cell row, 0 to 10. The leading 0 is a placeholder, because row 0 accepts either
    // of two colours and is handled apart below.
    const int fillByRow[11] = {0, 72, 73, 73, 73, 73, 73, 73, 74, 75, 76}; // row 0: 71 and 72
    for (int k = 0; k < int(set.characters.size()); ++k) {
        const char ch = set.characters[k];
        SCOPED_TRACE(ch);
        const Shape s = shapeOf(set, k);
        EXPECT_EQ(s.left, 0);
        EXPECT_EQ(s.top, 0);
        EXPECT_EQ(s.width(), ch == 'M' || ch == 'W' ? 8 : ch == 'I' ? 3 : 7);
        // This glyph ends at row 2, so it leaves before the checks that expect a bottom at row 10
        // and outline in row 11.
        if (ch == '?') {
            EXPECT_EQ(s.bottom - s.top + 1, 3); // only three rows
            continue;
        }
        EXPECT_EQ(s.bottom, 10);
        for (const auto& [row, colours] : s.coloursByRow) {
            std::multiset<int> fill;
            for (int c : colours) {
                EXPECT_TRUE(c == 80 || (c >= 65 && c <= 76)) << "row " << row << " colour " << c;
                // Colour 80 is the outline; what remains is the fill, and every row must have
                // some.
                if (c != 80) fill.insert(c);
            }
            ASSERT_FALSE(fill.empty()) << "row " << row;
            // The row's main colour, and shading from 65 to 70 beside it.
            const std::set<int> main = row == 0 ? std::set<int>{71, 72} : std::set<int>{fillByRow[row]};
            // One pixel of a main colour is enough here; the loop below then rejects strays. In
            // row 8, for instance, 74 must occur and 65 to 70 may, but a 73 fails although it
            // passed the wider range check above.
            EXPECT_TRUE(std::any_of(main.begin(), main.end(), [&](int c) { return fill.count(c) > 0; }))
                << "row " << row;
            for (int c : fill)
                EXPECT_TRUE(main.count(c) || (c >= 65 && c <= 70)) << "row " << row << ": " << c;
        }
        // The outline: no fill pixel touches a transparent one, also diagonally (above row 0 is nothing),
        // and the row under the cell (image row 11) holds only outline.
        for (int r = 0; r <= 10; ++r)
            for (int c = 0; c < 8; ++c) {
                // Reads the image directly instead of through shapeOf, because the neighbours may
                // lie outside the glyph's cell: below row 10 they are in row 11. Glyphs start 9
                // columns apart, so glyph 2 begins at column 18.
                const int p = fontPixel(r, k * 9 + c);
                if (p < 71 || p > 76) continue; // the main fill (shading and outline lie around it)
                // Row 0 starts at dr = 0, since there is no image row above it to read.
                for (int dr = r ? -1 : 0; dr <= 1; ++dr)
                    for (int dc = -1; dc <= 1; ++dc)
                        EXPECT_NE(fontPixel(r + dr, k * 9 + c + dc), 0)
                            << "beside row " << r << ", column " << c;
            }
        // Blank columns are allowed under the glyph, but at least one outline pixel must be there,
        // or a missing bottom edge would pass.
        bool outlineBelow = false;
        for (int c = 0; c < 8; ++c) {
            const int p = fontPixel(11, k * 9 + c);
            EXPECT_TRUE(p == 0 || p == 80);
            outlineBelow = outlineBelow || p == 80;
        }
        EXPECT_TRUE(outlineBelow);
    }
}

TEST(FontImage, SmallLettersHaveOneColourARow) {
    const adintro::GlyphSet& set = adintro::lowerGlyphs;
    int fourWide = 0;
    for (int k = 0; k < int(set.characters.size()); ++k) {
        const char ch = set.characters[k];
        SCOPED_TRACE(ch);
        const Shape s = shapeOf(set, k);
        EXPECT_EQ(s.left, 0);
        EXPECT_GE(s.top, 2);
        EXPECT_LE(s.top, 4);
        EXPECT_GE(s.bottom, 9);
        EXPECT_LE(s.bottom, 11);
        // The bounds alone would let a gap through, so each body row is looked up; rows above 4
        // may be empty.
        for (int row = 4; row <= 9; ++row) EXPECT_TRUE(s.coloursByRow.count(row)) << "body row " << row;
        // The colour follows the cell row, not the letter's own top: row 2 is 70 and row 11 is 79,
        // so a letter starting at row 4 begins with 72.
        for (const auto& [row, colours] : s.coloursByRow)
            for (int c : colours) EXPECT_EQ(c, 70 + row - 2) << "row " << row;
        // Adds 1 for each letter exactly four columns wide; other widths are tolerated as long as
        // 18 letters reach this one.
        fourWide += s.width() == 4;
    }
    EXPECT_GE(fourWide, 18);
    // Where the digit band overlaps the small letters' band, their rows are empty.
    for (int row = 23; row <= 25; ++row)
        for (int column = 0; column <= 43; ++column) EXPECT_EQ(fontPixel(row, column), 0);
}

TEST(FontImage, DigitsAreThreeWideAndEndWithTheCapitals) {
    const adintro::GlyphSet& set = adintro::digitGlyphs;
    for (int k = 0; k < int(set.characters.size()); ++k) {
        const char ch = set.characters[k];
        SCOPED_TRACE(ch);
        const Shape s = shapeOf(set, k);
        // The ramp starts one row lower than for small letters: row 3 is 70 and row 10 is 77.
        for (const auto& [row, colours] : s.coloursByRow)
            for (int c : colours) EXPECT_EQ(c, 70 + row - 3) << "row " << row;
        if (ch == '.') {
            EXPECT_EQ(s.top, 10);
            EXPECT_EQ(s.left, 1);
            EXPECT_EQ(s.width(), 1);
            // Together with the width of 1 this makes the row a single pixel; at() throws if row
            // 10 is empty, where [] would insert an empty row.
            EXPECT_EQ(s.coloursByRow.at(10).size(), 1u);
            continue;
        }
        EXPECT_EQ(s.top, 3);
        // Row 10 is also where the capitals' fill ends, so both stand on the same line.
        EXPECT_EQ(s.bottom, 10);
        EXPECT_EQ(s.left, 0);
        EXPECT_EQ(s.width(), ch == '1' ? 1 : 3);
    }
}

} // namespace
