// The text screen around the programs' full-screen pictures: where the text framebuffer is, the size
// the BIOS reports, the cursor, and BIOS mode sets.
#pragma once

#include <cstdint>

namespace screen {

extern std::uint16_t textSegment; // B000h when the BIOS was in mode 7 at start-up, else B800h

void initTextScreen();
std::uint8_t screenRows();    // at least 12
std::uint8_t screenColumns(); // at least 40
void clearTextScreen();       // every cell a light grey space; the cursor stays where it is
void setCursorPos(std::uint8_t column, std::uint8_t row);
void setVideoMode(std::uint16_t mode); // the low byte is the BIOS mode number
void hideCursor();
void showCursor();

} // namespace screen
