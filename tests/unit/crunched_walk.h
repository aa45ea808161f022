// For the tests of the built-in crunched screens: a walk over a block's codes as the decoder reads
// them, counting the cells each row receives without decoding anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "screen/uncrunch.h"

// The cells each row receives, the new lines, the codes below 20h the block uses, and whether its last
// run code has all its operands.
struct CrunchedWalk {
    std::vector<int> cellsInRow{0};
    int newLines = 0;
    std::set<std::uint8_t> codes;
    bool endsOnCodeBoundary = true;
};

inline CrunchedWalk walkCrunched(CrunchedScreen s) {
    CrunchedWalk w;
    for (std::size_t i = 0; i < s.length; ++i) {
        const std::uint8_t code = s.bytes[i];
        if (code < 0x20) w.codes.insert(code);
        if (code >= 0x20) {
            ++w.cellsInRow.back();
        } else if (code == crunchNewLine) {
            ++w.newLines;
            w.cellsInRow.push_back(0);
        } else if (code == crunchSpaceRun || code == crunchCharRun) {
            const std::size_t operands = code == crunchSpaceRun ? 1 : 2;
            if (i + operands >= s.length) {
                w.endsOnCodeBoundary = false;
                break;
            }
            w.cellsInRow.back() += s.bytes[i + 1] + 1;
            i += operands;
        }
    }
    w.cellsInRow.pop_back(); // what follows the last new line
    return w;
}
