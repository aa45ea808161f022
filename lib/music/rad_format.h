// The RAD (Reality AdLib Tracker) version 1 module format's facts: its header fields, the bits it marks
// things with and its limits, for everyone who writes or reads a module (the tune compiler, the player,
// radplay's check and title). Facts alone, so that a build-machine tool takes them without the player.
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

#include <cstddef>
#include <cstdint>

namespace music {

// A byte offset into the module; 0 (the signature's place) stands for none.
using ModulePos = std::uint32_t;
inline constexpr ModulePos none = 0;

inline constexpr char radSignature[] = "RAD by REALiTY!!";

// The header's fields.
inline constexpr ModulePos versionOffset = 16, flagsOffset = 17, descriptionOffset = 18;
static_assert(sizeof radSignature - 1 == versionOffset, "the signature fills the bytes before the version");
inline constexpr std::uint8_t radVersion1 = 0x10;
// Of the flags.
inline constexpr std::uint8_t speedBits = 0x1F, standardRateFlag = 0x40, descriptionFlag = 0x80;

// The bits the format marks things with. Of a line byte: the pattern's last stored line; of a channel
// byte: the line's last entry.
inline constexpr std::uint8_t lastBit = 0x80;
inline constexpr std::uint8_t jumpBit = 0x80;  // of an order entry
inline constexpr std::uint8_t keyOffNote = 15; // of a note byte's note bits: the channel's note released

inline constexpr int instrumentCount = 31; // numbers 1 to 31
inline constexpr int patternCount = 32;    // numbers 0 to 31
inline constexpr std::uint8_t linesPerPattern = 64;
inline constexpr int instrumentRecordSize = 11;
// A line's channels, 0 to 8: one for each of the chip's melodic channels (rhythm mode is never used).
inline constexpr int channelCount = 9;

// The format's own offsets are 16-bit, so a module is at most 64 KiB.
inline constexpr std::size_t maxModuleSize = 65536;

} // namespace music
