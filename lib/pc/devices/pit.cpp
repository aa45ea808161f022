// The timer's channel 0 in mode 3: its count and square wave worked out from when it was loaded, the
// rising edges as the device's events, and the ports' control words, count loads and latches.
#include "pc/devices/pit.h"

#include <string>

namespace pc {

void Pit::powerOn(Ticks now) {
    *this = Pit{};
    divisor_ = 65536;
    start(now);
}

void Pit::start(Ticks now) {
    // Counting begins on the PIT clock after the count is loaded; the first rising edge of the square
    // wave comes one whole period later.
    countStart_ = (now / ticksPerClock + 1) * ticksPerClock;
    period_ = Ticks(divisor_) * ticksPerClock;
    nextEdge_ = countStart_ + period_;
    running_ = true;
    eventMoved();
}

bool Pit::outputLow(Ticks now) const {
    if (!running_ || now < countStart_) return false;
    // Mode 3: OUT is high for ceil(N/2) clocks, then low for floor(N/2).
    Ticks phase = (now - countStart_) % period_;
    return phase >= Ticks((divisor_ + 1) / 2) * ticksPerClock;
}

std::uint16_t Pit::currentCount(Ticks now) const {
    if (!running_ || now < countStart_) return std::uint16_t(divisor_);
    Ticks elapsed = ((now - countStart_) / ticksPerClock) % divisor_;
    return std::uint16_t(divisor_ - elapsed);
}

void Pit::runEvent(Ticks) {
    requestInterrupt(0);
    nextEdge_ += period_;
}

namespace {

// Channels 1 and 2 (memory refresh, the speaker) are not modelled; what a program does with them is
// noted. The read-back command (channel bits 11) is not modelled either.
void noteOtherChannel(unsigned channel) {
    noteUnmodelled(channel == 3 ? "timer read-back command" : "timer channel " + std::to_string(channel));
}

} // namespace

void Pit::writePort(std::uint16_t port, std::uint8_t value, Ticks now) {
    if (port == 0x43) {
        unsigned channel = value >> 6;
        if (channel != 0) {
            noteOtherChannel(channel);
            return;
        }
        unsigned access = (value >> 4) & 3;
        if (access == 0) { // counter latch command
            latched_ = currentCount(now);
            latchValid_ = true;
            readHighNext_ = false;
            return;
        }
        // A control word resets the counter logic and drives OUT high: if it was low, that is a rising
        // edge, which the PIC sees as one early interrupt.
        bool wasLow = outputLow(now);
        accessMode_ = std::uint8_t(access);
        running_ = false;
        nextEdge_ = never;
        eventMoved();
        waitingForHighByte_ = false;
        if (wasLow) requestInterrupt(0);
        return;
    }
    if (port != 0x40) {
        noteOtherChannel(port - 0x40u);
        return;
    }
    auto load = [&](std::uint32_t count) {
        divisor_ = count == 0 ? 65536 : count;
        start(now);
    };
    switch (accessMode_) {
    case 1: load(value); break;
    case 2: load(std::uint32_t(value) << 8); break;
    default:
        if (!waitingForHighByte_) {
            lowByte_ = value;
            waitingForHighByte_ = true;
        } else {
            waitingForHighByte_ = false;
            load(std::uint32_t(value) << 8 | lowByte_);
        }
    }
}

std::uint8_t Pit::readPort(std::uint16_t port, Ticks now) {
    if (port != 0x40) {
        if (port != 0x43) noteOtherChannel(port - 0x40u);
        return 0xFF;
    }
    std::uint16_t count = latchValid_ ? latched_ : currentCount(now);
    std::uint8_t byte = readHighNext_ ? std::uint8_t(count >> 8) : std::uint8_t(count);
    if (accessMode_ == 3) readHighNext_ = !readHighNext_;
    if (!readHighNext_) latchValid_ = false;
    return byte;
}

} // namespace pc
