// The text screen as the VGA shows it, and the three views made from it (the window's picture, the
// terminal's cells, the text left at the end of a run) agreeing wherever the screen starts and however
// many rows it has.
#include "pc/devices/vga_text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "bios/cp437.h"
#include "host/core/text_screen_out.h"
#include "host/terminal/terminal_picture.h"
#include "pc/devices/devices.h"
#include "pc/devices/vga_render.h"
#include "pc/machine.h"
#include "pc_fixture.h"

namespace {

void setCrtc(std::uint8_t index, std::uint8_t value) {
    pc::outPort(0x3D4, index);
    pc::outPort(0x3D5, value);
}

void setDac(std::uint8_t index, pc::Rgb6 colour) {
    pc::outPort(0x3C8, index);
    pc::outPort(0x3C9, colour.red);
    pc::outPort(0x3C9, colour.green);
    pc::outPort(0x3C9, colour.blue);
}

using VgaTextTest = PcTest;

TEST_F(VgaTextTest, ReadsCellsCursorAndTheDacAsItIsNow) {
    pc::storeWord(pc::colourTextSegment, (2 * 80 + 3) * 2, 0x1F41); // 'A', white on blue, row 2 column 3
    call10(0x0200, 0, 0, 0x0A14);                                   // cursor to row 10, column 20
    pc::VgaText s = pc::textScreenOf(pc::vga(), pc::memoryBase(), 0x10);
    EXPECT_EQ(s.rows, 25);
    EXPECT_EQ(s.characterHeight, 16);
    EXPECT_EQ(s.cell(2, 3), 0x1F41);
    EXPECT_TRUE(s.cursor.enabled);
    EXPECT_EQ(s.cursorColumnIn(10), 20);
    EXPECT_EQ(s.cursorColumnIn(9), -1);
    EXPECT_EQ(s.cursor.startLine, 0x0D);
    EXPECT_EQ(s.cursor.endLine, 0x0E);
    EXPECT_EQ(s.colours[1], 0x0000AAu);
    EXPECT_TRUE(s.blinkPhaseOn);
    EXPECT_FALSE(pc::textScreenOf(pc::vga(), pc::memoryBase(), 0x0F).blinkPhaseOn);

    // A fade step: DAC entry 1 (text colour 1) written through the ports shows at once.
    setDac(1, pc::Rgb6{10, 20, 30});
    s = pc::textScreenOf(pc::vga(), pc::memoryBase(), 0);
    EXPECT_EQ(s.colours[1], pc::rgbOf(pc::Rgb6{10, 20, 30}));
    EXPECT_EQ(s.background(0x9F), s.colours[1]) << "bit 7 blinks";
    EXPECT_TRUE(s.blinkedOff(0x9F));

    // The cursor disabled by CRTC 0Ah bit 5 with its lines still in the cell, then end before start,
    // then an end beyond the cell, clipped to its last line.
    struct CursorCase {
        std::uint8_t start, end;
        bool enabled;
        int endLine;
    };
    for (const CursorCase& c : {CursorCase{0x2D, 0x0E, false, 14}, CursorCase{0x0E, 0x0D, false, 13},
                                CursorCase{0x00, 0x1F, true, 15}}) {
        setCrtc(0x0A, c.start);
        setCrtc(0x0B, c.end);
        s = pc::textScreenOf(pc::vga(), pc::memoryBase(), 0);
        EXPECT_EQ(s.cursor.enabled, c.enabled) << int(c.start) << "-" << int(c.end);
        EXPECT_EQ(s.cursor.endLine, c.endLine);
    }

    // Rows that overlap in memory (a row pitch of one word pair) each show the cursor's cell.
    setCrtc(0x13, 0x01);
    s = pc::textScreenOf(pc::vga(), pc::memoryBase(), 0);
    for (int row = 0; row < 25; ++row)
        EXPECT_EQ(s.cursorColumnIn(row), -1) << "position 820 is beyond every row";
    setCrtc(0x0E, 0x00);
    setCrtc(0x0F, 0x30); // character position 48: column 48 - 2r of rows 0-24
    s = pc::textScreenOf(pc::vga(), pc::memoryBase(), 0);
    for (int row = 0; row < 25; ++row) EXPECT_EQ(s.cursorColumnIn(row), 48 - 2 * row) << row;
}

TEST_F(VgaTextTest, RowsWrapAtTheEndOfTheTextWindow) {
    pc::storeWord(pc::colourTextSegment, 0x7FFE, 0x0745);  // 'E', the window's last character position
    pc::storeWord(pc::colourTextSegment, 0x0000, 0x0753);  // 'S', its first
    pc::storeWord(pc::colourTextSegment, 0x0050, 0x0752);  // 'R', position 28h
    for (std::uint16_t start : {0x3FD8, 0x7FD8, 0xFFD8}) { // 40 positions before the end, as the CRTC counts
        setCrtc(0x0C, std::uint8_t(start >> 8));
        setCrtc(0x0D, std::uint8_t(start));
        const pc::VgaText s = pc::textScreenOf(pc::vga(), pc::memoryBase(), 0);
        EXPECT_EQ(s.cell(0, 39), 0x0745) << start;
        EXPECT_EQ(s.cell(0, 40), 0x0753) << start;
        EXPECT_EQ(s.cell(1, 0), 0x0752) << start;
    }
}

// The same cells through the window's renderer, the terminal and the text at the end of a run, on the
// 80 x 50 screen with its start moved: by the BIOS's page select, which also tells the data area, and
// by the CRTC's start address alone, which the data area does not know about.
struct Placed {
    int row, column;
    std::uint8_t code, attribute;
};

class TextViewsAgree : public PcTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TextViewsAgree, WhereverTheScreenStarts) {
    const bool byPageSelect = GetParam();
    call10(0x1112); // 80 x 50, page size 2040h
    std::uint16_t startByte;
    if (byPageSelect) {
        call10(0x0501);
        startByte = 0x2040;
    } else {
        setCrtc(0x0C, 0x01);
        setCrtc(0x0D, 0x23);
        startByte = 0x0246;
    }
    ASSERT_EQ(pc::vga().startAddress() * 2, startByte);
    pc::storeWord(pc::colourTextSegment, 0, 0x4758); // a red 'X' at the start of memory: not on screen
    const Placed cells[] = {{0, 0, 'T', 0x1E}, {30, 10, 'c', 0x9A}, {49, 79, 'Z', 0x4F}};
    for (const Placed& c : cells)
        pc::storeWord(pc::colourTextSegment, std::uint16_t(startByte + (c.row * 80 + c.column) * 2),
                      std::uint16_t(c.code | c.attribute << 8));
    // The cursor through the BIOS, on the active page: the CRTC's start may leave the page behind.
    call10(0x0200, std::uint16_t((byPageSelect ? 1 : 0) << 8), 0, 0x2D28); // row 45, column 40
    const int cursorFromStart = 45 * 80 + 40 + (byPageSelect ? 0x1020 : 0) - startByte / 2;
    const int cursorRow = cursorFromStart / 80, cursorColumn = cursorFromStart % 80;
    setDac(62, pc::Rgb6{0x30, 0x20, 0x10}); // text colour 14 (palette register 3Eh) mid-fade
    const std::uint32_t colour[16] = {0x000000, 0x0000AA, 0,        0, 0xAA0000,
                                      0,        0,        0xAAAAAA, 0, 0,
                                      0x55FF55, 0,        0,        0, pc::rgbOf({0x30, 0x20, 0x10}),
                                      0xFFFFFF};
    const std::int64_t frame = 0x10; // blinking characters shown

