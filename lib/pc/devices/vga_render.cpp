// Turns the VGA's state and the framebuffers into pictures: the text modes cell by cell from the text
// screen as the VGA shows it (vga_text.h), mode 13h byte by byte through the palette and the DAC.
#include "pc/devices/vga_render.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "pc/devices/vga_text.h"

namespace pc {

namespace {

constexpr std::uint32_t graphicsBase = linear(graphicsSegment, 0);
constexpr std::uint32_t graphicsWindowMask = 0xFFFF;
// What textScreenOf reads of display memory: the 32 KiB window at B800:0000.
constexpr std::uint32_t textBase = linear(colourTextSegment, 0);
constexpr std::size_t textWindowBytes = 0x8000;

constexpr int cellWidth = 9;
constexpr int graphicsWidth = 320;
constexpr int graphicsHeight = 200;

// A font byte spread over eight dots: all ones where the glyph sets the dot, bit 7 leftmost. A dot is
// then bg ^ ((fg ^ bg) & mask), which the compiler turns into straight vector code.
struct DotMasks {
    std::array<std::array<std::uint32_t, 8>, 256> rows;
};
constexpr DotMasks dotMasks = [] {
    DotMasks m{};
    for (unsigned b = 0; b < 256; ++b)
        for (unsigned i = 0; i < 8; ++i) m.rows[b][i] = (b & (0x80u >> i)) ? 0xFFFFFFFFu : 0u;
    return m;
}();

struct Cell {
    const std::uint8_t* glyph; // 32 bytes, the first `height` used
    std::uint32_t fg;          // foreground as shown this frame (the background when blinked off)
    std::uint32_t bg;
    bool ninthDotCopies;
    bool underlined;
};

void renderText(const Vga& vga, const std::uint8_t* memory, std::int64_t frame, Frame& out) {
    const VgaText screen = textScreenOf(vga, memory, frame);
    const int height = screen.characterHeight;
    out.width = textColumns * cellWidth;
    out.height = screen.rows * height;
    out.pixels.resize(std::size_t(out.width) * std::size_t(out.height));

    // Every attribute's two colours as they show this frame, so that a cell costs two look-ups.
    std::array<std::uint32_t, 256> shownForeground, shownBackground;
    for (unsigned attr = 0; attr < 256; ++attr) {
        shownBackground[attr] = screen.background(std::uint8_t(attr));
        shownForeground[attr] = screen.blinkedOff(std::uint8_t(attr)) ? shownBackground[attr]
                                                                      : screen.foreground(std::uint8_t(attr));
    }
    const bool lineGraphics = vga.lineGraphics();
    const bool cursorShown = screen.blinkPhaseOn && screen.cursor.enabled;
    // The underline is the monochrome adapter's, kept for attribute 01h-style cells; the colour modes
    // put its line beyond the cell, so it rarely shows.
    const int underlineLine = vga.crtc[0x14] & 0x1F;
    std::array<Cell, textColumns> cells;

    for (int row = 0; row < screen.rows; ++row) {
        const std::uint16_t* rowCells = &screen.cells[std::size_t(row) * std::size_t(textColumns)];
        for (int col = 0; col < textColumns; ++col) {
            const std::uint8_t code = rowCells[col] & 0xFF, attr = std::uint8_t(rowCells[col] >> 8);
            Cell& cell = cells[std::size_t(col)];
            cell.glyph = &vga.font[std::size_t(code) * 32];
            cell.fg = shownForeground[attr];
            cell.bg = shownBackground[attr];
            cell.ninthDotCopies = lineGraphics && code >= 0xC0 && code <= 0xDF;
            cell.underlined = (attr & 0x77) == 0x01;
        }

        std::uint32_t* rowPixels =
            &out.pixels[std::size_t(row) * std::size_t(height) * std::size_t(out.width)];
        for (int line = 0; line < height; ++line) {
            std::uint32_t* dst = rowPixels + std::size_t(line) * std::size_t(out.width);
            const bool underlineHere = line == underlineLine;
            for (const Cell& cell : cells) {
                const std::uint32_t fg = cell.fg, bg = cell.bg;
                if (underlineHere && cell.underlined) {
                    std::fill_n(dst, cellWidth, fg);
                } else {
                    const std::uint8_t bits = cell.glyph[line];
                    const std::uint32_t diff = fg ^ bg;
                    const auto& mask = dotMasks.rows[bits];
                    for (int i = 0; i < 8; ++i) dst[i] = bg ^ (diff & mask[std::size_t(i)]);
                    dst[8] = (cell.ninthDotCopies && (bits & 1)) ? fg : bg;
                }
                dst += cellWidth;
            }
        }

        const int cursorColumn = cursorShown ? screen.cursorColumnIn(row) : -1;
        if (cursorColumn >= 0) {
            // In the cell's foreground, which does not blink with the character.
            const std::uint32_t colour = screen.foreground(std::uint8_t(rowCells[cursorColumn] >> 8));
            for (int line = screen.cursor.startLine; line <= screen.cursor.endLine; ++line)
                std::fill_n(rowPixels + std::size_t(line) * std::size_t(out.width) +
                                std::size_t(cursorColumn) * cellWidth,
                            cellWidth, colour);
        }
    }
}

void renderGraphics256(const Vga& vga, const std::uint8_t* memory, Frame& out) {
    out.width = graphicsWidth;
    out.height = graphicsHeight;
    out.pixels.resize(std::size_t(graphicsWidth) * graphicsHeight);

    // In 8-bit colour the low nibble still passes through the palette registers (identity after a
    // mode set); the high nibble goes straight through. Then the pixel mask and the DAC.
    std::array<std::uint32_t, 256> colours;
    for (unsigned b = 0; b < 256; ++b) {
        unsigned index = (b & 0xF0) | (vga.attribute[b & 0x0F] & 0x0F);
        colours[b] = rgbOf(vga.dac[index & vga.pixelMask]);
    }

    // Chain-4 double-word addressing: the start address counts in fours of pixels, the row pitch
    // (CRTC 13h) in eights.
    const std::uint32_t start = std::uint32_t(vga.startAddress()) * 4;
    const std::uint32_t pitch = std::uint32_t(vga.crtc[0x13]) * 8;
    const std::uint8_t* window = memory + graphicsBase;
    std::uint32_t* dst = out.pixels.data();
    for (int y = 0; y < graphicsHeight; ++y) {
        const std::uint32_t rowStart = (start + std::uint32_t(y) * pitch) & graphicsWindowMask;
        if (rowStart + graphicsWidth <= graphicsWindowMask + 1) {
            const std::uint8_t* src = window + rowStart;
            for (int x = 0; x < graphicsWidth; ++x) dst[x] = colours[src[x]];
        } else {
            for (int x = 0; x < graphicsWidth; ++x)
                dst[x] = colours[window[(rowStart + std::uint32_t(x)) & graphicsWindowMask]];
        }
        dst += graphicsWidth;
    }
}

} // namespace

void renderFrame(const Vga& vga, const std::uint8_t* memory, std::int64_t frame, Frame& out) {
    switch (vga.kind) {
    case Vga::Kind::text: renderText(vga, memory, frame, out); break;
    case Vga::Kind::graphics256: renderGraphics256(vga, memory, out); break;
    }
}

bool FrameInputs::update(const Vga& vga, const std::uint8_t* memory, std::int64_t frame) {
    bool changed = !held_;
    held_ = true;
    auto take = [&changed](auto& held, const auto& now) {
        if (held == now) return;
        held = now;
        changed = true;
    };
    const bool text = vga.kind == Vga::Kind::text;
    take(kind_, vga.kind);
    take(dac_, vga.dac);
    take(pixelMask_, vga.pixelMask);
    take(attribute_, vga.attribute);
    take(crtc_, vga.crtc);
    take(font_, vga.font);
    take(displayedLines_, vga.timing.displayedLines);
    // The frame number counts only through the blink phase, and only on the text screen.
    take(blinkPhaseOn_, text && blinkPhaseOn(frame));
    const std::uint8_t* shown = memory + (text ? textBase : graphicsBase);
    const std::size_t bytes = text ? textWindowBytes : graphicsWindowMask + 1;
    if (memory_.size() != bytes || std::memcmp(memory_.data(), shown, bytes) != 0) {
        memory_.assign(shown, shown + bytes);
        changed = true;
    }
    return changed;
}

} // namespace pc
