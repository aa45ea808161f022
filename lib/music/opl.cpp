// OPL2 register access: the paced write, and pitch, volume, instruments, silence and modes on top of it.
#include "music/opl.h"

#include "pc/pc.h"

namespace music {

std::array<std::uint8_t, channelCount> shadowLevel;
std::array<std::uint8_t, channelCount> shadowA0;
std::array<std::uint8_t, channelCount> shadowB0;

namespace {

// The AdLib programming guide asks for 3.3 us after a register number and 23 us after a value; reading
// the status port, about 1 us a read on the ISA bus, is the period's way of waiting that long.
constexpr int readsAfterRegister = 6, readsAfterValue = 22;

constexpr std::uint8_t levelMask = 0x3F, keyScaleMask = 0xC0;

} // namespace

void oplWrite(std::uint8_t reg, std::uint8_t value) {
    pc::outPort(oplPort, reg);
    for (int i = 0; i < readsAfterRegister; ++i) pc::inPort(oplPort);
    pc::outPort(oplPort + 1, value);
    for (int i = 0; i < readsAfterValue; ++i) pc::inPort(oplPort);
}

std::uint16_t readPitch(int channel) {
    std::uint16_t fnum = std::uint16_t((shadowB0[channel] & 3) * 256 + shadowA0[channel]);
    std::uint16_t block = (shadowB0[channel] >> 2) & 7;
    return std::uint16_t(block * pitchesPerBlock + fnum - lowestFnum);
}

void writePitch(int channel, std::uint16_t pitch) {
    if (pitch >= 0x8000)
        pitch = 0;
    else if (pitch > highestPitch)
        pitch = highestPitch;
    std::uint16_t block = pitch / pitchesPerBlock;
    std::uint16_t fnum = pitch % pitchesPerBlock + lowestFnum;
    shadowB0[channel] = std::uint8_t((shadowB0[channel] & 0xE0) | ((block * 4) & 0xFF) | (fnum >> 8));
    oplWrite(std::uint8_t(0xB0 + channel), shadowB0[channel]);
    shadowA0[channel] = std::uint8_t(fnum & 0xFF);
    oplWrite(std::uint8_t(0xA0 + channel), shadowA0[channel]);
}

void setVolume(int channel, std::uint8_t volume) {
    if (volume >= 64) volume = 63;
    shadowLevel[channel] = std::uint8_t((shadowLevel[channel] & keyScaleMask) | (levelMask - volume));
    oplWrite(std::uint8_t(modulatorReg[channel] + 0x23), shadowLevel[channel]);
}

void loadInstrument(int channel, const std::uint8_t* record) {
    const std::uint8_t m = modulatorReg[channel];
    shadowLevel[channel] = record[2];
    oplWrite(m, record[1]);
    oplWrite(std::uint8_t(m + 0x03), record[0]);
    oplWrite(std::uint8_t(m + 0x20), record[3]);
    oplWrite(std::uint8_t(m + 0x23), record[2]);
    oplWrite(std::uint8_t(m + 0x40), record[5]);
    oplWrite(std::uint8_t(m + 0x43), record[4]);
    oplWrite(std::uint8_t(m + 0x60), record[7]);
    oplWrite(std::uint8_t(m + 0x63), record[6]);
    oplWrite(std::uint8_t(m + 0xC0), record[10]);
    oplWrite(std::uint8_t(m + 0xC3), record[9]);
    oplWrite(std::uint8_t(0xC0 + channel), record[8]);
}

void silenceChip() {
    for (int reg = 0x20; reg <= 0xF5; ++reg) oplWrite(std::uint8_t(reg), 0);
}

void setChipModes() {
    oplWrite(0x01, 0x20);
    oplWrite(0x08, 0x00);
    oplWrite(0xBD, 0x00);
}

} // namespace music
