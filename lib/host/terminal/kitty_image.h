// A picture as the kitty graphics protocol sends it (kitty, WezTerm, Ghostty, Konsole): 24-bit RGB in
// base64, in chunks of at most 4096 bytes, placed over a box of cells that the terminal scales it to.
// No terminal I/O here: the front end sends what this makes.
#pragma once

#include <cstdint>
#include <string>

#include "host/core/video_size.h"
#include "pc/devices/vga_render.h"

namespace host::tty {

// Which image a program's pictures replace, and the cells it covers from the cursor.
struct KittyPlacement {
    std::uint32_t imageId = 1;
    int columns = 0, rows = 0;
};

// Appends the commands that transmit `raster` blown up by whole `factors` (each dot a block of
// factors.width x factors.height pixels) and show it over `placement`'s cells, in place of whatever
// that image showed: no answer asked for, the cursor not moved. Nothing for an empty raster or a
// factor below 1.
void encodeKittyImage(const pc::Frame& raster, VideoSize factors, const KittyPlacement& placement,
                      std::string& out);

// The command that deletes the image and frees its data in the terminal.
std::string kittyDelete(std::uint32_t imageId);

} // namespace host::tty
