#include "platform/opl2_port.h"

namespace pc {

void Opl2Port::powerOn() { *this = Opl2Port{}; }

void Opl2Port::writeData(std::uint8_t value, Ticks) { registers_[address_] = value; }

// An OPL2 with both timers idle and no flags raised reads 06h: bits 7-5 are the IRQ and timer flags,
// the low bits are not driven by the chip's status logic.
std::uint8_t Opl2Port::readStatus(Ticks) const { return 0x06; }

} // namespace pc
