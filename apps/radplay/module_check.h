// The check a RAD v1 file from outside must pass before it plays. The player keeps within the module's
// length and gives up on a cycle of jumps by itself, but of a broken file it would only play silence or
// noise; this check walks every field the player can reach against the file's real length and refuses,
// saying what is wrong and at which byte, anything that would send it outside the file, into a table it
// does not have, round a cycle of jumps inside the timer interrupt, or through more entries on a line
// than the chip has channels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "host/core/result.h"
#include "music/rad_format.h"

namespace radplay {

using music::maxModuleSize; // the largest file the reader takes and the check lets through

struct ModuleDefect {
    std::string what;   // one sentence without a full stop, naming the field
    std::size_t offset; // the byte at which the faulty field starts
};

// Done when the module may be played, else its first defect.
host::Result<host::Done, ModuleDefect> checkModule(std::span<const std::uint8_t> module);

// The first byte at which a module that has passed checkModule departs from the format's whole
// signature, "RAD by REALiTY!!", or nothing when it has it all. The player compares only "RAD ", so
// such a module plays; a tracker might not take it.
std::optional<std::size_t> signatureDiffersAt(std::span<const std::uint8_t> module);

} // namespace radplay
