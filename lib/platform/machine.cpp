// The machine: memory, port bus, interrupt delivery and the event schedule on the one emulated clock.
//
// The program runs natively as the CPU. Time moves only when it touches the platform: each access costs
// what the bus would have cost, and whenever the clock passes a scheduled event (a timer edge, the start
// of a vertical retrace) the event happens there and a due interrupt is taken before the call returns,
// exactly as a real interrupt comes between two instructions.
#include "platform/machine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unordered_map>

#include "platform/bios.h"
#include "platform/opl2_port.h"
#include "platform/pic.h"
#include "platform/pit.h"
#include "platform/vga.h"

namespace pc {

namespace {

using WallClock = std::chrono::steady_clock;

constexpr std::size_t memorySize = 0x10FFF0; // what real-mode addressing reaches (FFFF:FFFF)
constexpr std::uint16_t programCodeSegment = 0x1000;

struct Machine {
    std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(memorySize);
    Ticks now = 0;
    bool interruptFlag = true;
    bool interruptPending = false;

    Pit pit;
    Pic pic;
    Vga vga;
    Opl2Port opl2;

    Ticks nextRetrace = 0;
    Ticks nextEvent = 0;
    bool inEvents = false;

    // Reads of the input status register that keep giving the same value with nothing else in between
    // are a poll loop.
    int sameStatusReads = 0;
    std::uint8_t lastStatus = 0;

    std::unordered_map<std::uint32_t, Procedure> code;
    std::unordered_map<Procedure, FarAddress> addressOf;
    std::uint16_t nextCodeOffset = 0;

    Host* host = nullptr;
    Speed speed = Speed::fast;
    WallClock::time_point wallAnchor;
    Ticks emulatedAnchor = 0;

