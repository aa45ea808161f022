// The intro's texture: 256 rows of 256 palette indices, the texel at column k, row r at byte r * 256 + k.
// Sampling wraps both coordinates, so it tiles the plane. The intro takes it from the heap at start-up;
// the renderer draws from it and the font stamping writes into it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace adintro {

inline constexpr std::size_t textureSize = 65536;
using Texture = std::uint8_t[textureSize];

extern Texture* texture;

} // namespace adintro
