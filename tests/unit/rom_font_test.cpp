// The BIOS ROM fonts as built: the glyphs patched to the ROM's shapes, well-known shapes, and every
// other glyph as the console-data font it was taken from.
#include "bios/rom_font.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Compares the glyphs in the two BIOS font tables with three references: bytes written out here,
// shapes drawn as text, and the console-data fonts installed on the machine. glyph16 and glyph8
// copy one glyph out of a table, where a scan line is one byte and glyphs follow each other by
// character code, so codes must stay within 0 to 255. art and consoleDataGlyphs bring their
// references into the same form, top row first, so that whole glyphs compare as vectors.
std::vector<std::uint8_t> glyph16(int code) {
    return {bios::romFont8x16 + code * 16, bios::romFont8x16 + code * 16 + 16};
}
std::vector<std::uint8_t> glyph8(int code) {
    return {bios::romFont8x8 + code * 8, bios::romFont8x8 + code * 8 + 8};
}

// One string a scan line, '#' a set dot, bit 7 leftmost.
std::vector<std::uint8_t> art(std::initializer_list<const char*> lines) {
    // Each string must have at least eight characters, and anything but '#' counts as a clear dot.
    // For example "..##...." sets bits 5 and 4 and gives 30h. A drawing with a row too few or too
    // many fails on the vector's size.
    std::vector<std::uint8_t> bytes;
    for (const char* line : lines) {
        std::uint8_t b = 0;
        for (int i = 0; i < 8; ++i)
            if (line[i] == '#') b |= std::uint8_t(0x80 >> i);
        bytes.push_back(b);
    }
    return bytes;
}

// The console-data glyph tables, read straight from the package as the build did.
std::vector<std::uint8_t> consoleDataGlyphs(const char* name, int height) {
    std::string command = std::string("gzip -dc /usr/share/consolefonts/") + name + ".psf.gz";
    // popen can succeed even if gzip or the font is absent, because it only starts a shell. Such a
    // failure shows as missing output, which the size check below catches.
    std::FILE* pipe = popen(command.c_str(), "r");
    std::vector<std::uint8_t> data;
    if (!pipe) return data;
    // An int, because EOF lies outside the range of a byte; held in a char, a FFh byte could pass
    // for the end of the data.
    int c;
    while ((c = std::fgetc(pipe)) != EOF) data.push_back(std::uint8_t(c));
    pclose(pipe);
    // The four header bytes end with the glyph height. The size is tested first, so data[3] is
    // read only if it exists: at least 4 + 4096 bytes for height 16, 4 + 2304 for height 9. An
    // empty result tells the caller that the font could not be used.
    if (data.size() < 4 + std::size_t(256 * height) || data[3] != height) return {};
    // Whatever follows the first 256 glyphs is dropped.
    return {data.begin() + 4, data.begin() + 4 + 256 * height};
}

// The rom bytes must number exactly the glyph's height, or the comparison fails on size alone.
struct PatchedGlyph {
    int code;
    std::vector<std::uint8_t> rom;
};

// The four codes here must agree with patched16 in the last test, and the two of the next test
// with patched8.
TEST(RomFont, PatchedEightBySixteenGlyphsHoldTheRomShapes) {
    const std::vector<PatchedGlyph> cases = {
        {0x2D, {0, 0, 0, 0, 0, 0, 0, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0}},
        {0x30, {0, 0, 0x3C, 0x66, 0xC3, 0xC3, 0xDB, 0xDB, 0xC3, 0xC3, 0x66, 0x3C, 0, 0, 0, 0}},
        {0x40, {0, 0, 0x00, 0x7C, 0xC6, 0xC6, 0xDE, 0xDE, 0xDE, 0xDC, 0xC0, 0x7C, 0, 0, 0, 0}},
        {0xF4, {0, 0, 0x0E, 0x1B, 0x1B, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18}},
    };
    for (const auto& c : cases) EXPECT_EQ(glyph16(c.code), c.rom) << "glyph " << std::hex << c.code;
}

TEST(RomFont, PatchedEightByEightGlyphsHoldTheRomShapes) {
    const std::vector<PatchedGlyph> cases = {
        {0xE1, {0x00, 0x78, 0xCC, 0xF8, 0xCC, 0xF8, 0xC0, 0xC0}},
        {0xE2, {0x00, 0xFC, 0xCC, 0xC0, 0xC0, 0xC0, 0xC0, 0x00}},
    };
    for (const auto& c : cases) EXPECT_EQ(glyph8(c.code), c.rom) << "glyph " << std::hex << c.code;
}

