// The intro's built-in tune, `introTune`: a RAD version 1 module made at build time by the tune compiler
// (tools/tunec) from intro.tune beside this header. It plays from start-up to the program's end.
#pragma once

#include <cstdint>

namespace adintro {

extern const std::uint8_t introTune[4075];

} // namespace adintro
