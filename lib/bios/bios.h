// The BIOS of the emulated PC as the programs call it: the video service (INT 10h) and the keyboard
// service (INT 16h), with the registers they take and give back.
#pragma once

#include <cstdint>

namespace bios {

struct Regs {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, bp = 0, es = 0;
    bool zeroFlag = false;

    std::uint8_t al() const { return ax & 0xFF; }
    std::uint8_t ah() const { return ax >> 8; }
    std::uint8_t bl() const { return bx & 0xFF; }
    std::uint8_t bh() const { return bx >> 8; }
    std::uint8_t cl() const { return cx & 0xFF; }
    std::uint8_t ch() const { return cx >> 8; }
    std::uint8_t dl() const { return dx & 0xFF; }
    std::uint8_t dh() const { return dx >> 8; }
    void setAl(std::uint8_t v) { ax = (ax & 0xFF00) | v; }
    void setAh(std::uint8_t v) { ax = std::uint16_t((ax & 0x00FF) | (v << 8)); }
    void setBl(std::uint8_t v) { bx = (bx & 0xFF00) | v; }
    void setBh(std::uint8_t v) { bx = std::uint16_t((bx & 0x00FF) | (v << 8)); }
    void setCl(std::uint8_t v) { cx = (cx & 0xFF00) | v; }
    void setCh(std::uint8_t v) { cx = std::uint16_t((cx & 0x00FF) | (v << 8)); }
    void setDl(std::uint8_t v) { dx = (dx & 0xFF00) | v; }
    void setDh(std::uint8_t v) { dx = std::uint16_t((dx & 0x00FF) | (v << 8)); }
};

// Video modes (INT 10h AH=00h, AL). This BIOS sets the colour text modes and mode 13h.
namespace mode {
inline constexpr std::uint8_t text80x25Grey = 0x02;       // 16 shades (the colour burst off on a CGA)
inline constexpr std::uint8_t text80x25Colour = 0x03;     // 16 colours
inline constexpr std::uint8_t text80x25Monochrome = 0x07; // the monochrome adapter's, at B000h
inline constexpr std::uint8_t graphics320x200x256 = 0x13; // 256 colours, a byte a pixel at A000h
inline constexpr std::uint8_t keepMemory = 0x80;          // with a mode: set it without clearing the screen
} // namespace mode

// The video service's functions (AH) and the subfunctions this BIOS offers.
namespace video {
inline constexpr std::uint8_t setMode = 0x00;
inline constexpr std::uint8_t setCursorShape = 0x01;    // CX: start line (CH), end line (CL)
inline constexpr std::uint8_t setCursorPosition = 0x02; // BH page, DH row, DL column
inline constexpr std::uint8_t readCursor = 0x03;        // BH page: CX shape, DX position
inline constexpr std::uint8_t selectPage = 0x05;        // AL page
inline constexpr std::uint8_t scrollUp = 0x06;          // AL lines (0: all), BH blank attribute, CX-DX window
inline constexpr std::uint8_t readMode = 0x0F;          // AL mode, AH columns, BH page
inline constexpr std::uint8_t characterGenerator = 0x11;
inline constexpr std::uint8_t loadRom8x8Font = 0x12; // AL of AH=11h (BL block): 8 x 8 shapes, rows recomputed
inline constexpr std::uint8_t fontInformation = 0x30; // AL of AH=11h (BH which font): ES:BP, CX, DL
inline constexpr std::uint8_t alternateSelect = 0x12;
inline constexpr std::uint8_t alternatePrintScreen = 0x20; // BL of AH=12h: the video BIOS's print-screen
} // namespace video

// The keyboard service's functions (AH).
namespace keyboardService {
inline constexpr std::uint8_t readKey = 0x00;    // waits; keys only a 101-key keyboard has are hidden
inline constexpr std::uint8_t keyStatus = 0x01;  // ZF clear and AX the key when one waits
inline constexpr std::uint8_t shiftFlags = 0x02; // AL: 0040:0017
inline constexpr std::uint8_t readExtendedKey = 0x10;
inline constexpr std::uint8_t extendedKeyStatus = 0x11;
} // namespace keyboardService

void int10(Regs& regs); // video service
void int16(Regs& regs); // keyboard service

} // namespace bios
