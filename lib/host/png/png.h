// Screenshots: a rendered frame saved as an 8-bit RGB PNG.
#pragma once

#include <string>

#include "host/core/result.h"
#include "pc/devices/vga_render.h"

namespace host {

// Writes `frame` to `path` (replacing it once complete), or says why it could not; a failure leaves the
// path as it was.
Status writePng(const std::string& path, const pc::Frame& frame);

} // namespace host
