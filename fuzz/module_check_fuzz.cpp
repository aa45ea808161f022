// Fuzzes radplay's module check with arbitrary files, then plays every module it lets through as radplay
// does: the player in the timer interrupt, which the PC delivers at the tune's rate while the program
// waits, for a few thousand ticks. The input lies in a heap block of exactly its size, for the check and
// for the player alike, so AddressSanitizer catches any read past the file's end by either. A hook in
// front of the player's handler, as radplay's own, sees every tick: never one inside another, and
// after each the sequencer stands where a module that passed the check can take it: on an order
// position inside the list that holds a pattern (not a jump it could not resolve) and on a line below 64.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bios/power_on.h"
#include "module_check.h"
#include "music/tick_rate.h"
#include "music/timer_hook.h"
#include "music/tune.h"
#include "pc/machine.h"
#include "runtime/runtime.h"

namespace {

constexpr int ticksPlayed = 3000; // a minute at 50 Hz

std::span<const std::uint8_t> module;
pc::FarAddress playerHandler;
int ticks;
bool inTick;

void check(bool holds) {
    if (!holds) std::abort();
}

void watchTick() {
    check(!inTick && !pc::interruptsEnabled());
    inTick = true;
    pc::callFar(playerHandler);
    inTick = false;
    if (!music::tunePlaying) return;
    ++ticks;
    check(music::orderPos < music::orderLength);
    const std::uint8_t entry = module[music::orderStart + music::orderPos];
    check(entry < music::patternCount);
    check(music::currentLine < music::linesPerPattern);
    check(music::patternPos == music::none || music::insideModule(music::patternPos));
}

void playTicks() {
    music::installPlayer();
    check(music::startTune(module) == 0); // the check passed signature and version
    playerHandler = pc::getVector(music::timerVector);
    pc::disableInterrupts();
    pc::setVector(music::timerVector, pc::codeAddress(watchTick));
    pc::enableInterrupts();
    ticks = 0;
    while (ticks < ticksPlayed) pc::idleUntil(pc::nextEventTime()); // the ticks are taken on the way
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> file(data, data + size);
    if (!radplay::checkModule(file)) return 0;
    module = file;
    bios::powerOn();
    runtime::runProgram(playTicks);
    return 0;
}
