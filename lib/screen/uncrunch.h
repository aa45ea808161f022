// The crunched-screen decoder: turns a block in TheDraw's crunched text-screen encoding, in one pass,
// straight into a text framebuffer.
//
// The encoding, one code byte at a time ("n" is the count byte after the code; a run is n + 1 cells):
//   00-0F            foreground := code (attribute bits 0-3)
//   10-17            background := code - 10h (attribute bits 4-6), blink bit kept
//   18               new line: line start += 160 bytes, output position := line start
//   19 n             n + 1 spaces in the current attribute
//   1A n ch          n + 1 cells of character ch (any byte) in the current attribute
//   1B               blink bit toggled
//   1C-1F            nothing
//   20-FF            one cell of that character in the current attribute
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/pc.h"

// A read-only crunched block with its 16-bit length in bytes (codes and operands, not cells).
struct CrunchedScreen {
    const std::uint8_t* bytes = nullptr;
    std::uint16_t length = 0;
};

inline constexpr std::uint8_t crunchNewLine = 0x18;
inline constexpr std::uint8_t crunchSpaceRun = 0x19;
inline constexpr std::uint8_t crunchCharRun = 0x1A;
inline constexpr std::uint8_t crunchBlink = 0x1B;
inline constexpr std::uint16_t crunchRowBytes = 160; // fixed row pitch, whatever the screen's width

// Decodes `length` bytes from `source` to the cells at `destination`. The attribute starts at 00h
// (black on black) on every call; nothing is kept between calls. The block is trusted except that a run
// code whose operand bytes would lie beyond `length` is dropped: nothing is read or written past the
// block. The output is not bounded: the caller's destination must hold every cell the block writes.
void uncrunchScreen(const std::uint8_t* source, pc::FarAddress destination, std::uint16_t length);

// The CrunchedScreen of a built-in block, length from the array's size.
template <std::size_t N>
constexpr CrunchedScreen crunchedScreen(const std::uint8_t (&bytes)[N]) {
    static_assert(N <= 0xFFFF, "a crunched screen has a 16-bit length");
    return {bytes, std::uint16_t(N)};
}

inline void uncrunchScreen(CrunchedScreen screen, pc::FarAddress destination) {
    uncrunchScreen(screen.bytes, destination, screen.length);
}
