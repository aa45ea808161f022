// The sequencer's tick: lines read from the module in place, entries played, breaks and the order list
// followed, and the continuous effects run on every tick.
#include "music/sequencer.h"

#include "music/tick_rate.h"
#include "music/tune.h"

namespace music {

std::array<std::int8_t, channelCount> pitchSlide;
std::array<std::int8_t, channelCount> volumeSlide;
std::array<std::uint8_t, channelCount> portaActive;
std::array<std::uint8_t, channelCount> portaSpeed;
std::array<std::uint16_t, channelCount> portaTarget;

namespace {

// 128 jump targets exist: a chain of more jumps than that runs in a cycle and never reaches a pattern.
constexpr int jumpLimit = 128;

enum Effect : std::uint8_t {
    pitchSlideUp = 0x1,
    pitchSlideDown = 0x2,
    tonePortamento = 0x3,
    portamentoVolumeSlide = 0x5,
    volumeSlideEffect = 0xA,
    setVolumeEffect = 0xC,
    patternBreak = 0xD,
    setSpeed = 0xF,
};

struct Entry {
    std::uint8_t channel, note, instrumentEffect, parameter;
};

// The entry at p, p moved past it; false when the module ends before it does.
bool readEntry(ModulePos& p, Entry& entry) {
    if (!insideModule(p + 2)) return false;
    entry.channel = moduleByte(p);
    entry.note = moduleByte(p + 1);
    entry.instrumentEffect = moduleByte(p + 2);
    p += 3;
    entry.parameter = 0;
    if (entry.instrumentEffect & 0x0F) {
        if (!insideModule(p)) return false;
        entry.parameter = moduleByte(p++);
    }
    return true;
}

// The stored line after the one at `line`, or none when it was the pattern's last or the module ends.
ModulePos lineAfter(ModulePos line) {
    if (moduleByte(line) & lastBit) return none;
    ModulePos p = line + 1;
    Entry entry;
    do {
        if (!readEntry(p, entry)) return none;
    } while (!(entry.channel & lastBit));
    return insideModule(p) ? p : none;
}

std::uint8_t volumeSlideOf(std::uint8_t parameter) {
    // 1-49 quieter by that much a tick, 51 and up louder by parameter - 50, 50 nothing.
    return parameter < 50 ? parameter : std::uint8_t(50 - parameter);
}

void breakToLine(std::uint8_t line) {
    tickCounter = speed; // the line that breaks lasts one tick longer
    currentLine = line;
    nextOrder();
    while (patternPos != none && (moduleByte(patternPos) & 0x7F) < line) patternPos = lineAfter(patternPos);
}

// The stored line due now, if there is one, played; gives the pattern break it ran into, or noBreak.
int playDueLine() {
    if (patternPos == none || (moduleByte(patternPos) & 0x7F) != currentLine) return noBreak;
    const bool lastLine = moduleByte(patternPos) & lastBit;
    ModulePos p = patternPos + 1;
    Entry entry;
    for (;;) {
        if (!readEntry(p, entry)) {
            patternPos = none; // the pattern runs off the module's end: it ends here
            return noBreak;
        }
        const int channel = entry.channel & 0x7F;
        // Channels 9 and up are not on the chip: their entries are passed over.
        if (channel < channelCount) {
            int target = playCell(channel, entry.note, entry.instrumentEffect, entry.parameter);
            if (target != noBreak) return target;
        }
        if (entry.channel & lastBit) break;
    }
    patternPos = lastLine || !insideModule(p) ? none : p;
    return noBreak;
}

} // namespace

void playerTick() {
    if (tunePlaying == 0) return;
    if (tickCounter != 0) {
        --tickCounter;
    } else {
        pitchSlide.fill(0);
        volumeSlide.fill(0);
        portaActive.fill(0);
        if (int target = playDueLine(); target != noBreak) {
            breakToLine(std::uint8_t(target));
        } else {
            tickCounter = std::uint8_t(speed - 1); // speed 0: 255
            if (++currentLine == linesPerPattern) {
                currentLine = 0;
                nextOrder();
            }
        }
    }
    updateEffects();
}

void nextOrder() {
    if (++orderPos >= orderLength) orderPos = 0;
    std::uint8_t entry = moduleByte(orderStart + orderPos);
    for (int jumps = 0; entry & jumpBit; ++jumps) {
        if (jumps == jumpLimit) { // a cycle of jumps: 64 silent lines, and then the same again
            patternPos = none;
            return;
        }
        orderPos = entry & 0x7F;
        entry = moduleByte(orderStart + orderPos);
    }
    patternPos = patternStart(entry);
}

int playCell(int channel, std::uint8_t note, std::uint8_t instrumentEffect, std::uint8_t parameter) {
    const std::uint8_t effect = instrumentEffect & 0x0F;
    const std::uint8_t n = note & 0x0F;
    const std::uint8_t octave = (note >> 4) & 7;
    const int instrument = (note >> 7) * 16 + (instrumentEffect >> 4);

    if (note != 0) {
        if (effect == tonePortamento) {
            // The note only says where the portamento goes: no key-off, no instrument, no note.
            if (n >= 1 && n <= 12) {
                portaTarget[channel] = std::uint16_t(octave * pitchesPerBlock + noteFnum[n] - lowestFnum);
                portaActive[channel] = 1;
                if (parameter != 0) portaSpeed[channel] = parameter;
            }
            return noBreak;
        }
        shadowB0[channel] &= std::uint8_t(~keyOnBit);
        oplWrite(std::uint8_t(0xB0 + channel), shadowB0[channel]);
        if (instrument != 0 && instrumentTable[instrument] != none)
            loadInstrument(channel, &moduleBase[instrumentTable[instrument]]);
        // Notes 13 and 14 (and 0) are not in the table: like a key-off, they leave the channel silent.
        if (n >= 1 && n <= 12) {
            const std::uint16_t fnum = noteFnum[n];
            shadowA0[channel] = std::uint8_t(fnum & 0xFF);
            shadowB0[channel] = std::uint8_t(keyOnBit | (octave * 4) | (fnum >> 8));
            oplWrite(std::uint8_t(0xA0 + channel), shadowA0[channel]);
            oplWrite(std::uint8_t(0xB0 + channel), shadowB0[channel]);
        }
    }

    switch (effect) {
    case pitchSlideUp: pitchSlide[channel] = std::int8_t(parameter); break;
    case pitchSlideDown: pitchSlide[channel] = std::int8_t(-parameter); break;
    case tonePortamento:
        if (parameter != 0) portaSpeed[channel] = parameter;
        portaActive[channel] = 1;
        break;
    case portamentoVolumeSlide:
        volumeSlide[channel] = std::int8_t(volumeSlideOf(parameter));
        portaActive[channel] = 1;
        break;
    case volumeSlideEffect: volumeSlide[channel] = std::int8_t(volumeSlideOf(parameter)); break;
    case setVolumeEffect: setVolume(channel, parameter); break;
    case patternBreak:
        if (parameter < linesPerPattern) return parameter;
        break;
    case setSpeed: speed = parameter; break;
    default: break; // 0, 4, 6-9, B and E do nothing
    }
    return noBreak;
}

void updateEffects() {
    for (int ch = 0; ch < channelCount; ++ch) {
        if (pitchSlide[ch] != 0) writePitch(ch, std::uint16_t(readPitch(ch) + pitchSlide[ch]));
        if (volumeSlide[ch] != 0) {
            int volume = 63 - (shadowLevel[ch] & 0x3F);
            volume -= volumeSlide[ch]; // a negative slide makes it louder
            if (volume < 0) volume = 0;
            if (volume >= 64) volume = 63;
            setVolume(ch, std::uint8_t(volume));
        }
        if (portaActive[ch]) {
            const std::uint16_t step = std::uint16_t(std::int16_t(std::int8_t(portaSpeed[ch])));
            std::uint16_t pitch = readPitch(ch);
            const std::uint16_t target = portaTarget[ch];
            if (pitch == target) {
                portaActive[ch] = 0;
            } else if (pitch < target) {
                pitch = std::uint16_t(pitch + step);
                if (pitch >= target) {
                    pitch = target;
                    portaActive[ch] = 0;
                }
            } else {
                pitch = std::uint16_t(pitch - step);
                if (pitch <= target) {
                    pitch = target;
                    portaActive[ch] = 0;
                }
            }
            writePitch(ch, pitch);
        }
    }
}

} // namespace music
