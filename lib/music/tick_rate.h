// The player's state flags, stopping a tune, and the rate at which timer channel 0 ticks the player:
// 50 Hz for most tunes, the PC's standard 18.2 Hz for the others.
#pragma once

#include <cstdint>

namespace music {

extern std::uint8_t playerInstalled; // the timer handler and the exit hook are in place
// A tune is playing. The timer interrupt touches the sequencer and the chip only while it is 1; the main
// program changes them only while it is 0. One byte, written in one store.
extern std::uint8_t tunePlaying;
extern std::uint8_t timerFast;         // channel 0 runs at the rate setTimerRate set
extern std::uint16_t timerDivisor;     // last programmed by setTimerRate
extern std::uint16_t chainAccumulator; // sum of timerDivisor per interrupt, modulo 65536

// The dividend the player uses, a little below the timer's nominal 1,193,182 Hz.
inline constexpr std::uint32_t timerClock = 1193080;
inline constexpr std::uint16_t fastRate = 50; // Hz: divisor 23861

void stopTune(); // tunePlaying 0, then the chip silenced; the rate stays
enum class TickRate { standard, fast };
void selectTickRate(TickRate rate); // reprograms the timer only if the rate changes
// Program channel 0 (the callers disable interrupts): a divisor of timerClock / rate, 19 Hz or more,
// which also clears the accumulator; and the standard divisor 65536.
void setTimerRate(std::uint16_t rate);
void resetTimerRate();

} // namespace music
