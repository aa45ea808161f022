// The wings of a program with a screen on the Linux desktop: the window, the terminal, the sound card,
// video captures, screenshots and the disk.
#pragma once

#include "host/core/wings.h"

namespace host {

Wings desktopWings();

} // namespace host
