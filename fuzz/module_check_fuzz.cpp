// Fuzzes radplay's module check with arbitrary files, then plays every module it lets through for a
// few thousand ticks on the emulated PC, as radplay would. The input lies in a heap block of exactly
// its size, for the check and for the player alike, so AddressSanitizer catches any read past the
// file's end by either. After every tick the sequencer must stand where a module that passed the check
// can take it: on an order position inside the list that holds a pattern (not a jump it could not
// resolve) and on a line below 64.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bios/power_on.h"
#include "module_check.h"
#include "music/sequencer.h"
#include "music/timer_hook.h"
#include "music/tune.h"
#include "runtime/runtime.h"

namespace {

constexpr int ticksPlayed = 3000; // a minute at 50 Hz

std::span<const std::uint8_t> module;

void check(bool holds) {
    if (!holds) std::abort();
}

void playTicks() {
    music::installPlayer();
    check(music::startTune(module) == 0); // the check passed signature and version
    for (int tick = 0; tick < ticksPlayed; ++tick) {
        music::playerTick();
        check(music::orderPos < music::orderLength);
        const std::uint8_t entry = module[music::orderStart + music::orderPos];
        check(entry < music::patternCount);
        check(music::currentLine < music::linesPerPattern);
        check(music::patternPos == music::none || music::insideModule(music::patternPos));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> file(data, data + size);
    if (!radplay::checkModule(file)) return 0;
    module = file;
    bios::powerOn();
    pc::disableInterrupts(); // only the ticks below drive the sequencer
    runtime::runProgram(playTicks);
    return 0;
}
