// Screenshots: a rendered frame saved as an 8-bit RGB PNG.
#pragma once

#include <string>

#include "platform/vga_render.h"

namespace pc {

// Writes `frame` to `path` (replacing it). On failure returns false and, when `error` is given, says why.
bool writePng(const std::string& path, const Frame& frame, std::string* error = nullptr);

} // namespace pc
