/*
 * Turns the text screen into UTF-8, optionally with 24-bit colour sequences, and copies raw text
 * memory to a file. Both read the row count from the BIOS data area on each call. The text starts
 * at the page offset held there, the dump at offset 0 of the segment.
 */
#include "host/text_screen_out.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "bios/cp437.h"
#include "host/text_colours.h"
#include "pc/devices/devices.h"
#include "pc/devices/vga.h"
#include "pc/devices/vga_render.h"
#include "pc/machine.h"

namespace host {

namespace {

int screenRowCount() {
    // The byte holds the number of the last row, so 24 means 25 rows.
    return pc::peekByte(pc::biosDataSegment, 0x84) + 1;
}
int screenColumnCount() {
    return pc::peekWord(pc::biosDataSegment, 0x4A);
}
const std::uint8_t* screenStart() {
    return pc::farPtr(pc::colourTextSegment, pc::peekWord(pc::biosDataSegment, 0x4E));
}

// `ground` is 38 for the foreground or 48 for the background; 0xAA5500 goes out as 170;85;0.
void appendColour(std::string& out, const char* ground, std::uint32_t rgb) {
    out += "\x1b[";
    out += ground;
    out += ";2;" + std::to_string(rgb >> 16) + ";" + std::to_string((rgb >> 8) & 0xFF) + ";" +
           std::to_string(rgb & 0xFF) + "m";
}

} // namespace

std::string screenAsText(bool ansi) {
    if (pc::vga().kind != pc::Vga::Kind::text) return {};
    int rows = screenRowCount(), columns = std::min(screenColumnCount(), 80);
    const std::uint8_t* cells = screenStart();
    auto blank = [&](int row, int column) {
        const std::uint8_t* cell = cells + (row * columns + column) * 2;
        bool emptyGlyph = cell[0] == ' ' || cell[0] == 0 || cell[0] == 0xFF;
        // With colours on, a space on a coloured background is visible: attribute 17h keeps it,
        // 07h lets it be trimmed.
        return emptyGlyph && (!ansi || (cell[1] & 0x70) == 0);
    };
    auto rowLength = [&](int row) {
        int length = columns;
        while (length > 0 && blank(row, length - 1)) --length;
        return length;
    };
    // Stays at -1 for a wholly blank screen, which gives an empty string; blank rows above the
    // last used one still give a newline.
    int lastRow = rows - 1;
    while (lastRow >= 0 && rowLength(lastRow) == 0) --lastRow;

    std::string out;
    for (int row = 0; row <= lastRow; ++row) {
        // No attribute byte equals -1, so each row's first cell sets both colours again after the
        // reset.
        int previousAttribute = -1;
        for (int column = 0, length = rowLength(row); column < length; ++column) {
            const std::uint8_t* cell = cells + (row * columns + column) * 2;
            if (ansi && cell[1] != previousAttribute) {
                bool blinkMode = pc::vga().blinkEnabled();
                appendColour(out, "38", shownColour(pc::vga(), cell[1] & 0x0F));
                // With blinking on, bit 7 is no colour bit: 9Fh has background 1, otherwise 9.
                appendColour(out, "48",
                             shownColour(pc::vga(), blinkMode ? (cell[1] >> 4) & 7 : cell[1] >> 4));
                previousAttribute = cell[1];
            }
            bios::appendUtf8(out, bios::unicodeOf(cell[0]));
        }
        if (ansi && previousAttribute >= 0) out += "\x1b[0m";
        out += '\n';
    }
    return out;
}

bool writeFramebufferDump(const std::string& path, std::string* error) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    // 80 cells of two bytes a row: 25 rows make 4000 bytes.
    std::size_t bytes = std::size_t(screenRowCount()) * 160;
    if (file)
        file.write(reinterpret_cast<const char*>(pc::farPtr(pc::colourTextSegment, 0)),
                   std::streamsize(bytes));
    if (!file) {
        if (error) *error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace host
