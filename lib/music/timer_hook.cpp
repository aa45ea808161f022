// The player hooked into vector 8 and the exit chain, its interrupt handler, and its removal.
#include "music/timer_hook.h"

#include "music/sequencer.h"
#include "music/tick_rate.h"
#include "runtime/runtime.h"

namespace music {

pc::FarAddress oldTimerVector;
pc::Procedure oldExitProc;

namespace {

constexpr std::uint16_t interruptControllerPort = 0x20;
constexpr std::uint8_t endOfInterrupt = 0x20; // non-specific

} // namespace

void installPlayer() {
    if (playerInstalled == 1) return;
    pc::disableInterrupts();
    oldTimerVector = pc::getVector(timerVector);
    oldExitProc = runtime::exitProc;
    runtime::exitProc = playerExitHook;
    pc::setVector(timerVector, pc::codeAddress(timerHandler));
    playerInstalled = 1;
    timerFast = 0;
    pc::enableInterrupts();
}

// Runs with interrupts disabled throughout. The registers of the interrupted code are the host's to
// keep; on the PC the handler saves and restores them all around this.
void timerHandler() {
    chainAccumulator = std::uint16_t(chainAccumulator + timerDivisor);
    playerTick();
    if (timerFast == 0 || chainAccumulator < timerDivisor) {
        // The sum carried (or the timer runs at the standard rate): the previous handler takes this
        // interrupt as if it had come to it directly, acknowledges it and returns to the interrupted code.
        pc::callFar(oldTimerVector);
        return;
    }
    pc::outPort(interruptControllerPort, endOfInterrupt);
}

void playerExitHook() {
    runtime::exitProc = oldExitProc;
    stopTune();
    removePlayer();
}

void removePlayer() {
    if (playerInstalled == 0) return;
    pc::disableInterrupts();
    pc::setVector(timerVector, oldTimerVector); // what the player found, whoever hooked it since
    if (timerFast) resetTimerRate();
    pc::enableInterrupts();
    playerInstalled = 0;
}

} // namespace music
