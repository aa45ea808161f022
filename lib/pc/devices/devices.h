// The PC's standard devices, one of each, and where they sit on its bus.
#pragma once

#include "pc/devices/opl2_port.h"
#include "pc/devices/pic.h"
#include "pc/devices/pit.h"
#include "pc/devices/vga.h"

namespace pc {

// After resetMachine: every device powered on and plugged into the bus and the clock.
void plugStandardDevices();

Pit& pit();
Pic& pic();
Vga& vga();
Opl2Port& opl2Port(); // the AdLib card

} // namespace pc
