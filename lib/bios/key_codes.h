// The key words of the PC keyboard as INT 16h AH=00h returns them: the character in the low byte, the
// scan code in the high byte.
#pragma once

#include <cstdint>

namespace bios {

// Scan codes and whole key words of the keys a host can type (as INT 16h AH=00h returns them).
namespace key {
inline constexpr std::uint16_t enter = 0x1C0D, escape = 0x011B, backspace = 0x0E08, tab = 0x0F09;
inline constexpr std::uint16_t shiftTab = 0x0F00; // the Tab key's scan code with no character: back-tab
inline constexpr std::uint16_t up = 0x4800, down = 0x5000, left = 0x4B00, right = 0x4D00;
inline constexpr std::uint16_t home = 0x4700, end = 0x4F00, pageUp = 0x4900, pageDown = 0x5100;
inline constexpr std::uint16_t insert = 0x5200, del = 0x5300;
std::uint16_t function(int n);                      // F1..F10: scan codes 3Bh-44h
std::uint16_t forCharacter(std::uint8_t character); // the key word that types a character
} // namespace key

} // namespace bios
