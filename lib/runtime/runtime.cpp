// The runtime's start and end of a program, its heap and its exit-procedure chain.
#include "runtime/runtime.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

namespace runtime {

pc::Procedure exitProc = nullptr;

namespace {

// How the program ends: thrown by halt and runError, which leave the program's own code at once, as
// INT 21h AH=4Ch leaves it.
struct ProgramEnd {
    int exitCode = 0;
    std::string errorLocation; // where a run-time error happened; empty for a normal end or a halt
};

// The vectors the runtime takes over or that a program may change through it, saved at start-up and
// put back at the very end.
constexpr auto savedVectorNumbers =
    std::to_array<std::uint8_t>({0x00, 0x02, 0x1B, 0x21, 0x23, 0x24, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A,
                                 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x75});
std::array<pc::FarAddress, savedVectorNumbers.size()> savedVectors;

// Conventional memory above the program, up to the video memory at A000h.
constexpr std::uint32_t heapStart = 0x20000, heapEnd = 0xA0000;
std::uint32_t heapNext = heapStart;

// Runs a part of the program (its main block, one exit procedure). A halt or run-time error ends only
// that part and sets how the program ends, as each entry to the runtime's termination sets the exit code
// and the error address anew: a halt clears the error an earlier run-time error left.
template <typename Part>
void runPart(ProgramEnd& end, Part part) {
    try {
        part();
    } catch (ProgramEnd& ending) {
        end = std::move(ending);
    }
}

} // namespace

pc::FarAddress getMem(std::uint32_t size) {
    std::uint32_t paragraphs = (size + 15) / 16;
    if (size > 65536 || heapNext + paragraphs * 16 > heapEnd) runError(203);
    pc::FarAddress block{0, std::uint16_t(heapNext >> 4)};
    heapNext += paragraphs * 16;
    return block;
}

void halt(int exitCode) {
    throw ProgramEnd{exitCode, {}};
}

void runError(int code, Where where) {
    throw ProgramEnd{code, std::filesystem::path(where.file).filename().string() + ":" +
                               std::to_string(where.line)};
}

int runProgram(pc::Procedure mainBlock) {
    exitProc = nullptr;
    heapNext = heapStart;
    for (std::size_t i = 0; i < savedVectorNumbers.size(); ++i)
        savedVectors[i] = pc::getVector(savedVectorNumbers[i]);
    ProgramEnd end;
    runPart(end, [mainBlock] {
        startConsole();
        mainBlock();
    });
    // The exit chain: take the slot, empty it and call what it held, until it stays empty.
    while (pc::Procedure procedure = exitProc) {
        exitProc = nullptr;
        runPart(end, procedure);
    }
    abandonOpenFiles();
    for (std::size_t i = 0; i < savedVectorNumbers.size(); ++i)
        pc::setVector(savedVectorNumbers[i], savedVectors[i]);
    if (!end.errorLocation.empty()) {
        char message[96];
        std::snprintf(message, sizeof message, "Runtime error %d at %s.\r\n", end.exitCode,
                      end.errorLocation.c_str());
        // A timer handler the program left hooked may halt while the message goes out: that halt is the
        // program's end then, as it would enter the runtime's termination once more.
        runPart(end, [&message] { writeUnchecked(message); });
    }
    return end.exitCode;
}

} // namespace runtime
