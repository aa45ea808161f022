// The machine: memory, port bus, interrupt delivery and the event schedule on the one emulated clock.
//
// The program runs natively as the CPU. Time moves only when it touches the platform: each access costs
// what the bus would have cost, and whenever the clock passes a scheduled event (a timer edge, the start
// of a vertical retrace) the event happens there and a due interrupt is taken before the call returns,
// exactly as a real interrupt comes between two instructions.
//
// The machine knows no device by name: devices plug their ports and their events in (machine.h).
#include "pc/machine.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unordered_map>

namespace pc {

namespace {

using WallClock = std::chrono::steady_clock;

constexpr std::size_t memorySize = 0x10FFF0; // what real-mode addressing reaches (FFFF:FFFF)
constexpr std::size_t portCount = 0x10000;
constexpr std::uint16_t programCodeSegment = 0x1000;

// How often, in the host's own time, its wallTimePassed hook runs at the most. The wall clock is read
// only once every so many bus accesses (well under a millisecond of the host's time between reads).
constexpr auto wallTimeHookInterval = std::chrono::milliseconds(20);
constexpr std::uint64_t accessesBetweenClockReads = 4096;

// What answers a port that no device decodes: the data lines float high, and the access is noted.
class OpenBus final : public Device {
  public:
    std::uint8_t readPort(std::uint16_t port, Ticks) override {
        noteUnmodelledPort(port, false);
        return 0xFF;
    }
    void writePort(std::uint16_t port, std::uint8_t, Ticks) override { noteUnmodelledPort(port, true); }
};

OpenBus openBus;

struct Machine {
    std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(memorySize);
    Ticks now = 0;
    bool interruptFlag = true;
    bool interruptPending = false;

    std::vector<Device*> ports = std::vector<Device*>(portCount, &openBus);
    std::vector<Device*> devices;
    InterruptController* interruptController = nullptr;
    const Device* interruptControllerPorts = nullptr; // the controller as it sits on the bus

    Ticks nextEvent = never;
    bool inEvents = false;

    std::unordered_map<std::uint32_t, Procedure> code;
    std::unordered_map<Procedure, FarAddress> addressOf;
    std::uint16_t nextCodeOffset = 0;

    Host* host = nullptr;
    Speed speed = Speed::fast;
    WallClock::time_point wallAnchor;
    Ticks emulatedAnchor = 0;
    std::uint64_t nextClockRead = accessesBetweenClockReads; // a bus access count
    WallClock::time_point wallTimeHookRan;

    std::vector<PortAccess>* trace = nullptr;
    std::map<std::string, std::uint64_t> unmodelled;
};

Machine m;

// Puts a value back when the scope is left, also when a program's halt unwinds through it: the
// machine stays consistent whatever way a handler or a hook is left.
template <typename T>
class Restore {
  public:
    Restore(T& place, T value) : place_(place), value_(value) {}
    ~Restore() { place_ = value_; }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