    std::vector<PortAccess>* trace = nullptr;
};

Machine m;

void scheduleNextEvent() {
    m.nextEvent = std::min(m.pit.nextEdge(), m.nextRetrace);
}

void updatePending() {
    m.interruptPending = m.pic.pending() >= 0;
}

void anchorWallClock() {
    m.wallAnchor = WallClock::now();
    m.emulatedAnchor = m.now;
}

// In realtime, emulated time may not run ahead of the wall clock: sleep until the wall clock reaches it.
// A host that fell far behind (a stopped process, a slow machine) is not made to rush: it re-anchors.
void keepPace() {
    if (m.speed != Speed::realtime) return;
    // Before the wall clock is let catch up to `now`, the FM card hands over everything due by then:
    // so the sound card never waits for samples of a moment that has already come.
    m.opl2.catchUp(m.now);
    auto due = m.wallAnchor +
               std::chrono::nanoseconds(std::int64_t(secondsFromTicks(m.now - m.emulatedAnchor) * 1e9));
    auto wall = WallClock::now();
    if (due > wall)
        std::this_thread::sleep_until(due);
    else if (wall - due > std::chrono::milliseconds(250))
        anchorWallClock();
}

void runEvents() {
    if (m.inEvents) return; // a host hook that touches the PC does not reenter the schedule
    m.inEvents = true;
    while (m.now >= m.nextEvent) {
        if (m.now >= m.pit.nextEdge()) {
            m.pic.request(0);
            m.pit.edgeTaken();
            updatePending();
        }
        if (m.now >= m.nextRetrace) {
            m.nextRetrace = m.vga.nextRetraceStart(m.nextRetrace);
            // The FM card's output is made lazily; once a frame it catches up, so that its listeners
            // hear time pass while the program writes nothing (in realtime keepPace does it too).
            m.opl2.catchUp(m.now);
            keepPace();
            if (m.host) m.host->retraceStarted();
        }
        scheduleNextEvent();
    }
    m.inEvents = false;
}

void deliverInterrupts() {
    while (m.interruptFlag) {
        int irq = m.pic.pending();
        if (irq < 0) break;
        std::uint8_t vector = m.pic.acknowledge(irq);
        updatePending();
        callInterrupt(vector);
    }
    updatePending();
}

// Let `cost` ticks of bus time pass, with whatever falls due on the way.
inline void spend(Ticks cost) {
    m.now += cost;
    if (m.now >= m.nextEvent) runEvents();
    if (m.interruptPending && m.interruptFlag) deliverInterrupts();
}

inline void busAccess() {
    m.sameStatusReads = 0;
}

// Jump the clock forward to `t` (not past the next event), as a CPU that spins until then would.
void advanceTo(Ticks t) {
    m.now = std::max(m.now, std::min(t, m.nextEvent));
    if (m.now >= m.nextEvent) runEvents();
    if (m.interruptPending && m.interruptFlag) deliverInterrupts();
}

std::uint8_t readPort(std::uint16_t port) {
    switch (port) {
    case 0x20:
    case 0x21: return m.pic.readPort(port);
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43: return m.pit.readPort(port, m.now);
    case 0x388:
    case 0x389: return m.opl2.readStatus(m.now);
    default:
        if (port >= 0x3C0 && port <= 0x3DF) return m.vga.readPort(port, m.now);
        return 0xFF; // nothing answers: the data lines float high
    }
}

void writePort(std::uint16_t port, std::uint8_t value) {
    switch (port) {
    case 0x20:
    case 0x21:
        m.pic.writePort(port, value);
        updatePending();
        break;
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
        if (m.pit.writePort(port, value, m.now)) {
            m.pic.request(0);
            updatePending();
        }
        scheduleNextEvent();
        break;
    case 0x388: m.opl2.writeAddress(value); break;
    case 0x389: m.opl2.writeData(value, m.now); break;
    default:
        if (port >= 0x3C0 && port <= 0x3DF) m.vga.writePort(port, value);
    }
}

// Video-memory writes in bulk still let due events and interrupts in between the accesses.
template <typename Write>
void videoBurst(std::size_t accesses, Write write) {
    busAccess();
    std::size_t done = 0;
    while (done < accesses) {
        Ticks room = std::max<Ticks>(1, (m.nextEvent - m.now + videoAccessTicks - 1) / videoAccessTicks);
        std::size_t n = std::min<std::size_t>(accesses - done, std::size_t(room));
        write(done, n);
        done += n;
        spend(Ticks(n) * videoAccessTicks);
    }
}

} // namespace

// ---- time ---------------------------------------------------------------------------------------

Ticks now() {
    return m.now;
}
Ticks ticksFromSeconds(double s) {
    return Ticks(std::llround(s * double(crystalNumerator) / double(crystalDenominator)));
}
Ticks ticksFromMicroseconds(double us) {
    return ticksFromSeconds(us * 1e-6);
}
double secondsFromTicks(Ticks t) {
    return double(t) * double(crystalDenominator) / double(crystalNumerator);
}

// ---- memory -------------------------------------------------------------------------------------

std::uint8_t* farPtr(std::uint16_t segment, std::uint16_t offset) {
    return &m.memory[linear(segment, offset)];
}
std::uint8_t* memoryBase() {
    return m.memory.data();
}

std::uint8_t peekByte(std::uint16_t segment, std::uint16_t offset) {
    return m.memory[linear(segment, offset)];
}
std::uint16_t peekWord(std::uint16_t segment, std::uint16_t offset) {
    std::uint32_t a = linear(segment, offset);
    return std::uint16_t(m.memory[a] | m.memory[a + 1] << 8);
}
void storeByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
    m.memory[linear(segment, offset)] = value;
}
void storeWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
    std::uint32_t a = linear(segment, offset);
    m.memory[a] = std::uint8_t(value);
    m.memory[a + 1] = std::uint8_t(value >> 8);
}

void pokeVideoByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
    busAccess();
    storeByte(segment, offset, value);
    spend(videoAccessTicks);
}

void pokeVideoWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
    busAccess();
    storeWord(segment, offset, value);
    spend(videoAccessTicks);
}

void fillVideoWords(std::uint16_t segment, std::uint16_t offset, std::uint16_t value, std::size_t count) {
    videoBurst(count, [&](std::size_t first, std::size_t n) {
        for (std::size_t i = first; i < first + n; ++i)
            storeWord(segment, std::uint16_t(offset + 2 * i), value);
    });
}

void copyToVideo(std::uint16_t segment, std::uint16_t offset, const std::uint8_t* source, std::size_t bytes) {
    videoBurst(bytes, [&](std::size_t first, std::size_t n) {
        for (std::size_t i = first; i < first + n; ++i)
            storeByte(segment, std::uint16_t(offset + i), source[i]);
    });
}

// ---- ports --------------------------------------------------------------------------------------

