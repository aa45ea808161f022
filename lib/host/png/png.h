// Screenshots: a rendered frame saved as an 8-bit RGB PNG; pictures with see-through parts as RGBA.
#pragma once

#include <string>

#include "host/core/result.h"
#include "pc/devices/vga_render.h"

namespace host {

// Writes `frame` to `path` (replacing it once complete), or says why it could not; a failure leaves the
// path as it was.
Status writePng(const std::string& path, const pc::Frame& frame);

// The same with each pixel's top byte as its opacity (0xAARRGGBB: 0 clear, FFh solid), written as
// 8-bit RGBA: for pictures shown over any background, such as icons.
Status writePngWithAlpha(const std::string& path, const pc::Frame& frame);

} // namespace host
