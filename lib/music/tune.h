// A RAD (Reality AdLib Tracker) version 1 module, as the player reads it in place, and startTune, which
// hands one to the player: the previous tune stopped, the chip prepared, the module checked and indexed,
// the sequencer pointed at its first pattern. The format itself is laid out in rad_format.h.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "music/rad_format.h"

namespace music {

// The module's bytes where they lie; they must stay there, unchanged, while the tune plays. The player
// knows the length and reads nothing beyond it: a byte past the end reads as 0, and a pattern's stored
// lines end where the module ends.
using RadModule = std::span<const std::uint8_t>;

// The sequencer's state, set up by startTune.
extern RadModule moduleBase;
extern std::array<ModulePos, instrumentCount + 1> instrumentTable; // by number; [0] unused
extern ModulePos orderStart;
extern std::uint16_t orderLength;
extern ModulePos patternTable;
extern std::uint16_t orderPos;
extern ModulePos patternPos; // the current pattern's next stored line, or none
extern std::uint8_t currentLine;
extern std::uint8_t speed;       // ticks per line
extern std::uint8_t tickCounter; // ticks left before the next line is read

// 0: the tune plays; 1: the player is not installed (nothing done); 2: not "RAD "; 3: not version 10h
// (2 and 3 leave the player silent, the chip's modes set).
std::uint8_t startTune(RadModule module);

// Reading the module in place, within its length.
std::uint8_t moduleByte(ModulePos pos); // 0 past the end
bool insideModule(ModulePos pos);
// Where pattern `pattern` starts, or none when it is not stored (table offset 0, or outside the module)
// or its number is beyond the table.
ModulePos patternStart(std::uint8_t pattern);

} // namespace music
