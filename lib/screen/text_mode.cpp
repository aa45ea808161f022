#include "screen/text_mode.h"

#include "bios/bios.h"
#include "pc/pc.h"

namespace screen {

void setTextMode(std::uint16_t mode) {
    bios::Regs r;
    if (mode < 256) {
        r.setAh(0x00);
        r.setAl(std::uint8_t(mode));
        bios::int10(r);
        return;
    }
    r.ax = 0x0003;
    bios::int10(r);
    r = {};
    r.ax = 0x1112;
    r.setBl(0);
    bios::int10(r);
    r = {};
    r.ax = 0x1130;
    r.setBh(0);
    r.setDl(0);
    bios::int10(r);
    if (r.dl() == 42) { // 43 rows: an EGA, whose cursor and print-screen routine need telling
        r = {};
        r.setAh(0x01);
        r.cx = 0x0600;
        bios::int10(r);
        r = {};
        r.setAh(0x12);
        r.setBl(0x20);
        bios::int10(r);
    }
}

} // namespace screen
