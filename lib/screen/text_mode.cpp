// setTextMode: a BIOS text mode, or 80 columns with the ROM's 8 x 8 font loaded through INT 10h.
#include "screen/text_mode.h"

#include "bios/bios.h"
#include "screen/text_screen.h"

namespace screen {

void setTextMode(std::uint16_t mode) {
    if (mode < font8x8) {
        setVideoMode(mode);
        return;
    }
    setVideoMode(colourText80);
    bios::Regs r;
    r.setAh(bios::video::characterGenerator);
    r.setAl(bios::video::loadRom8x8Font);
    r.setBl(0);
    bios::int10(r);
    r = {};
    r.setAh(bios::video::characterGenerator);
    r.setAl(bios::video::fontInformation);
    r.setBh(0);
    r.setDl(0);
    bios::int10(r);
    if (r.dl() == 42) { // 43 rows: an EGA, whose cursor and print-screen routine need telling
        r = {};
        r.setAh(bios::video::setCursorShape);
        r.cx = 0x0600;
        bios::int10(r);
        r = {};
        r.setAh(bios::video::alternateSelect);
        r.setBl(bios::video::alternatePrintScreen);
        bios::int10(r);
    }
}

} // namespace screen
