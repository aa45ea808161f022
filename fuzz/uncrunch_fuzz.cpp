// Fuzzes the crunched-screen decoder with arbitrary blocks. The input is copied to a heap block of
// exactly its size, so AddressSanitizer catches any read beyond the block (a run code cut off at the end
// included), and it is capped at what a 50-row screen can use. The decoded segment is compared with a
// plain cell-by-cell model of the encoding, and the memory around the segment must stay untouched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/machine.h"
#include "platform/pc.h"
#include "screen/uncrunch.h"

namespace {

// A 50-row screen: every one of 80 cells behind its own foreground and background code, plus 50 new lines.
constexpr std::size_t maxLength = 50 * (80 * 3 + 1);
constexpr std::uint16_t segment = pc::colourTextSegment;
constexpr std::uint16_t marker = 0xA55A;
constexpr std::size_t guard = 4096; // bytes checked on each side of the segment

// The model: one cell at a time, offsets wrapping within the segment.
void model(const std::uint8_t* s, std::size_t length, std::uint16_t start,
           std::vector<std::uint16_t>& words) {
    std::uint16_t position = start, line = start;
    std::uint8_t attribute = 0;
    auto put = [&](std::uint8_t character) {
        words[position / 2] = std::uint16_t(character | attribute << 8);
        position += 2;
    };
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t c = s[i];
        if (c >= 0x20)
            put(c);
        else if (c < 0x10)
            attribute = std::uint8_t((attribute & 0xF0) | c);
        else if (c < 0x18)
            attribute = std::uint8_t((attribute & 0x8F) | (c - 0x10) << 4);
        else if (c == 0x18)
            line += 160, position = line;
        else if (c == 0x1B)
            attribute ^= 0x80;
        else if (c == 0x19 || c == 0x1A) {
            const std::size_t operands = c == 0x19 ? 1 : 2;
            if (i + operands >= length) break; // an incomplete run is dropped
            const int count = s[i + 1] + 1;
            for (int k = 0; k < count; ++k) put(c == 0x19 ? 0x20 : s[i + 2]);
            i += operands;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool started = false;
    if (!started) {
        pc::resetMachine();
        pc::setSpeed(pc::Speed::fast);
        started = true;
    }
    if (size < 1) return 0;
    // The first byte picks an even destination offset within the segment; the rest is the block.
    const std::uint16_t destination = std::uint16_t(data[0] * 2 * 97);
    const std::size_t length = std::min(size - 1, maxLength);
    std::vector<std::uint8_t> block(data + 1, data + 1 + length);

    std::uint8_t* base = pc::memoryBase();
    const std::size_t first = pc::linear(segment, 0);
    std::memset(base + first - guard, 0x3C, guard);
    std::memset(base + first + 0x10000, 0x3C, guard);
    for (std::uint32_t i = 0; i < 0x10000; i += 2) pc::storeWord(segment, std::uint16_t(i), marker);

    uncrunchScreen(block.data(), {destination, segment}, std::uint16_t(length));

    std::vector<std::uint16_t> expected(0x8000, marker);
    model(block.data(), length, destination, expected);
    for (std::uint32_t i = 0; i < 0x8000; ++i)
        if (pc::peekWord(segment, std::uint16_t(2 * i)) != expected[i]) std::abort();
    for (std::size_t i = 0; i < guard; ++i)
        if (base[first - guard + i] != 0x3C || base[first + 0x10000 + i] != 0x3C) std::abort();
    return 0;
}
