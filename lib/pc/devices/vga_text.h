// The text screen as the VGA shows it now: the cells the CRTC fetches from display memory (from the
// start address, a row pitch of CRTC 13h, as many rows as the character height leaves), what each
// attribute means this frame (blink or bright background, the blink phase), the sixteen colours
// through the attribute controller's palette and the DAC, and the hardware cursor. Everything that
// shows a text screen starts from here: the window's renderer, the terminal, the text left at the end.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pc/devices/vga.h"

namespace pc {

// 720 dots of active display in 9-dot cells.
inline constexpr int textColumns = 80;

// The cursor and blinking characters share one 32-frame period and show while bit 4 of the frame
// number is set.
inline constexpr std::int64_t blinkVisibleFrames = 0x10;
constexpr bool blinkPhaseOn(std::int64_t frame) {
    return (frame & blinkVisibleFrames) != 0;
}

struct TextCursor {
    bool enabled = false;           // CRTC 0Ah bit 5 clear and at least one of its lines inside the cell
    std::uint16_t address = 0;      // CRTC 0Eh/0Fh: the character position it marks
    int startLine = 0, endLine = 0; // within the cell; the end clipped to the cell's last line
};

struct VgaText {
    int rows = 25, columns = textColumns;
    int characterHeight = 16;
    std::vector<std::uint16_t> cells;        // character | attribute << 8, row-major
    std::array<std::uint32_t, 16> colours{}; // text colours 0-15 as 0xRRGGBB, as the DAC shows them now
    bool blinkEnabled = true;                // attribute bit 7 blinks (else it selects bright backgrounds)
    bool blinkPhaseOn = true;                // blinking characters (and the cursor) visible in this frame
    // Row r starts at character position startAddress + r * rowPitch (16-bit, as the CRTC counts).
    std::uint16_t startAddress = 0;
    unsigned rowPitch = textColumns;
    TextCursor cursor;

    std::uint16_t cell(int row, int column) const {
        return cells[std::size_t(row) * std::size_t(columns) + std::size_t(column)];
    }
    std::uint32_t foreground(std::uint8_t attribute) const { return colours[attribute & 0x0F]; }
    std::uint32_t background(std::uint8_t attribute) const {
        return colours[blinkEnabled ? (attribute >> 4) & 0x07 : attribute >> 4];
    }
    // A blinking character in the half of the period when only its background shows.
    bool blinkedOff(std::uint8_t attribute) const {
        return blinkEnabled && (attribute & 0x80) && !blinkPhaseOn;
    }
    // The column of `row` the cursor is in, or -1. Rows whose memory overlaps may each show it.
    int cursorColumnIn(int row) const {
        if (!cursor.enabled) return -1;
        const unsigned offset = std::uint16_t(cursor.address - (startAddress + unsigned(row) * rowPitch));
        return offset < unsigned(columns) ? int(offset) : -1;
    }
};

// The text screen at frame number `frame`. `memory` is the start of the PC's address space; the
// cells come from the 32 KiB window at B800:0000, where the CRTC's addresses wrap.
VgaText textScreenOf(const Vga& vga, const std::uint8_t* memory, std::int64_t frame);

} // namespace pc
