// uncrunchScreen: the crunched codes decoded in one pass into text cells at the destination.
#include "screen/uncrunch.h"

namespace {

std::uint16_t cell(std::uint8_t character, std::uint8_t attribute) {
    return std::uint16_t(character | attribute << 8);
}

} // namespace

void uncrunchScreen(const std::uint8_t* source, pc::FarAddress destination, std::uint16_t length) {
    const std::uint16_t segment = destination.segment;
    std::uint16_t position = destination.offset; // offsets wrap within the segment, as on the 8086
    std::uint16_t lineStart = destination.offset;
    std::uint8_t attribute = 0x00;
    std::uint16_t left = length;

    while (left > 0) {
        const std::uint8_t code = *source++;
        --left;
        if (code >= 0x20) {
            pc::pokeVideoWord(segment, position, cell(code, attribute));
            position += 2;
        } else if (code < 0x10) {
            attribute = std::uint8_t((attribute & 0xF0) | code);
        } else if (code < 0x18) {
            attribute = std::uint8_t((attribute & 0x8F) | (code - 0x10) << 4);
        } else if (code == crunchNewLine) {
            lineStart += crunchRowBytes;
            position = lineStart;
        } else if (code == crunchSpaceRun || code == crunchCharRun) {
            const std::uint16_t operands = code == crunchSpaceRun ? 1 : 2;
            // A malformed block may end inside a run's operands. The incomplete run is dropped: its
            // bytes beyond the block are never read and none of its cells are written.
            if (left < operands) return;
            const std::size_t count = std::size_t(*source++) + 1;
            const std::uint8_t character = code == crunchSpaceRun ? 0x20 : *source++;
            left -= operands;
            pc::fillVideoWords(segment, position, cell(character, attribute), count);
            position += std::uint16_t(2 * count);
        } else if (code == crunchBlink) {
            attribute ^= 0x80;
        }
        // 1C-1F: no effect.
    }
}
