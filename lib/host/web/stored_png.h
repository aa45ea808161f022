// A picture as a PNG file that needs no compressor: its image data in deflate's stored blocks. Bigger
// than a compressed one, read the same by every PNG reader; for the browser page, where no PNG library
// is built.
#pragma once

#include <string>

#include "pc/devices/vga_render.h"

namespace host::page {

// `frame` (0xRRGGBB pixels) as the bytes of an 8-bit RGB PNG file.
std::string storedPng(const pc::Frame& frame);

} // namespace host::page
