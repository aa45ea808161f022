// The terminal front end: the PC's screen drawn in the terminal with 24-bit colour escape sequences or
// in pixels (kitty graphics, sixel), its keyboard read raw through termios.
#pragma once

#include "host/core/front_end.h"
#include "host/core/options.h"

namespace host {

// The terminal on stdin and stdout, or why it cannot be used (not a terminal, TERM unknown). `graphics`
// (--terminal-graphics) says how it shows pictures, or with `automatic` to ask it.
OpenedFrontEnd openTerminal(TerminalGraphics graphics);

} // namespace host
