// The VGA's picture: text cells with their glyphs, colours, blink, cursor and underline, and mode 13h's
// pixels, each through the palette registers and the DAC.
#include "pc/devices/vga_render.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bios/rom_font.h"

namespace {

using pc::Frame;
using pc::Rgb6;
using pc::Vga;

constexpr std::uint32_t black = 0x000000, blue = 0x0000AA, brown = 0xAA5500, lightGrey = 0xAAAAAA;
constexpr std::uint32_t lightBlue = 0x5555FF, yellow = 0xFFFF55, white = 0xFFFFFF, red = 0xAA0000;

// The VGA as a mode-03h set leaves it, filled in by hand so that these tests depend on nothing but the
// renderer: register values from the IBM parameter table, DAC 0-63 the 64-colour EGA table.
class VgaRenderTest : public ::testing::Test {
  protected:
    VgaRenderTest() : memory(0x110000, 0) {
        setText80x25();
        const std::uint8_t palette[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                          0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
        for (int i = 0; i < 16; ++i) vga.attribute[std::size_t(i)] = palette[i];
        vga.attribute[0x10] = 0x0C;
        vga.attribute[0x11] = 0x00;
        vga.attribute[0x12] = 0x0F;
        vga.attribute[0x13] = 0x08;
        vga.attribute[0x14] = 0x00;
        // Bits 5..0 = r g b R G B: primaries 2Ah, secondaries 15h.
        for (unsigned n = 0; n < 64; ++n) {
            auto c = [n](int p, int s) {
                return std::uint8_t(((n >> p) & 1) * 0x2A + ((n >> s) & 1) * 0x15);
            };
            vga.dac[n] = {c(2, 5), c(1, 4), c(0, 3)};
        }
        vga.pixelMask = 0xFF;
        setCursor(0x0FFF); // off-screen unless a test places it
        for (std::uint32_t i = 0; i < 0x8000; i += 2) {
            memory[0xB8000 + i] = 0x20;
            memory[0xB8000 + i + 1] = 0x07;
        }
    }

    void setText80x25() {
        vga.kind = Vga::Kind::text;
        const std::uint8_t crtc[0x19] = {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00,
                                         0x4F, 0x0D, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E,
                                         0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};
        std::memcpy(vga.crtc.data(), crtc, sizeof crtc);
        loadFont(bios::romFont8x16, 16);
    }

    // What INT 10h AX=1112h does: the 8x8 font, 8-line cells, cursor 6-7.
    void setText80x50() {
        loadFont(bios::romFont8x8, 8);
        vga.crtc[0x09] = 0x47;
        vga.crtc[0x0A] = 0x06;
        vga.crtc[0x0B] = 0x07;
    }

    void loadFont(const std::uint8_t* glyphs, int height) {
        vga.font.fill(0);
        for (int c = 0; c < 256; ++c)
            std::memcpy(&vga.font[std::size_t(c) * 32], glyphs + c * height, std::size_t(height));
    }

    void putCell(int row, int column, std::uint8_t code, std::uint8_t attr, int pageOffset = 0) {
        std::size_t at = 0xB8000 + std::size_t(pageOffset) + std::size_t(row) * 160 + std::size_t(column) * 2;
        memory[at] = code;
        memory[at + 1] = attr;
    }

    void setCursor(std::uint16_t address) {
        vga.crtc[0x0E] = std::uint8_t(address >> 8);
        vga.crtc[0x0F] = std::uint8_t(address);
    }

    Frame render(std::int64_t frameNumber = 16) {
        Frame f;
        pc::renderFrame(vga, memory.data(), frameNumber, f);
        return f;
    }

    static std::uint32_t at(const Frame& f, int x, int y) {
        return f.pixels[std::size_t(y) * std::size_t(f.width) + std::size_t(x)];
    }

    // Compares a whole 9-dot cell with the glyph drawn in fg on bg (the ninth dot as given).
    static void expectCell(const Frame& f, int row, int column, int height, const std::uint8_t* glyph,
                           std::uint32_t fg, std::uint32_t bg, bool ninthCopies) {
        for (int line = 0; line < height; ++line)
            for (int dot = 0; dot < 9; ++dot) {
                bool set = dot < 8 ? (glyph[line] & (0x80 >> dot)) : (ninthCopies && (glyph[line] & 1));
                ASSERT_EQ(at(f, column * 9 + dot, row * height + line), set ? fg : bg)
                    << "line " << line << " dot " << dot;
            }
    }

    Vga vga;
    std::vector<std::uint8_t> memory;
};

TEST_F(VgaRenderTest, TextFramesAreNineDotCellsOverFourHundredLines) {
    Frame f = render();
    EXPECT_EQ(f.width, 720);
    EXPECT_EQ(f.height, 400);
    EXPECT_EQ(f.pixels.size(), 720u * 400u);
    setText80x50();
    f = render();
    EXPECT_EQ(f.width, 720);
    EXPECT_EQ(f.height, 400);
}

TEST_F(VgaRenderTest, CellShowsGlyphInForegroundOverBackground) {
    putCell(2, 3, 'A', 0x1E);   // yellow on blue
    putCell(24, 79, 'M', 0x4F); // white on red, the last cell
    Frame f = render();
    expectCell(f, 2, 3, 16, bios::romFont8x16 + 'A' * 16, yellow, blue, false);
    expectCell(f, 24, 79, 16, bios::romFont8x16 + 'M' * 16, white, red, false);
    // A blank cell is its background only.
    expectCell(f, 2, 4, 16, bios::romFont8x16 + ' ' * 16, lightGrey, black, false);
    EXPECT_EQ(at(f, 3 * 9 + 3, 2 * 16 + 2), yellow); // the apex of the A
}

TEST_F(VgaRenderTest, NinthDotRepeatsTheEighthOnlyForLineGraphics) {
    struct Case {
        std::uint8_t code;
        bool lineGraphics;
        bool copies;
    };
    const Case cases[] = {
        {0xC4, true, true},   // ─ joins its neighbours
        {0xC4, false, false}, // ...unless line graphics are off
        {0xDB, true, true},   // full block
        {0xC0, true, true},   // first code of the range
        {0xDF, true, true},   // last code of the range
        {'M', true, false},   // the 9x16 M sets its eighth dot, but the ninth stays background
        {0xB2, true, false},  // a shade outside C0h-DFh
        {0xE0, true, false},
    };
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.code) << " line graphics " << c.lineGraphics);
        vga.attribute[0x10] = std::uint8_t(c.lineGraphics ? 0x0C : 0x08);
        putCell(5, 10, c.code, 0x07);
        Frame f = render();
        expectCell(f, 5, 10, 16, bios::romFont8x16 + c.code * 16, lightGrey, black, c.copies);
    }
    // The case that decides it: the eighth dot of ─ is set, so only the line-graphics rule lights the ninth.
    putCell(5, 10, 0xC4, 0x07);
    vga.attribute[0x10] = 0x0C;
    EXPECT_EQ(at(render(), 10 * 9 + 8, 5 * 16 + 7), lightGrey);
}

