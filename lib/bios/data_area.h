// The BIOS data area at segment 0040h: where an IBM-compatible BIOS keeps the state of the screen, the
// keyboard and the timer, and where programs (and the runtime) read it. Offsets and meanings follow
// the tables of the BIOS data area in pc-facts.md (section 5).
#pragma once

#include <cstdint>

#include "pc/pc.h"

namespace bios::bda {

// Equipment and memory.
inline constexpr std::uint16_t equipment = 0x10;  // word: installed-equipment flags (INT 11h)
inline constexpr std::uint16_t memorySize = 0x13; // word: conventional memory in KiB (INT 12h)

// Keyboard (pc-facts.md 5.2).
inline constexpr std::uint16_t keyboardFlags = 0x17;         // byte: shift flags 1 (Num Lock is bit 5)
inline constexpr std::uint16_t keyHead = 0x1A;               // word: offset of the next key to read
inline constexpr std::uint16_t keyTail = 0x1C;               // word: offset where the next key is stored
inline constexpr std::uint16_t keyBuffer = 0x1E;             // 16 words: the circular key buffer...
inline constexpr std::uint16_t keyBufferLimit = 0x3E;        // ...which ends here
inline constexpr std::uint16_t breakFlag = 0x71;             // byte: bit 7 set when Ctrl-Break was pressed
inline constexpr std::uint16_t keyBufferStartPointer = 0x80; // word: where the buffer starts (AT BIOSes)
inline constexpr std::uint16_t keyBufferEndPointer = 0x82;   // word: where it ends

// Diskette and timer (pc-facts.md 5.3).
inline constexpr std::uint16_t motorStatus = 0x3F; // byte: diskette motors running (low four bits)
inline constexpr std::uint16_t motorCount = 0x40;  // byte: ticks until the motors go off
inline constexpr std::uint16_t timerTicks = 0x6C;  // dword: timer ticks since midnight
inline constexpr std::uint16_t midnight = 0x70;    // byte: set when the tick count passed midnight

// Video (pc-facts.md 5.1).
inline constexpr std::uint16_t videoMode = 0x49;       // byte: current mode
inline constexpr std::uint16_t columns = 0x4A;         // word: text columns
inline constexpr std::uint16_t pageSize = 0x4C;        // word: bytes of one display page
inline constexpr std::uint16_t pageStart = 0x4E;       // word: offset of the active page in video memory
inline constexpr std::uint16_t cursorPositions = 0x50; // 8 words: pages 0-7, low byte column, high byte row
inline constexpr std::uint16_t cursorType = 0x60;      // word: cursor end line (low), start line (high)
inline constexpr std::uint16_t activePage = 0x62;      // byte: the page on screen
inline constexpr std::uint16_t crtcBase = 0x63;        // word: the CRTC's index port (3D4h in colour)
inline constexpr std::uint16_t modeSelect = 0x65;      // byte: copy of the CGA mode-select register
inline constexpr std::uint16_t cgaPalette = 0x66;      // byte: copy of the CGA palette register
inline constexpr std::uint16_t rowsMinusOne = 0x84;    // byte: text rows on screen - 1
inline constexpr std::uint16_t characterHeight = 0x85; // word: scan lines of a character
inline constexpr std::uint16_t videoControl = 0x87;    // byte: bit 7 memory kept at the last mode set,
                                                       //       bit 0 cursor emulation off
inline constexpr std::uint16_t switches = 0x88;        // byte: EGA feature bits and switch settings
inline constexpr std::uint16_t vgaFlags = 0x89;        // byte: bit 3 default palette loading disabled

// Reads and writes at an offset in the data area; the BIOS's own bookkeeping costs no bus time.
inline std::uint8_t readByte(std::uint16_t offset) {
    return pc::peekByte(pc::biosDataSegment, offset);
}
inline std::uint16_t readWord(std::uint16_t offset) {
    return pc::peekWord(pc::biosDataSegment, offset);
}
inline void writeByte(std::uint16_t offset, std::uint8_t value) {
    pc::storeByte(pc::biosDataSegment, offset, value);
}
inline void writeWord(std::uint16_t offset, std::uint16_t value) {
    pc::storeWord(pc::biosDataSegment, offset, value);
}

// The cursor-position word of a display page.
constexpr std::uint16_t cursorPositionOf(unsigned page) {
    return std::uint16_t(cursorPositions + 2 * (page & 7));
}

} // namespace bios::bda
