// What a run on the page presents itself through besides the canvas: the page's sound, the files the
// program writes (answer files, screenshots), each offered to the person as a download once complete.
#pragma once

#include <memory>
#include <string>

#include "host/core/disk.h"
#include "host/core/result.h"
#include "host/core/sound_card.h"
#include "pc/devices/vga_render.h"

namespace host::page {

OpenedSoundCard openSoundCard();
// A screenshot as a PNG file (stored_png.h), offered once written.
Status writePng(const std::string& path, const pc::Frame& frame);
// The runtime's files on the page's file system (in memory in a browser, the real one under node).
std::unique_ptr<Disk> makeDisk();

} // namespace host::page
