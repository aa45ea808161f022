// The interrupt controller's priority resolution and its ports: the end-of-interrupt commands, OCW3's
// choice of register to read and the mask.
#include "pc/devices/pic.h"

#include <cstdio>

namespace pc {

int Pic::pending() const {
    for (int irq = 0; irq < 8; ++irq) {
        std::uint8_t bit = std::uint8_t(1u << irq);
        if (inService_ & bit) return -1; // fully nested: nothing of this or lower priority gets through
        if ((requested_ & bit) && !(mask_ & bit)) return irq;
    }
    return -1;
}

std::uint8_t Pic::acknowledge(int irq) {
    std::uint8_t bit = std::uint8_t(1u << irq);
    requested_ &= std::uint8_t(~bit);
    inService_ |= bit;
    return std::uint8_t(0x08 + irq);
}

void Pic::writePort(std::uint16_t port, std::uint8_t value, Ticks) {
    if (port == 0x21) {
        mask_ = value;
        return;
    }
    if ((value & 0xE0) == 0x20) { // non-specific EOI: the highest-priority level in service ends
        for (int irq = 0; irq < 8; ++irq) {
            if (inService_ & (1u << irq)) {
                inService_ &= std::uint8_t(~(1u << irq));
                break;
            }
        }
    } else if ((value & 0xE0) == 0x60) { // specific EOI
        inService_ &= std::uint8_t(~(1u << (value & 7)));
    } else if ((value & 0x18) == 0x08 && (value & 0x02)) { // OCW3: which register a read of 20h gives
        readInService_ = value & 0x01;
    } else {
        // Initialisation (ICW1), priority rotation, special mask mode and the poll command are not
        // modelled: the BIOS's set-up is what this controller keeps.
        char what[48];
        std::snprintf(what, sizeof what, "interrupt controller command %02Xh", value);
        noteUnmodelled(what);
    }
}

std::uint8_t Pic::readPort(std::uint16_t port, Ticks) {
    if (port == 0x21) return mask_;
    return readInService_ ? inService_ : requested_;
}

} // namespace pc