TEST(RomFont, WellKnownEightBySixteenShapes) {
    EXPECT_EQ(glyph16('A'), art({"........", "........", "...#....", "..###...", ".##.##..", "##...##.",
                                 "##...##.", "#######.", "##...##.", "##...##.", "##...##.", "##...##.",
                                 "........", "........", "........", "........"}));
    // The 9x16 alternate of M: spread to the cell edges, the ninth dot keeps it apart from its neighbour.
    EXPECT_EQ(glyph16('M'), art({"........", "........", "##....##", "###..###", "########", "########",
                                 "##.##.##", "##....##", "##....##", "##....##", "##....##", "##....##",
                                 "........", "........", "........", "........"}));
    // Solid in all sixteen rows, so that blocks stacked on the screen leave no gap.
    EXPECT_EQ(glyph16(0xDB), std::vector<std::uint8_t>(16, 0xFF));
    EXPECT_EQ(glyph16(0xC9), art({"........", "........", "........", "........", "........", "..######",
                                  "..##....", "..##.###", "..##.##.", "..##.##.", "..##.##.", "..##.##.",
                                  "..##.##.", "..##.##.", "..##.##.", "..##.##."}));
    // The line fills all eight columns of row 7, so neighbouring cells join.
    EXPECT_EQ(glyph16(0xC4), art({"........", "........", "........", "........", "........", "........",
                                  "........", "########", "........", "........", "........", "........",
                                  "........", "........", "........", "........"}));
}

TEST(RomFont, WellKnownEightByEightShapes) {
    EXPECT_EQ(glyph8('A'), art({"..##....", ".####...", "##..##..", "##..##..", "######..", "##..##..",
                                "##..##..", "........"}));
    EXPECT_EQ(glyph8(0xDB), std::vector<std::uint8_t>(8, 0xFF));
    EXPECT_EQ(glyph8(0xC9), art({"........", "........", "..######", "..##....", "..##.###", "..##.##.",
                                 "..##.##.", "..##.##."}));
    EXPECT_EQ(glyph8(0x00), std::vector<std::uint8_t>(8, 0x00));
}

// Everything not patched is console-data's own: default8x16 as it is, and the first eight rows of each
// default8x9 glyph (its ninth row only continues box characters downwards).
TEST(RomFont, UnpatchedGlyphsAreConsoleDataShapes) {
    auto d16 = consoleDataGlyphs("default8x16", 16);
    auto d9 = consoleDataGlyphs("default8x9", 9);
    // ASSERT, since the loop indexes both fonts up to their last glyph and an unreadable font
    // comes back empty.
    ASSERT_EQ(d16.size(), 256u * 16) << "cannot read console-data's default8x16";
    ASSERT_EQ(d9.size(), 256u * 9) << "cannot read console-data's default8x9";
    int differing16 = 0, differing8 = 0;
    for (int c = 0; c < 256; ++c) {
        std::vector<std::uint8_t> debian16(d16.begin() + c * 16, d16.begin() + c * 16 + 16);
        // The step from glyph to glyph is nine bytes though only eight are taken: glyph 2 is bytes
        // 18 to 25, and byte 26 is left out.
        std::vector<std::uint8_t> debian8(d9.begin() + c * 9, d9.begin() + c * 9 + 8);
        bool patched16 = c == 0x2D || c == 0x30 || c == 0x40 || c == 0xF4;
        bool patched8 = c == 0xE1 || c == 0xE2;
        if (glyph16(c) != debian16) ++differing16;
        if (glyph8(c) != debian8) ++differing8;
        if (!patched16) {
            EXPECT_EQ(glyph16(c), debian16) << "8x16 glyph " << std::hex << c;
        }
        if (!patched8) {
            EXPECT_EQ(glyph8(c), debian8) << "8x8 glyph " << std::hex << c;
        }
    }
    // The counts take in the patched glyphs too. With all the others equal, 4 and 2 mean that each
    // patch really changes its glyph; one that matched console-data would lower the count.
    EXPECT_EQ(differing16, 4);
    EXPECT_EQ(differing8, 2);
}

} // namespace
