// The zoom renderer: one whole mode-13h frame drawn from the texture, rotated by an angle and scaled by
// a zoom factor about a chosen texture point, with the angle tables it steps by.
//
// Texture coordinates are unsigned 16-bit 8.8 fixed point (high byte the texel, low byte the fraction),
// all arithmetic on them modulo 65,536: that is what makes the texture repeat.
#pragma once

#include <array>
#include <cstdint>

namespace adintro {

// 256 angle steps to the turn; 256 x sine and cosine, rounded half away from zero.
extern std::array<std::int16_t, 256> pixelSin; // v step from one pixel to the next
extern std::array<std::int16_t, 256> pixelCos; // u step from one pixel to the next
extern std::array<std::int16_t, 256> rowSin;   // v step from one row to the next (a quarter turn on)
extern std::array<std::int16_t, 256> rowCos;   // u step from one row to the next

void buildAngleTables();

// Draws all 320 x 200 pixels straight into the visible framebuffer at A000:0000. (centreU, centreV) is
// the texture point shown at pixel (159, 100); zoom is the texture distance between neighbouring pixels
// in 1/256 texel; only the low byte of angle counts.
void renderRotozoom(std::uint16_t centreU, std::uint16_t centreV, std::uint16_t zoom, std::uint16_t angle);

// The per-frame step of `zoom` along a table entry: the low 16 bits of the signed product over 256,
// truncated toward zero.
std::uint16_t scaledStep(std::uint16_t zoom, std::int16_t tableEntry);

} // namespace adintro