TEST_F(VgaRenderTest, TextColoursGoThroughPaletteRegistersToTheDac) {
    struct Case {
        std::uint8_t colour;
        std::uint32_t rgb;
    };
    // Colour 6 is DAC entry 14h (brown 2A 15 00), not entry 6; 8-15 are entries 38h-3Fh.
    const Case cases[] = {{0x0, black},    {0x1, blue},      {0x6, brown},  {0x7, lightGrey},
                          {0x8, 0x555555}, {0x9, lightBlue}, {0xE, yellow}, {0xF, white}};
    for (auto c : cases) {
        putCell(0, 0, 0xDB, c.colour);                   // full block: all foreground
        putCell(0, 1, ' ', std::uint8_t(c.colour << 4)); // blank: all background (0-7 with blink on)
        vga.attribute[0x10] = 0x04;                      // 16 backgrounds
        Frame f = render();
        EXPECT_EQ(at(f, 4, 8), c.rgb) << "foreground " << int(c.colour);
        EXPECT_EQ(at(f, 9 + 4, 8), c.rgb) << "background " << int(c.colour);
    }
}

TEST_F(VgaRenderTest, ColourSelectAndPixelMaskFormTheDacIndex) {
    for (unsigned n = 64; n < 256; ++n) vga.dac[n] = {std::uint8_t(n & 0x3F), std::uint8_t(n >> 6), 0};
    struct Case {
        std::uint8_t mode, colourSelect, pixelMask;
        unsigned dacIndex; // for text colour 6 (palette register 14h)
    };
    const Case cases[] = {
        {0x0C, 0x00, 0xFF, 0x14}, {0x0C, 0x04, 0xFF, 0x54}, // 14h bits 2-3 are DAC bits 6-7
        {0x0C, 0x0C, 0xFF, 0xD4}, {0x0C, 0x03, 0xFF, 0x14}, // bits 0-1 do nothing without 10h bit 7
        {0x8C, 0x03, 0xFF, 0x34},                           // ... and replace palette bits 4-5 with it
        {0x8C, 0x02, 0xFF, 0x24}, {0x8C, 0x0E, 0xFF, 0xE4},
        {0x0C, 0x00, 0x0F, 0x04}, // the pixel mask comes last
    };
    for (auto c : cases) {
        vga.attribute[0x10] = c.mode;
        vga.attribute[0x14] = c.colourSelect;
        vga.pixelMask = c.pixelMask;
        putCell(0, 0, 0xDB, 0x06);
        EXPECT_EQ(at(render(), 0, 0), pc::rgbOf(vga.dac[c.dacIndex]))
            << std::hex << "mode " << int(c.mode) << " select " << int(c.colourSelect);
    }
    // Colour plane enable masks the colour before the palette: colour 6 with plane 2 off is colour 2.
    vga.attribute[0x10] = 0x0C;
    vga.attribute[0x14] = 0;
    vga.pixelMask = 0xFF;
    vga.attribute[0x12] = 0x0B;
    EXPECT_EQ(at(render(), 0, 0), 0x00AA00u);
}

