// The form program's built-in tune, `appformTune`: a RAD version 1 module made at build time by the tune
// compiler (tools/tunec) from appform.tune beside this header. It plays from start-up to shut-down.
#pragma once

#include <cstdint>

namespace appform {

extern const std::uint8_t appformTune[1041];

} // namespace appform
