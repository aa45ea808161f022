// Access to the AdLib card's OPL2 (YM3812) FM chip: every register write with its pacing reads, and the
// channel-level operations built on it (pitch on a linear scale, volume, instruments, silence, modes).
//
// The chip's registers cannot be read back, so the player keeps a shadow of the three per-channel
// registers it later modifies: the carrier's level, A0 and B0.
#pragma once

#include <array>
#include <cstdint>

#include "music/rad_format.h" // channelCount: a module's channels, one on each melodic channel

namespace music {

// The chip's address/status port; its data port is the next one up.
inline constexpr std::uint16_t oplPort = 0x388;

// Each channel's modulator in the 0x20 register group. The carrier is 3 above it; the other operator
// groups are at +0x20 (levels), +0x40 (attack/decay), +0x60 (sustain/release) and +0xC0 (wave select).
inline constexpr std::array<std::uint8_t, channelCount> modulatorReg = {0x20, 0x21, 0x22, 0x28, 0x29,
                                                                        0x2A, 0x30, 0x31, 0x32};

// The last values written to the carrier's 0x40-group register, to A0 + channel and to B0 + channel.
extern std::array<std::uint8_t, channelCount> shadowLevel;
extern std::array<std::uint8_t, channelCount> shadowA0;
extern std::array<std::uint8_t, channelCount> shadowB0;

inline constexpr std::uint8_t keyOnBit = 0x20; // in B0 + channel

// Linear pitch: block x 344 + (F-number - 342). F-numbers 342-685 in blocks 0-7 cover 0-2751 without gaps.
inline constexpr std::uint16_t pitchesPerBlock = 344;
inline constexpr std::uint16_t lowestFnum = 342;
inline constexpr std::uint16_t highestPitch = 7 * pitchesPerBlock + pitchesPerBlock - 1; // 2751

void oplWrite(std::uint8_t reg, std::uint8_t value); // 6 status reads after the number, 22 after the value

std::uint16_t readPitch(int channel); // from the shadows alone, in 16-bit arithmetic
// Block and F-number from a linear pitch, key-on kept; B0 then A0. A pitch beyond the top of the scale
// is taken as 2751, and one that has run below 0 (16-bit values from 8000h up) as 0, so that a slide
// past either end never spills into the key-on bit.
void writePitch(int channel, std::uint16_t pitch);
void setVolume(int channel, std::uint8_t volume); // 0-63, 63 loudest; 64 and more taken as 63
// The 11 register bytes of an instrument record, each operator pair given carrier first.
void loadInstrument(int channel, const std::uint8_t* record);
void silenceChip();  // 0 to every register from 0x20 to 0xF5
void setChipModes(); // wave select on, note select 0, no rhythm, shallow tremolo and vibrato

} // namespace music
