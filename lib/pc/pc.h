// The emulated PC as the programs see it: a real-mode address space, the I/O port bus, the CPU's
// interrupt flag and vector table, and one emulated clock on which every device is scheduled.
//
// Everything here is a plain free function: the programs call it as they would poke memory, execute
// IN/OUT or CLI/STI on a real PC. What happens behind it (devices, timing, the host) lives in machine.h; the
// BIOS's services are in bios/bios.h.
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

// Writes that cross the bus to the video card cost bus time per access: a byte, a word or a doubleword
// is one access each.
void pokeVideoByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value);
void pokeVideoWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value);
void fillVideoWords(std::uint16_t segment, std::uint16_t offset, std::uint16_t value, std::size_t count);

// How wide the program's moves are (REP MOVSB, MOVSW or MOVSD), in bytes.
enum class AccessWidth { byte = 1, word = 2, doubleword = 4 };
// A block copied into video memory with moves of `width`: one access per move. Bytes left over past the
// last whole move go one by one, as a program follows REP MOVSD with REP MOVSB for the rest.
void copyToVideo(std::uint16_t segment, std::uint16_t offset, const std::uint8_t* source, std::size_t bytes,
                 AccessWidth width);

// Video memory written straight, for loops too hot for a call a byte. videoWriteRoom says how many byte
// writes fit before anything else falls due on the clock (a device's event, a timer interrupt);
// countVideoWrites(n), for n bytes just stored through farPtr, costs and counts them as n calls of
// pokeVideoByte would, and lets in what falls due after the last of them.
std::size_t videoWriteRoom();
void countVideoWrites(std::size_t bytes);

// `groups` groups of `groupBytes` byte writes to consecutive video memory from segment:offset (not past
// the segment's end), each byte made by next() in turn. Counted in batches, they cost exactly what
// pokeVideoByte for each of them costs, and whatever falls due happens after the same byte: a group in
// which something falls due is written and counted byte by byte.
template <std::size_t groupBytes, typename Next>
void writeVideoGroups(std::uint16_t segment, std::uint16_t offset, std::size_t groups, Next next) {
    std::uint8_t* out = farPtr(segment, offset);
    while (groups > 0) {
        const std::size_t fitting = videoWriteRoom() / groupBytes;
        if (fitting == 0) {
            for (std::size_t i = 0; i < groupBytes; ++i) {
                *out++ = next();
                countVideoWrites(1);
            }
            --groups;
            continue;
        }
        const std::size_t batch = groups < fitting ? groups : fitting;
        for (std::size_t g = 0; g < batch; ++g)
            for (std::size_t i = 0; i < groupBytes; ++i) *out++ = next();
        countVideoWrites(batch * groupBytes);
        groups -= batch;
    }
}

// The same for a count of groups fixed at compile time: when nothing falls due before the last byte,
// one straight loop of them.
template <std::size_t groupBytes, std::size_t groups, typename Next>
void writeVideoGroups(std::uint16_t segment, std::uint16_t offset, Next next) {
    if (videoWriteRoom() < groups * groupBytes) [[unlikely]] {
        writeVideoGroups<groupBytes>(segment, offset, groups, next);
        return;
    }
    std::uint8_t* out = farPtr(segment, offset);
    for (std::size_t g = 0; g < groups; ++g)
        for (std::size_t i = 0; i < groupBytes; ++i) *out++ = next();
    countVideoWrites(groups * groupBytes);
}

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

// Well-known places.
inline constexpr std::uint16_t biosDataSegment = 0x0040;
inline constexpr std::uint16_t colourTextSegment = 0xB800;
inline constexpr std::uint16_t monoTextSegment = 0xB000;
inline constexpr std::uint16_t graphicsSegment = 0xA000;

} // namespace pc
