// The text screen the program leaves, as text for the end of a run, and the framebuffer dumps of key
// scripts.
#include "host/core/text_screen_out.h"

#include "bios/cp437.h"
#include "bios/data_area.h"
#include "host/core/output_file.h"
#include "host/core/sgr_colour.h"
#include "pc/devices/devices.h"
#include "pc/devices/vga_text.h"
#include "pc/machine.h"

namespace host {

std::string screenAsText(bool ansi) {
    const pc::Vga& vga = pc::vga();
    if (vga.kind != pc::Vga::Kind::text) return {};
    // All the characters, blinking or not: this is a record of the screen, not one frame of it.
    const pc::VgaText screen = pc::textScreenOf(vga, pc::memoryBase(), vga.frameNumber(pc::now()));
    auto blank = [&](int row, int column) {
        const std::uint16_t cell = screen.cell(row, column);
        const std::uint8_t code = cell & 0xFF;
        const bool emptyGlyph = code == ' ' || code == 0 || code == 0xFF;
        return emptyGlyph && (!ansi || (cell >> 8 & 0x70) == 0);
    };
    auto rowLength = [&](int row) {
        int length = screen.columns;
        while (length > 0 && blank(row, length - 1)) --length;
        return length;
    };
    int lastRow = screen.rows - 1;
    while (lastRow >= 0 && rowLength(lastRow) == 0) --lastRow;

    std::string out;
    for (int row = 0; row <= lastRow; ++row) {
        int previousAttribute = -1;
        for (int column = 0, length = rowLength(row); column < length; ++column) {
            const std::uint16_t cell = screen.cell(row, column);
            const std::uint8_t attribute = std::uint8_t(cell >> 8);
            if (ansi && attribute != previousAttribute) {
                out += "\x1b[";
                tty::appendColour(out, true, screen.foreground(attribute));
                out += "m\x1b[";
                tty::appendColour(out, false, screen.background(attribute));
                out += 'm';
                previousAttribute = attribute;
            }
            bios::appendUtf8(out, bios::unicodeOf(std::uint8_t(cell)));
        }
        if (ansi && previousAttribute >= 0) out += "\x1b[0m";
        out += '\n';
    }
    return out;
}

Status writeFramebufferDump(const std::string& path) {
    // The rows the BIOS reports, so that a dump in any mode holds the whole text page.
    std::size_t bytes = std::size_t(bios::bda::readByte(bios::bda::rowsMinusOne) + 1) * 160;
    return writeWholeFile(path, {reinterpret_cast<const char*>(pc::farPtr(pc::colourTextSegment, 0)), bytes});
}

} // namespace host
