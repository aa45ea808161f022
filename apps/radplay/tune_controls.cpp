// The player's state changed by the main program. The sequencer's place is changed with interrupts off,
// so that no tick of the timer comes in the middle of it; the chip is written only while no tune plays,
// as the player's rule for the main program's chip writes asks (music/tick_rate.h).
#include "tune_controls.h"

#include <cstdint>

#include "music/opl.h"
#include "music/sequencer.h"
#include "music/tick_rate.h"
#include "music/tune.h"
#include "pc/pc.h"

namespace radplay {

namespace {

// The level bits of a 40h-group register at their most, 47.25 dB down (opl2-facts.md 6.5).
constexpr std::uint8_t quietestLevel = 0x3F;
constexpr std::uint8_t keyScaleBits = 0xC0;

// A channel's carrier level register: the modulator's register in the 20h group, 3 up for the
// carrier, 20h up for the levels (music/opl.h).
std::uint8_t carrierLevelRegister(int channel) {
    return std::uint8_t(music::modulatorReg[std::size_t(channel)] + 0x23);
}

// The line due on the next tick is line 0.
void fromLineZero() {
    music::currentLine = 0;
    music::tickCounter = 0;
}

} // namespace

std::uint8_t orderEntry(int position) {
    return music::moduleByte(music::orderStart + music::ModulePos(position));
}

void pauseTune() {
    music::tunePlaying = 0;
    for (int ch = 0; ch < music::channelCount; ++ch) {
        const std::size_t c = std::size_t(ch);
        music::oplWrite(carrierLevelRegister(ch),
                        std::uint8_t((music::shadowLevel[c] & keyScaleBits) | quietestLevel));
        music::shadowB0[c] &= std::uint8_t(~music::keyOnBit);
        music::oplWrite(std::uint8_t(0xB0 + ch), music::shadowB0[c]);
    }
}

void resumeTune() {
    for (int ch = 0; ch < music::channelCount; ++ch)
        music::oplWrite(carrierLevelRegister(ch), music::shadowLevel[std::size_t(ch)]);
    music::tunePlaying = 1;
}

int moveBack(int position) {
    int to = position;
    for (int p = position - 1; p >= 0; --p)
        if (!(orderEntry(p) & music::jumpBit)) {
            to = p;
            break;
        }
    pc::disableInterrupts();
    music::orderPos = std::uint16_t(to);
    music::patternPos = music::patternStart(orderEntry(to));
    fromLineZero();
    pc::enableInterrupts();
    return to;
}

int moveForward(int position) {
    pc::disableInterrupts();
    music::orderPos = std::uint16_t(position);
    music::nextOrder();
    fromLineZero();
    pc::enableInterrupts();
    return music::orderPos;
}

} // namespace radplay
