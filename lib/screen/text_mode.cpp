#include "screen/text_mode.h"

#include "platform/pc.h"

namespace screen {

void setTextMode(std::uint16_t mode) {
    pc::Regs r;
    if (mode < 256) {
        r.setAh(0x00);
        r.setAl(std::uint8_t(mode));
        pc::int10(r);
        return;
    }
    r.ax = 0x0003;
    pc::int10(r);
    r = {};
    r.ax = 0x1112;
    r.setBl(0);
    pc::int10(r);
    r = {};
    r.ax = 0x1130;
    r.setBh(0);
    r.setDl(0);
    pc::int10(r);
    if (r.dl() == 42) { // 43 rows: an EGA, whose cursor and print-screen routine need telling
        r = {};
        r.setAh(0x01);
        r.cx = 0x0600;
        pc::int10(r);
        r = {};
        r.setAh(0x12);
        r.setBl(0x20);
        pc::int10(r);
    }
}

} // namespace screen
