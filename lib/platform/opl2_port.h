// The AdLib card's two ports: the register-number latch at 388h and the data port at 389h, in front of
// the FM chip. Reads of either port give the chip's status register.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc.h"

namespace pc {

class Opl2Port {
  public:
    void powerOn();
    void writeAddress(std::uint8_t value) { address_ = value; }
    void writeData(std::uint8_t value, Ticks now);
    std::uint8_t readStatus(Ticks now) const;

    // What the chip was last told at each register number, for inspection.
    std::uint8_t registerValue(std::uint8_t reg) const { return registers_[reg]; }
    std::uint8_t address() const { return address_; }

  private:
    std::uint8_t address_ = 0;
    std::array<std::uint8_t, 256> registers_{};
};

} // namespace pc
