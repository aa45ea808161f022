// The programs' screen unit: the palette fades and retrace waits, the text screen's size and segment,
// clearing, the cursor, and the 80 x 50 text modes.
#include "bios/bios.h"
#include "bios/data_area.h"
#include "pc/devices/devices.h"
#include "pc_fixture.h"
#include "screen/palette.h"
#include "screen/text_mode.h"
#include "screen/text_screen.h"

namespace {

using ScreenTest = PcTest;

// Reads the 256 DAC entries back through the port routines, so a test compares what the hardware
// holds and not a copy kept by the screen unit.
screen::Palette livePalette() {
    screen::Palette p;
    for (int i = 0; i < 256; ++i) screen::readDac(std::uint8_t(i), p[i].red, p[i].green, p[i].blue);
    return p;
}

void setLive(const screen::Palette& p) {
    for (int i = 0; i < 256; ++i) screen::writeDac(std::uint8_t(i), p[i].red, p[i].green, p[i].blue);
}

// Components stay within 0 to 63, the range of a VGA DAC. Entry 70 is {6, 42, 57}: 70 % 64, 490 %
// 64 and 63 - 6. Entry 0 is {0, 0, 63}, so no component rises and falls with the others.
screen::Palette ramp() {
    screen::Palette p;
    for (int i = 0; i < 256; ++i)
        p[i] = {std::uint8_t(i % 64), std::uint8_t((i * 7) % 64), std::uint8_t(63 - i % 64)};
    return p;
}

TEST_F(ScreenTest, FadeOutBlacksEverythingButEntryZeroIn64Retraces) {
    screen::Palette before = ramp();
    before[0] = {10, 20, 30};
    setLive(before);
    // Lines the clock up with the start of a retrace. Without it the first wait inside the fade
    // would be a partial frame, up to 14 ms short, which is more than the tolerance below.
    screen::waitRetrace();
    pc::Ticks start = pc::now();
    screen::fadeOut();
    // 64 retraces from one retrace start: the last wait ends 64 frames later, plus the last step's DAC work.
    double seconds = pc::secondsFromTicks(pc::now() - start);
    // 64 frames last about 0.913 s. The 4 ms allowed is less than one 14.3 ms frame, so 63 or 65
    // retraces would fail.
    EXPECT_NEAR(seconds, 64 / 70.086, 0.004);
    screen::Palette after = livePalette();
    EXPECT_EQ(after[0], before[0]);
    for (int i = 1; i < 256; ++i) EXPECT_EQ(after[i], screen::PaletteEntry{}) << i;
}

TEST_F(ScreenTest, FadeInReachesTheSavedPaletteAndNeverLowers) {
    screen::Palette saved = ramp();
    setLive(saved);
    // Must come before blackPalette, or the fade would aim at black.
    screen::savePalette();
    EXPECT_EQ(screen::savedPalette, saved);
    screen::blackPalette();
    screen::writeDac(5, 63, 63, 63); // brighter than its saved colour: stays so
    screen::fadeIn();
    screen::Palette after = livePalette();
    // The ramp gives entry 5 as {5, 35, 58}; the expectation changes for this entry alone.
    saved[5] = {63, 63, 63};
    for (int i = 0; i < 256; ++i) EXPECT_EQ(after[i], saved[i]) << i;
}

TEST_F(ScreenTest, FadeInOnAFinishedPaletteStillTakes64Retraces) {
    screen::savePalette();
    screen::waitRetrace();
    pc::Ticks start = pc::now();
    screen::fadeIn();
    EXPECT_NEAR(pc::secondsFromTicks(pc::now() - start), 64 / 70.086, 0.004);
    EXPECT_EQ(livePalette(), screen::savedPalette);
}

TEST_F(ScreenTest, WaitRetraceNeverReturnsInsideARetraceUnderWay) {
    screen::waitRetrace();
    pc::Ticks first = pc::now();
    screen::waitRetrace(); // called while the first retrace still runs
    // One whole frame: the second call lets the running retrace end and returns at the start of
    // the next.
    EXPECT_NEAR(pc::secondsFromTicks(pc::now() - first), 1 / 70.086, 1e-5);
}

TEST_F(ScreenTest, RowsAndColumnsFromTheBiosDataArea) {
    // The stored byte is one less than the row count, and results below 12 are raised to 12. 0xFF
    // also gives 12, not 256.
    const std::pair<std::uint8_t, std::uint8_t> rows[] = {{24, 25}, {49, 50}, {0, 12}, {0xFF, 12}, {11, 12}};
    for (auto [stored, expected] : rows) {
        bios::bda::writeByte(bios::bda::rowsMinusOne, stored);
        EXPECT_EQ(screen::screenRows(), expected) << int(stored);
    }
    // Columns are stored as they are, with a floor of 40.
    const std::pair<std::uint8_t, std::uint8_t> columns[] = {{80, 80}, {40, 40}, {20, 40}, {132, 132}};
    for (auto [stored, expected] : columns) {
        bios::bda::writeByte(bios::bda::columns, stored);
        EXPECT_EQ(screen::screenColumns(), expected);
    }
}

TEST_F(ScreenTest, TextSegmentFollowsTheStartUpMode) {
    screen::initTextScreen();
    EXPECT_EQ(screen::textSegment, 0xB800);
    bios::bda::writeByte(bios::bda::videoMode, 7);
    screen::initTextScreen();
    EXPECT_EQ(screen::textSegment, 0xB000);
}

TEST_F(ScreenTest, ClearTextScreenFillsTheScreenOnly) {
    screen::initTextScreen();
    screen::setTextMode(3);
    // Byte 4000 is the first cell below 25 rows; this marker has to survive the clearing.
    pc::storeWord(pc::colourTextSegment, 80 * 25 * 2, 0x1234);
    pc::storeWord(pc::colourTextSegment, 0, 0x1E41);
    screen::clearTextScreen();
    EXPECT_EQ(cell(0, 0), 0x0720);
    EXPECT_EQ(cell(0, 25), 0x1234);
    screen::setTextMode(259);
    // Byte 7998 is the last cell of 50 rows, column 79 of row 49.
    pc::storeWord(pc::colourTextSegment, 80 * 49 * 2 + 158, 0x1E41);
    screen::clearTextScreen();
    EXPECT_EQ(cell(79, 49), 0x0720);
}

TEST_F(ScreenTest, HideAndShowKeepTheCursorLines) {
    screen::setTextMode(259);
    screen::hideCursor();
    screen::hideCursor();
    const bios::Regs r = call10(0x0300);
    EXPECT_EQ(r.cx, 0x2607);
    EXPECT_GT(pc::vga().crtc[0x0A], pc::vga().crtc[0x0B]); // not shown
    screen::showCursor();
    EXPECT_EQ(pc::vga().crtc[0x0A], 0x06);
    EXPECT_EQ(pc::vga().crtc[0x0B], 0x07);
}

TEST_F(ScreenTest, SetCursorPosTakesColumnThenRow) {
    // Row 35 exists only in the 50-row mode, and the two numbers differ so that swapped arguments
    // would show.
    screen::setTextMode(259);
    screen::setCursorPos(30, 35);
    const bios::Regs r = call10(0x0300);
    EXPECT_EQ(r.dh(), 35);
    EXPECT_EQ(r.dl(), 30);
}

TEST_F(ScreenTest, EveryModeFrom256OnIsEightyByFifty) {
    // The modes are 259, 1795, 65283 and 263; even the last, with low byte 7, must end as video
    // mode 3. The cell dirtied before each call proves that setting the mode clears the screen.
    for (std::uint16_t mode : {259, 3 + 256 * 7, 3 + 256 * 255, 256 + 7}) {
        pc::storeWord(pc::colourTextSegment, 0, 0x1E41);
        screen::setTextMode(mode);
        EXPECT_EQ(bios::bda::readByte(bios::bda::rowsMinusOne), 49) << mode;
        EXPECT_EQ(bios::bda::readByte(bios::bda::videoMode), 3);
        EXPECT_EQ(cell(0, 0), 0x0720);
        EXPECT_EQ(pc::vga().characterHeight(), 8);
        const bios::Regs r = call10(0x0300);
        EXPECT_EQ(r.dx, 0); // cursor visible at the top left
        EXPECT_EQ(r.cx & 0x2000, 0);
    }
    screen::setTextMode(3);
    EXPECT_EQ(bios::bda::readByte(bios::bda::rowsMinusOne), 24);
    EXPECT_EQ(pc::vga().characterHeight(), 16);
}

} // namespace
