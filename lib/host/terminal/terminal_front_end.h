// The terminal front end: the PC's screen drawn in the terminal with 24-bit colour escape sequences,
// its keyboard read raw through termios.
#pragma once

#include "host/core/front_end.h"

namespace host {

// The terminal on stdin and stdout, or why it cannot be used (not a terminal, TERM unknown, too small).
OpenedFrontEnd openTerminal();

} // namespace host
