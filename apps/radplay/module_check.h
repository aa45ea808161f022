// The check a RAD v1 file from outside must pass before the player may read it. The player reads a
// module where its fields say, with no length to go by; this check walks every field the player can
// reach against the file's real length and refuses anything that would send it outside the file, into
// a table it does not have, or round a cycle of jumps inside the timer interrupt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace radplay {

// The format's own offsets are 16-bit, so a module is at most 64 KiB.
inline constexpr std::size_t maxModuleSize = 65536;

struct ModuleDefect {
    std::string what;   // one sentence without a full stop, naming the field
    std::size_t offset; // the byte at which the faulty field starts
};

// Nothing when the module may be played.
std::optional<ModuleDefect> checkModule(std::span<const std::uint8_t> module);

} // namespace radplay
