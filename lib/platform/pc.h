// The emulated PC as the programs see it: a real-mode address space, the I/O port bus, the CPU's
// interrupt flag and vector table, and one emulated clock on which every device is scheduled.
//
// Everything here is a plain free function: the programs call it as they would poke memory, execute
// IN/OUT or CLI/STI on a real PC. What happens behind it (devices, timing, the host) lives in machine.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

// Emulated time counts periods of the PC's 14.31818 MHz crystal (315/22 MHz). The timer takes its
// clock from it divided by 12 and the FM chip divided by 4, so both run on exact tick boundaries.
using Ticks = std::int64_t;
inline constexpr std::int64_t crystalNumerator = 157'500'000; // crystal Hz = numerator / denominator
inline constexpr std::int64_t crystalDenominator = 11;

Ticks now();
Ticks ticksFromMicroseconds(double us);
Ticks ticksFromSeconds(double s);
double secondsFromTicks(Ticks t);

// ---- memory ------------------------------------------------------------------------------------

struct FarAddress {
    std::uint16_t offset = 0;
    std::uint16_t segment = 0;
    friend bool operator==(FarAddress, FarAddress) = default;
};

inline constexpr std::uint32_t linear(std::uint16_t segment, std::uint16_t offset) {
    return (std::uint32_t(segment) << 4) + offset;
}

// A pointer into the 1 MiB address space (plus the 64 KiB that segment FFFF reaches). Reads and
// writes through it are free of bus time: use it for the program's own memory.
std::uint8_t* farPtr(std::uint16_t segment, std::uint16_t offset);
inline std::uint8_t* farPtr(FarAddress a) {
    return farPtr(a.segment, a.offset);
}

std::uint8_t peekByte(std::uint16_t segment, std::uint16_t offset);
std::uint16_t peekWord(std::uint16_t segment, std::uint16_t offset);
void storeByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value);  // no bus cost
void storeWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value); // no bus cost

// Writes that cross the bus to the video card cost bus time per access (a word is one access).
void pokeVideoByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value);
void pokeVideoWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value);
void fillVideoWords(std::uint16_t segment, std::uint16_t offset, std::uint16_t value, std::size_t count);
void copyToVideo(std::uint16_t segment, std::uint16_t offset, const std::uint8_t* source, std::size_t bytes);

// ---- I/O ports ----------------------------------------------------------------------------------

std::uint8_t inPort(std::uint16_t port);
void outPort(std::uint16_t port, std::uint8_t value);

// ---- interrupts ---------------------------------------------------------------------------------

void disableInterrupts(); // CLI
void enableInterrupts();  // STI; a pending interrupt is taken right away
bool interruptsEnabled();

// Code addresses: a program installs a handler by writing a far code address into the vector table.
// codeAddress gives the far address at which a host function stands; callFar runs what an address
// names (the way a handler chains to the one it replaced, PUSHF + CALL FAR).
using Procedure = void (*)();
FarAddress codeAddress(Procedure procedure);
void callFar(FarAddress address);
void callInterrupt(std::uint8_t vector); // INT n: flags saved, IF cleared, handler called, flags back

FarAddress getVector(std::uint8_t vector);
void setVector(std::uint8_t vector, FarAddress address);

// ---- BIOS ---------------------------------------------------------------------------------------

struct Regs {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, bp = 0, es = 0;
    bool zeroFlag = false;

    std::uint8_t al() const { return ax & 0xFF; }
    std::uint8_t ah() const { return ax >> 8; }
    std::uint8_t bl() const { return bx & 0xFF; }
    std::uint8_t bh() const { return bx >> 8; }
    std::uint8_t cl() const { return cx & 0xFF; }
    std::uint8_t ch() const { return cx >> 8; }
    std::uint8_t dl() const { return dx & 0xFF; }
    std::uint8_t dh() const { return dx >> 8; }
    void setAl(std::uint8_t v) { ax = (ax & 0xFF00) | v; }
    void setAh(std::uint8_t v) { ax = std::uint16_t((ax & 0x00FF) | (v << 8)); }
    void setBl(std::uint8_t v) { bx = (bx & 0xFF00) | v; }
    void setBh(std::uint8_t v) { bx = std::uint16_t((bx & 0x00FF) | (v << 8)); }
    void setCl(std::uint8_t v) { cx = (cx & 0xFF00) | v; }
    void setCh(std::uint8_t v) { cx = std::uint16_t((cx & 0x00FF) | (v << 8)); }
    void setDl(std::uint8_t v) { dx = (dx & 0xFF00) | v; }
    void setDh(std::uint8_t v) { dx = std::uint16_t((dx & 0x00FF) | (v << 8)); }
};

void int10(Regs& regs); // video service
void int16(Regs& regs); // keyboard service

// Well-known places.
inline constexpr std::uint16_t biosDataSegment = 0x0040;
inline constexpr std::uint16_t colourTextSegment = 0xB800;
inline constexpr std::uint16_t monoTextSegment = 0xB000;
inline constexpr std::uint16_t graphicsSegment = 0xA000;

} // namespace pc
