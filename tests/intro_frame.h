// The intro's frame K of its loop (from 0, the loop's first) as the screen shows it, made by running the
// intro's own start-up and K + 1 passes of its loop on a freshly powered-on PC, fast and with nobody
// watching: for the frame maker (adintro_frame) and the benchmarks.
#pragma once

#include "bios/power_on.h"
#include "intro.h"
#include "pc/devices/devices.h"
#include "pc/devices/vga_render.h"
#include "pc/machine.h"
#include "runtime/runtime.h"

namespace intro_frame {

inline long framesBefore = 0;

inline void upToTheFrame() {
    adintro::startUp();
    for (long k = 0; k < framesBefore; ++k) {
        adintro::runFrame();
        adintro::advanceZoom();
    }
    adintro::runFrame();
    runtime::halt(0);
}

} // namespace intro_frame

inline pc::Frame introLoopFrame(long k) {
    pc::attachHost(nullptr);
    pc::setSpeed(pc::Speed::fast);
    bios::powerOn();
    intro_frame::framesBefore = k;
    runtime::runProgram(intro_frame::upToTheFrame);
    pc::Frame frame;
    pc::renderFrame(pc::vga(), pc::memoryBase(), pc::vga().frameNumber(pc::now()), frame);
    return frame;
}