TEST_F(VgaRenderTest, BlinkingCharactersHideTheirForegroundHalfThePeriod) {
    putCell(3, 7, 'A', 0x8E); // blinking yellow on black
    putCell(3, 8, 'A', 0x0E); // steady
    struct Case {
        std::int64_t frame;
        bool shown;
    };
    const Case cases[] = {{0, false},  {15, false}, {16, true},    {31, true},
                          {32, false}, {48, true},  {1000, false}, {1008, true}};
    for (auto c : cases) {
        Frame f = render(c.frame);
        expectCell(f, 3, 7, 16, bios::romFont8x16 + 'A' * 16, c.shown ? yellow : black, black, false);
        expectCell(f, 3, 8, 16, bios::romFont8x16 + 'A' * 16, yellow, black, false);
    }
}

TEST_F(VgaRenderTest, BlinkBitIsBackgroundIntensityWhenBlinkIsOff) {
    putCell(0, 0, 'A', 0xCE);
    // Blink on: bit 7 blinks and the background is colour 4.
    expectCell(render(0), 0, 0, 16, bios::romFont8x16 + 'A' * 16, red, red, false);
    expectCell(render(16), 0, 0, 16, bios::romFont8x16 + 'A' * 16, yellow, red, false);
    // Blink off: the background is colour 12 (DAC 3Ch, light red) and nothing blinks.
    vga.attribute[0x10] = 0x04;
    expectCell(render(0), 0, 0, 16, bios::romFont8x16 + 'A' * 16, yellow, 0xFF5555, false);
}

struct CursorCase {
    const char* name;
    bool eightLines;
    std::uint8_t start, end;
    int firstLine, lastLine; // lastLine < firstLine: no cursor
};

