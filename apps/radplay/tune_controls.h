// What the person's keys do to the tune, done from the main program between two ticks of the timer, as
// a DOS player's keyboard handler does it: pausing and resuming the tune, and moving one position back
// or forward in the order list.
#pragma once

#include <cstdint>

namespace radplay {

// The order list's entry at `position` of the tune playing: a pattern number, or a jump (bit 7).
std::uint8_t orderEntry(int position);

// The tune stops where it stands: the sequencer keeps its place and no tick moves it on, and the chip
// falls silent, each channel's note let go and its carrier turned all the way down (a note that never
// fades included).
void pauseTune();
// The tune goes on from its place, the carriers at their levels again; each channel sounds again with
// the next note the tune plays on it.
void resumeTune();

// The next line read is line 0 of the pattern one order position back from `position`: the nearest
// earlier position that holds a pattern, or `position` itself when there is none. Returns it.
int moveBack(int position);
// The next line read is line 0 of the pattern after the one at `position`, where the sequencer goes on
// at the end of that pattern (the list's end wrapping round, jumps followed). Returns its position.
int moveForward(int position);

} // namespace radplay
