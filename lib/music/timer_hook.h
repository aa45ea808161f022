// The player in the timer interrupt (IRQ 0, vector 8): installing its handler and its exit hook, the
// handler itself, which ticks the sequencer and passes the interrupt on at the PC's standard 18.2 Hz
// whatever rate the timer runs at, and taking it all away again when the program ends.
#pragma once

#include "pc/pc.h"

namespace music {

inline constexpr std::uint8_t timerVector = 0x08; // the one IRQ 0 raises, where the player hooks in

extern pc::FarAddress oldTimerVector; // the handler found in vector 8 at installation
extern pc::Procedure oldExitProc;     // the exit chain's head as it was then

// Once, at start-up, before startTune: the timer vector and the exit chain hooked (a second call does
// nothing). The timer's rate is left alone until a tune chooses one.
void installPlayer();

void timerHandler();   // the routine in vector 8
void playerExitHook(); // in the exit chain: the tune stopped, the player removed
void removePlayer();   // vector 8 put back and the timer at its standard rate

} // namespace music
