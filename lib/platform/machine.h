// The emulated PC behind pc.h: the devices, the event schedule on the one clock, and the seam where a
// host (window, terminal, nothing) meets it. Programs never include this; hosts and tests do.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc.h"

namespace pc {

class Vga;
class Opl2Port;

enum class Speed { realtime, fast };

// How the PC reaches a person. Every hook runs on the PC's own thread, inside a platform call.
class Host {
  public:
    virtual ~Host() = default;
    // A vertical retrace has begun: the moment to show the new frame and to look at the host's input.
    virtual void retraceStarted() {}
    // The program reads or polls the keyboard and the BIOS buffer is empty: the moment a person acts.
    virtual void keyboardIdle() {}
    virtual void bell() {}
};

// Power on: memory cleared, BIOS data area, vectors and devices as a BIOS leaves them, mode 03h set,
// the clock at 0. Any earlier host stays attached.
void resetMachine();
void attachHost(Host* host); // nullptr: nobody watches
void setSpeed(Speed speed);
Speed speed();

Vga& vga();
Opl2Port& opl2Port();
std::uint8_t* memoryBase();

// Bus costs of the cost model, in crystal ticks.
inline constexpr Ticks portAccessTicks = 14; // one ISA I/O cycle, about 1 us
inline constexpr Ticks biosCallTicks = 72;   // entering and leaving a BIOS service, about 5 us
inline constexpr Ticks videoAccessTicks = 1; // one write to a local-bus VGA's memory, about 70 ns

// Let emulated time pass as the CPU does while it waits (HLT, or a poll whose answer cannot change before
// `until`): interrupts and device events are delivered on the way. In realtime the host's wall clock
// catches up; in fast mode the time is skipped.
void idleUntil(Ticks until);
// The next moment anything scheduled happens (a timer edge, a retrace).
Ticks nextEventTime();

// For tests: every port access, in order.
struct PortAccess {
    Ticks time;
    std::uint16_t port;
    std::uint8_t value;
    bool isWrite;
};
void tracePorts(std::vector<PortAccess>* sink); // nullptr stops tracing

// Inside the platform: placing BIOS code at its fixed addresses, the attached host, and bus time that a
// device or BIOS routine spends without a port access of its own.
void defineCode(FarAddress address, Procedure procedure);
Host* attachedHost();
void spendTicks(Ticks cost);

// A program stopped with a fault the emulated PC cannot continue from (a jump to code that is not there).
[[noreturn]] void machineFault(const char* what);

} // namespace pc
