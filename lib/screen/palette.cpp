// The DAC read and written through its ports, retrace waits, and the fades to black and to the saved palette.
#include "screen/palette.h"

#include "pc/pc.h"

namespace screen {

// The fades work on the live DAC: each step waits for a retrace, reads an entry back, moves its
// components by one and writes it again. The saved palette is only the target of fadeIn, so
// savePalette has to run while the wanted colours are still loaded, before fadeOut or
// blackPalette.
Palette savedPalette;

namespace {

constexpr std::uint16_t inputStatusPort = 0x3DA, dacReadIndexPort = 0x3C7, dacWriteIndexPort = 0x3C8,
                        dacDataPort = 0x3C9;
constexpr std::uint8_t verticalRetrace = 0x08;
// Components are 6 bits wide, so the largest, 63, reaches zero within these steps.
constexpr int fadeSteps = 64;

} // namespace

void waitRetrace() {
    // Lets a retrace already in progress end first, so each call returns at the start of a new
    // one; otherwise several fade steps could run within a single retrace.
    while (pc::inPort(inputStatusPort) & verticalRetrace) {
    }
    while (!(pc::inPort(inputStatusPort) & verticalRetrace)) {
    }
}

void readDac(std::uint8_t index, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue) {
    // The index is set once; the DAC then delivers red, green and blue on successive reads, so
    // their order matters.
    pc::outPort(dacReadIndexPort, index);
    red = pc::inPort(dacDataPort);
    green = pc::inPort(dacDataPort);
    blue = pc::inPort(dacDataPort);
}

void writeDac(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    pc::outPort(dacWriteIndexPort, index);
    pc::outPort(dacDataPort, red);
    pc::outPort(dacDataPort, green);
    pc::outPort(dacDataPort, blue);
}

void savePalette() {
    // The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would not
    // end.
    for (int entry = 0; entry <= 255; ++entry) {
        PaletteEntry& e = savedPalette[entry];
        readDac(std::uint8_t(entry), e.red, e.green, e.blue);
    }
}

void blackPalette() {
    waitRetrace();
    for (int entry = 0; entry <= 255; ++entry) writeDac(std::uint8_t(entry), 0, 0, 0);
}

void fadeOut() {
    for (int step = 1; step <= fadeSteps; ++step) {
        waitRetrace();
        // Entry 0 is left alone: it is the border and background black of every picture.
        for (int entry = 1; entry <= 255; ++entry) {
            std::uint8_t red, green, blue;
            readDac(std::uint8_t(entry), red, green, blue);
            if (red > 0) --red;
            if (green > 0) --green;
            if (blue > 0) --blue;
            writeDac(std::uint8_t(entry), red, green, blue);
        }
    }
}

void fadeIn() {
    for (int step = 1; step <= fadeSteps; ++step) {
        waitRetrace();
        for (int entry = 0; entry <= 255; ++entry) {
            std::uint8_t red, green, blue;
            readDac(std::uint8_t(entry), red, green, blue);
            const PaletteEntry& target = savedPalette[entry];
            // Components only rise, and stop at their target: from black, a target of 10 is
            // reached after 10 steps and then holds. One already above its target stays there.
            if (red < target.red) ++red;
            if (green < target.green) ++green;
            if (blue < target.blue) ++blue;
            writeDac(std::uint8_t(entry), red, green, blue);
        }
    }
}

} // namespace screen