std::uint8_t inPort(std::uint16_t port) {
    if (port == 0x3DA) {
        // A poll of the status register sees nothing new until the raster reaches its next change (or
        // something else happens first): the CPU's spinning until then is skipped.
        if (m.sameStatusReads >= 2 && m.vga.inputStatus(m.now) == m.lastStatus) {
            advanceTo(m.vga.nextStatusChange(m.now));
        }
    } else {
        busAccess();
    }
    std::uint8_t value = readPort(port);
    if (port == 0x3DA) {
        m.sameStatusReads = value == m.lastStatus ? m.sameStatusReads + 1 : 1;
        m.lastStatus = value;
    }
    if (m.trace) m.trace->push_back({m.now, port, value, false});
    spend(portAccessTicks);
    return value;
}

void outPort(std::uint16_t port, std::uint8_t value) {
    busAccess();
    if (m.trace) m.trace->push_back({m.now, port, value, true});
    writePort(port, value);
    spend(portAccessTicks);
}

// ---- interrupts ---------------------------------------------------------------------------------

void disableInterrupts() {
    m.interruptFlag = false;
}

void enableInterrupts() {
    m.interruptFlag = true;
    if (m.interruptPending) deliverInterrupts();
}

bool interruptsEnabled() {
    return m.interruptFlag;
}

FarAddress codeAddress(Procedure procedure) {
    if (auto found = m.addressOf.find(procedure); found != m.addressOf.end()) return found->second;
    FarAddress address{m.nextCodeOffset, programCodeSegment};
    m.nextCodeOffset = std::uint16_t(m.nextCodeOffset + 0x10);
    defineCode(address, procedure);
    return address;
}

void defineCode(FarAddress address, Procedure procedure) {
    m.code[linear(address.segment, address.offset)] = procedure;
    m.addressOf[procedure] = address;
}

void callFar(FarAddress address) {
    auto found = m.code.find(linear(address.segment, address.offset));
    if (found == m.code.end()) {
        char what[64];
        std::snprintf(what, sizeof what, "call to %04X:%04X, where there is no code", address.segment,
                      address.offset);
        machineFault(what);
    }
    found->second();
}

void callInterrupt(std::uint8_t vector) {
    bool flag = m.interruptFlag;
    m.interruptFlag = false;
    callFar(getVector(vector));
    m.interruptFlag = flag;
    if (m.interruptFlag && m.interruptPending) deliverInterrupts();
}

FarAddress getVector(std::uint8_t vector) {
    return {peekWord(0, std::uint16_t(vector * 4)), peekWord(0, std::uint16_t(vector * 4 + 2))};
}

void setVector(std::uint8_t vector, FarAddress address) {
    storeWord(0, std::uint16_t(vector * 4), address.offset);
    storeWord(0, std::uint16_t(vector * 4 + 2), address.segment);
}

// ---- the machine as a whole ----------------------------------------------------------------------

void resetMachine() {
    Host* host = m.host;
    Speed speed = m.speed;
    std::vector<PortAccess>* trace = m.trace;
    m = Machine{};
    m.host = host;
    m.speed = speed;
    m.trace = trace;
    m.vga.powerOn();
    m.pit.powerOn(0);
    m.pic.powerOn();
    m.opl2.powerOn();
    m.nextRetrace = m.vga.nextRetraceStart(0);
    scheduleNextEvent();
    anchorWallClock();
    biosPowerOn();
}

void attachHost(Host* host) {
    m.host = host;
}
Host* attachedHost() {
    return m.host;
}

void setSpeed(Speed speed) {
    m.speed = speed;
    anchorWallClock();
}
Speed speed() {
    return m.speed;
}

Vga& vga() {
    return m.vga;
}
Opl2Port& opl2Port() {
    return m.opl2;
}

Ticks nextEventTime() {
    return m.nextEvent;
}

void idleUntil(Ticks until) {
    busAccess();
    while (m.now < until) {
        bool eventDue = until >= m.nextEvent;
        advanceTo(until);
        if (!eventDue) keepPace(); // retrace events keep pace themselves
    }
}

void spendTicks(Ticks cost) {
    busAccess();
    spend(cost);
}

void tracePorts(std::vector<PortAccess>* sink) {
    m.trace = sink;
}

void machineFault(const char* what) {
    std::fprintf(stderr, "emulated PC stopped: %s\n", what);
    std::abort();
}

} // namespace pc
