// The host's parts that link a host library, as a program brings them to its run. The portable core
// (options, key scripts, the run itself) links none of them: each program links the wings it needs and
// names them here, and a presentation whose wing it left out is one the run does without (no window,
// no terminal, no sound card, no disk) or refuses (a capture, a screenshot).
#pragma once

#include <optional>
#include <string>

#include "host/core/capture.h"
#include "host/core/disk.h"
#include "host/core/front_end.h"
#include "host/core/options.h"
#include "host/core/result.h"
#include "host/core/sound_card.h"
#include "host/core/video_size.h"
#include "pc/devices/vga_render.h"

namespace host {

struct Wings {
    OpenedFrontEnd (*openWindow)(const char* title) = nullptr;
    // `graphics` is --terminal-graphics.
    OpenedFrontEnd (*openTerminal)(TerminalGraphics graphics) = nullptr;
    OpenedSoundCard (*openSoundCard)() = nullptr;
    // `size` is --video-size; `picture` the program's own picture size (see ProgramInfo).
    OpenedCapture (*openCapture)(const std::string& path, std::optional<VideoSize> size,
                                 VideoSize picture) = nullptr;
    Status (*writePng)(const std::string& path, const pc::Frame& frame) = nullptr;
    // A fresh disk for each run; without one, every file the program rewrites finds no path.
    std::unique_ptr<Disk> (*makeDisk)() = nullptr;
    // The terminal's keys alone, for a program that is only heard (ProgramInfo::showsScreen false).
    OpenedFrontEnd (*openKeyboard)() = nullptr;
    // Told the exit status once the program is over, where what main returns reaches nobody (a browser
    // page, once the program has given way to it).
    void (*ended)(int exitStatus) = nullptr;
};

// The wings of a program with a screen on the platform it is built for: the Linux desktop's
// (host/desktop) or the browser page's (host/web). A program links the one set it is built with.
Wings screenProgramWings();

} // namespace host
