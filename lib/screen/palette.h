// The VGA palette and the fades between pictures: every operation works the DAC through its ports, and
// the one saved palette is the target of every fade-in.
#pragma once

#include <array>
#include <cstdint>

namespace screen {

struct PaletteEntry {
    std::uint8_t red = 0, green = 0, blue = 0; // 0-63
    friend bool operator==(PaletteEntry, PaletteEntry) = default;
};
using Palette = std::array<PaletteEntry, 256>;

extern Palette savedPalette;

void savePalette();  // DAC 0-255 into savedPalette
void blackPalette(); // one retrace, then every entry black
void fadeOut();      // 64 retraces, entries 1-255 one step darker each
void fadeIn();       // 64 retraces, entries 0-255 one step towards savedPalette each

void waitRetrace(); // returns at the start of a vertical retrace, never inside one already under way
void readDac(std::uint8_t index, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue);
void writeDac(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

} // namespace screen
