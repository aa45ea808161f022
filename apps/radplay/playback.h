// radplay's program on the emulated PC: it loads the module into conventional memory, installs the
// player and starts the tune, watches the sequencer from a timer hook of its own placed in front of the
// player's, takes the person's keys between ticks, and ends the tune when its time or its loops are
// up, or when the person quits or interrupts it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "pc/pc.h"

namespace radplay {

// What main hands the program before it runs.
extern std::span<const std::uint8_t> moduleFile; // a module that has passed checkModule
extern std::optional<double> stopAfterSeconds;   // of the tune played, pauses left out
extern std::optional<int> stopAfterLoops; // unset: once when nobody listens at the sound card, else never
extern bool recording;
extern bool showProgress;    // the status line on stderr
extern pc::Ticks passLength; // one pass of the order list, worked out from the module before it plays
// The keys Space (pause and resume), q (quit), Left and Right (one order position back and forward)
// are read from the PC's keyboard: set while the run opens, when the host has a keyboard for it.
extern bool readKeys;

// The passes of the order list the program plays before it ends: stopAfterLoops, else one when it is
// recorded or nobody listens at the sound card, unless stopAfterSeconds alone decides; 0 for no limit.
int passesToPlay(bool soundCardPlays);

// Where playback stands: the order position, pattern and line last played (after a move, the line
// to come), and the loops completed.
struct Position {
    int orderPosition = 0;
    int pattern = 0;
    int line = 0;
    int loops = 0;
};
extern Position playing;
// The person pressed q: the program ended there, and so does the list of files it was one of.
extern bool quitAsked;

// The program's main block.
void playModule();

} // namespace radplay