  private:
    T& place_;
    T value_;
};

void scheduleNextEvent() {
    m.nextEvent = never;
    for (const Device* device : m.devices) m.nextEvent = std::min(m.nextEvent, device->nextEventTime());
}

void updatePending() {
    m.interruptPending = m.interruptController && m.interruptController->pending() >= 0;
}

void anchorWallClock() {
    m.wallAnchor = WallClock::now();
    m.emulatedAnchor = m.now;
}

// In realtime, emulated time may not run ahead of the wall clock: sleep until the wall clock reaches it.
// A host that fell far behind (a stopped process, a slow machine) is not made to rush: it re-anchors.
void keepPace() {
    if (m.speed != Speed::realtime) return;
    // Before the wall clock is let catch up to `now`, the devices hand over everything due by then:
    // so the sound card never waits for samples of a moment that has already come.
    catchUpDevices();
    auto due = m.wallAnchor +
               std::chrono::nanoseconds(std::int64_t(secondsFromTicks(m.now - m.emulatedAnchor) * 1e9));
    auto wall = WallClock::now();
    if (due > wall) {
        if (m.host)
            m.host->waitUntil(due);
        else
            std::this_thread::sleep_until(due);
    } else if (wall - due > std::chrono::milliseconds(250))
        anchorWallClock();
}

void runEvents() {
    if (m.inEvents) return; // a host hook that touches the PC does not reenter the schedule
    // Also when the program's end unwinds out of an event (a host hook, a handler it calls), the schedule
    // is left as a finished round leaves it: outside the events, the next one looked up afresh.
    struct Leaving {
        ~Leaving() {
            m.inEvents = false;
            scheduleNextEvent();
        }
    } leaving;
    m.inEvents = true;
    while (m.now >= m.nextEvent) {
        for (Device* device : m.devices)
            if (Ticks due = device->nextEventTime(); m.now >= due) device->runEvent(due);
        scheduleNextEvent();
    }
}

void deliverInterrupts() {
    while (m.interruptFlag && m.interruptController) {
        int irq = m.interruptController->pending();
        if (irq < 0) break;
        // A handler left by the program's end (a halt inside it) never sends its end of interrupt: the
        // in-service bit it took is given back on the way out, as if it had, and a request that came
        // meanwhile is pending again.
        struct InService {
            std::uint8_t before = m.interruptController->inServiceBits();
            bool finished = false;
            ~InService() {
                if (finished) return;
                m.interruptController->restoreInService(before);
                updatePending();
            }
        } inService;
        std::uint8_t vector = m.interruptController->acknowledge(irq);
        updatePending();
        callInterrupt(vector);
        inService.finished = true;
    }
    updatePending();
}

// Let `cost` ticks of bus time pass, with whatever falls due on the way.
inline void spend(Ticks cost) {
    m.now += cost;
    if (m.now >= m.nextEvent) runEvents();
    if (m.interruptPending && m.interruptFlag) deliverInterrupts();
}

// The host's wallTimePassed hook, when its time has come.
void offerWallTime() {
    m.nextClockRead = detail::busAccesses + accessesBetweenClockReads;
    if (!m.host || m.inEvents) return;
    const WallClock::time_point now = WallClock::now();
    if (now - m.wallTimeHookRan < wallTimeHookInterval) return;
    m.wallTimeHookRan = now;
    m.host->wallTimePassed();
}

// Every access to the bus is counted; every so many of them the host may be given its turn.
inline void countAccesses(std::uint64_t count) {
    detail::busAccesses += count;
    if (detail::busAccesses >= m.nextClockRead) [[unlikely]]
        offerWallTime();
}

inline void busAccess() {
    countAccesses(1);
}

// Jump the clock forward to `t` (not past the next event), as a CPU that spins until then would.
void advanceTo(Ticks t) {
    m.now = std::max(m.now, std::min(t, m.nextEvent));
    if (m.now >= m.nextEvent) runEvents();
    if (m.interruptPending && m.interruptFlag) deliverInterrupts();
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

void Host::waitUntil(std::chrono::steady_clock::time_point due) {
    std::this_thread::sleep_until(due);
}

// ---- devices ------------------------------------------------------------------------------------

void plugDevice(Device& device, std::initializer_list<PortRange> ports) {
    for (PortRange range : ports)
        for (std::uint32_t port = range.first; port <= range.last; ++port) m.ports[port] = &device;
    if (std::find(m.devices.begin(), m.devices.end(), &device) == m.devices.end())
        m.devices.push_back(&device);
    scheduleNextEvent();
}

void plugInterruptController(InterruptController& controller) {
    m.interruptController = &controller;
    m.interruptControllerPorts = dynamic_cast<const Device*>(&controller);
    updatePending();
}

void requestInterrupt(int irq) {
    if (!m.interruptController) return;
    m.interruptController->request(irq);
    updatePending();
}

void eventMoved() {
    scheduleNextEvent();
}

void frameBegan() {
    // Lazily made output (the FM card's) catches up once a frame, so that its listeners hear time pass
    // while the program writes nothing (in realtime keepPace does it too).
    catchUpDevices();
    keepPace();
    if (m.host) m.host->retraceStarted();
}

void rasterRestarting() {
    if (m.host) m.host->rasterRestarting();
}

void catchUpDevices() {
    for (Device* device : m.devices) device->catchUp(m.now);
}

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

void copyToVideo(std::uint16_t segment, std::uint16_t offset, const std::uint8_t* source, std::size_t bytes,
                 AccessWidth width) {
    std::size_t size = std::size_t(width), moves = bytes / size, rest = bytes % size;
    auto byteOfAccess = [&](std::size_t access) {
        return access <= moves ? access * size : moves * size + (access - moves);
    };
    videoBurst(moves + rest, [&](std::size_t first, std::size_t n) {
        for (std::size_t i = byteOfAccess(first); i < byteOfAccess(first + n); ++i)
            storeByte(segment, std::uint16_t(offset + i), source[i]);
    });
}

std::size_t videoWriteRoom() {
    const Ticks ticks = m.nextEvent - m.now;
    const Ticks writes = ticks / videoAccessTicks + (ticks % videoAccessTicks != 0); // no overflow at never
    return std::size_t(std::max<Ticks>(1, writes));
}

void countVideoWrites(std::size_t bytes) {
    countAccesses(bytes);
    spend(Ticks(bytes) * videoAccessTicks);
}

// ---- ports --------------------------------------------------------------------------------------

std::uint8_t inPort(std::uint16_t port) {
    Device* device = m.ports[port];
    // A poll that cannot see anything new until a later moment (or until something else happens first)
    // skips the CPU's spinning until then.
    if (Ticks steady = device->pollSteadyUntil(port, m.now); steady > m.now) advanceTo(steady);
    busAccess();
    std::uint8_t value = device->readPort(port, m.now);
    if (m.trace) m.trace->push_back({m.now, port, value, false});
    spend(portAccessTicks);
    return value;
}

void outPort(std::uint16_t port, std::uint8_t value) {
    busAccess();
    if (m.trace) m.trace->push_back({m.now, port, value, true});
    Device* device = m.ports[port];
    device->writePort(port, value, m.now);
    // Only the controller's own ports unmask a line or end an interrupt; a device that raises a line
    // says so through requestInterrupt.
    if (device == m.interruptControllerPorts) updatePending();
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
    {
        Restore<bool> flags(m.interruptFlag, m.interruptFlag); // IRET, or the program's end unwinding
        m.interruptFlag = false;
        callFar(getVector(vector));
    }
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
    detail::busAccesses = 0;
    anchorWallClock();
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
void rebaseWallClock() {
    anchorWallClock();
}

Speed speed() {
    return m.speed;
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

std::uint64_t detail::busAccesses = 0;

void noteUnmodelled(const std::string& what) {
    ++m.unmodelled[what];
}
void noteUnmodelledPort(std::uint16_t port, bool isWrite) {
    char what[40];
    std::snprintf(what, sizeof what, "port %04Xh (%s)", port, isWrite ? "write" : "read");
    noteUnmodelled(what);
}

const std::map<std::string, std::uint64_t>& unmodelledAccesses() {
    return m.unmodelled;
}

void machineFault(const char* what) {
    std::fprintf(stderr, "%s: emulated PC stopped: %s\n", program_invocation_short_name, what);
    std::abort();
}

} // namespace pc
