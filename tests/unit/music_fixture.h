// For the music player's tests: tiny RAD v1 modules built as bytes, the player's state as at program
// start, and the chip writes read back from the PC's port trace.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "music/opl.h"
#include "music/sequencer.h"
#include "music/tick_rate.h"
#include "music/timer_hook.h"
#include "music/tune.h"
#include "pc/devices/devices.h"
#include "pc_fixture.h"

namespace musictest {

// A note byte's note and octave: note 1-12 (C sharp to C), 15 key-off.
constexpr std::uint8_t note(int n, int octave) {
    return std::uint8_t(n | octave << 4);
}
constexpr std::uint8_t keyOff = 15;

struct Cell {
    int channel;
    std::uint8_t note = 0; // note and octave, without the instrument's bit 4
    int instrument = 0;
    std::uint8_t effect = 0, parameter = 0;
};
struct Line {
    int number;
    std::vector<Cell> cells;
};
using Instrument = std::array<std::uint8_t, 11>;

// The stored lines of one pattern, each line's last entry and the pattern's last line marked.
inline std::vector<std::uint8_t> patternBytes(const std::vector<Line>& lines) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        bytes.push_back(std::uint8_t(lines[l].number | (l + 1 == lines.size() ? 0x80 : 0)));
        const auto& cells = lines[l].cells;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const Cell& cell = cells[c];
            bytes.push_back(std::uint8_t(cell.channel | (c + 1 == cells.size() ? 0x80 : 0)));
            bytes.push_back(std::uint8_t(cell.note | (cell.instrument & 0x10) << 3));
            bytes.push_back(std::uint8_t((cell.instrument & 0x0F) << 4 | cell.effect));
            if (cell.effect != 0) bytes.push_back(cell.parameter);
        }
    }
    return bytes;
}

struct ModuleBuilder {
    std::uint8_t flags = 0x06; // speed 6, 50 Hz, no description
    std::string description;   // written (with its 0 byte) when flags bit 7 is set
    std::vector<std::pair<std::uint8_t, Instrument>> instruments;
    std::vector<std::uint8_t> order = {0};
    std::map<int, std::vector<Line>> patterns; // the patterns stored

    // Where the parts of build()'s bytes start.
    std::size_t instrumentsStart() const { return 18 + (flags & 0x80 ? description.size() + 1 : 0); }
    std::size_t orderLengthAt() const { return instrumentsStart() + 12 * instruments.size() + 1; }
    std::size_t orderStart() const { return orderLengthAt() + 1; }
    std::size_t patternTableStart() const { return orderStart() + order.size(); }

    std::vector<std::uint8_t> build() const {
        std::vector<std::uint8_t> m;
        for (char c : std::string("RAD by REALiTY!!")) m.push_back(std::uint8_t(c));
        m.push_back(0x10);
        m.push_back(flags);
        if (flags & 0x80) {
            for (char c : description) m.push_back(std::uint8_t(c));
            m.push_back(0);
        }
        for (const auto& [number, record] : instruments) {
            m.push_back(number);
            m.insert(m.end(), record.begin(), record.end());
        }
        m.push_back(0);
        m.push_back(std::uint8_t(order.size()));
        m.insert(m.end(), order.begin(), order.end());
        const std::size_t table = m.size();
        m.resize(m.size() + 64);
        for (const auto& [number, lines] : patterns) {
            m[table + 2 * number] = std::uint8_t(m.size());
            m[table + 2 * number + 1] = std::uint8_t(m.size() >> 8);
            auto bytes = patternBytes(lines);
            m.insert(m.end(), bytes.begin(), bytes.end());
        }
        return m;
    }
};

// An instrument whose bytes say where they go: record byte i is 0x10 * (i + 1) + number.
inline Instrument markedInstrument(std::uint8_t number) {
    Instrument record;
    for (int i = 0; i < 11; ++i) record[i] = std::uint8_t(0x10 * (i + 1) + number);
    return record;
}

struct OplWrite {
    std::uint8_t reg, value;
    friend bool operator==(const OplWrite&, const OplWrite&) = default;
};

inline int pitchOf(std::uint8_t a0, std::uint8_t b0) {
    return ((b0 >> 2) & 7) * 344 + ((b0 & 3) << 8 | a0) - 342;
}

} // namespace musictest

// A fresh PC and the player as a program finds it at its start, with the port trace on.
class MusicTest : public PcTest {
  protected:
    std::vector<pc::PortAccess> trace;

