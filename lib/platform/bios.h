// The BIOS of the emulated PC. Its services are reached through pc::int10 and pc::int16 (pc.h).
#pragma once

namespace pc {

// What POST leaves behind: vectors, the BIOS data area, the ROM fonts in place, the timer running at
// 18.2 Hz and the screen in mode 03h.
void biosPowerOn();

} // namespace pc
