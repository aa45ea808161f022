// Stopping a tune, and timer channel 0 switched between 50 Hz and the standard 18.2 Hz.
#include "music/tick_rate.h"

#include "music/opl.h"
#include "pc/pc.h"

namespace music {

std::uint8_t playerInstalled;
std::uint8_t tunePlaying;
std::uint8_t timerFast;
std::uint16_t timerDivisor;
std::uint16_t chainAccumulator;

namespace {

constexpr std::uint16_t timerCommandPort = 0x43, timerChannel0Port = 0x40;
// Channel 0, low byte then high byte, mode 3 (square wave), binary counting.
constexpr std::uint8_t channel0SquareWave = 0x36;

void programChannel0(std::uint16_t divisor) {
    pc::outPort(timerCommandPort, channel0SquareWave);
    pc::outPort(timerChannel0Port, std::uint8_t(divisor & 0xFF));
    pc::outPort(timerChannel0Port, std::uint8_t(divisor >> 8));
}

} // namespace

void stopTune() {
    tunePlaying = 0;
    silenceChip();
}

void setTimerRate(std::uint16_t rate) {
    std::uint16_t divisor = std::uint16_t(timerClock / rate);
    programChannel0(divisor);
    timerDivisor = divisor;
    chainAccumulator = 0;
}

void resetTimerRate() {
    programChannel0(0); // counted as 65536
}

void selectTickRate(TickRate rate) {
    if (rate == TickRate::fast && timerFast == 0) {
        pc::disableInterrupts();
        timerFast = 1;
        setTimerRate(fastRate);
        pc::enableInterrupts();
    } else if (rate == TickRate::standard && timerFast == 1) {
        pc::disableInterrupts();
        timerFast = 0;
        resetTimerRate();
        pc::enableInterrupts();
    }
}

} // namespace music
