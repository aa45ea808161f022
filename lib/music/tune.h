// A RAD (Reality AdLib Tracker) version 1 module, as the player reads it in place, and startTune, which
// hands one to the player: the previous tune stopped, the chip prepared, the module checked and indexed,
// the sequencer pointed at its first pattern.
//
// The format, offsets from the module's first byte, 16-bit values little-endian:
//   0   16 bytes  "RAD by REALiTY!!" (only "RAD " is compared)
//   16  1         version 10h
//   17  1         flags: bits 0-4 speed (ticks per line), bit 6 standard timer rate instead of 50 Hz,
//                 bit 7 a description follows
//   18  ...       the description up to and including a 0 byte (only with flags bit 7)
//       12 each   instruments: number 1-31, then 11 register bytes; a 0 in place of a number ends the list
//       1 + L     order list: its length L, then L entries, each a pattern number or (bit 7) a jump to
//                 position entry AND 7Fh
//       64        pattern table: 32 offsets of pattern data, 0 for a pattern not stored (64 empty lines)
// Pattern data: only the lines that hold something, in ascending order, each a line byte (bits 0-6 line
// 0-63, bit 7 the pattern's last stored line) and its entries: a channel byte (bits 0-6 channel 0-8, bit 7
// the line's last entry), a note byte (bits 0-3 note 1-12 or 15 key-off, bits 4-6 octave, bit 7 the
// instrument number's bit 4), an instrument and effect byte (bits 4-7 instrument bits 0-3, bits 0-3 the
// effect) and a parameter byte only when the effect is not 0.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace music {

// The module's bytes where they lie; they must stay there, unchanged, while the tune plays. The player
// knows the length and reads nothing beyond it: a byte past the end reads as 0, and a pattern's stored
// lines end where the module ends.
using RadModule = std::span<const std::uint8_t>;

// A byte offset into the module; 0 (the signature's place) stands for none.
using ModulePos = std::uint32_t;
inline constexpr ModulePos none = 0;

// The header's fields and the bits the format marks things with, for everyone who reads a module.
inline constexpr ModulePos versionOffset = 16, flagsOffset = 17, descriptionOffset = 18;
inline constexpr std::uint8_t radVersion1 = 0x10;
inline constexpr std::uint8_t descriptionFlag = 0x80; // of the flags
// Of a line byte: the pattern's last stored line; of a channel byte: the line's last entry.
inline constexpr std::uint8_t lastBit = 0x80;
inline constexpr std::uint8_t jumpBit = 0x80; // of an order entry

inline constexpr int instrumentCount = 31; // numbers 1 to 31
inline constexpr int patternCount = 32;    // numbers 0 to 31
inline constexpr std::uint8_t linesPerPattern = 64;
inline constexpr int instrumentRecordSize = 11;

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
