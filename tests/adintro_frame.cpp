// adintro_frame K OUT.png: the intro's frame K (from 0, the loop's first) as the screen shows it, made by
// running the intro's own start-up and K + 1 passes of its loop on a fresh PC, and saved as a screenshot
// is. Prints the frame's line and zoom. The end-to-end test compares it with a shot of the real program.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bios/power_on.h"
#include "host/png/png.h"
#include "intro.h"
#include "pc/devices/devices.h"
#include "pc/devices/vga_render.h"
#include "pc/machine.h"
#include "runtime/runtime.h"

namespace {

long framesBefore = 0;

void introUpToTheFrame() {
    adintro::startUp();
    for (long k = 0; k < framesBefore; ++k) {
        adintro::runFrame();
        adintro::advanceZoom();
    }
    std::printf("line %u zoom %u\n", unsigned(adintro::lineIndex), unsigned(adintro::zoom));
    adintro::runFrame();
    runtime::halt(0);
}

} // namespace

int main(int argc, char** argv) {
    char* end = nullptr;
    if (argc != 3 || (framesBefore = std::strtol(argv[1], &end, 10)) < 0 || *end) {
        std::fprintf(stderr, "usage: adintro_frame K OUT.png\n");
        return 2;
    }
    bios::powerOn();
    runtime::runProgram(introUpToTheFrame);
    pc::Frame frame;
    pc::renderFrame(pc::vga(), pc::memoryBase(), pc::vga().frameNumber(pc::now()), frame);
    if (host::Status written = host::writePng(argv[2], frame); !written) {
        std::fprintf(stderr, "adintro_frame: %s\n", written.reason().c_str());
        return 1;
    }
    return 0;
}
