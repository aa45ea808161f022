// adintro_frame K OUT.png: the intro's frame K (from 0, the loop's first) as the screen shows it, made by
// running the intro's own start-up and K + 1 passes of its loop on a fresh PC, and saved as a screenshot
// is. Prints the frame's line and zoom. The end-to-end test compares it with a shot of the real program.
#include <cstdio>
#include <cstdlib>

#include "host/png/png.h"
#include "intro_frame.h"

int main(int argc, char** argv) {
    char* end = nullptr;
    long k = 0;
    if (argc != 3 || (k = std::strtol(argv[1], &end, 10)) < 0 || *end) {
        std::fprintf(stderr, "usage: adintro_frame K OUT.png\n");
        return 2;
    }
    const pc::Frame frame = introLoopFrame(k);
    std::printf("line %u zoom %u\n", unsigned(adintro::lineIndex), unsigned(adintro::zoom));
    if (host::Status written = host::writePng(argv[2], frame); !written) {
        std::fprintf(stderr, "adintro_frame: %s\n", written.reason().c_str());
        return 1;
    }
    return 0;
}
