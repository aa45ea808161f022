// Whether a recording fits in a WAV file, told before anything is written: one pass of a module's order
// list may last hours (32 at speed 0 and the standard tick rate), --seconds up to a day, and a WAV
// file holds 4 GiB of samples, half a day of the chip's.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "host/core/result.h"

namespace radplay {

// Done when a recording of the module played until `seconds` or `passes` passes of its order list
// (whichever comes first; 0 passes: no limit) fits in a WAV file, else what it would last, and that
// --seconds records a part.
host::Status recordingFits(std::span<const std::uint8_t> module, std::optional<double> seconds, int passes);

} // namespace radplay
