// How long a module plays, worked out from its bytes before it plays: the timer ticks the sequencer
// takes for passes of its order list, and the length of one tick. The walk follows the sequencer's
// rules for what decides its timing (music/sequencer.cpp): the ticks of a line at the speed in force,
// the speed effect, pattern breaks (a line that breaks lasting one tick longer), line 63 and the order
// list with its jumps; the notes and the chip play no part in it.
#pragma once

#include <cstdint>
#include <span>

#include "pc/pc.h"

namespace radplay {

// The ticks of the first `passes` passes of the order list of a module that has passed checkModule,
// a pass as the program counts one (playback.h): up to and including the line after which playback
// goes back to an order position the pass has played. A pass that jumps back plays on from there, so
// the passes after the first may differ from it.
std::uint64_t passTicks(std::span<const std::uint8_t> module, std::uint64_t passes);

// One tick of the module's player in emulated time: 50 Hz or the PC's standard 18.2 Hz, as its flags
// choose.
pc::Ticks tickLength(std::span<const std::uint8_t> module);

} // namespace radplay
