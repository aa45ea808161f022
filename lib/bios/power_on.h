// Switching the emulated PC on, for hosts and tests: the machine reset, its devices plugged in, and
// the BIOS's power-on self test run.
#pragma once

namespace bios {

// What POST leaves behind: vectors, the BIOS data area, the ROM fonts in place, the timer running at
// 18.2 Hz and the screen in mode 03h, the clock at 0. Any host attached to the machine stays attached.
void powerOn();

} // namespace bios