    // The window's picture: each placed cell's glyph in its colours, 9 x 8 dots.
    pc::Frame picture;
    pc::renderFrame(pc::vga(), pc::memoryBase(), frame, picture);
    ASSERT_EQ(picture.width, 720);
    ASSERT_EQ(picture.height, 400);
    for (const Placed& c : cells) {
        const std::uint32_t fg = colour[c.attribute & 0x0F], bg = colour[(c.attribute >> 4) & 7];
        for (int line = 0; line < 8; ++line)
            for (int dot = 0; dot < 8; ++dot) {
                const bool set = pc::vga().font[std::size_t(c.code) * 32 + std::size_t(line)] & (0x80 >> dot);
                const std::size_t at = std::size_t(c.row * 8 + line) * 720 + std::size_t(c.column * 9 + dot);
                ASSERT_EQ(picture.pixels[at], set ? fg : bg) << c.code << " line " << line << " dot " << dot;
            }
    }

    for (int line = 0; line < 8; ++line)
        for (int dot = 0; dot < 9; ++dot) {
            const std::size_t at =
                std::size_t(cursorRow * 8 + line) * 720 + std::size_t(cursorColumn * 9 + dot);
            EXPECT_EQ(picture.pixels[at], line >= 6 ? colour[7] : colour[0]) << "cursor line " << line;
        }

    // The terminal's cells.
    const host::tty::Picture cellsShown =
        host::tty::composeText(pc::textScreenOf(pc::vga(), pc::memoryBase(), frame), 80, 50);
    for (const Placed& c : cells)
        EXPECT_EQ(cellsShown.at(c.row, c.column),
                  (host::tty::Cell{bios::unicodeOf(c.code), colour[c.attribute & 0x0F],
                                   colour[(c.attribute >> 4) & 7]}))
            << c.code;
    EXPECT_EQ(cellsShown.at(0, 1).glyph, U' ');
    EXPECT_EQ(cellsShown.usedRows, 50);
    EXPECT_TRUE(cellsShown.cursor.shown);
    EXPECT_EQ(cellsShown.cursor.row, cursorRow);
    EXPECT_EQ(cellsShown.cursor.column, cursorColumn);

    // The text at the end: the same rows, and each run of cells in the same colours.
    std::string expected;
    for (int row = 0; row < 50; ++row) {
        for (const Placed& c : cells)
            if (c.row == row) expected += std::string(std::size_t(c.column), ' ') + char(c.code);
        expected += '\n';
    }
    EXPECT_EQ(host::screenAsText(false), expected);

    auto sgr = [](std::uint32_t fg, std::uint32_t bg) {
        std::string s = "\x1b[";
        host::tty::appendColour(s, true, fg);
        s += "m\x1b[";
        host::tty::appendColour(s, false, bg);
        return s + "m";
    };
    std::istringstream ansi(host::screenAsText(true));
    std::vector<std::string> lines;
    for (std::string line; std::getline(ansi, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 50u);
    for (const Placed& c : cells) {
        std::string line;
        if (c.column > 0) line = sgr(colour[7], colour[0]) + std::string(std::size_t(c.column), ' ');
        line += sgr(colour[c.attribute & 0x0F], colour[(c.attribute >> 4) & 7]) + char(c.code) + "\x1b[0m";
        EXPECT_EQ(lines[std::size_t(c.row)], line) << c.code;
    }
}

INSTANTIATE_TEST_SUITE_P(StartMovedBy, TextViewsAgree, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "PageSelect" : "CrtcStartAddress"; });

} // namespace
