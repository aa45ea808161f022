// The emulated PC behind pc.h: the port bus and the event schedule that devices plug into, the seam
// where a host (window, terminal, nothing) meets it, and what the BIOS needs to place its own code.
// Programs never include this; devices, the BIOS, hosts and tests do.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "pc/pc.h"

namespace pc {

inline constexpr Ticks never = std::numeric_limits<Ticks>::max();

// ---- devices ------------------------------------------------------------------------------------

// Something on the bus: it answers its ports and may have work of its own on the clock. Every call
// gets the emulated time it happens at.
class Device {
  public:
    virtual ~Device() = default;

    virtual std::uint8_t readPort(std::uint16_t port, Ticks now) = 0;
    virtual void writePort(std::uint16_t port, std::uint8_t value, Ticks now) = 0;

    // A read of `port` now and every read after it give the same value until the returned time,
    // however often the CPU asks (or `now` when the device cannot say). The machine uses it to skip a
    // poll loop ahead instead of spinning through it.
    virtual Ticks pollSteadyUntil(std::uint16_t /*port*/, Ticks now) { return now; }

    // The next moment the device has something to do of its own accord, and doing it. The machine
    // asks again after each of the device's events; a device whose next event moves for another reason
    // (a port write) says so with eventMoved().
    virtual Ticks nextEventTime() const { return never; }
    virtual void runEvent(Ticks /*due*/) {}

    // Output the device makes lazily is brought up to `now`: before the host's wall clock waits for the
    // emulated one, once a frame, and when a host is about to look at it.
    virtual void catchUp(Ticks /*now*/) {}
};

struct PortRange {
    std::uint16_t first, last;
};

// Which IRQ line wins and which vector it names: the interrupt controller, as the CPU sees it.
class InterruptController {
  public:
    virtual ~InterruptController() = default;
    virtual void request(int irq) = 0;
    virtual int pending() const = 0;                // the IRQ that would interrupt the CPU now, or -1
    virtual std::uint8_t acknowledge(int irq) = 0;  // the CPU takes it; gives the vector number
    virtual std::uint8_t inServiceBits() const = 0; // for putting things back after an unwound handler
    virtual void restoreInService(std::uint8_t bits) = 0;
};

// A device answers `ports` and is given its events from now on (until the next resetMachine).
void plugDevice(Device& device, std::initializer_list<PortRange> ports);
void plugInterruptController(InterruptController& controller);
// A device raises an interrupt request line.
void requestInterrupt(int irq);
// A device's next event has moved other than by its own event (a new count loaded, a count stopped).
void eventMoved();
// A device has begun a new frame on the monitor: the moment the host shows it and looks at its input.
void frameBegan();
// A device is about to restart the monitor's raster (a mode set with a new dot clock): the frame under
// way ends here, before anything of the new mode shows.
void rasterRestarting();

// ---- the machine as a whole ----------------------------------------------------------------------

enum class Speed { realtime, fast };

// How the PC reaches a person. Every hook runs on the PC's own thread, inside a platform call.
class Host {
  public:
    virtual ~Host() = default;
    // A vertical retrace has begun: the moment to show the new frame and to look at the host's input.
    virtual void retraceStarted() {}
    // The raster is about to restart for a new mode: the last moment the frame under way shows the old.
    virtual void rasterRestarting() {}
    // The program reads or polls the keyboard and the BIOS buffer is empty: the moment a person acts.
    virtual void keyboardIdle() {}
    // Some of the host's own time has passed since this hook last ran (a few tens of milliseconds),
    // whatever the program does meanwhile: also when it goes without a retrace or a look at the keyboard
    // for long (a timer interrupt that runs on, an exit procedure in a loop). Not called while devices
    // run their events.
    virtual void wallTimePassed() {}
    virtual void bell() {}
    // In realtime, emulated time has run ahead of the host's: wait until the host's clock reaches `due`.
    // A host that must have its own turn meanwhile (a browser page, which draws and takes its events only
    // when the program gives way) waits its own way.
    virtual void waitUntil(std::chrono::steady_clock::time_point due);
};

// Memory cleared, the clock at 0, nothing plugged in, nothing unmodelled noted. Any earlier host stays
// attached. bios::powerOn (bios/power_on.h) is the whole power-on: this, the devices and POST.
void resetMachine();
void attachHost(Host* host); // nullptr: nobody watches
void setSpeed(Speed speed);
// In realtime, the wall clock goes on from where emulated time stands now, as if no host time had
// passed since: after the process was stopped (Ctrl-Z), fades and music take up at their pace, with no
// burst of ticks to catch up.
void rebaseWallClock();
Speed speed();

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
// Every device's lazily made output brought up to the present.
void catchUpDevices();

// Counts every access to the bus (ports, video memory, waits): a device can tell from it whether the
// CPU did anything else between two of its reads.
// (Inline: the VGA asks at every read of its status register.)
namespace detail {
extern std::uint64_t busAccesses;
}
inline std::uint64_t busAccessCount() {
    return detail::busAccesses;
}

// For tests: every port access, in order.
struct PortAccess {
    Ticks time;
    std::uint16_t port;
    std::uint8_t value;
    bool isWrite;
};
void tracePorts(std::vector<PortAccess>* sink); // nullptr stops tracing

// What the program touched that this PC does not model (a port nobody answers, a timer channel, a
// BIOS function), with how often; reported by the host with --verbose.
void noteUnmodelled(const std::string& what);
void noteUnmodelledPort(std::uint16_t port, bool isWrite); // nobody answers it, or its device ignores it
const std::map<std::string, std::uint64_t>& unmodelledAccesses();

// Inside the platform: placing BIOS code at its fixed addresses, the attached host, and bus time that a
// device or BIOS routine spends without a port access of its own.
void defineCode(FarAddress address, Procedure procedure);
Host* attachedHost();
void spendTicks(Ticks cost);

// A program stopped with a fault the emulated PC cannot continue from (a jump to code that is not there).
[[noreturn]] void machineFault(const char* what);

} // namespace pc
