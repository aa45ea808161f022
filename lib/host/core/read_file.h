// Reading a small file from outside (a key script, a module) whole, within a size: at most a byte
// more than it may hold is ever read, so that a file of any size (or a device that never ends) costs
// no more than that to refuse.
#pragma once

#include <cstddef>
#include <string>

#include "host/core/result.h"

namespace host {

// Why a file could not be read: at its opening or at a read, and the system's error.
struct ReadFailure {
    bool opening;
    int error; // errno
};

// The file's bytes, up to `most` + 1 of them (more than `most` says the file is too large).
Result<std::string, ReadFailure> readAtMost(const std::string& path, std::size_t most);

} // namespace host