class CursorTest : public VgaRenderTest, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(CursorTest, DrawsTheCursorLinesInTheForegroundColour) {
    const CursorCase& c = GetParam();
    if (c.eightLines) setText80x50();
    const int height = c.eightLines ? 8 : 16;
    vga.crtc[0x0A] = c.start;
    vga.crtc[0x0B] = c.end;
    putCell(1, 5, ' ', 0x1E); // blank cell, yellow on blue
    setCursor(1 * 80 + 5);
    for (std::int64_t frame : {0, 16}) {
        Frame f = render(frame);
        for (int line = 0; line < height; ++line)
            for (int dot = 0; dot < 9; ++dot) {
                bool cursor = frame == 16 && line >= c.firstLine && line <= c.lastLine;
                ASSERT_EQ(at(f, 5 * 9 + dot, height + line), cursor ? yellow : blue)
                    << "frame " << frame << " line " << line << " dot " << dot;
            }
        // Nothing spills into the next row of cells.
        for (int dot = 0; dot < 9; ++dot) ASSERT_EQ(at(f, 5 * 9 + dot, 2 * height), black);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, CursorTest,
                         ::testing::Values(CursorCase{"mode03", false, 0x0D, 0x0E, 13, 14},
                                           CursorCase{"rows50", true, 0x06, 0x07, 6, 7},
                                           CursorCase{"block", false, 0x00, 0x0F, 0, 15},
                                           CursorCase{"disabled", false, 0x2D, 0x0E, 1, 0},
                                           CursorCase{"disabledRows50", true, 0x26, 0x07, 1, 0},
                                           CursorCase{"endBeforeStart", false, 0x1E, 0x00, 1, 0},
                                           CursorCase{"endBeforeStartInCell", false, 0x0E, 0x0D, 1, 0},
                                           CursorCase{"startBeyondCell", true, 0x08, 0x0A, 1, 0},
                                           CursorCase{"endClipped", true, 0x06, 0x1F, 6, 7}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VgaRenderTest, CursorFollowsItsAddressAndTheStartAddress) {
    putCell(0, 0, ' ', 0x07);
    // Off-screen: just past the last cell.
    setCursor(80 * 25);
    Frame f = render(16);
    for (std::size_t i = 0; i < f.pixels.size(); ++i) ASSERT_EQ(f.pixels[i], black) << i;
    setCursor(80 * 25 - 1);
    EXPECT_EQ(at(render(16), 79 * 9, 24 * 16 + 13), lightGrey);
    // The start address scrolls the screen and the cursor with it: page 1 starts at word 1000h.
    vga.crtc[0x0C] = 0x10;
    vga.crtc[0x0D] = 0x00;
    putCell(0, 2, 'A', 0x0F, 0x2000);
    setCursor(0x1000 + 3);
    f = render(16);
    expectCell(f, 0, 2, 16, bios::romFont8x16 + 'A' * 16, white, black, false);
    EXPECT_EQ(at(f, 3 * 9, 13), lightGrey);
    EXPECT_EQ(at(f, 3 * 9, 12), black);
}

TEST_F(VgaRenderTest, CursorEndIsClippedToTheLastCell) {
    // On the last row an unclipped end line would run off the bottom of the picture.
    setText80x50();
    vga.crtc[0x0B] = 0x1F;
    putCell(49, 79, ' ', 0x0E);
    setCursor(49 * 80 + 79);
    Frame f = render(16);
    ASSERT_EQ(f.pixels.size(), 720u * 400u);
    for (int line = 0; line < 8; ++line)
        EXPECT_EQ(at(f, 719, 392 + line), line >= 6 ? yellow : black) << line;
}

TEST_F(VgaRenderTest, EightyByFiftyUsesEightLineCells) {
    setText80x50();
    putCell(0, 0, 'A', 0x0E);
    putCell(49, 79, 0xC9, 0x1F);
    Frame f = render();
    expectCell(f, 0, 0, 8, bios::romFont8x8 + 'A' * 8, yellow, black, false);
    expectCell(f, 49, 79, 8, bios::romFont8x8 + 0xC9 * 8, white, blue, true);
}

TEST_F(VgaRenderTest, UnderlineOnlyWhenItsLineFallsInsideTheCell) {
    putCell(0, 0, ' ', 0x01); // the monochrome underline attribute
    putCell(0, 1, ' ', 0x02);
    Frame f = render();
    for (int x = 0; x < 18; ++x) ASSERT_EQ(at(f, x, 15), black);
    vga.crtc[0x14] = 0x0D;
    f = render();
    for (int x = 0; x < 9; ++x) EXPECT_EQ(at(f, x, 13), blue);
    for (int x = 9; x < 18; ++x) EXPECT_EQ(at(f, x, 13), black);
    EXPECT_EQ(at(f, 0, 12), black);
}

class Mode13hTest : public VgaRenderTest {
  protected:
    Mode13hTest() {
        vga.kind = Vga::Kind::graphics256;
        const std::uint8_t crtc[0x19] = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00,
                                         0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E,
                                         0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF};
        std::memcpy(vga.crtc.data(), crtc, sizeof crtc);
        for (int i = 0; i < 16; ++i) vga.attribute[std::size_t(i)] = std::uint8_t(i);
        vga.attribute[0x10] = 0x41;
        vga.attribute[0x13] = 0x00;
        for (unsigned n = 0; n < 256; ++n)
            vga.dac[n] = {std::uint8_t(n & 0x3F), std::uint8_t((n >> 2) & 0x3F),
                          std::uint8_t(63 - (n & 0x3F))};
        std::memset(&memory[0xA0000], 0, 0x10000);
    }
    void putPixel(int x, int y, std::uint8_t v) {
        memory[0xA0000 + std::size_t(y) * 320 + std::size_t(x)] = v;
    }
};

TEST_F(Mode13hTest, EachByteIsADacIndex) {
    struct Case {
        int x, y;
        std::uint8_t value;
    };
    const Case cases[] = {{0, 0, 0x00}, {1, 0, 0x01},     {319, 0, 0x7F},
                          {0, 1, 0x80}, {160, 100, 0xC3}, {319, 199, 0xFF}};
    for (auto c : cases) putPixel(c.x, c.y, c.value);
    Frame f = render();
    ASSERT_EQ(f.width, 320);
    ASSERT_EQ(f.height, 200);
    for (auto c : cases) EXPECT_EQ(at(f, c.x, c.y), pc::rgbOf(vga.dac[c.value])) << c.x << "," << c.y;
    // Spelled out once: entry C3h holds 03 30 3C.
    EXPECT_EQ(at(f, 160, 100), 0x0CC2F3u);
    // Untouched pixels are entry 0.
    EXPECT_EQ(at(f, 2, 0), pc::rgbOf(vga.dac[0]));
}

TEST_F(Mode13hTest, PixelMaskAppliesBeforeTheDac) {
    putPixel(10, 10, 0x37);
    vga.pixelMask = 0x0F;
    EXPECT_EQ(at(render(), 10, 10), pc::rgbOf(vga.dac[0x07]));
    vga.pixelMask = 0xF0;
    EXPECT_EQ(at(render(), 10, 10), pc::rgbOf(vga.dac[0x30]));
}

TEST_F(Mode13hTest, LowNibblePassesThroughThePaletteRegisters) {
    // Invisible with the identity registers a mode set loads, but real cards do it.
    vga.attribute[0x05] = 0x0A;
    putPixel(0, 0, 0x35);
    putPixel(1, 0, 0x36);
    Frame f = render();
    EXPECT_EQ(at(f, 0, 0), pc::rgbOf(vga.dac[0x3A]));
    EXPECT_EQ(at(f, 1, 0), pc::rgbOf(vga.dac[0x36]));
}

TEST_F(Mode13hTest, DefaultPaletteBrownAtSixWidensExactly) {
    vga.dac[6] = {0x2A, 0x15, 0x00};
    putPixel(5, 5, 6);
    EXPECT_EQ(at(render(), 5, 5), brown);
}

// FrameInputs tells a changed picture from one that stands still; wherever it says "unchanged" the
// picture must be the same, or a window would keep showing a stale one.
TEST_F(VgaRenderTest, FrameInputsChangeWithWhatTheRendererReads) {
    setCursor(0); // on screen, so that the blink phase shows
    struct Step {
        const char* what;
        std::function<void()> change;
        std::int64_t frame;
        bool changed;
    };
    const Step steps[] = {
        {"the first look", [] {}, 16, true},
        {"nothing", [] {}, 16, false},
        {"a frame on, the same blink phase", [] {}, 31, false},
        {"the blink phase", [] {}, 32, true},
        {"a character", [&] { putCell(3, 4, 'A', 0x1E); }, 32, true},
        {"the same character again", [&] { putCell(3, 4, 'A', 0x1E); }, 32, false},
        {"the last cell of the 32 KiB window", [&] { memory[0xBFFFF] = 0x4F; }, 32, true},
        {"graphics memory, not shown in text", [&] { memory[0xA0000] = 0x55; }, 32, false},
        {"a DAC colour",
         [&] {
             vga.dac[7] = {1, 2, 3};
         },
         32, true},
        {"a palette register", [&] { vga.attribute[1] = 0x3F; }, 32, true},
        {"a glyph line", [&] { vga.font[65 * 32 + 3] ^= 0xFF; }, 32, true},
        {"the cursor's place", [&] { setCursor(81); }, 32, true},
        {"the start address", [&] { vga.crtc[0x0D] = 80; }, 32, true},
        {"the pixel mask", [&] { vga.pixelMask = 0x0F; }, 32, true},
        {"the displayed lines", [&] { vga.timing.displayedLines = 350; }, 32, true},
        {"mode 13h", [&] { vga.kind = Vga::Kind::graphics256; }, 32, true},
        {"the blink phase, in graphics", [] {}, 48, false},
        {"text memory, not shown in graphics", [&] { putCell(0, 0, 'B', 0x07); }, 48, false},
        {"a pixel", [&] { memory[0xA0000 + 320 * 199 + 319] = 9; }, 48, true},
    };
    pc::FrameInputs inputs;
    Frame shown;
    for (const Step& step : steps) {
        step.change();
        EXPECT_EQ(inputs.update(vga, memory.data(), step.frame), step.changed) << step.what;
        const Frame now = render(step.frame);
        if (!step.changed) {
            EXPECT_EQ(now.pixels, shown.pixels) << step.what << ": unchanged inputs, another picture";
        }
        shown = now;
    }
}

} // namespace
