// Channel 0 of the 8253/8254 programmable interval timer, the one that drives IRQ 0.
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace pc {

// Each rising edge of OUT 0 requests IRQ 0.
class Pit final : public Device {
  public:
    // The three channels' counts at 40h-42h and the mode/command register at 43h (8254 datasheet: A1 A0
    // select them), at the IBM PC's base 40h.
    static constexpr PortRange ports{0x40, 0x43};
    static constexpr Ticks ticksPerClock = 12; // the PIT runs at the crystal / 12 = 1,193,181.8 Hz

    void powerOn(Ticks now); // as the BIOS leaves it: mode 3, divisor 65536

    std::uint8_t readPort(std::uint16_t port, Ticks now) override;
    void writePort(std::uint16_t port, std::uint8_t value, Ticks now) override;
    // The next rising edge of OUT 0.
    Ticks nextEventTime() const override { return nextEdge_; }
    void runEvent(Ticks due) override;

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
