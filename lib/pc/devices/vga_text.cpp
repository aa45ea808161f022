// The text screen as the VGA shows it now: the CRTC's walk over display memory and the attribute
// controller's colours, read once for every host view of the screen.
#include "pc/devices/vga_text.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace pc {

namespace {

constexpr std::uint32_t textBase = linear(colourTextSegment, 0);
// The CPU reaches the text planes through the 32 KiB window at B800h, 4000h character positions of a
// character and an attribute byte each; the CRTC's addresses wrap there.
constexpr unsigned windowPositions = 0x4000;

// The DAC index the attribute controller sends for a 4-bit text colour: colour plane enable, the
// palette register, the colour select bits (P5-P4 replaced when 10h bit 7 asks), then the pixel mask.
std::uint8_t textDacIndex(const Vga& vga, unsigned colour) {
    colour &= vga.attribute[0x12] & 0x0F;
    unsigned index = vga.attribute[colour] & 0x3F;
    const std::uint8_t select = vga.attribute[0x14];
    if (vga.attribute[0x10] & 0x80) index = (index & 0x0F) | unsigned(select & 0x03) << 4;
    index |= unsigned(select & 0x0C) << 4;
    return std::uint8_t(index & vga.pixelMask);
}

TextCursor cursorOf(const Vga& vga, int characterHeight) {
    TextCursor c;
    c.startLine = vga.crtc[0x0A] & 0x1F;
    c.endLine = std::min(vga.crtc[0x0B] & 0x1F, characterHeight - 1);
    c.enabled = !(vga.crtc[0x0A] & 0x20) && c.startLine < characterHeight && c.endLine >= c.startLine;
    c.address = vga.cursorAddress();
    return c;
}

} // namespace

VgaText textScreenOf(const Vga& vga, const std::uint8_t* memory, std::int64_t frame) {
    VgaText s;
    s.characterHeight = vga.characterHeight();
    s.rows = vga.textRows();
    s.columns = textColumns;
    for (unsigned c = 0; c < 16; ++c) s.colours[c] = rgbOf(vga.dac[textDacIndex(vga, c)]);
    s.blinkEnabled = vga.blinkEnabled();
    s.blinkPhaseOn = blinkPhaseOn(frame);
    // The CRTC steps through display memory in words, CRTC 13h giving the row pitch in pairs of them.
    s.startAddress = vga.startAddress();
    s.rowPitch = unsigned(vga.crtc[0x13]) * 2;
    s.cursor = cursorOf(vga, s.characterHeight);

    s.cells.resize(std::size_t(s.rows) * std::size_t(s.columns));
    std::uint16_t* cell = s.cells.data();
    for (int row = 0; row < s.rows; ++row, cell += s.columns) {
        const unsigned rowStart = (s.startAddress + unsigned(row) * s.rowPitch) % windowPositions;
        if (std::endian::native == std::endian::little && rowStart + unsigned(s.columns) <= windowPositions) {
            // Character then attribute, as a little-endian word has them.
            std::memcpy(cell, memory + textBase + rowStart * 2, std::size_t(s.columns) * 2);
            continue;
        }
        for (int column = 0; column < s.columns; ++column) {
            const std::uint32_t offset = (rowStart + unsigned(column)) % windowPositions * 2;
            cell[column] = std::uint16_t(memory[textBase + offset] | memory[textBase + offset + 1] << 8);
        }
    }
    return s;
}

} // namespace pc
