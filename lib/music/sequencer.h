// The sequencer: one tick per timer interrupt. It counts the ticks of a line, reads a due line of the
// current pattern straight from the module and plays its entries (key-off, instrument, note, effect),
// follows pattern breaks and the order list, and on every tick runs the continuous effects (pitch
// slides, volume slides, tone portamento) on all nine channels.
#pragma once

#include <array>
#include <cstdint>

#include "music/opl.h"

namespace music {

// F-numbers of notes 1 (C sharp) to 12 (the C above); [0] unused. Block 4 puts them at 275-520 Hz.
inline constexpr std::array<std::uint16_t, 13> noteFnum = {0,   363, 385, 408, 432, 458, 485,
                                                           514, 544, 577, 611, 647, 686};

// Per channel. The slides and the portamento switch last for one line; speed and target carry over.
extern std::array<std::int8_t, channelCount> pitchSlide;  // linear pitch per tick
extern std::array<std::int8_t, channelCount> volumeSlide; // volume per tick, positive = quieter
extern std::array<std::uint8_t, channelCount> portaActive;
extern std::array<std::uint8_t, channelCount> portaSpeed; // taken as signed
extern std::array<std::uint16_t, channelCount> portaTarget;

// One tick, from the timer interrupt with interrupts disabled; nothing while no tune plays.
void playerTick();

// One channel entry; the line a pattern break goes to, or noBreak.
inline constexpr int noBreak = -1;
int playCell(int channel, std::uint8_t note, std::uint8_t instrumentEffect, std::uint8_t parameter);
void nextOrder();     // the next order position, jumps followed, and its pattern's first stored line
void updateEffects(); // the continuous effects of every channel, once a tick

} // namespace music
