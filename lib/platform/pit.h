// Channel 0 of the 8253/8254 programmable interval timer, the one that drives IRQ 0.
#pragma once

#include <cstdint>
#include <limits>

#include "platform/pc.h"

namespace pc {

class Pit {
  public:
    static constexpr Ticks ticksPerClock = 12; // the PIT runs at the crystal / 12 = 1,193,181.8 Hz
    static constexpr Ticks never = std::numeric_limits<Ticks>::max();

    void powerOn(Ticks now); // as the BIOS leaves it: mode 3, divisor 65536
    // Returns true when the write makes OUT rise at once (a control word while OUT is low).
    bool writePort(std::uint16_t port, std::uint8_t value, Ticks now);
    std::uint8_t readPort(std::uint16_t port, Ticks now);

    // The next rising edge of OUT 0 (the IRQ 0 request), and stepping past it.
    Ticks nextEdge() const { return nextEdge_; }
    void edgeTaken() { nextEdge_ += period_; }

  private:
    void start(Ticks now);
    bool outputLow(Ticks now) const;
    std::uint16_t currentCount(Ticks now) const;

    std::uint32_t divisor_ = 65536; // 0 written means 65536
    Ticks period_ = 0;              // ticks from one rising edge to the next
    Ticks countStart_ = 0;          // when the current count began
    Ticks nextEdge_ = never;
    bool running_ = false;
    bool waitingForHighByte_ = false;
    std::uint8_t accessMode_ = 3; // 1 low byte, 2 high byte, 3 low then high
    std::uint8_t lowByte_ = 0;
    std::uint16_t latched_ = 0;
    bool latchValid_ = false;
    bool readHighNext_ = false;
};

} // namespace pc
