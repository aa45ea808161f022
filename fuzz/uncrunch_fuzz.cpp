// Fuzzes the crunched-screen decoder with arbitrary blocks, decoded into the text segment of the emulated
// PC through its own video-memory writes. The PC is powered on once; before each block the whole segment
// is filled with a marker word. After it the segment must equal a plain cell-by-cell model of the
// encoding, and nothing outside the segment may have changed but the BIOS data area (the timer
// interrupt counts time there while the block is decoded). The input is copied to a heap block of exactly
// its size, so AddressSanitizer catches any read beyond the block (a run code cut off at the end
// included); it is capped at what a 50-row screen can use.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bios/power_on.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "screen/uncrunch.h"

namespace {

// A 50-row screen: every one of 80 cells behind its own foreground and background code, plus 50 new lines.
constexpr std::size_t maxLength = 50 * (80 * 3 + 1);
constexpr std::uint16_t segment = pc::colourTextSegment;
constexpr std::size_t segmentBytes = 0x10000;
constexpr std::uint16_t marker = 0xA55A;
// The BIOS data area (40:00 to 40:FF), which the timer interrupt may change while a block is decoded.
constexpr std::size_t dataAreaFirst = pc::linear(pc::biosDataSegment, 0);
constexpr std::size_t dataAreaEnd = pc::linear(pc::biosDataSegment, 0x100);
constexpr std::size_t segmentFirst = pc::linear(segment, 0);

using SegmentImage = std::array<std::uint8_t, segmentBytes>;

SegmentImage blank;              // the segment full of markers
std::vector<std::uint8_t> world; // the whole address space with the segment blank, as each block finds it
std::size_t worldSize;           // how much of the address space there is: everything farPtr reaches

void putWord(SegmentImage& image, std::uint16_t offset, std::uint16_t value) {
    image[offset] = std::uint8_t(value);
    image[offset + 1u] = std::uint8_t(value >> 8);
}

// The model: one cell at a time, offsets wrapping within the segment as on the 8086.
void model(const std::uint8_t* s, std::size_t length, std::uint16_t start, SegmentImage& image) {
    std::uint16_t position = start, line = start;
    std::uint8_t attribute = 0;
    auto put = [&](std::uint8_t character) {
        putWord(image, position, std::uint16_t(character | attribute << 8));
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

bool unchanged(std::size_t first, std::size_t end) {
    return std::memcmp(pc::memoryBase() + first, world.data() + first, end - first) == 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    pc::setSpeed(pc::Speed::fast);
    bios::powerOn();
    for (std::size_t offset = 0; offset < segmentBytes; offset += 2)
        putWord(blank, std::uint16_t(offset), marker);
    std::memcpy(pc::farPtr(segment, 0), blank.data(), segmentBytes);
    worldSize = std::size_t(pc::farPtr(0xFFFF, 0xFFFF) - pc::memoryBase()) + 1;
    world.assign(pc::memoryBase(), pc::memoryBase() + worldSize);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte picks an even destination offset within the segment; the rest is the block.
    const std::uint16_t destination = std::uint16_t(data[0] * 2 * 97);
    const std::size_t length = std::min(size - 1, maxLength);
    std::vector<std::uint8_t> block(data + 1, data + 1 + length);

    std::memcpy(pc::farPtr(segment, 0), blank.data(), segmentBytes);
    uncrunchScreen(block.data(), {destination, segment}, std::uint16_t(length));

    static SegmentImage expected;
    expected = blank;
    model(block.data(), length, destination, expected);
    if (std::memcmp(pc::farPtr(segment, 0), expected.data(), segmentBytes) != 0) std::abort();
    if (!unchanged(0, dataAreaFirst) || !unchanged(dataAreaEnd, segmentFirst) ||
        !unchanged(segmentFirst + segmentBytes, worldSize))
        std::abort();
    return 0;
}
