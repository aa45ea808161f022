// The text screen through the BIOS: its segment and size, clearing, the cursor and mode sets.
#include "screen/text_screen.h"

#include "bios/bios.h"
#include "bios/data_area.h"
#include "pc/pc.h"

namespace screen {

// Drives the text screen by INT 10h calls and direct writes to video memory. initTextScreen must
// run before clearTextScreen, because it picks the segment the clearing writes to; a later
// setVideoMode leaves that choice as it was. The size is read again from the BIOS data area on
// every call, so it follows mode changes. Cursor calls name page 0, the page initTextScreen
// selects.
std::uint16_t textSegment = 0;

namespace {

constexpr std::uint8_t cursorDisable = 0x20; // bit 5 of the cursor start line

void setCursorDisabled(bool disabled) {
    bios::Regs r;
    r.setAh(bios::video::readCursor);
    r.setBh(0);
    bios::int10(r);
    std::uint8_t start = disabled ? r.ch() | cursorDisable : r.ch() & ~cursorDisable;
    // CL still holds the end line just read, so only the disable bit changes and the cursor keeps
    // its shape.
    r.setAh(bios::video::setCursorShape);
    r.setCh(start);
    bios::int10(r);
}

} // namespace

void initTextScreen() {
    bios::Regs r;
    r.setAh(bios::video::readMode);
    bios::int10(r);
    textSegment = r.al() == bios::mode::text80x25Monochrome ? pc::monoTextSegment : pc::colourTextSegment;
    r = {};
    r.setAh(bios::video::selectPage);
    r.setAl(0);
    bios::int10(r);
}

std::uint8_t screenRows() {
    // The BIOS keeps the last row's number: 24 gives 25 rows, while 255 wraps to 0 and is raised
    // to 12.
    std::uint8_t rows = std::uint8_t(bios::bda::readByte(bios::bda::rowsMinusOne) + 1);
    return rows < 12 ? 12 : rows;
}

std::uint8_t screenColumns() {
    std::uint8_t columns = bios::bda::readByte(bios::bda::columns);
    return columns < 40 ? 40 : columns;
}

void clearTextScreen() {
    pc::fillVideoWords(textSegment, 0, 0x0720, std::size_t(screenRows()) * screenColumns());
}

void setCursorPos(std::uint8_t column, std::uint8_t row) {
    bios::Regs r;
    r.setAh(bios::video::setCursorPosition);
    r.setBh(0);
    r.setDh(row);
    r.setDl(column);
    bios::int10(r);
}

void setVideoMode(std::uint16_t mode) {
    bios::Regs r;
    r.setAh(bios::video::setMode);
    r.setAl(std::uint8_t(mode));
    bios::int10(r);
}

void hideCursor() {
    setCursorDisabled(true);
}
void showCursor() {
    setCursorDisabled(false);
}

} // namespace screen
