// The BIOS of the emulated PC as the programs call it: the video service (INT 10h) and the keyboard
// service (INT 16h), with the registers they take and give back.
#pragma once

#include <cstdint>

namespace bios {

struct Regs {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, bp = 0, es = 0;
    bool zeroFlag = false;

    std::uint8_t al() const { return ax & 0xFF; }
    std::uint8_t ah() const { return ax >> 8; }
    std::uint8_t bl() const { return bx & 0xFF; }
    std::uint8_t bh() const { return bx >> 8; }
    std::uint8_t cl() const { return cx & 0xFF; }
    std::uint8_t ch() const { return cx >> 8; }
    std::uint8_t dl() const { return dx & 0xFF; }
    std::uint8_t dh() const { return dx >> 8; }
    void setAl(std::uint8_t v) { ax = (ax & 0xFF00) | v; }
    void setAh(std::uint8_t v) { ax = std::uint16_t((ax & 0x00FF) | (v << 8)); }
    void setBl(std::uint8_t v) { bx = (bx & 0xFF00) | v; }
    void setBh(std::uint8_t v) { bx = std::uint16_t((bx & 0x00FF) | (v << 8)); }
    void setCl(std::uint8_t v) { cx = (cx & 0xFF00) | v; }
    void setCh(std::uint8_t v) { cx = std::uint16_t((cx & 0x00FF) | (v << 8)); }
    void setDl(std::uint8_t v) { dx = (dx & 0xFF00) | v; }
    void setDh(std::uint8_t v) { dx = std::uint16_t((dx & 0x00FF) | (v << 8)); }
};

void int10(Regs& regs); // video service
void int16(Regs& regs); // keyboard service

} // namespace bios