    void SetUp() override {
        PcTest::SetUp();
        music::playerInstalled = music::tunePlaying = music::timerFast = 0;
        music::timerDivisor = music::chainAccumulator = 0;
        music::oldTimerVector = {};
        music::oldExitProc = nullptr;
        music::shadowLevel.fill(0);
        music::shadowA0.fill(0);
        music::shadowB0.fill(0);
        music::pitchSlide.fill(0);
        music::volumeSlide.fill(0);
        music::portaActive.fill(0);
        music::portaSpeed.fill(0);
        music::portaTarget.fill(0);
        music::moduleBase = {};
        music::instrumentTable.fill(music::none);
        music::orderStart = music::patternTable = music::patternPos = 0;
        music::orderLength = music::orderPos = 0;
        music::currentLine = music::speed = music::tickCounter = 0;
        trace.clear();
        pc::tracePorts(&trace);
    }

    // The chip's register writes in the trace from entry `from` on.
    std::vector<musictest::OplWrite> oplWrites(std::size_t from = 0) const {
        std::vector<musictest::OplWrite> writes;
        std::uint8_t reg = 0;
        for (std::size_t i = from; i < trace.size(); ++i) {
            const pc::PortAccess& a = trace[i];
            if (a.isWrite && a.port == 0x388) reg = a.value;
            if (a.isWrite && a.port == 0x389) writes.push_back({reg, a.value});
        }
        return writes;
    }

    // The player installed with the timer interrupt masked: ticks come only when a test calls for one.
    void installWithoutInterrupts() {
        music::installPlayer();
        pc::outPort(0x21, std::uint8_t(pc::inPort(0x21) | 0x01));
    }

    // What the chip plays on a channel: its linear pitch and the carrier's volume.
    static int chipPitch(int channel) {
        return musictest::pitchOf(pc::opl2Port().registerValue(std::uint8_t(0xA0 + channel)),
                                  pc::opl2Port().registerValue(std::uint8_t(0xB0 + channel)));
    }
    static int chipVolume(int channel) {
        return 63 - (pc::opl2Port().registerValue(std::uint8_t(music::modulatorReg[channel] + 0x23)) & 0x3F);
    }
    static bool keyedOn(int channel) {
        return pc::opl2Port().registerValue(std::uint8_t(0xB0 + channel)) & 0x20;
    }
};

// A module played tick by tick from its start, with what each tick wrote to the chip.
class SequencerTest : public MusicTest {
  protected:
    std::vector<std::uint8_t> module;
    using TickWrites = std::vector<musictest::OplWrite>;

    void start(const musictest::ModuleBuilder& builder) { start(builder.build()); }
    void start(std::vector<std::uint8_t> bytes) {
        module = std::move(bytes);
        installWithoutInterrupts();
        ASSERT_EQ(music::startTune(module), 0);
        trace.clear();
    }
    // The writes of each of the next `count` ticks.
    std::vector<TickWrites> ticks(int count) {
        std::vector<TickWrites> perTick;
        for (int i = 0; i < count; ++i) {
            std::size_t from = trace.size();
            music::playerTick();
            perTick.push_back(oplWrites(from));
        }
        return perTick;
    }

    // A note starting: a key-off of a channel and its key-on later in the same tick.
    struct Onset {
        int tick, channel, pitch;
        friend bool operator==(const Onset&, const Onset&) = default;
        friend std::ostream& operator<<(std::ostream& out, const Onset& o) {
            return out << "{tick " << o.tick << ", channel " << o.channel << ", pitch " << o.pitch << "}";
        }
    };
    static std::vector<Onset> onsets(const std::vector<TickWrites>& perTick) {
        std::vector<Onset> found;
        for (std::size_t t = 0; t < perTick.size(); ++t) {
            std::array<bool, 9> keyedOff{};
            std::array<std::uint8_t, 9> a0{};
            for (const auto& w : perTick[t]) {
                if (w.reg >= 0xA0 && w.reg <= 0xA8) a0[w.reg - 0xA0] = w.value;
                if (w.reg < 0xB0 || w.reg > 0xB8) continue;
                const int ch = w.reg - 0xB0;
                if (!(w.value & 0x20))
                    keyedOff[ch] = true;
                else if (keyedOff[ch]) {
                    found.push_back({int(t) + 1, ch, musictest::pitchOf(a0[ch], w.value)});
                    keyedOff[ch] = false;
                }
            }
        }
        return found;
    }
};

namespace musictest {
// The linear pitch of a note in an octave.
constexpr int pitch(int n, int octave) {
    return octave * 344 + music::noteFnum[n] - 342;
}
} // namespace musictest
