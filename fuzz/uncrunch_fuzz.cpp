// Fuzzes the crunched-screen decoder with arbitrary blocks. The input is copied to a heap block of
// exactly its size, so AddressSanitizer catches any read beyond the block (a run code cut off at the end
// included); it is capped at what a 50-row screen can use. The decoder writes into a buffer that stands
// for the video segment, through the same two bus writes the program uses; every write must land inside
// it, and the result must equal a plain cell-by-cell model of the encoding.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pc/pc.h"
#include "screen/uncrunch.h"

namespace {

// A 50-row screen: every one of 80 cells behind its own foreground and background code, plus 50 new lines.
constexpr std::size_t maxLength = 50 * (80 * 3 + 1);
constexpr std::uint16_t segment = pc::colourTextSegment;
constexpr std::uint16_t marker = 0xA55A;

std::array<std::uint16_t, 0x8000> video; // the segment, one word a cell

void store(std::uint16_t s, std::uint16_t offset, std::uint16_t value) {
    if (s != segment || offset % 2 != 0) std::abort(); // outside the destination's segment, or misaligned
    video.at(offset / 2) = value;
}

// The model: one cell at a time, offsets wrapping within the segment as on the 8086.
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

// The bus writes of the emulated PC that the decoder uses, here into the buffer above.
namespace pc {
void pokeVideoWord(std::uint16_t s, std::uint16_t offset, std::uint16_t value) {
    store(s, offset, value);
}
void fillVideoWords(std::uint16_t s, std::uint16_t offset, std::uint16_t value, std::size_t count) {
    if (count < 1 || count > 256) std::abort(); // a run is 1 to 256 cells
    for (std::size_t i = 0; i < count; ++i) store(s, std::uint16_t(offset + 2 * i), value);
}
} // namespace pc

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte picks an even destination offset within the segment; the rest is the block.
    const std::uint16_t destination = std::uint16_t(data[0] * 2 * 97);
    const std::size_t length = std::min(size - 1, maxLength);
    std::vector<std::uint8_t> block(data + 1, data + 1 + length);

    video.fill(marker);
    uncrunchScreen(block.data(), {destination, segment}, std::uint16_t(length));

    std::vector<std::uint16_t> expected(video.size(), marker);
    model(block.data(), length, destination, expected);
    if (!std::equal(expected.begin(), expected.end(), video.begin())) std::abort();
    return 0;
}
