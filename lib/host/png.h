// Screenshots: a rendered frame saved as an 8-bit RGB PNG.
#pragma once

#include <string>

#include "pc/devices/vga_render.h"

namespace host {

// Writes `frame` to `path` (replacing it). On failure returns false and, when `error` is given, says why.
bool writePng(const std::string& path, const pc::Frame& frame, std::string* error = nullptr);

} // namespace host
