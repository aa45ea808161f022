#include "host/text_colours.h"

#include "pc/devices/vga_render.h"

namespace host {

std::uint32_t shownColour(const pc::Vga& vga, int colour) {
    // The same path the attribute controller takes for a text dot: colour plane enable, the palette
    // register, the colour select bits (with P5-P4 replaced when 10h bit 7 asks), then the pixel mask.
    unsigned c = unsigned(colour) & vga.attribute[0x12] & 0x0F;
    unsigned index = vga.attribute[c] & 0x3F;
    const std::uint8_t select = vga.attribute[0x14];
    if (vga.attribute[0x10] & 0x80) index = (index & 0x0F) | unsigned(select & 0x03) << 4;
    index |= unsigned(select & 0x0C) << 4;
    return pc::rgbOf(vga.dac[index & vga.pixelMask]);
}

std::array<std::uint32_t, 16> shownColours(const pc::Vga& vga) {
    std::array<std::uint32_t, 16> colours{};
    for (int c = 0; c < 16; ++c) colours[std::size_t(c)] = shownColour(vga, c);
    return colours;
}

} // namespace host
