// The master 8259A interrupt controller, as far as IRQ 0-7 go: request, in-service and mask registers.
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace pc {

class Pic final : public Device, public InterruptController {
  public:
    // The command port (end of interrupt, OCW3) at 20h and the interrupt mask register at 21h, where the
    // IBM PC/AT puts the master controller.
    static constexpr PortRange ports{0x20, 0x21};

    void powerOn() { *this = Pic{}; }

    void request(int irq) override { requested_ |= std::uint8_t(1u << irq); }
    // The IRQ the CPU would be interrupted with now, or -1: the highest-priority request that is not
    // masked and not blocked by a request of equal or higher priority in service.
    int pending() const override;
    // The CPU takes the interrupt: request moves to in-service. Returns the vector number.
    std::uint8_t acknowledge(int irq) override;
    std::uint8_t inServiceBits() const override { return inService_; }
    void restoreInService(std::uint8_t bits) override { inService_ = bits; }

    std::uint8_t readPort(std::uint16_t port, Ticks now) override;
    void writePort(std::uint16_t port, std::uint8_t value, Ticks now) override;

  private:
    std::uint8_t requested_ = 0;
    std::uint8_t inService_ = 0;
    std::uint8_t mask_ = 0;
    bool readInService_ = false;
};

} // namespace pc
