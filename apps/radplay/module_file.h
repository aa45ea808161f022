// Reading a module file from outside: at most one byte more than a module can hold, so that a file
// of any size (or a device that never ends) costs no more than that to refuse.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/core/result.h"

namespace radplay {

// The file's bytes, or what kept them from being read.
host::Result<std::vector<std::uint8_t>> readModuleFile(const std::string& path);

} // namespace radplay
