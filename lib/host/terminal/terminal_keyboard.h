// The terminal as the PC's keyboard alone, for a program that is only heard (radplay): the keys typed
// at the terminal it plays to reach the PC, and nothing is drawn.
#pragma once

#include "host/core/front_end.h"

namespace host {

// The terminal's keys, when standard input and standard error are a terminal and the process is its
// foreground job, or why not. While it is open the terminal hands over each key as it is typed, without
// echoing it (Ctrl-C, Ctrl-Z and Ctrl-\ keep their signals); when it closes, the modes are put back and
// what was typed for the program and not read is dropped, so that none of it reaches the shell.
OpenedFrontEnd openTerminalKeyboard();

} // namespace host
